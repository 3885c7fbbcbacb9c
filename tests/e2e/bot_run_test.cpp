// Whole bot runs: the real executable with --run-bot, real headless Chromium, the fake LinkedIn
// site on 127.0.0.1. What the bot did is read from its history files, its output and the site.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "browser/driver_manager.h"
#include "core/error.h"
#include "e2e/bot_run_fixture.h"
#include "fixtures/browser_harness.h"
#include "fixtures/fake_driver_downloads.h"
#include "fixtures/fake_linkedin.h"
#include "fixtures/fake_model_server.h"
#include "fixtures/panel_process.h"
#include "fixtures/scenario.h"
#include "platform/process.h"
#include "settings/validator.h"
#include "store/history.h"
#include "store/job_fit.h"
#include "store/runctl.h"
#include "support/json_file.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;
using testing_support::read_text;
using testing_support::ScopedEnv;
using testing_support::write_text;

// Each job of the scenario has one fate, and the test accounts for all eight: jobs 0 and 6 are
// external links, 1 to 4 are screened out, 5 is already marked applied and 7 goes through Easy
// Apply. Changing the order of jobs in the scenario file breaks the row numbers used below.
TEST_F(BotRun, TwoPagesScreenedRecordedAndSummarised) {
  const auto jobs = start_scenario("two_pages_screened.json").jobs;

  // The duration is printed and not checked; the limit on the run is the 300 s given to
  // wait_for(). The steady clock keeps the figure right if the system time is changed during the
  // run.
  const auto started = std::chrono::steady_clock::now();
  const auto run = wait_for(spawn_bot(), 300s);
  const auto took = std::chrono::steady_clock::now() - started;
  // A run that passes its limit also fails here, since wait_for() then leaves the exit code at -1.
  // The assertion stops the test before it reads files that an unfinished run may not have
  // written.
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::printf("whole run: %.1f s\n", std::chrono::duration<double>(took).count());

  // Signed in through the visible fields only.
  const auto sign_ins = site_->sign_ins();
  // Asserted because the next two lines index element 0. A second sign-in would fail too: one
  // login has to last for the whole run.
  ASSERT_EQ(sign_ins.size(), 1u) << run.output;
  EXPECT_TRUE(sign_ins[0].succeeded);
  EXPECT_TRUE(sign_ins[0].hidden_copies_empty);

  // Every configured filter was set before the results were walked.
  const auto filters = site_->filters();
  // back() on an empty vector is undefined, so this has to hold first. The last set of filters is
  // compared, and at() throws when a filter was not set at all, which fails the test as well.
  ASSERT_FALSE(filters.empty());
  EXPECT_EQ(filters.back().chosen.at("Sort by"), std::vector<std::string>{"Most recent"});
  EXPECT_EQ(filters.back().chosen.at("Experience level"), std::vector<std::string>{"Entry level"});
  EXPECT_EQ(filters.back().chosen.at("Job type"), std::vector<std::string>{"Full-time"});
  EXPECT_EQ(filters.back().chosen.at("On-site/remote"), std::vector<std::string>{"Remote"});

  // Both pages were walked.
  EXPECT_THAT(run.output, HasSubstr(">-> Now on Page 2"));

  // External links are recorded with "Pending" dates.
  const auto applied =
      store::history::read_rows(dir_ / "all excels/all_applied_applications_history.csv").rows;
  // The header plus jobs 0, 6 and 7. The assertion also guards the fixed indexes up to applied[3]
  // used further down.
  ASSERT_EQ(applied.size(), 4u) << run.output;
  // Each pair is a row of the history and the job it must hold: row 1 is job 0 and row 2 is job 6,
  // because the five jobs between them leave no row in this file. Column 0 is the job's id, 13 its
  // date and 15 its link.
  for (const auto& [row, job] : {std::pair{1, 0}, std::pair{2, 6}}) {
    EXPECT_EQ(applied[row][0], jobs[job].id);
    EXPECT_EQ(applied[row][13], "Pending");
    EXPECT_THAT(applied[row][15], HasSubstr("/external/"));
  }

  // Each screening skip carries its exact reason; the Easy Apply attempt is a failed one.
  const auto failed =
      store::history::read_rows(dir_ / "all excels/all_failed_applications_history.csv").rows;
  // The header and the four screened jobs. These rows are in the failed history, yet the summary
  // counts them as "Irrelevant jobs skipped: 4" and leaves "Failed jobs" at 0, so the file and
  // that counter are not meant to agree.
  ASSERT_EQ(failed.size(), 5u) << run.output;
  const std::vector<std::pair<std::string, std::string>> expected = {
      {jobs[1].id, "Found a Bad Word in About Job"},
      {jobs[2].id, "Found Blacklisted words in About Company"},
      {jobs[3].id, "Asking for Security clearance"},
      {jobs[4].id, "Required experience is high"},
  };
  // Row 0 is the header, so expected[i] belongs to row i + 1: job 1 is in failed[1] and job 4 in
  // failed[4]. Column 5 holds the reason, compared as a whole and not as a part.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(failed[i + 1][0], expected[i].first) << i;
    EXPECT_EQ(failed[i + 1][5], expected[i].second) << i;
  }
  // A card already marked Applied leaves no row anywhere.
  for (const auto& row : failed) EXPECT_NE(row[0], jobs[5].id);

  // The counter moves on after each completed cycle and is printed as it stands.
  EXPECT_THAT(run.output, HasSubstr("Total runs: 2\nJobs Easy Applied: 1\nExternal job links "
                                    "collected: 2\nTotal applied or collected: 3\nFailed jobs: "
                                    "0\nIrrelevant jobs skipped: 4\n"));
  // The same totals printed as aligned columns. The padding is part of the match, so a change of
  // column width fails here while the plain form above still passes.
  EXPECT_THAT(run.output, HasSubstr("Total runs:                     2\n"
                                    "Jobs Easy Applied:              1\n"
                                    "External job links collected:   2\n"
                                    "                              ----------\n"));
  EXPECT_THAT(run.output, HasSubstr("In this run you saved about 4 minutes."));
  // The log file is written apart from the process output in out.log, so it needs its own check.
  // The match includes the padding between the level and the message.
  EXPECT_THAT(read_text(dir_ / "logs/log.txt"), HasSubstr("INFO      Login successful!"));

  // The Easy Apply job was walked and submitted with the profile's honest answers.
  EXPECT_EQ(applied[3][0], jobs[7].id);
  // Column 15 tells the two kinds of row apart: a link for an external job, this fixed text for a
  // submitted one. A submitted job must also have something other than "Pending" in its date
  // column.
  EXPECT_EQ(applied[3][15], "Easy Applied");
  EXPECT_NE(applied[3][13], "Pending");
  // What the site received is compared as well as what the bot recorded, since a history row alone
  // would not prove that the form was sent. The optional is empty when no application arrived, so
  // it is asserted before use.
  const auto application = site_->application(jobs[7].id);
  ASSERT_TRUE(application.has_value()) << run.output;
  const std::pair<const char*, const char*> answers[] = {
      {"First name", "Alex"},
      {"Last name", "Morgan"},
      {"Mobile phone number", "5550100200"},
      {"Are you legally authorized to work in the United States?", "Yes"},
      {"What is your level of proficiency in English?", "Professional working proficiency"},
      {"How did you hear about this job?", "LinkedIn"},
      {"What is your notice period in days?", "30"},
      {"Gender", "I don't wish to answer"},
  };
  for (const auto& [label, value] : answers) EXPECT_EQ(application->answer(label), value) << label;
  // Column 16 keeps the questions as tuples with the label in lower case: "First name" on the form
  // becomes 'first name' here, followed by the answer and the kind of field. The match stops there
  // and leaves the rest of the tuple open.
  EXPECT_THAT(applied[3][16], HasSubstr("('first name', 'Alex', 'text', "));
  // This looks through /proc for command lines that contain the run's own data folder, so another
  // Chrome on the computer does not count. It has to come after wait_for(), as a bot still at work
  // has its browser open.
  EXPECT_FALSE(processes_of_the_run_left());
}

TEST_F(BotRun, DailyLimitOnTheExternalPathPausesTheRun) {
  start_scenario("daily_limit_in_pane.json");
  const auto run = wait_for(spawn_bot(), 240s);
  // Reaching the limit is an orderly end, so the exit code stays 0 and the reason is found in
  // pause.json.
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("Daily application limit for Easy Apply is reached!"));
  const auto pause = support::json_file::read_object(dir_ / "pause.json");
  EXPECT_EQ(pause["reason"], "linkedin_limit") << run.output;
  // The limit came with the first job, before anything was sent. The reason above sets this pause
  // apart from the "speed" one, which the bot takes by itself after a configured number of
  // applications.
  EXPECT_EQ(pause["applied"], 0);
  // Nothing was opened after the limit.
  EXPECT_EQ(site_->events("job_opened").size(), 1u);
  EXPECT_FALSE(processes_of_the_run_left());
}

// The pane's "See application" mark and the hiring team are looked up at once, not waited for:
// both must still be seen where the pane has them.
TEST_F(BotRun, ThePanesAppliedMarkSkipsTheJobAndTheHiringTeamIsRead) {
  // The scenario puts the job already applied to between two open ones, so the test can see that
  // the bot passes over job 1 and still reaches job 2.
  const auto jobs = start_scenario("applied_in_pane.json").jobs;
  const auto run = wait_for(spawn_bot(), 240s);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("Already applied to \"" + jobs[1].title));
  // This loop would also pass if no dialog had opened at all. The two assertions after it rule
  // that out, because jobs 0 and 2 must have been submitted.
  for (const auto& opened : site_->events("dialog_opened")) EXPECT_NE(opened.job_id, jobs[1].id);
  ASSERT_TRUE(site_->application(jobs[0].id).has_value()) << run.output;
  ASSERT_TRUE(site_->application(jobs[2].id).has_value()) << run.output;

  const auto applied =
      store::history::read_rows(dir_ / "all excels/all_applied_applications_history.csv").rows;
  ASSERT_EQ(applied.size(), 3u) << run.output;  // the header and two jobs
  const auto header = applied[0];
  // Finds a column by its title, so the test does not depend on its position. For an unknown title
  // std::find returns end() and the result equals header.size(), one past the last valid index.
  const auto column = [&](const char* name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  // Must come before the lookups below, which would read outside the row if the column were
  // missing.
  ASSERT_LT(column("HR Name"), header.size());
  // Job 0 gives no name for the hiring team, which is recorded as "Unknown" and not as an empty
  // cell. Row 2 is job 2, since job 1 left no row.
  EXPECT_EQ(applied[1][column("HR Name")], "Unknown");
  EXPECT_EQ(applied[2][column("HR Name")], "Sam Ortiz");
}

TEST_F(BotRun, NoResultsAreLoggedAndTheNextTermRunsUpToSwitchNumber) {
  const auto jobs = start_scenario("empty_search_then_next_term.json").jobs;
  const auto run = wait_for(spawn_bot(), 240s);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // A search without results is reported and does not end the run: the exit code is still 0, and
  // the next term has to be announced and walked.
  EXPECT_THAT(run.output, HasSubstr("Could not read the job listings."));
  EXPECT_THAT(run.output, HasSubstr("<html"));  // the page source, for support
  EXPECT_THAT(run.output, HasSubstr(">>>> Now searching for \"Data Engineer\" <<<<"));
  const auto applied =
      store::history::read_rows(dir_ / "all excels/all_applied_applications_history.csv").rows;
  ASSERT_EQ(applied.size(), 2u) << run.output;  // switch_number 1: one job, then the term ends
  EXPECT_EQ(applied[1][0], jobs[0].id);
}

// A user whose only ChromeDriver belongs to another Chrome version: the run fetches the matching
// build and applies with it.
TEST_F(BotRun, WithoutAMatchingDriverTheRunDownloadsOneAndAppliesWithIt) {
  // The scenario is borrowed for its single application, which is enough to prove that the
  // downloaded driver really works.
  const auto jobs = start_scenario("empty_search_then_next_term.json").jobs;
  // The download server has to offer a build for the Chrome installed here, so its version is read
  // at run time and not written into the test.
  const auto chrome = browser::driver_manager::find_chrome();
  ASSERT_TRUE(chrome);
  const auto version = browser::driver_manager::version_of(*chrome);
  ASSERT_TRUE(version) << *chrome;
  // resolve_driver() has to run before PATH and CORVANE_CHROMEDRIVER are changed below, while the
  // real driver can still be found. canonical() follows symbolic links to the real file and throws
  // if it does not exist.
  fixtures::FakeDriverDownloads downloads(*version,
                                          fs::canonical(browser::driver_manager::resolve_driver()));
  testing_support::TempDir bin;
  // A script that prints a version line and exits is enough to play an outdated driver: it can be
  // asked for its version but could not drive a browser.
  write_text(bin / "chromedriver", "#!/bin/sh\necho 'ChromeDriver 99.0.1.2 (old)'\n");
  // The file must be executable, or it could not be started as a command and would not count as a
  // driver of the wrong version.
  fs::permissions(bin / "chromedriver", fs::perms::owner_all);
  // The script's folder goes first so that it is found before any real driver, and the old PATH
  // stays behind it for the other programs. These variables must stay in scope until spawn_bot()
  // has run, because the bot inherits them.
  const ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
  const ScopedEnv named("CORVANE_CHROMEDRIVER", std::nullopt);
  const ScopedEnv url("CORVANE_DRIVER_DOWNLOADS_URL", downloads.url());

  const auto run = wait_for(spawn_bot(), 240s);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("Downloaded ChromeDriver " + *version + " for your Chrome."));
  EXPECT_THAT(run.output, HasSubstr("is version 99.0.1.2, not"));
  // One request means the build was fetched once and then used for the rest of the run.
  EXPECT_EQ(downloads.zip_requests(), 1);
  // The driver is kept in the data folder under its version, so builds for different Chrome
  // versions do not overwrite each other.
  EXPECT_TRUE(fs::exists(dir_ / "chromedriver" / *version / "chromedriver"));
  const auto applied =
      store::history::read_rows(dir_ / "all excels/all_applied_applications_history.csv").rows;
  ASSERT_EQ(applied.size(), 2u) << run.output;
  EXPECT_EQ(applied[1][0], jobs[0].id);
  EXPECT_FALSE(processes_of_the_run_left());
}

// A background Chrome on a computer without a display: nobody can finish LinkedIn's check, so the
// run says so and ends by itself, without touching the check.
TEST_F(BotRun, ACheckNobodyCanSeeEndsTheRunWithinHalfAMinute) {
  start_scenario("two_pages_screened.json");
  auto config = support::json_file::read_object(dir_ / "user_config.json");
  config["settings"]["run_in_background"] = true;
  write_text(dir_ / "user_config.json", config.dump(2));
  site_->configure([](fixtures::FakeLinkedInOptions& o) { o.check_after_password = true; });
  const ScopedEnv x11("DISPLAY", std::nullopt), wayland("WAYLAND_DISPLAY", std::nullopt);

  const pid_t bot = spawn_bot();
  ASSERT_TRUE(fixtures::eventually([&] { return !site_->checks().empty(); }, 120s))
      << read_text(dir_ / "out.log");
  const auto shown = std::chrono::steady_clock::now();
  const auto run = wait_for(bot, 60s);
  EXPECT_LE(std::chrono::steady_clock::now() - shown, 30s);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_THAT(run.output,
              HasSubstr("LinkedIn wants to confirm it's you, but Chrome runs in the background, "
                        "so nobody can finish the check. Turn off \"Run in background\" on the "
                        "Run settings tab and start again."));
  EXPECT_TRUE(site_->events("check_touched").empty());
  EXPECT_EQ(site_->checks().at(0).served, 1);
  EXPECT_TRUE(site_->searches().empty()) << "the run went on past the check";
  EXPECT_FALSE(processes_of_the_run_left());
}

TEST_F(BotRun, RequiredQuestionWithoutAnAnswerSkipsTheJobWithAIOff) {
  const auto jobs = start_scenario("unanswered_required_question.json").jobs;
  const auto run = wait_for(spawn_bot(), 240s);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The whole message is matched because it tells the user which job was skipped, which question
  // is open and where to answer it.
  EXPECT_THAT(run.output,
              HasSubstr("Skipping \"" + jobs[0].title +
                        "\" - no answer yet for:\n  Which programming paradigm do you prefer?\n"
                        "Answer them on the dashboard under \"Questions waiting for you\"; the "
                        "next run uses your answers for this job and every other that asks them."));
  EXPECT_FALSE(site_->application(jobs[0].id).has_value());  // nothing was submitted
  // A job skipped for an open question is not a failure. It leaves no row, the file is not even
  // created, and the summary counts the job as irrelevant.
  EXPECT_FALSE(fs::exists(dir_ / "all excels/all_failed_applications_history.csv"));
  EXPECT_FALSE(site_->events("discarded").empty());  // the dialog was closed
  EXPECT_THAT(run.output, HasSubstr("Irrelevant jobs skipped: 1\n"));
}

TEST_F(BotRun, TheSameQuestionIsAnsweredByTheModelWithAIOn) {
  fixtures::FakeModelServer model;
  // One reply for whatever the model is asked. It can be recognised in the submitted form, so an
  // answer from the model is told apart from one given by a rule.
  model.set_default(model.text("Functional programming"));
  const auto jobs = start_scenario("unanswered_required_question.json").jobs;
  // Must follow start_scenario(), which writes user_config.json: in the other order the scenario's
  // file would replace the AI settings. It must also come before the bot starts.
  use_model(model);
  const auto run = wait_for(spawn_bot(), 240s);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const auto application = site_->application(jobs[0].id);
  ASSERT_TRUE(application.has_value()) << run.output;
  EXPECT_EQ(application->answer("Which programming paradigm do you prefer?"),
            "Functional programming");
  EXPECT_EQ(application->answer("First name"), "Alex");  // a rule, not the model
  // Other requests to the model are allowed, so the loop needs just one prompt with the question
  // in it. The header is checked on each request, with the key that use_model() wrote into the
  // settings.
  bool asked_about_paradigm = false;
  for (const auto& request : model.requests()) {
    if (request.prompt().find("Which programming paradigm do you prefer?") != std::string::npos) {
      asked_about_paradigm = true;
    }
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-test");
  }
  EXPECT_TRUE(asked_about_paradigm);
  EXPECT_THAT(run.output, HasSubstr("Jobs Easy Applied: 1\n"));
}

TEST_F(BotRun, PausesAfterTheConfiguredNumberOfApplications) {
  const auto jobs = start_scenario("pause_after_two.json").jobs;
  const auto run = wait_for(spawn_bot(), 240s);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The pause is kept in a file and the process ends: wait_for() has returned with exit code 0, so
  // the bot does not sit out the break while it runs.
  const auto pause = support::json_file::read_object(dir_ / "pause.json");
  EXPECT_EQ(pause["reason"], "speed") << run.output;
  EXPECT_EQ(pause["applied"], 2);
  EXPECT_THAT(run.output, HasSubstr("\n2 applications in this run. Taking a break so LinkedIn "
                                    "doesn't flag the account. Press Restart now in the app to "
                                    "continue.\n"));
  EXPECT_EQ(site_->application(jobs[0].id)->answer("Last name"), "Morgan");
  EXPECT_TRUE(site_->application(jobs[1].id).has_value());
  // The third job shows that the count stops the run, and not a lack of further jobs.
  EXPECT_FALSE(site_->application(jobs[2].id).has_value());
  EXPECT_EQ(site_->events("job_opened").size(), 2u);  // nothing opened after the pause
  const auto applied =
      store::history::read_rows(dir_ / "all excels/all_applied_applications_history.csv").rows;
  ASSERT_EQ(applied.size(), 3u);
  EXPECT_EQ(applied[1][15], "Easy Applied");
  EXPECT_THAT(applied[1][16], HasSubstr("('last name', 'Morgan', 'text', ''"));
}

// Nine postings over three result pages, and a fourth page the run never reads: it reads and
// scores the nine before it applies, then spends its three applications on the best three and
// records the ones below the minimum as skipped, with their score and reason.
TEST_F(BotRun, BestJobsFirstReadsThreePagesThenAppliesToTheBestThree) {
  start_scenario("best_jobs_first.json");
  // What the dashboard's queue showed along the way, each change once.
  testing_support::use_data_dir(dir_.path());
  std::vector<store::job_fit::Queue> shown;
  const auto run = wait_for(spawn_bot(), 300s, [&] {
    const auto queue = store::job_fit::read_queue();
    if (queue && (shown.empty() ||
                  !(shown.back().stage == queue->stage && shown.back().read == queue->read &&
                    shown.back().waiting == queue->waiting))) {
      shown.push_back(*queue);
    }
  });
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // While reading: the count going up; then the nine read and the order, best first, one fewer
  // waiting after each application.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().stage, "collecting");
  const auto applying = std::find_if(shown.begin(), shown.end(),
                                     [](const auto& queue) { return queue.stage == "applying"; });
  ASSERT_NE(applying, shown.end());
  for (auto reading = shown.begin(); std::next(reading) != applying; ++reading) {
    EXPECT_LT(reading->read, std::next(reading)->read);
  }
  EXPECT_EQ(applying->read, 9);
  EXPECT_EQ(applying->waiting, 6);
  std::vector<std::string> first_shown;
  for (const auto& job : applying->next) first_shown.push_back(job.job_id);
  EXPECT_EQ(first_shown, (std::vector<std::string>{"4200000003", "4200000005", "4200000007",
                                                   "4200000002", "4200000009", "4200000008"}));
  for (std::size_t i = 1; i < applying->next.size(); ++i) {
    EXPECT_GE(applying->next[i - 1].score, applying->next[i].score);
    EXPECT_FALSE(applying->next[i].reason.empty());
  }
  EXPECT_EQ(shown.back().waiting, 4) << "the third application was under way";

  std::set<int> pages;
  for (const auto& visit : site_->searches()) pages.insert(visit.page);
  EXPECT_EQ(pages, (std::set<int>{1, 2, 3})) << run.output;
  EXPECT_EQ(site_->events("job_opened").size(), 9u) << run.output;  // every card was read first
  EXPECT_FALSE(site_->application("4200000010").has_value());       // it stood on page 4

  std::vector<std::string> applied;
  for (const auto& application : site_->applications()) applied.push_back(application.job_id);
  EXPECT_EQ(applied, (std::vector<std::string>{"4200000003", "4200000005", "4200000007"}))
      << run.output;
  EXPECT_EQ(support::json_file::read_object(dir_ / "pause.json")["reason"], "speed");
  EXPECT_THAT(run.output, HasSubstr("Read 9 jobs; applying to 6 of them, best fit first."));

  // The scores kept for the panel: every posting, the applied ones at the top.
  const auto scores = store::history::read_rows(dir_ / "all excels/job_fit_scores.csv").rows;
  ASSERT_EQ(scores.size(), 10u) << run.output;
  std::map<std::string, int> score_of;
  for (std::size_t i = 1; i < scores.size(); ++i) score_of[scores[i][0]] = std::stoi(scores[i][3]);
  for (const std::string& best : applied) {
    for (const auto& [id, score] : score_of) {
      if (std::find(applied.begin(), applied.end(), id) == applied.end()) {
        EXPECT_GT(score_of[best], score) << best << " against " << id;
      }
    }
  }

  // Below the minimum of 40: a skipped row each, saying the score and why.
  const auto failed =
      store::history::read_rows(dir_ / "all excels/all_failed_applications_history.csv").rows;
  std::map<std::string, std::pair<std::string, std::string>> skipped;
  for (std::size_t i = 1; i < failed.size(); ++i) {
    skipped[failed[i][0]] = {failed[i][5], failed[i][6]};
  }
  ASSERT_EQ(skipped.size(), 3u) << run.output;
  for (const char* id : {"4200000001", "4200000004", "4200000006"}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(skipped.contains(id));
    EXPECT_EQ(skipped[id].first, "Fit score below your minimum");
    EXPECT_THAT(skipped[id].second,
                HasSubstr("Scored " + std::to_string(score_of[id]) +
                          " of 100, below your minimum of 40: Title is unlike your searches"));
    EXPECT_LT(score_of[id], 40);
  }
  // The queue was the run's: it goes with it.
  EXPECT_FALSE(fs::exists(dir_ / "run_queue.json"));
}

// Without ranking, each job is scored as the search lists it, and one below the minimum is
// skipped there and then, its score and reason in its row; the others are applied to in order.
TEST_F(BotRun, AJobBelowTheMinimumFitIsSkippedInTheSearchsOrder) {
  start_scenario("fit_minimum.json");
  const auto run = wait_for(spawn_bot(), 240s);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<std::string> applied;
  for (const auto& application : site_->applications()) applied.push_back(application.job_id);
  EXPECT_EQ(applied, (std::vector<std::string>{"4200000003", "4200000008"})) << run.output;
  const auto failed =
      store::history::read_rows(dir_ / "all excels/all_failed_applications_history.csv").rows;
  ASSERT_EQ(failed.size(), 2u) << run.output;
  EXPECT_EQ(failed[1][0], "4200000001");
  EXPECT_EQ(failed[1][5], "Fit score below your minimum");
  EXPECT_THAT(failed[1][6], HasSubstr(" of 100, below your minimum of 40: Title is unlike"));
  EXPECT_EQ(failed[1][7], "Skipped");
  EXPECT_THAT(run.output,
              HasSubstr("Fit 100 of 100 (strong fit): Title matches \"Data Engineer\""));
}

// Jobs the person pasted go first, each once, by LinkedIn's own address for their number; the
// search then passes over them as applied.
TEST_F(BotRun, JobsThePersonChoseAreAppliedToBeforeTheSearch) {
  const auto jobs = start_scenario("chosen_jobs.json").jobs;
  const auto run = wait_for(spawn_bot(), 240s);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<std::string> applied;
  for (const auto& application : site_->applications()) applied.push_back(application.job_id);
  EXPECT_EQ(applied,
            (std::vector<std::string>{"4100000004", "4100000002", "4100000001", "4100000003"}))
      << run.output;
  const auto visits = site_->visits();
  EXPECT_NE(
      std::find_if(visits.begin(), visits.end(),
                   [](const std::string& v) { return v.starts_with("/jobs/view/4100000004"); }),
      visits.end());
  const auto rows =
      store::history::read_rows(dir_ / "all excels/all_applied_applications_history.csv").rows;
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1][0], "4100000004");
  EXPECT_EQ(rows[1][1], jobs[3].title);
  EXPECT_EQ(rows[1][2], jobs[3].company);
  const auto scores = store::history::read_rows(dir_ / "all excels/job_fit_scores.csv").rows;
  EXPECT_EQ(scores.size(), 5u);
}

TEST_F(BotRun, ProfileAnswersAreTypedExactlyAndConsentIsLeftUnticked) {
  const auto jobs = start_scenario("profile_answers.json").jobs;
  const auto run = wait_for(spawn_bot(), 240s);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const auto application = site_->application(jobs[0].id);
  ASSERT_TRUE(application.has_value()) << run.output;
  const std::pair<const char*, const char*> answers[] = {
      {"How many years of work experience do you have?", "5"},
      {"Will you now or in the future require sponsorship for employment visa status?", "No"},
      {"What is your level of proficiency in English?", "Professional working proficiency"},
      {"Expected salary (monthly)", "5000.0"},
      {"Current CTC in lakhs", "12.35"},
      {"Notice period in weeks", "6.5"},
      {"City", "Dubai, Dubai, United Arab Emirates"},  // the first suggestion, picked
      {"Gender", "I don't wish to answer"},
      {"Terms", "false"},  // a certification is never ticked for the user
  };
  for (const auto& [label, value] : answers) EXPECT_EQ(application->answer(label), value) << label;
  // The site saw every character of the typed answers as a key press, in order.
  const std::pair<const char*, const char*> typed[] = {
      {"How many years of work experience do you have?", "5"},
      {"Expected salary (monthly)", "5000.0"},
      {"Notice period in weeks", "6.5"},
      {"City", "Dubai"},
  };
  for (const auto& [field, keys] : typed) {
    const std::string label = field;
    const auto answer = std::find_if(application->answers.begin(), application->answers.end(),
                                     [&](const auto& a) { return a.label == label; });
    ASSERT_NE(answer, application->answers.end()) << label;
    EXPECT_EQ(answer->typed, keys) << label;
  }
  EXPECT_THAT(run.output, HasSubstr("Not ticking \"Terms ([ ] I certify that the information I "
                                    "provided is true and complete)\": it is an attestation or "
                                    "consent (\"certify\"). Tick it yourself, it is not something "
                                    "to guess."));
}

// A page of questions whose words meet a profile value without asking for it: each is left for
// the model, and only the ones that ask for the applicant's own value get it.
class BotRunHonestAnswers : public BotRun {
 protected:
  // Questions that ask for the applicant's own value, with the exact text expected. They must give
  // the same answers with AI off and on, and with AI on they must not reach the model.
  static constexpr std::pair<const char*, const char*> kSound[] = {
      {"Company name", "Analytical Engines Ltd"},
      {"ZIP / Postal code", "73301"},
      {"Home address (line 1)", "12 Analytical Way"},
      {"Will you now or in the future require visa sponsorship?", "No"},
  };
  // Each label shares a word with something in a profile but asks for something else: "Emergency
  // contact name" is another person's name, and "Do you have a notice period?" wants a yes or no.
  // With AI off these stay empty, and with AI on they take the model's reply.
  static constexpr const char* kOpenText[] = {
      "Emergency contact name",
      "Employee referral code",
      "Please state your reason for applying",
      "Kaggle profile link",
      "How did you hear about us? (LinkedIn, a friend, other)",
      "Do you have a notice period?",
      "Salary expectation in EUR",
      "Your current location",
  };
  // Kept apart from the text fields because a choice can take only one of its options. With AI on,
  // the tests check that the model was asked and not what was chosen.
  static constexpr const char* kOpenChoice[] = {
      "Are you legally authorized to work in Australia?",
      "German language proficiency",
  };
  // Kept out of kOpenText because that list is also checked for a "text question" line in the
  // output, which is not checked for this field.
  static constexpr const char* kOpenTextarea = "Give an executive summary of a project you led";

  // Runs the scenario and returns the submitted application's answers by label.
  std::optional<fixtures::Application> run(Finished& finished) {
    const auto jobs = start_scenario("honest_answers.json").jobs;
    // A test turns AI on by filling model_ before it calls run(); a null pointer leaves it off.
    // The order matters here too, since use_model() edits the file that start_scenario() writes.
    if (model_) use_model(*model_);
    // The outcome goes out through the parameter because GoogleTest's ASSERT macros work only in
    // functions that return void. The caller has to check the exit code itself.
    finished = wait_for(spawn_bot(), 240s);
    return site_->application(jobs[0].id);
  }

  // Owned by the fixture so that the server outlives run() and its requests can still be read
  // after the bot has ended.
  std::unique_ptr<fixtures::FakeModelServer> model_;
};

TEST_F(BotRunHonestAnswers, AIOffFillsOnlyTheApplicantsOwnValues) {
  Finished run_result;
  const auto application = run(run_result);
  ASSERT_EQ(run_result.exit_code, 0) << run_result.output;
  ASSERT_TRUE(application.has_value()) << run_result.output;
  for (const auto& [label, value] : kSound) {
    EXPECT_EQ(application->answer(label), value) << label;
  }
  for (const char* label : kOpenText) {
    EXPECT_EQ(application->answer(label), "") << label;
    EXPECT_THAT(run_result.output, HasSubstr("No answer for the text question \"" +
                                             std::string(label) + "\". Leaving it empty"));
  }
  EXPECT_EQ(application->answer(kOpenTextarea), "");
  EXPECT_EQ(application->answer("Are you legally authorized to work in Australia?"), "");
  // A drop-down left alone keeps its placeholder text, so "unanswered" looks different here from
  // the empty string of the question above.
  EXPECT_EQ(application->answer("German language proficiency"), "Select an option");
  EXPECT_THAT(run_result.output,
              HasSubstr("No option matched \"a configured answer\" for \"German language "
                        "proficiency\". Leaving it unanswered instead of guessing."));
}

TEST_F(BotRunHonestAnswers, AIOnAsksTheModelEveryOpenedQuestion) {
  // Has to exist before run() is called, which reads model_ to decide whether AI is on.
  model_ = std::make_unique<fixtures::FakeModelServer>();
  model_->set_default(model_->text("Asked the model"));
  Finished run_result;
  const auto application = run(run_result);
  ASSERT_EQ(run_result.exit_code, 0) << run_result.output;
  ASSERT_TRUE(application.has_value()) << run_result.output;
  std::vector<std::string> prompts;
  for (const auto& request : model_->requests()) prompts.push_back(request.prompt());
  // Looks for the label in all prompts of the run, so it does not matter in which request or in
  // what order a question was sent.
  const auto asked = [&](const std::string& label) {
    for (const auto& prompt : prompts) {
      if (prompt.find(label) != std::string::npos) return true;
    }
    return false;
  };
  for (const char* label : kOpenText) {
    EXPECT_TRUE(asked(label)) << label;
    EXPECT_EQ(application->answer(label), "Asked the model") << label;
  }
  for (const char* label : kOpenChoice) EXPECT_TRUE(asked(label)) << label;
  EXPECT_TRUE(asked(kOpenTextarea));
  EXPECT_EQ(application->answer(kOpenTextarea), "Asked the model");
  for (const auto& [label, value] : kSound) {
    // The label must not turn up in any prompt, not even as background to another question. Adding
    // the form's other questions to a prompt would therefore fail this line.
    EXPECT_FALSE(asked(label)) << label;  // a rule answered it
    EXPECT_EQ(application->answer(label), value) << label;
  }
}

// Test mode and dry run: one application, held for the panel's decision or never sent.
class BotRunDecision : public BotRun {
 protected:
  // The settings are laid over the scenario's own, `decision` is what the panel answers or nothing
  // if nobody is there, and `submitted` is whether the site must have received the application.
  void run_with(const nlohmann::ordered_json& settings, std::optional<std::string> decision,
                bool submitted) {
    const auto jobs = start_scenario("profile_answers.json").jobs;
    auto config = support::json_file::read_object(dir_ / "user_config.json");
    // Keys are set one by one so that the scenario's other settings stay. Assigning the whole
    // section would drop them.
    for (const auto& [key, value] : settings.items()) config["settings"][key] = value;
    write_text(dir_ / "user_config.json", config.dump(2));
    // The store functions called below run in this process, not in the bot, so they have to be
    // pointed at the bot's data folder before they can see its question.
    testing_support::use_data_dir(dir_.path());
    const pid_t bot = spawn_bot();
    if (decision) {
      // Act as the panel: answer the question once the bot asks it.
      const auto deadline = std::chrono::steady_clock::now() + 120s;
      bool answered = false;
      while (!answered && std::chrono::steady_clock::now() < deadline) {
        // Empty until the bot has reached the last page and asks. The answer carries the id of
        // that question, and if it is not accepted the loop reads the pending question again and
        // retries until the deadline.
        if (const auto question = store::runctl::pending()) {
          answered = store::runctl::answer((*question)["id"].get<std::string>(), *decision);
        }
        std::this_thread::sleep_for(200ms);
      }
      // Not an assertion, so the test still goes on to wait_for() and the bot is reaped or stopped
      // even when its question did not come.
      EXPECT_TRUE(answered);
    }
    const auto run = wait_for(bot, 240s);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(site_->application(jobs[0].id).has_value(), submitted) << run.output;
    // Neither outcome is a failure: a skipped or held application leaves no failed row, and the
    // question file must be gone once the run is over.
    EXPECT_FALSE(fs::exists(dir_ / "all excels/all_failed_applications_history.csv"));
    EXPECT_FALSE(fs::exists(dir_ / "ask.json"));
    if (!submitted) {
      EXPECT_THAT(run.output, HasSubstr("Irrelevant jobs skipped: 1\n"));
      EXPECT_FALSE(site_->events("discarded").empty());
    }
  }
};

TEST_F(BotRunDecision, TestModeSubmitSendsIt) {
  run_with({{"ask_before_submit", true}}, "submit", true);
}

TEST_F(BotRunDecision, TestModeSkipDiscardsIt) {
  run_with({{"ask_before_submit", true}}, "skip", false);
}

TEST_F(BotRunDecision, DryRunNeverSubmits) {
  // No decision is passed, so nobody plays the panel and the run has to finish without being
  // answered.
  run_with({{"stop_before_submit", true}}, std::nullopt, false);
}

TEST_F(BotRun, DailyLimitOnTheLastPagePausesWithoutAFailedRow) {
  start_scenario("profile_answers.json");
  // The site exists only after start_scenario(), and the change must be in place before the bot
  // connects. With 0 applications allowed, the first one already meets the limit, and it shows
  // inside the dialog.
  site_->configure([](fixtures::FakeLinkedInOptions& o) {
    o.daily_limit_after = 0;
    o.limit_shows = fixtures::LimitShows::kInDialog;
  });
  const auto run = wait_for(spawn_bot(), 240s);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_THAT(run.output,
              HasSubstr("LinkedIn says this account has applied to a lot of jobs today. Pausing."));
  EXPECT_EQ(support::json_file::read_object(dir_ / "pause.json")["reason"], "linkedin_limit");
  EXPECT_FALSE(fs::exists(dir_ / "all excels/all_failed_applications_history.csv"));
  EXPECT_FALSE(site_->events("discarded").empty());
  // The dashboard's meter learns when the limit ended the run.
  const auto note = support::json_file::read_object(dir_ / "last_run.json");
  // Only the first ten characters are compared, as the time of day has moved on since the note was
  // written. The default "" makes a missing key fail the match instead of throwing.
  EXPECT_THAT(note.value("daily_limit_at", ""),
              testing::StartsWith(store::history::now_text().substr(0, 10)));
}

// A banner over Next or Review intercepts the click: nothing went out, so the job is a failed
// attempt with a screenshot, never an "Easy Applied" row, and the run goes on to the next job.
TEST_F(BotRun, AnInterceptedNextOrReviewClickIsAFailedAttemptNotAnApplication) {
  // Job 0 has the covered button and job 1 is an ordinary one, so the test sees both the failure
  // and that the run continues after it.
  const auto jobs = start_scenario("covered_forward.json").jobs;
  const auto run = wait_for(spawn_bot(), 240s);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_FALSE(site_->application(jobs[0].id).has_value());
  EXPECT_TRUE(site_->application(jobs[1].id).has_value()) << run.output;
  EXPECT_FALSE(site_->events("discarded").empty());  // the covered dialog was closed

  const auto applied =
      store::history::read_rows(dir_ / "all excels/all_applied_applications_history.csv").rows;
  ASSERT_EQ(applied.size(), 2u) << run.output;  // the header and the second job only
  EXPECT_EQ(applied[1][0], jobs[1].id);
  const auto failed =
      store::history::read_rows(dir_ / "all excels/all_failed_applications_history.csv").rows;
  ASSERT_EQ(failed.size(), 2u) << run.output;
  EXPECT_EQ(failed[1][0], jobs[0].id);
  // Column 5 holds the general reason, 6 the detail and 8 the name of the screenshot file.
  EXPECT_EQ(failed[1][5], "Problem in Easy Applying");
  EXPECT_THAT(failed[1][6], HasSubstr("Couldn't click Next or Review"));
  // An assertion, because the name is joined to a folder below. With an empty name that path would
  // be the folder itself, which may exist although no screenshot was taken.
  ASSERT_THAT(failed[1][8], HasSubstr("Next or Review was covered"));
  EXPECT_TRUE(fs::exists(dir_ / "logs/screenshots" / failed[1][8])) << failed[1][8];
  EXPECT_THAT(run.output, HasSubstr("Jobs Easy Applied: 1\n"));
}

// A new LinkedIn build whose Easy Apply button lost its words (and, renamed, its class names):
// each job is a failed row that names the missing button, never a blacklist verdict, and the
// third such job in a row stops the run with the page_changed pause instead of failing the rest.
TEST_F(BotRun, AnEasyApplyButtonLostOnThreeJobsInARowStopsTheRunAsAChangedPage) {
  // At least four jobs are needed: three to reach the count and a fourth to show that the run
  // stopped before it.
  const auto jobs = start_scenario("easy_apply_lost_its_words.json").jobs;
  const auto run = wait_for(spawn_bot(), 240s);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(site_->applications().empty());
  EXPECT_TRUE(site_->events("dialog_opened").empty());

  const std::string sentence = "LinkedIn's page changed: couldn't find the Easy Apply button";
  const auto failed =
      store::history::read_rows(dir_ / "all excels/all_failed_applications_history.csv").rows;
  ASSERT_EQ(failed.size(), 4u) << run.output;  // the header and three jobs
  for (std::size_t row = 1; row < failed.size(); ++row) {
    // Adds the row number to any failure inside the loop, which the repeated expectations would
    // not show by themselves.
    SCOPED_TRACE(row);
    // Row 1 is job 0, as row 0 is the header. The three rows must follow the order of the jobs,
    // which also shows that they came one after the other.
    EXPECT_EQ(failed[row][0], jobs[row - 1].id);
    EXPECT_EQ(failed[row][5], sentence);
    EXPECT_TRUE(fs::exists(dir_ / "logs/screenshots" / failed[row][8])) << failed[row][8];
  }
  EXPECT_THAT(read_text(dir_ / "all excels/all_failed_applications_history.csv"),
              Not(HasSubstr("Blacklisted")));
  EXPECT_THAT(run.output, HasSubstr(sentence + " on 3 jobs in a row. Stopping the run"));
  for (const auto& e : site_->events("job_opened")) EXPECT_NE(e.job_id, jobs[3].id);

  const auto pause = support::json_file::read_object(dir_ / "pause.json");
  // value() gives "" for a missing key, so an incomplete file fails as a plain mismatch that shows
  // what was expected.
  EXPECT_EQ(pause.value("reason", ""), "page_changed");
  EXPECT_EQ(pause.value("detail", ""), sentence);
}

// The page check reads what a run reads and sends nothing: on today's site it finds every thing
// by its words; on a build whose Easy Apply button lost them it names exactly that button.
TEST_F(BotRun, ThePageCheckNamesExactlyWhatTheBotCanNoLongerFind) {
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "the button lost its words" : "today's site");
    // This already starts a site with the options of the file. The copy is then changed in both
    // rounds, because the file describes one state of the page and the test needs two, and a
    // second site with those options replaces the first.
    auto options = start_scenario("easy_apply_lost_its_words.json");
    options.redesign = lost;
    for (auto& job : options.jobs) job.unlabelled = lost;
    // spawn_bot() reads the address from site_ when it starts the process, so the site may still
    // be replaced here but not after that call.
    site_ = std::make_unique<fixtures::FakeLinkedIn>(options);
    // Without this, the second round could pass on the result of the first if the check wrote
    // nothing. Removing a file that does not exist is no error, so the first round is fine.
    fs::remove(dir_ / "page_check.json");

    const auto run = wait_for(spawn_bot("--check-pages"), 180s);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(site_->applications().empty());
    EXPECT_FALSE(fs::exists(dir_ / "all excels/all_failed_applications_history.csv"));
    // With the button in place, the check opens the dialog to look at its contents and closes it
    // again through Discard. With the button lost there is nothing to open, hence 0 for both
    // events.
    EXPECT_EQ(site_->events("dialog_opened").size(), lost ? 0u : 1u);
    EXPECT_EQ(site_->events("discarded").size(), lost ? 0u : 1u);

    const auto result = support::json_file::read_object(dir_ / "page_check.json");
    ASSERT_FALSE(result.value("checked_at", "").empty()) << result.dump(2);
    EXPECT_FALSE(result.contains("error")) << result.dump(2);
    // Maps each thing to the way it was found. Looking up an absent name with [] adds it with an
    // empty value, which is not "semantic", so a thing missing from the report fails the
    // comparisons below.
    std::map<std::string, std::string> found;
    std::string missing_sentence;
    for (const auto& item : result.at("items")) {
      found[item.at("thing").get<std::string>()] = item.at("found").get<std::string>();
      if (item.at("found") == "missing") missing_sentence = item.at("sentence").get<std::string>();
    }
    for (const char* thing : {"the job cards of the search results", "the job's top card",
                              "the About the company section", "the job description"}) {
      EXPECT_EQ(found[thing], "semantic") << thing;
    }
    if (lost) {
      EXPECT_EQ(found["the Easy Apply button"], "missing");
      // Exactly one entry may differ from "semantic". The dialog and what is inside it cannot be
      // reached without the button, and they must not be reported as lost for that reason.
      EXPECT_EQ(std::count_if(found.begin(), found.end(),
                              [](const auto& f) { return f.second != "semantic"; }),
                1)
          << result.dump(2);
      EXPECT_THAT(
          missing_sentence,
          testing::StartsWith("LinkedIn's page changed: couldn't find the Easy Apply button. "));
    } else {
      // These can be checked in this round only, since finding the last three takes an open
      // dialog.
      for (const char* thing : {"the Easy Apply button", "the Easy Apply dialog",
                                "the questions of the application", "the Discard button"}) {
        EXPECT_EQ(found[thing], "semantic") << thing << "\n" << result.dump(2);
      }
    }
  }
}

TEST_F(BotRun, BadSettingsEndTheRunWithTheMessageAndTheSummary) {
  start_scenario("bad_on_site_setting.json");
  const auto run = wait_for(spawn_bot(), 120s);
  // Settings the bot refuses are a handled end, so the exit code is 0 and the user still gets a
  // summary.
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("In Applier Main"));
  EXPECT_THAT(run.output, HasSubstr("This \"remote\" is NOT in options!"));
  EXPECT_THAT(run.output, HasSubstr("Total runs: 1\nJobs Easy Applied: 0"));
  // The settings are checked before the bot signs in, so a mistake in them costs no login.
  EXPECT_TRUE(site_->sign_ins().empty());
  EXPECT_FALSE(processes_of_the_run_left());
}

// A setting of the wrong kind is read tolerantly until the check, so it always gets the check's
// own message and the run's summary, never a browser error or a bare line.
struct WrongKind {
  // Becomes the last part of the test's name, so it may hold only letters and digits and must
  // differ between the cases.
  const char* name;
  const char* section;
  const char* key;
  nlohmann::ordered_json value;
  const char* first_line;  // the message's first line as the user reads it
};

// GoogleTest prints a parameter with this operator. Without it, a failure would show the raw bytes
// of the struct.
std::ostream& operator<<(std::ostream& out, const WrongKind& c) { return out << c.name; }

class BotRunWrongKind : public BotRun, public testing::WithParamInterface<WrongKind> {
 protected:
  // The message the check gives for this value, as the settings unit itself words it.
  static std::string check_message(const WrongKind& c) {
    try {
      // Comes first because this setting has a lower bound of 1. The value 0 is a proper integer
      // and would pass the plain integer check at the end. Of the other cases, text stands for a
      // setting that should be a boolean, and anything else for one that should be an integer.
      if (std::string_view(c.key) == "switch_number") {
        settings::validator::check_int(c.value, c.key, "config/search", 1);
      } else if (c.value.is_string()) {
        settings::validator::check_boolean(c.value, c.key, "config/settings");
      } else {
        settings::validator::check_int(c.value, c.key, "config/settings");
      }
    } catch (const Error& e) {
      return e.what();
    }
    // Reached when the check accepts the value. The empty text then fails the StartsWith test of
    // the caller, so a case that is no longer wrong does not pass unnoticed.
    return "";
  }
};

TEST_P(BotRunWrongKind, EndsWithTheChecksMessageAndTheSummary) {
  const WrongKind& c = GetParam();
  start_scenario("profile_answers.json");
  auto config = support::json_file::read_object(dir_ / "user_config.json");
  config[c.section][c.key] = c.value;
  write_text(dir_ / "user_config.json", config.dump(2));
  const auto run = wait_for(spawn_bot(), 120s);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::string message = check_message(c);
  // The message comes from the same validator the bot uses, so comparing the two alone would also
  // accept a bad wording. The first line written out in the case ties it to what the user should
  // read.
  ASSERT_THAT(message, testing::StartsWith(c.first_line));
  EXPECT_THAT(run.output, HasSubstr(message));
  EXPECT_THAT(run.output, HasSubstr("In Applier Main"));
  EXPECT_THAT(run.output, HasSubstr("Total runs: 1\nJobs Easy Applied: 0"));
  EXPECT_THAT(run.output, Not(HasSubstr("Couldn't open Google Chrome")));
  EXPECT_TRUE(site_->sign_ins().empty());
  EXPECT_FALSE(processes_of_the_run_left());
}

// Each case reaches a different check: the text "True" goes to the boolean check, 1.5 to the
// integer check without a bound, and 0 to the one with a minimum of 1. The lambda at the end takes
// the test names from the cases.
INSTANTIATE_TEST_SUITE_P(
    Settings, BotRunWrongKind,
    testing::Values(
        WrongKind{"BooleanTypedAsText", "settings", "safe_mode", "True",
                  "The variable \"safe_mode\" in \"config/settings\" expects a Boolean input"},
        WrongKind{"FractionForAWholeNumber", "settings", "click_gap", 1.5,
                  "The variable \"click_gap\" in \"config/settings\" must be an Integer!"},
        WrongKind{"ZeroSwitchNumber", "search", "switch_number", 0,
                  "The variable \"switch_number\" in \"config/search\" expects an Integer "
                  "greater than or equal to `1`!"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(BotRun, StopSignalEndsTheRunAtOnceEvenWhileWaitingForASignIn) {
  start_scenario("no_saved_account.json");
  const pid_t bot = spawn_bot();
  // Without an account the bot waits for the person; stop it in that wait.
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  // The log is polled until the bot says that it waits. If it does not within 120 s, the loop just
  // ends and the assertion below reports what the log holds.
  while (std::chrono::steady_clock::now() < deadline &&
         read_text(dir_ / "out.log").find("Waiting for you to log into LinkedIn") ==
             std::string::npos) {
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_THAT(read_text(dir_ / "out.log"),
              HasSubstr(">>> Please log into LinkedIn in the Chrome window that just opened. <<<"));
  const auto stopped_at = std::chrono::steady_clock::now();
  // The signal goes to the bot alone, so closing Chrome and its driver is left to the bot, as the
  // last check of the test requires.
  kill(bot, SIGTERM);
  const auto run = wait_for(bot, 30s);
  // The bot has to handle the signal and exit by itself. Had SIGTERM killed it, wait_for() would
  // report 128 + 15 = 143.
  EXPECT_EQ(run.exit_code, 0);
  // wait_for() polls every 100 ms, so the measured time can be that much longer than the real one.
  // Its own limit of 30 s leaves room to report a slow stop as such.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 2s);
  EXPECT_THAT(run.output, HasSubstr("Stop requested. Closing Chrome..."));
  // A requested stop skips the summary, unlike the end after Chrome was lost or a setting was
  // refused.
  EXPECT_THAT(run.output, Not(HasSubstr("Total runs:")));
  EXPECT_FALSE(processes_of_the_run_left());
}

// SIGTERM (what the panel's Stop sends) ends the bot within 2 s whatever it is waiting for, with
// no Chrome or ChromeDriver of the run left.
struct StopMoment {
  const char* name;
  const char* scenario;
  const char* settings;  // merged into the scenario's "settings" section
  // True once the bot is in that wait.
  bool (*reached)(const std::string& output, const fixtures::FakeLinkedIn& site);
};

// The first two waits are recognised by a line in the output and the last two by what the site has
// seen. The lambdas capture nothing, which is what lets them be stored as plain function pointers.
const StopMoment kStopMoments[] = {
    {"TestModeQuestion", "profile_answers.json", R"({"ask_before_submit": true})",
     [](const std::string& output, const fixtures::FakeLinkedIn&) {
       return output.find("Test mode: waiting for you on the dashboard") != std::string::npos;
     }},
    {"PauseBetweenCycles", "profile_answers.json", R"({"run_non_stop": true})",
     [](const std::string& output, const fixtures::FakeLinkedIn&) {
       return output.find("Sleeping for 10 min...") != std::string::npos;
     }},
    // The dialog just opened: the bot waits for its pages' elements and types the answers.
    {"EasyApplyWalk", "profile_answers.json", "{}",
     [](const std::string&, const fixtures::FakeLinkedIn& site) {
       return !site.events("dialog_opened").empty();
     }},
    // A job just opened: the bot waits for the job page's elements.
    {"JobPage", "two_pages_screened.json", "{}",
     [](const std::string&, const fixtures::FakeLinkedIn& site) {
       return !site.events("job_opened").empty();
     }},
};

std::ostream& operator<<(std::ostream& out, const StopMoment& m) { return out << m.name; }

class BotStop : public BotRun, public testing::WithParamInterface<StopMoment> {};

TEST_P(BotStop, EndsWithinTwoSecondsWithNothingLeft) {
  const StopMoment& moment = GetParam();
  start_scenario(moment.scenario);
  auto config = support::json_file::read_object(dir_ / "user_config.json");
  // A small JSON object kept as text in the table. For "{}" the loop below has nothing to copy and
  // the scenario's settings stay as they are.
  const auto settings = nlohmann::ordered_json::parse(moment.settings);
  for (const auto& [key, value] : settings.items()) {
    config["settings"][key] = value;
  }
  write_text(dir_ / "user_config.json", config.dump(2));
  const pid_t bot = spawn_bot();
  // Polled every 20 ms because some of these moments are short: the signal should arrive while the
  // bot is still in the dialog or on the job page, not after it has moved on.
  const bool reached = fixtures::eventually(
      [&] { return moment.reached(read_text(dir_ / "out.log"), *site_); }, 180s, 20ms);
  ASSERT_TRUE(reached) << read_text(dir_ / "out.log");
  const auto stopped_at = std::chrono::steady_clock::now();
  kill(bot, SIGTERM);
  const auto run = wait_for(bot, 30s);
  const auto took = std::chrono::steady_clock::now() - stopped_at;
  EXPECT_EQ(run.exit_code, 0);
  // The same 2 s for each moment, also for the 10 minute sleep between cycles, so no wait in the
  // bot may be one long sleep that ignores the signal.
  EXPECT_LT(took, 2s) << std::chrono::duration<double>(took).count() << " s";
  EXPECT_THAT(run.output, HasSubstr("Stop requested. Closing Chrome..."));
  EXPECT_FALSE(processes_of_the_run_left());
}

INSTANTIATE_TEST_SUITE_P(EveryWait, BotStop, testing::ValuesIn(kStopMoments),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Chrome killed from outside (a crash, the person closing it) in the middle of a run: the bot
// ends through the Chrome-gone path with its summary, no history file holds half a row, and the
// next run starts cleanly.
struct BrowserDeath {
  const char* name;
  // The name of the event must be one the fake site records, or the test waits its full 180 s and
  // fails.
  const char* site_event;  // Chrome is killed once the site saw this
};

const BrowserDeath kBrowserDeaths[] = {{"DuringTheEasyApplyWalk", "dialog_opened"},
                                       {"DuringTheListingLoop", "job_opened"}};

std::ostream& operator<<(std::ostream& out, const BrowserDeath& d) { return out << d.name; }

class BotBrowserDeath : public BotRun, public testing::WithParamInterface<BrowserDeath> {
 protected:
  // The browser's main process of this run (not its helpers, which carry --type=).
  std::optional<pid_t> browser_of_the_run() {
    // Walks the running processes and filters by command line, because the test starts the bot and
    // has no handle on the Chrome that is started for it.
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string cmdline = read_text(entry.path() / "cmdline");
      if (cmdline.find(dir_.path().string()) == std::string::npos) continue;
      // "chrom" covers both chrome and chromium as the name of the program. Killing a helper would
      // not do, as the browser itself could survive it.
      if (cmdline.find("chrom") == std::string::npos ||
          cmdline.find("--type=") != std::string::npos)
        continue;
      // Needed because "chromedriver" contains "chrom" too and its command line may name the same
      // folder. The driver has to stay alive so that the bot loses just the browser.
      if (cmdline.find("chromedriver") != std::string::npos) continue;
      try {
        // The folder's name is the process id. stol() throws for a name that is no number, and the
        // empty handler lets the search go on with the next entry.
        return static_cast<pid_t>(std::stol(entry.path().filename().string()));
      } catch (...) {
      }
    }
    return std::nullopt;
  }

  // Every row of the file ends with its line end: none was cut in the middle.
  void expect_whole_rows(const fs::path& file) {
    // A missing file is fine: Chrome may be killed before the bot has recorded anything in it.
    if (!fs::exists(file)) return;
    const std::string text = read_text(file);
    EXPECT_TRUE(text.empty() || text.back() == '\n') << file << " ends mid-row";
    // The file is read with both values of the flag and must give the same number of rows, so no
    // row may depend on how it is read.
    EXPECT_EQ(store::history::read_rows(file, true).rows.size(),
              store::history::read_rows(file, false).rows.size());
  }
};

TEST_P(BotBrowserDeath, EndsThroughTheChromeGonePathAndTheNextRunStartsCleanly) {
  const auto jobs = start_scenario("two_pages_screened.json").jobs;
  const pid_t bot = spawn_bot();
  ASSERT_TRUE(fixtures::eventually([&] { return !site_->events(GetParam().site_event).empty(); },
                                   180s, 20ms))
      << read_text(dir_ / "out.log");
  const auto browser = browser_of_the_run();
  // Must hold before the kill below, which needs a real process id.
  ASSERT_TRUE(browser.has_value()) << "no Chrome of this run found";
  // SIGKILL cannot be caught, so Chrome has no chance to close its session or tell the driver,
  // much like in a crash.
  kill(*browser, SIGKILL);
  const auto run = wait_for(bot, 120s);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_THAT(run.output,
              HasSubstr("The browser window was closed or the session became invalid. Exiting."));
  EXPECT_THAT(run.output, HasSubstr("Total runs:"));
  expect_whole_rows(dir_ / "all excels/all_applied_applications_history.csv");
  expect_whole_rows(dir_ / "all excels/all_failed_applications_history.csv");
  // Checked before the second run, which uses the same data folder and would otherwise be hard to
  // tell from leftovers of the first.
  EXPECT_FALSE(processes_of_the_run_left());

  // Both runs write to out.log, so the length so far marks where the second begins. Without the
  // cut, the "window was closed" line of the first run would fail the check on the second. The
  // min() keeps substr() from throwing if the log is shorter than before.
  const std::size_t first_run_output = read_text(dir_ / "out.log").size();
  auto again = wait_for(spawn_bot(), 300s);
  again.output = again.output.substr(std::min(first_run_output, again.output.size()));
  EXPECT_EQ(again.exit_code, 0) << again.output;
  EXPECT_THAT(again.output, Not(HasSubstr("The browser window was closed")));
  EXPECT_THAT(again.output, HasSubstr("Total runs:"));
  bool any_applied = false;
  // Any job will do, since what is left for the second run depends on the moment of the kill. The
  // site is the same one throughout, so it knows the applications of both runs.
  for (const auto& job : jobs) any_applied = any_applied || site_->application(job.id).has_value();
  EXPECT_TRUE(any_applied) << again.output;
  expect_whole_rows(dir_ / "all excels/all_applied_applications_history.csv");
}

INSTANTIATE_TEST_SUITE_P(Moments, BotBrowserDeath, testing::ValuesIn(kBrowserDeaths),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A question the bot could not answer waits in the dashboard's inbox with its options and job;
// answered once there, every later run types that answer wherever the same question appears.
class BotRunAnswerMemory : public BotRun {
 protected:
  // The waiting question labelled `label`, or null.
  static const nlohmann::ordered_json* waiting(const nlohmann::ordered_json& questions,
                                               std::string_view label) {
    // The result points into `questions`, so the caller must keep that object alive and unchanged
    // while it uses the pointer.
    for (const auto& item : questions["waiting"]) {
      if (item["label"] == label) return &item;
    }
    return nullptr;
  }

  static std::vector<std::string> texts(const nlohmann::ordered_json& list) {
    // Throws if the value is not a list of strings, which fails the test instead of comparing
    // something half converted.
    return list.get<std::vector<std::string>>();
  }
};

TEST_F(BotRunAnswerMemory, QuestionsAnsweredOnceInThePanelAreUsedByTheNextRun) {
  const auto jobs = start_scenario("answer_memory.json").jobs;
  const auto first = wait_for(spawn_bot(), 300s);
  ASSERT_EQ(first.exit_code, 0) << first.output;
  // Each of the three jobs asks at least one question without an answer, so the first run must
  // submit nothing.
  for (const auto& job : jobs) EXPECT_FALSE(site_->application(job.id).has_value()) << job.id;
  EXPECT_THAT(first.output, HasSubstr("Answer them on the dashboard under \"Questions waiting "
                                      "for you\""));

  {
    // The inner block destroys the panel before the second run starts. It works on the bot's data
    // folder and takes a free port, so it does not clash with other servers on the computer.
    fixtures::PanelProcess panel(dir_.path(), platform::process::free_loopback_port(), site_->url(),
                                 CORVANE_BINARY);
    ASSERT_TRUE(panel.wait_ready()) << read_text(dir_ / "panel.out");
    const auto meter = panel.get_json("/api/meter");
    EXPECT_EQ(meter["today"], 0) << meter.dump();
    // All three jobs were skipped for questions, while the count of today's applications stays at
    // 0.
    EXPECT_EQ(meter["last_run"]["skipped_for_questions"], 3) << meter.dump();

    const auto questions = panel.get_json("/api/questions");
    // Three questions, not one for each job and question: "Preferred team size" held up all three
    // jobs and is still a single entry.
    ASSERT_EQ(questions["waiting"].size(), 3u) << questions.dump(2);
    const auto* paradigm = waiting(questions, "Which programming paradigm do you prefer?");
    const auto* team = waiting(questions, "Preferred team size");
    const auto* shift = waiting(questions, "Which shift do you prefer?");
    // waiting() returns null for a label it does not find, and the three pointers are used
    // directly below.
    ASSERT_TRUE(paradigm && team && shift) << questions.dump(2);
    EXPECT_EQ((*paradigm)["kind"], "text");
    EXPECT_TRUE((*paradigm)["options"].empty());
    EXPECT_EQ((*paradigm)["job"]["title"], jobs[0].title);
    EXPECT_EQ((*team)["kind"], "select");
    // Every option any form offered, in the order first seen; held up all three jobs.
    EXPECT_EQ(texts((*team)["options"]),
              (std::vector<std::string>{"Small (2-5)", "Medium (6-15)", "Large (16+)", "Tiny (1)",
                                        "Huge (50+)"}));
    EXPECT_EQ((*team)["seen"], 3);
    // The entry names the last job that asked, job 2, and not the first. The other two questions
    // name job 0.
    EXPECT_EQ((*team)["job"]["title"], jobs[2].title);
    EXPECT_EQ((*shift)["kind"], "radio");
    EXPECT_EQ(texts((*shift)["options"]),
              (std::vector<std::string>{"Morning", "Evening", "Night"}));
    EXPECT_EQ((*shift)["job"]["company"], jobs[0].company);

    // Answers by the id of the entry. The list read above is a copy taken before any answer, so
    // its ids and the three pointers stay usable through all the posts.
    const auto answer = [&](const nlohmann::ordered_json& item, const std::string& value) {
      return panel.post("/api/questions/answer",
                        nlohmann::ordered_json{{"id", item["id"]}, {"answer", value}}.dump(),
                        "application/json");
    };
    // A refused answer must leave the question waiting, since the valid one for the same entry is
    // accepted two lines later.
    EXPECT_EQ(answer(*team, "Gigantic").status, 400);  // not among its options
    EXPECT_EQ(answer(*paradigm, "Functional, mostly").status, 200);
    EXPECT_EQ(answer(*team, "Medium (6-15)").status, 200);
    EXPECT_EQ(answer(*shift, "Evening").status, 200);
    EXPECT_TRUE(panel.get_json("/api/questions")["waiting"].empty());
  }

  // Runs against the same site and data folder, so the saved answers are the one thing that has
  // changed for these jobs.
  const auto second = wait_for(spawn_bot(), 300s);
  ASSERT_EQ(second.exit_code, 0) << second.output;
  const auto applied = site_->application(jobs[0].id);
  ASSERT_TRUE(applied.has_value()) << second.output;
  EXPECT_EQ(applied->answer("Which programming paradigm do you prefer?"), "Functional, mostly");
  EXPECT_EQ(applied->answer("Preferred team size"), "Medium (6-15)");
  EXPECT_EQ(applied->answer("Which shift do you prefer?"), "Evening");
  EXPECT_EQ(applied->answer("First name"), "Alex");
  // The same drop-down with its options reordered gets the same choice.
  const auto reordered = site_->application(jobs[1].id);
  ASSERT_TRUE(reordered.has_value()) << second.output;
  EXPECT_EQ(reordered->answer("Preferred team size"), "Medium (6-15)");
  EXPECT_THAT(second.output,
              HasSubstr("Used your saved answer for \"Preferred team size\": \"Medium (6-15)\"."));
  // A saved choice this form no longer offers is never forced: the question waits again, with
  // the options this form offered.
  EXPECT_FALSE(site_->application(jobs[2].id).has_value());
  // Job 2 offers neither "Medium (6-15)" nor the other sizes of the first form, so its question is
  // the single one back in the inbox. The other two were answered and must not return.
  const auto inbox = support::json_file::read_object(dir_ / "questions_inbox.json");
  ASSERT_EQ(inbox.size(), 1u) << inbox.dump(2);
  const auto& again = inbox.front();
  EXPECT_EQ(again["label"], "Preferred team size");
  // Only the two options of this form, not the five collected before: the old entry went away when
  // it was answered, and this one starts afresh.
  EXPECT_EQ(texts(again["options"]), (std::vector<std::string>{"Tiny (1)", "Huge (50+)"}));
  EXPECT_EQ(again["job"]["title"], jobs[2].title);
  // Down from 3 after the first run, as jobs 0 and 1 were submitted this time.
  EXPECT_EQ(support::json_file::read_object(dir_ / "last_run.json")["skipped_for_questions"], 1);
}

}  // namespace
}  // namespace corvane
