// What the bot thought of each job's fit, as the panel reads it back: the scores file beside the
// history (the latest row of a job wins, rows that say no score are left out) and the queue of
// the run under way.
#include "store/job_fit.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/test_support.h"
#include "store/history.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
namespace fit = store::job_fit;
using testing_support::read_text;
using testing_support::write_text;

const char kHeader[] = "Job ID,Title,Company,Fit Score,Fit Reason,Date Scored\r\n";

// A score as one line, so a table of expectations reads as the file would.
std::string line_of(const fit::Score& s) {
  return s.job_id + "|" + s.title + "|" + s.company + "|" + std::to_string(s.score) + "|" +
         s.reason + "|" + s.scored_at;
}

class JobFit : public testing::Test {
 protected:
  void SetUp() override { testing_support::use_data_dir(dir_.path()); }
  fs::path queue_file() const { return dir_ / "run_queue.json"; }
  testing_support::TempDir dir_;
};

TEST_F(JobFit, ScoresReadBackWithTheLatestRowOfAJobWinning) {
  EXPECT_TRUE(fit::read_scores().empty()) << "no file yet";
  EXPECT_EQ(fit::scores_file(), dir_ / "all excels" / "job_fit_scores.csv");

  fit::record({.job_id = "4100000001",
               .title = "Data Engineer",
               .company = "Acme, Inc.",
               .score = 41,
               .reason = "Asks for 10 years; you have 6.",
               .scored_at = "2026-12-14 09:00:00"});
  // A title that a spreadsheet would run as a formula, and a reason with quotes in it.
  fit::record({.job_id = "4100000002",
               .title = "=Senior \"Staff\" Engineer",
               .company = "Globex",
               .score = 100,
               .reason = "Title, \"Python\" and place all match.",
               .scored_at = "2026-12-14 09:01:00"});
  fit::record({.job_id = "4100000001",
               .title = "Data Engineer",
               .company = "Acme, Inc.",
               .score = 77,
               .reason = "Rescored after your profile changed: 6 years is enough here.",
               .scored_at = "2026-12-14 10:00:00"});
  EXPECT_EQ(read_text(fit::scores_file()).substr(0, sizeof kHeader - 1), kHeader);

  const auto scores = fit::read_scores();
  ASSERT_EQ(scores.size(), 2u);
  EXPECT_EQ(line_of(scores.at("4100000001")),
            "4100000001|Data Engineer|Acme, Inc.|77|Rescored after your profile changed: 6 years "
            "is enough here.|2026-12-14 10:00:00");
  EXPECT_EQ(line_of(scores.at("4100000002")),
            "4100000002|=Senior \"Staff\" Engineer|Globex|100|Title, \"Python\" and place all "
            "match.|2026-12-14 09:01:00");
}

// The file is outside input (an older version, a hand edit in a spreadsheet): a row whose score
// is no whole number from 0 to 100 is left out, and so is one without a job id.
TEST_F(JobFit, ARowWithoutAScoreFrom0To100IsLeftOut) {
  struct Case {
    const char* score;
    bool kept;
  };
  const Case cases[] = {
      {"0", true}, {"100", true},   {"55", true},   {"101", false}, {"-1", false},  {"82.5", false},
      {"", false}, {"high", false}, {" 70", false}, {"70 ", false}, {"1e2", false}, {"0x10", false},
  };
  std::string text = kHeader;
  int id = 1;
  for (const Case& c : cases) {
    text += std::to_string(id++) + ",A job,A company," + c.score + ",A reason,2026-12-14\r\n";
  }
  text += ",No id,A company,60,A reason,2026-12-14\r\n";
  write_text(fit::scores_file(), text);
  const auto scores = fit::read_scores();
  id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("score \"") + c.score + "\"");
    const auto found = scores.find(std::to_string(id++));
    ASSERT_EQ(found != scores.end(), c.kept);
    if (c.kept) {
      EXPECT_EQ(std::to_string(found->second.score), c.score);
    }
  }
  EXPECT_EQ(scores.count(""), 0u);
}

// A later row that says no score does not undo the good one before it, and a row the bot is
// still writing (no line end yet) waits until it is whole.
TEST_F(JobFit, ABrokenOrUnfinishedLaterRowLeavesTheEarlierScore) {
  write_text(fit::scores_file(), std::string(kHeader) +
                                     "7,Analyst,Initech,64,Fair match,2026-12-14 09:00:00\r\n"
                                     "7,Analyst,Initech,none,?,2026-12-14 09:05:00\r\n"
                                     "7,Analyst,Initech,90,Better now,2026-12-14 09:10");
  const auto scores = fit::read_scores();
  ASSERT_EQ(scores.size(), 1u);
  EXPECT_EQ(scores.at("7").score, 64);
  EXPECT_EQ(scores.at("7").reason, "Fair match");
}

TEST_F(JobFit, TheQueueIsPublishedReadAndClearedWithAtMostTenJobs) {
  EXPECT_EQ(fit::read_queue(), std::nullopt) << "no run, no queue";
  fit::Queue queue{
      .updated = "2026-12-14 09:30:00", .stage = "applying", .read = 61, .waiting = 14, .next = {}};
  for (int i = 0; i < 14; ++i) {
    queue.next.push_back({.job_id = std::to_string(4100000000LL + i),
                          .title = "Engineer " + std::to_string(i),
                          .company = "Zoë's Company",
                          .score = 95 - i * 5,
                          .reason = "Reason " + std::to_string(i)});
  }
  fit::publish_queue(queue);
  const auto read = fit::read_queue();
  ASSERT_TRUE(read.has_value());
  fit::Queue expected = queue;
  expected.next.resize(fit::kShown);
  EXPECT_EQ(*read, expected);

  // Replaced whole: the stage before it leaves nothing behind.
  const fit::Queue collecting{.updated = "2026-12-14 09:00:00", .stage = "collecting", .read = 3};
  fit::publish_queue(collecting);
  EXPECT_EQ(fit::read_queue(), collecting);

  fit::clear_queue();
  EXPECT_FALSE(fs::exists(queue_file()));
  EXPECT_EQ(fit::read_queue(), std::nullopt);
  fit::clear_queue();  // a run that kept none ends the same way
}

TEST_F(JobFit, ADamagedQueueFileReadsAsNoQueue) {
  const char* damaged[] = {
      "",
      "{\"stage\": \"applying\", \"next\": [",  // cut short by a crash
      "[1, 2, 3]",
      "\"applying\"",
      "{}",
      "\xff\xfe{}",
  };
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    write_text(queue_file(), text);
    EXPECT_EQ(fit::read_queue(), std::nullopt);
  }
}

// Jobs that cannot be shown are left out, the others kept in their order; counts below zero or
// of the wrong kind are none.
TEST_F(JobFit, QueuedJobsThatCannotBeShownAreLeftOut) {
  write_text(queue_file(), R"({"updated": "2026-12-14 09:30:00", "stage": "applying",
    "read": -4, "waiting": "many", "next": [
      {"job_id": "1", "title": "Kept", "company": "A", "score": 80, "reason": "Good"},
      {"job_id": "2", "title": "Too high", "company": "B", "score": 140, "reason": "?"},
      {"job_id": "3", "title": "No number", "company": "C", "score": "high", "reason": "?"},
      "not a job",
      {"job_id": "4", "title": "Also kept", "company": "D", "score": "45", "reason": 7}
    ]})");
  const auto read = fit::read_queue();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->read, 0);
  EXPECT_EQ(read->waiting, 0);
  const std::vector<fit::QueuedJob> kept = {
      {.job_id = "1", .title = "Kept", .company = "A", .score = 80, .reason = "Good"},
      {.job_id = "4", .title = "Also kept", .company = "D", .score = 45, .reason = ""},
  };
  EXPECT_EQ(read->next, kept);
}

}  // namespace
}  // namespace corvane
