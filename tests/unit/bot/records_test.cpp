// The applied and failed history rows as the bot writes and reads them.
#include "bot/records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bot/run_state.h"
#include "core/error.h"
#include "fixtures/test_support.h"
#include "settings/sections.h"
#include "store/history.h"
#include "support/logger.h"

namespace corvane {
namespace {

using testing_support::read_text;
using testing_support::write_text;

// Fixture for the tests that write and read history files. Those tests name the files by relative
// paths such as "all excels/...", which resolve against the working directory that cwd_ is built
// with. cwd_ must stay declared after dir_: members are built in order of declaration and its
// initializer uses dir_.path(). They are destroyed in reverse, so cwd_ goes before the folder it
// points to.
class Records : public testing::Test {
 protected:
  void SetUp() override {
    // The data folder is chosen before the snapshot is read, because the settings come from that
    // folder. In the other order config_ would not belong to this test's folder.
    testing_support::use_data_dir(dir_.path());
    config_ = settings::read_snapshot();
    // The log goes into the same temporary folder, so a test can read it back as text.
    support::logger::setup_logging((dir_ / "log.txt").string(), support::logger::LevelSpec{"INFO"});
  }
  testing_support::TempDir dir_;
  settings::Snapshot config_;
  testing_support::ScopedCwd cwd_{dir_.path()};
};

TEST_F(Records, AppliedRowsCarryEighteenColumnsAndTheQuestionRecords) {
  // The set, not the order written here, decides the order in the cell: Gender is listed second
  // but is printed first.
  const std::set<store::history::QuestionRecord> questions = {
      {.question = "How many years?", .answer = "5", .kind = "text", .previous = std::nullopt},
      {.question = "Gender", .answer = std::nullopt, .kind = "radio", .previous = "Decline"},
  };
  // The title holds a comma and the description a line break and double quotes, the characters
  // that a CSV writer must quote. Reading them back unchanged below proves both the writing and
  // the reading.
  bot::records::submitted_jobs(config_, {.job_id = "4001",
                                         .title = "Engineer, Data",
                                         .company = "Acme",
                                         .work_location = "Dubai",
                                         .work_style = "On-site",
                                         .description = "Line one\nline \"two\"",
                                         .experience_required = "5",
                                         .skills = "Needs an AI",
                                         .hr_name = "Unknown",
                                         .hr_link = "Unknown",
                                         .resume = "resume.pdf",
                                         .reposted = true,
                                         .date_listed = "Unknown",
                                         .date_applied = "2026-12-15 10:00:00",
                                         .job_link = bot::records::job_link("4001"),
                                         .application_link = "Easy Applied",
                                         .questions = questions});
  // Fields not named here keep their defaults. That leaves questions unset, which is not the same
  // as an empty set.
  bot::records::submitted_jobs(config_,
                               {.job_id = "4002", .application_link = "https://jobs.example/1"});
  const auto rows =
      store::history::read_rows("all excels/all_applied_applications_history.csv").rows;
  // One header and two jobs: the second append must not write the header again. The check is an
  // ASSERT because the lines below index into rows.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], store::history::applied_header());
  ASSERT_EQ(rows[1].size(), 18u);
  EXPECT_EQ(rows[1][1], "Engineer, Data");
  EXPECT_EQ(rows[1][5], "Line one\nline \"two\"");
  EXPECT_EQ(rows[1][11], "True");
  EXPECT_THAT(rows[1][14], testing::EndsWith("/jobs/view/4001"));
  // Each record prints as question, answer, kind, previous. Text stands in single quotes and an
  // absent value becomes None, so Gender, which has no answer, gives ('Gender', None, 'radio',
  // 'Decline').
  EXPECT_EQ(rows[1][16],
            "{('Gender', None, 'radio', 'Decline'), ('How many years?', '5', 'text', None)}");
  // The job passed in has no field with this text; the writer adds it itself as the last of the 18
  // columns.
  EXPECT_EQ(rows[1][17], "In Development");
  EXPECT_EQ(rows[2][16], "");  // external links carry no question records
  // An empty set prints as set(), while questions that are absent leave the cell empty, as in the
  // row above.
  EXPECT_EQ(store::history::print_questions({}), "set()");
}

// What the bot does not know is written as the history has always written it, from the typed
// job; what it knows is written as it is.
TEST_F(Records, UnknownsOfATypedJobBecomeTheHistorysPlaceholderTexts) {
  // Only the id is set, so each text checked below comes from applied_record and not from the job.
  bot::records::Job bare;
  bare.id = "4101";
  const store::history::AppliedJob unknown = bot::records::applied_record(bare);
  EXPECT_EQ(unknown.skills, "Needs an AI");
  EXPECT_EQ(unknown.hr_name, "Unknown");
  EXPECT_EQ(unknown.hr_link, "Unknown");
  EXPECT_EQ(unknown.description, "Unknown");
  EXPECT_EQ(unknown.experience_required, "Unknown");
  EXPECT_EQ(unknown.date_listed, "Unknown");
  EXPECT_EQ(unknown.resume, "Pending");
  EXPECT_EQ(unknown.date_applied, "Pending");
  EXPECT_EQ(unknown.application_link, "Easy Applied");
  EXPECT_EQ(unknown.job_link, bot::records::job_link("4101"));
  ASSERT_TRUE(unknown.questions.has_value());  // an Easy Apply row prints its (empty) set

  bot::records::Job known = bare;
  // For a previous resume the kind alone decides the text. For an attached one, below, the file
  // name is written.
  known.resume = {.kind = bot::records::Resume::Kind::kPrevious, .file = {}};
  EXPECT_EQ(bot::records::applied_record(known).resume, "Previous resume");
  known.resume = {.kind = bot::records::Resume::Kind::kAttached, .file = "alex.pdf"};
  known.date_listed = "";  // a posting age that was no age
  known.date_applied = "2026-12-17 09:00:00";
  known.external_link = "https://jobs.example/2";
  const store::history::AppliedJob row = bot::records::applied_record(known);
  EXPECT_EQ(row.resume, "alex.pdf");
  // An empty date is a known value and stays empty. Only a date that was never set becomes
  // "Unknown", as in the bare job above.
  EXPECT_EQ(row.date_listed, "");
  EXPECT_EQ(row.date_applied, "2026-12-17 09:00:00");
  // The external link changes two things at once: it replaces "Easy Applied" in the link column,
  // and it leaves the questions unset.
  EXPECT_EQ(row.application_link, "https://jobs.example/2");
  EXPECT_FALSE(row.questions.has_value());  // an employer's form asks out of our sight

  // A failed row writes the same texts; a skipped job's says so where the link goes.
  bot::records::failed_job(config_, bare, "reason", "error", /*skipped=*/true, "Not Available");
  bot::records::failed_job(config_, known, "reason", "error", /*skipped=*/false, "shot.png");
  const auto failed =
      store::history::read_rows("all excels/all_failed_applications_history.csv").rows;
  ASSERT_EQ(failed.size(), 3u);
  // Columns 2 and 3 hold the resume and the listing date, with the same placeholders that
  // applied_record gives for the bare job.
  EXPECT_EQ(failed[1][2], "Pending");
  EXPECT_EQ(failed[1][3], "Unknown");
  EXPECT_EQ(failed[1][7], "Skipped");
  EXPECT_EQ(failed[2][2], "alex.pdf");
  EXPECT_EQ(failed[2][7], "https://jobs.example/2");
  EXPECT_EQ(failed[2][8], "shot.png");
}

TEST_F(Records, AppliedIdsAreReadBackAlsoAfterThePanelRewroteTheFile) {
  // A missing file is a normal first run: the result is empty and the log mentions it, but nothing
  // is thrown. A file that exists and cannot be read is treated differently, as a later test
  // shows.
  EXPECT_TRUE(bot::records::read_applied(config_).ids.empty());
  EXPECT_THAT(read_text(dir_ / "log.txt"),
              testing::HasSubstr("The CSV file 'all excels/all_applied_applications_history.csv' "
                                 "does not exist."));
  bot::records::submitted_jobs(config_, {.job_id = "1"});
  bot::records::submitted_jobs(config_, {.job_id = "2"});
  // The callback edits the rows in place and nullopt means success. Row 0 is the header, so
  // rows[2] is job 2, and column 13 is its date of application. Job 1 keeps no date.
  EXPECT_EQ(store::history::update_rows("all excels/all_applied_applications_history.csv",
                                        [](std::vector<store::history::Row>& rows) {
                                          rows[2][13] = "2026-12-15 09:00:00";
                                        }),
            std::nullopt);
  // A spreadsheet may also leave a blank line behind.
  const auto file = dir_ / "all excels/all_applied_applications_history.csv";
  write_text(file, read_text(file) + "\r\n");
  const auto history = bot::records::read_applied(config_);
  // The header's first cell is collected as an id like the others, hence "Job ID" in the set. The
  // blank line adds no empty id.
  EXPECT_EQ(history.ids, (std::set<std::string>{"Job ID", "1", "2"}));
  // Only the row with a date of application was an application.
  ASSERT_EQ(history.past.size(), 1u);
  EXPECT_EQ(history.past[0].job_id, "2");
}

// A line that cannot be read costs the bot that line only: the jobs recorded after it are still
// known as applied, and the log says which line of which file was skipped. A file that cannot
// be read at all stops the run rather than let every job look new.
TEST_F(Records, AppliedIdsAfterABrokenLineAreStillKnownAndTheLineIsNamed) {
  bot::records::submitted_jobs(config_, {.job_id = "1", .date_applied = "2026-12-15 09:00:00"});
  const auto file = dir_ / "all excels/all_applied_applications_history.csv";
  // The quote before the title is never closed. A reader that let the quoted field run on would
  // swallow the row of job 3, which is appended next.
  write_text(file, read_text(file) + "2,\"An unclosed title,Acme\r\n");
  bot::records::submitted_jobs(config_, {.job_id = "3", .date_applied = "2026-12-16 09:00:00"});
  // Capturing starts after the rows are written, so the exact comparison below covers only what
  // read_applied prints.
  testing::internal::CaptureStdout();
  const auto history = bot::records::read_applied(config_);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(history.ids, (std::set<std::string>{"Job ID", "1", "3"}));
  ASSERT_EQ(history.past.size(), 2u);
  EXPECT_EQ(history.past[1].job_id, "3");
  EXPECT_EQ(out,
            "Line 3 of all_applied_applications_history.csv could not be read, so it was skipped; "
            "the jobs on the other lines are still known as applied.\n");

  // Here the unclosed quote is in the header line. This fails the whole read, where a broken job
  // line costs only itself.
  write_text(file, "Job ID,\"Title\r\n1,a\r\n");
  try {
    (void)bot::records::read_applied(config_);
    // Reached only if nothing was thrown; without it the test would pass when the error is
    // missing.
    ADD_FAILURE() << "read";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind, ErrorKind::kIo);
    EXPECT_THAT(e.what(), testing::StartsWith("The bot could not read its list of jobs already "
                                              "applied to (Could not read all excels/"));
    EXPECT_THAT(e.what(),
                testing::EndsWith("), so it stops here rather than apply to any of them again."));
  }
}

TEST_F(Records, FailedRowsAndAnUnwritableFileIsOnlyLogged) {
  // This overload takes the cells as plain texts, where the one used above takes a typed job and
  // fills in the placeholders.
  bot::records::failed_job(config_, "7", "link", "Pending", "Unknown",
                           "Found a Bad Word in About Job", "message", "Skipped", "Not Available");
  const auto rows =
      store::history::read_rows("all excels/all_failed_applications_history.csv").rows;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], store::history::failed_header());
  EXPECT_EQ(rows[1][5], "Found a Bad Word in About Job");
  EXPECT_EQ(rows[1][8], "Not Available");

  std::filesystem::remove_all(dir_ / "all excels");
  // A plain file now has the folder's name, so the history file cannot be opened or created
  // beneath it.
  write_text(dir_ / "all excels", "a file where the folder should be");
  testing::internal::CaptureStdout();
  // The call must return normally: failing to record a failed job is reported but does not throw.
  bot::records::failed_job(config_, "8", "link", "Pending", "Unknown", "r", "e", "Skipped",
                           "Not Available");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, testing::HasSubstr("Failed to update failed jobs list!"));
  EXPECT_THAT(out, testing::HasSubstr("[Dialog suppressed, non-interactive run] Failed Logging: "
                                      "Failed to update the excel of failed jobs!"));
}

TEST(JobLinks, TheJobsNumberIsReadFromTheLinksPeopleCopy) {
  // The host must be linkedin.com or a subdomain of it, with or without a scheme, and the number
  // may follow /jobs/view/, end a title there, or stand in currentJobId. A bare number also
  // counts, but 12345 is refused.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://www.linkedin.com/jobs/view/4012345678/", "4012345678"},
      {"  https://www.linkedin.com/jobs/view/4012345678  ", "4012345678"},
      {"https://www.linkedin.com/jobs/view/senior-data-engineer-at-acme-4012345678/?refId=a%3D",
       "4012345678"},
      {"linkedin.com/jobs/view/4012345678", "4012345678"},
      {"https://uk.linkedin.com/jobs/view/4012345678?trk=public", "4012345678"},
      {"https://www.linkedin.com/jobs/search/?currentJobId=4012345678&keywords=data", "4012345678"},
      {"https://www.linkedin.com/jobs/collections/recommended/?geoId=1&currentJobId=4012345678",
       "4012345678"},
      {"4012345678", "4012345678"},
      // No job, or not LinkedIn's: nothing, never a guess.
      {"https://www.linkedin.com/jobs/search/?keywords=data", std::nullopt},
      {"https://www.linkedin.com/in/alex-morgan/", std::nullopt},
      {"https://example.com/jobs/view/4012345678", std::nullopt},
      {"https://linkedin.com.evil.example/jobs/view/4012345678", std::nullopt},
      {"https://evil.example/?u=linkedin.com/jobs/view/4012345678", std::nullopt},
      {"javascript:alert(1)//linkedin.com/jobs/view/4012345678", std::nullopt},
      {"12345", std::nullopt},
      {"", std::nullopt},
      // A longer run of digits is another number, not this job's.
      {"https://www.linkedin.com/jobs/view/40123456789012345678901", std::nullopt},
  };
  for (const auto& [link, id] : cases) {
    EXPECT_EQ(bot::records::job_id_of_link(link), id) << link;
  }
}

}  // namespace
}  // namespace corvane
