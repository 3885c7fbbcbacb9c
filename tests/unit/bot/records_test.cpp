// The applied and failed history rows as the bot writes and reads them.
#include "bot/records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bot/run_state.h"
#include "fixtures/test_support.h"
#include "settings/sections.h"
#include "support/helpers.h"
#include "support/history.h"

namespace corvane {
namespace {

using testing_support::read_text;
using testing_support::write_text;

class Records : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::use_data_dir(dir_.path());
    config_ = settings::read_snapshot();
    helpers::setup_logging((dir_ / "log.txt").string(), helpers::LevelSpec{"INFO"});
  }
  testing_support::TempDir dir_;
  settings::Snapshot config_;
  testing_support::ScopedCwd cwd_{dir_.path()};
};

TEST_F(Records, AppliedRowsCarryEighteenColumnsAndTheQuestionRecords) {
  const std::set<history::QuestionRecord> questions = {
      {.question = "How many years?", .answer = "5", .kind = "text", .previous = std::nullopt},
      {.question = "Gender", .answer = std::nullopt, .kind = "radio", .previous = "Decline"},
  };
  records::submitted_jobs(config_, {.job_id = "4001",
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
                                    .job_link = records::job_link("4001"),
                                    .application_link = "Easy Applied",
                                    .questions = questions});
  records::submitted_jobs(config_,
                          {.job_id = "4002", .application_link = "https://jobs.example/1"});
  const auto rows = history::read_rows("all excels/all_applied_applications_history.csv");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], history::applied_header());
  ASSERT_EQ(rows[1].size(), 18u);
  EXPECT_EQ(rows[1][1], "Engineer, Data");
  EXPECT_EQ(rows[1][5], "Line one\nline \"two\"");
  EXPECT_EQ(rows[1][11], "True");
  EXPECT_THAT(rows[1][14], testing::EndsWith("/jobs/view/4001"));
  EXPECT_EQ(rows[1][16],
            "{('Gender', None, 'radio', 'Decline'), ('How many years?', '5', 'text', None)}");
  EXPECT_EQ(rows[1][17], "In Development");
  EXPECT_EQ(rows[2][16], "");  // external links carry no question records
  EXPECT_EQ(history::print_questions({}), "set()");
}

TEST_F(Records, AppliedIdsAreReadBackAlsoAfterThePanelRewroteTheFile) {
  EXPECT_TRUE(records::get_applied_job_ids(config_).empty());
  EXPECT_THAT(read_text(dir_ / "log.txt"),
              testing::HasSubstr("The CSV file 'all excels/all_applied_applications_history.csv' "
                                 "does not exist."));
  records::submitted_jobs(config_, {.job_id = "1"});
  records::submitted_jobs(config_, {.job_id = "2"});
  history::update_rows(
      "all excels/all_applied_applications_history.csv",
      [](std::vector<history::Row>& rows) { rows[2][13] = "2026-12-15 09:00:00"; });
  // A spreadsheet may also leave a blank line behind.
  const auto file = dir_ / "all excels/all_applied_applications_history.csv";
  write_text(file, read_text(file) + "\r\n");
  EXPECT_EQ(records::get_applied_job_ids(config_), (std::set<std::string>{"Job ID", "1", "2"}));
}

TEST_F(Records, FailedRowsAndAnUnwritableFileIsOnlyLogged) {
  records::failed_job(config_, "7", "link", "Pending", "Unknown", "Found a Bad Word in About Job",
                      "message", "Skipped", "Not Available");
  const auto rows = history::read_rows("all excels/all_failed_applications_history.csv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], history::failed_header());
  EXPECT_EQ(rows[1][5], "Found a Bad Word in About Job");
  EXPECT_EQ(rows[1][8], "Not Available");

  std::filesystem::remove_all(dir_ / "all excels");
  write_text(dir_ / "all excels", "a file where the folder should be");
  testing::internal::CaptureStdout();
  records::failed_job(config_, "8", "link", "Pending", "Unknown", "r", "e", "Skipped",
                      "Not Available");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, testing::HasSubstr("Failed to update failed jobs list!"));
  EXPECT_THAT(out, testing::HasSubstr("[Dialog suppressed, non-interactive run] Failed Logging: "
                                      "Failed to update the excel of failed jobs!"));
}

}  // namespace
}  // namespace corvane
