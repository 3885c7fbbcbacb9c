// Whole bot runs down the paths a user's default settings take, and the limits on applying
// again: widening with the typed search place, the résumé upload and the corrections inside the
// dialog, a wrong password, walks that never reach Submit, re-posts and the company limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e/bot_run_fixture.h"
#include "store/history.h"
#include "support/json_file.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;
using testing_support::read_text;

class BotPaths : public BotRun {
 protected:
  std::vector<store::history::Row> history(const char* file) {
    const fs::path path = dir_ / "all excels" / file;
    if (!fs::exists(path)) return {};
    return store::history::read_rows(path).rows;
  }
  std::vector<store::history::Row> applied() {
    return history("all_applied_applications_history.csv");
  }
  std::vector<store::history::Row> failed() {
    return history("all_failed_applications_history.csv");
  }

  // Waits until the bot's output holds `text`; false after `limit`.
  bool output_shows(std::string_view text, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (read_text(dir_ / "out.log").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }
};

std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The default search place goes through LinkedIn's search box when the address loses it, and
// widening (on by default) runs its passes when the searches yield too little.
TEST_F(BotPaths, TooFewResultsWidenTheSearchPassByPassWithThePlaceTypedEachTime) {
  const auto jobs = start_scenario("default_search.json").jobs;
  const auto run = wait_for(spawn_bot(), 420s);
  ASSERT_EQ(run.exit_code, 0) << run.output;

  // The configured search, then the four passes in order, each announced.
  std::size_t from = 0;
  for (const char* label : {"older listings", "related job titles", "a wider area and remote roles",
                            "any experience level"}) {
    const auto at = run.output.find(
        std::string("Not enough matching jobs yet, so widening the search: ") + label, from);
    ASSERT_NE(at, std::string::npos) << label << "\n" << run.output;
    from = at;
  }
  EXPECT_THAT(run.output.substr(from),
              HasSubstr("That's every matching Easy Apply job available right now. Run again "
                        "later for new listings."));

  // Every search lost its place in the address, had it typed into the box and read it back
  // from the page title.
  const auto searches = site_->searches();
  const auto typed = site_->events("location_typed");
  const auto filters = site_->filters();
  ASSERT_GE(searches.size(), 5u);
  ASSERT_EQ(filters.size(), typed.size()) << run.output;
  for (const auto& event : typed) EXPECT_EQ(event.detail, "United States");
  EXPECT_EQ(count_of(run.output, "Setting search location as: \"United States\""), typed.size());
  EXPECT_EQ(count_of(run.output, "Searching in: \"United States\""), typed.size());

  // Each pass searched with its own values: the configured ones first, then a month's listings,
  // then no workplace filter, then no experience filter.
  const auto chosen = [](const fixtures::FilterSelection& f, const std::string& section) {
    const auto it = f.chosen.find(section);
    return it == f.chosen.end() ? std::vector<std::string>{} : it->second;
  };
  using Texts = std::vector<std::string>;
  EXPECT_EQ(chosen(filters.front(), "Date posted"), Texts{"Past week"});
  EXPECT_EQ(chosen(filters.front(), "On-site/remote"), Texts{"On-site"});
  EXPECT_EQ(chosen(filters.front(), "Experience level"), Texts{"Entry level"});
  EXPECT_EQ(chosen(filters[1], "Date posted"), Texts{"Past month"});
  EXPECT_EQ(chosen(filters.back(), "Date posted"), Texts{"Past month"});
  EXPECT_TRUE(chosen(filters.back(), "On-site/remote").empty());
  EXPECT_TRUE(chosen(filters.back(), "Experience level").empty());
  const auto by_filters = std::ranges::count_if(filters, [&](const auto& f) {
    return chosen(f, "On-site/remote").empty() && !chosen(f, "Experience level").empty();
  });
  EXPECT_GE(by_filters, 1) << "the wider-area pass kept the experience filter";

  // The related title found the job the configured title could not, and nothing twice.
  EXPECT_TRUE(
      std::ranges::any_of(searches, [](const auto& s) { return s.keywords == "Data Developer"; }));
  EXPECT_TRUE(site_->application(jobs[0].id).has_value());
  EXPECT_TRUE(site_->application(jobs[1].id).has_value());
  EXPECT_EQ(site_->applications().size(), 2u);
  EXPECT_EQ(applied().size(), 3u) << run.output;
}

// Inside the dialog: the configured résumé is uploaded and named in the history; a salary
// LinkedIn remembered gives way to the profile's; a notice period LinkedIn wants whole is typed
// again as one, rounded up; a field LinkedIn keeps refusing is what the skip names.
TEST_F(BotPaths, TheDialogTakesTheResumeTheProfilesValuesAndAWholeNumberAgain) {
  const auto jobs = start_scenario("dialog_corrections.json").jobs;
  const fs::path resume =
      fixtures::scenario_dir().parent_path() / "resumes" / "resume-two-pages.pdf";
  ASSERT_TRUE(fs::exists(resume));
  fs::create_directories(dir_ / "all resumes/default");
  fs::copy_file(resume, dir_ / "all resumes/default/resume.pdf");

  const auto run = wait_for(spawn_bot(), 300s);
  ASSERT_EQ(run.exit_code, 0) << run.output;

  const auto sent = site_->application(jobs[0].id);
  ASSERT_TRUE(sent.has_value()) << run.output;
  EXPECT_EQ(sent->resume, "resume.pdf") << run.output;
  EXPECT_EQ(sent->resume_bytes, fs::file_size(resume));
  EXPECT_TRUE(sent->resume_is_pdf);
  EXPECT_EQ(sent->answer("Expected salary"), "60000");
  EXPECT_EQ(sent->answer("Notice period in weeks"), "7");
  EXPECT_EQ(sent->answer("How many years of experience do you have?"), "5");
  EXPECT_EQ(sent->answer("Favourite colour"), "Teal");  // no rule answers it: LinkedIn's stays

  EXPECT_THAT(run.output, HasSubstr("\"Expected salary\": LinkedIn filled in \"55000\" from an "
                                    "earlier application, but your profile says \"60000\". "
                                    "Typing your profile's value."));
  EXPECT_THAT(run.output,
              HasSubstr("LinkedIn wants a whole number for \"Notice period in weeks\" (\"Enter a "
                        "whole number between 0 and 99\"): typing 7 instead of 6.5."));
  EXPECT_THAT(run.output, HasSubstr("LinkedIn did not go on to the next page. It marked:\n  Notice "
                                    "period in weeks (Enter a whole number between 0 and 99)"));
  const auto rows = applied();
  ASSERT_EQ(rows.size(), 2u) << run.output;
  EXPECT_EQ(rows[1][0], jobs[0].id);
  EXPECT_EQ(rows[1][10], "resume.pdf");  // the "Resume" column

  // The second job's notice period fits no whole number LinkedIn takes there (at most 4): the
  // skip names that field and LinkedIn's message, not the optional box left unticked.
  EXPECT_FALSE(site_->application(jobs[1].id).has_value());
  EXPECT_THAT(run.output, HasSubstr("Skipping \"Data Engineer\" - LinkedIn did not accept the "
                                    "answers to:\n  Notice period in weeks (Enter a whole number "
                                    "between 0 and 4)\n"));
  EXPECT_THAT(run.output,
              HasSubstr("Check those values on the Profile tab: LinkedIn's message says what it "
                        "takes."));
  EXPECT_FALSE(site_->events("discarded").empty());
}

// A wrong password: the bot says so and waits for the person, who signs in by hand in the
// Chrome window; the run then goes on and applies.
TEST_F(BotPaths, AWrongPasswordFallsBackToWaitingAndTheRunGoesOnAfterASignInByHand) {
  const auto jobs = start_scenario("wrong_password.json").jobs;
  const pid_t bot = spawn_bot();
  ASSERT_TRUE(output_shows("Waiting for you to log into LinkedIn in the Chrome window...", 120s))
      << read_text(dir_ / "out.log");
  EXPECT_THAT(read_text(dir_ / "out.log"),
              HasSubstr("Seems like login attempt failed! Possibly due to wrong credentials"));
  EXPECT_EQ(support::json_file::read_object(dir_ / "waiting.json").value("reason", ""), "sign_in");
  site_->sign_in_by_hand();
  const auto run = wait_for(bot, 240s);
  ASSERT_EQ(run.exit_code, 0) << run.output;

  const auto sign_ins = site_->sign_ins();
  ASSERT_EQ(sign_ins.size(), 2u) << run.output;
  EXPECT_EQ(sign_ins[0].password, "an-old-password");
  EXPECT_FALSE(sign_ins[0].succeeded);
  EXPECT_EQ(sign_ins[1].via, "by hand");
  EXPECT_TRUE(sign_ins[1].succeeded);
  EXPECT_TRUE(site_->application(jobs[0].id).has_value()) << run.output;
  EXPECT_FALSE(fs::exists(dir_ / "waiting.json"));
}

// A dialog that never reaches Submit: fifteen pages make a failed row with a screenshot, and a
// last page without a Submit button makes a failed row of its own.
TEST_F(BotPaths, WalksThatNeverReachSubmitAreFailedRows) {
  const auto jobs = start_scenario("walks_without_an_end.json").jobs;
  const auto run = wait_for(spawn_bot(), 300s);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(site_->applications().empty());
  EXPECT_EQ(site_->events("discarded").size(), 2u) << run.output;

  const auto rows = failed();
  ASSERT_EQ(rows.size(), 3u) << run.output;
  EXPECT_EQ(rows[1][0], jobs[0].id);
  EXPECT_EQ(rows[1][5], "Problem in Easy Applying");
  EXPECT_EQ(rows[1][6],
            "Seems like stuck in a continuous loop of next, probably because of new questions.");
  ASSERT_THAT(rows[1][8], HasSubstr("Failed at questions"));
  EXPECT_TRUE(fs::exists(dir_ / "logs/screenshots" / rows[1][8])) << rows[1][8];
  // The ceiling: the Next pressed as the dialog opens, then fourteen pages walked; the fifteenth
  // is where the walk gave up, and the sixteenth was never reached.
  const auto pages = site_->events("dialog_page");
  EXPECT_EQ(std::ranges::count_if(pages, [&](const auto& e) { return e.job_id == jobs[0].id; }),
            15);

  EXPECT_EQ(rows[2][0], jobs[1].id);
  EXPECT_EQ(rows[2][5], "Problem in Easy Applying");
  EXPECT_EQ(rows[2][6], "Failed to click Submit application 😑");
  EXPECT_THAT(run.output, HasSubstr("Since, Submit Application failed, discarding the job "
                                    "application..."));
  EXPECT_THAT(run.output, HasSubstr("Failed jobs: 2\n"));
  EXPECT_FALSE(fs::exists(dir_ / "all excels/all_applied_applications_history.csv"));
}

// With a history of earlier applications: a job posted again under a new id is skipped, as is
// a company applied to as often as the limit allows; another company's job of the same title
// is applied to.
TEST_F(BotPaths, ARepostAndACompanyAtItsLimitAreSkippedWithTheirReasons) {
  const auto jobs = start_scenario("applied_before.json").jobs;
  const auto days_ago = [](int n) {
    return store::history::local_datetime(std::chrono::system_clock::now() - n * 24h);
  };
  const fs::path file = dir_ / "all excels/all_applied_applications_history.csv";
  fs::create_directories(file.parent_path());
  const auto seed = [&](store::history::AppliedJob job) {
    store::history::append_row(file, store::history::applied_header(),
                               store::history::applied_row(job));
  };
  seed({.job_id = "3900000001",
        .title = "Data Engineer",
        .company = "Acme Corp",
        .date_applied = days_ago(5)});
  seed({.job_id = "3900000002",
        .title = "Data Scientist",
        .company = "Globex",
        .date_applied = days_ago(3)});
  seed({.job_id = "3900000003",
        .title = "Data Engineer",
        .company = "Initech",
        .date_applied = "Pending"});  // a link collected, nothing sent

  const auto run = wait_for(spawn_bot(), 300s);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_FALSE(site_->application(jobs[0].id).has_value());
  EXPECT_TRUE(site_->application(jobs[1].id).has_value()) << run.output;
  EXPECT_FALSE(site_->application(jobs[2].id).has_value());

  const auto rows = failed();
  ASSERT_EQ(rows.size(), 3u) << run.output;
  EXPECT_EQ(rows[1][0], jobs[0].id);
  EXPECT_EQ(rows[1][5], "Applied to this job before: it was posted again under a new listing");
  EXPECT_THAT(rows[1][6], HasSubstr("You applied to \"Data Engineer\" at Acme Corp on " +
                                    days_ago(5).substr(0, 10) + " (job 3900000001)"));
  EXPECT_EQ(rows[1][7], "Skipped");
  EXPECT_EQ(rows[2][0], jobs[2].id);
  EXPECT_EQ(rows[2][5], "Enough applications to this company for now");
  EXPECT_THAT(rows[2][6], HasSubstr("You applied to Globex 1 time in the last 14 days"));
  EXPECT_THAT(run.output, HasSubstr("Irrelevant jobs skipped: 2\n"));
  EXPECT_THAT(run.output, HasSubstr("Jobs Easy Applied: 1\n"));
  // The skipped jobs were never opened for applying.
  for (const auto& e : site_->events("dialog_opened")) EXPECT_EQ(e.job_id, jobs[1].id);
}

// A line of the history that a hand edit broke (a quote left open) hides none of the jobs after
// it: the bot names the line it skipped and does not apply again to a job recorded below it.
TEST_F(BotPaths, ABrokenHistoryLineHidesNoJobRecordedAfterIt) {
  const auto jobs = start_scenario("applied_before.json").jobs;
  const fs::path file = dir_ / "all excels/all_applied_applications_history.csv";
  fs::create_directories(file.parent_path());
  const auto seed = [&](store::history::AppliedJob job) {
    store::history::append_row(file, store::history::applied_header(),
                               store::history::applied_row(job));
  };
  seed({.job_id = "3900000009", .title = "Pastry Chef", .company = "Elsewhere Ltd"});
  {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << "3900000010,\"Baker, night shift,Elsewhere Ltd\r\n";
  }
  // A link collected, nothing sent: it counts for "already applied", not for the limits.
  seed({.job_id = jobs[0].id,
        .title = "Data Engineer",
        .company = "Acme Corp",
        .date_applied = "Pending"});

  const auto run = wait_for(spawn_bot(), 300s);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_THAT(run.output,
              HasSubstr("Line 3 of all_applied_applications_history.csv could not be read, so it "
                        "was skipped; the jobs on the other lines are still known as applied."));
  EXPECT_FALSE(site_->application(jobs[0].id).has_value()) << run.output;
  EXPECT_TRUE(site_->application(jobs[1].id).has_value()) << run.output;
  for (const auto& e : site_->events("dialog_opened")) EXPECT_NE(e.job_id, jobs[0].id);
}

}  // namespace
}  // namespace corvane
