// The history routes: the listing's eight keys, the date stamp, the review prompt, and a stamp
// that never loses a row the bot appends meanwhile.
#include "panel/history_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "fixtures/fake_service.h"
#include "fixtures/test_support.h"
#include "store/history.h"

namespace corvane {
namespace {

using Json = nlohmann::ordered_json;
using testing_support::read_text;
using testing_support::write_text;

// Gives each test an empty data folder and calls the routes as plain functions, with no server
// between. Tests set up the history by writing the CSV file itself, so what they check is how the
// routes read and rewrite that file.
class HistoryRoutes : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::use_data_dir(dir_.path());
    std::filesystem::create_directories(dir_ / "all excels");
  }
  // Takes the fixed clock out even when a test stops early at a failed assertion.
  void TearDown() override { clock::set_now_for_test(nullptr); }
  std::filesystem::path file() const {
    return dir_ / "all excels" / "all_applied_applications_history.csv";
  }
  // Rows after the standard header, each given as its Job ID, External Job link and Date Applied.
  void write_history(const std::vector<std::array<std::string, 3>>& rows) {
    std::string text = store::history::csv_row(store::history::applied_header());
    for (const auto& [id, link, date] : rows) {
      // The row is as wide as the header, because a shorter one would not be read as a row.
      // Positions follow applied_header(): 0 is the Job ID, 1 the title, 13 Date Applied and 15
      // the External Job link.
      store::history::Row row(store::history::applied_header().size());
      row[0] = id;
      row[1] = "Title " + id;
      row[13] = date;
      row[15] = link;
      text += store::history::csv_row(row);
    }
    write_text(file(), text);
  }
  testing_support::TempDir dir_;
};

TEST_F(HistoryRoutes, ListingGivesTheEightKeysInFileOrder) {
  // With no file yet the listing is an error with a sentence for the user, not an empty list.
  EXPECT_EQ(panel::history_api::list_applied().status, 404);
  EXPECT_EQ(Json::parse(panel::history_api::list_applied().body)["error"],
            "No applications history found yet.");
  // A header without "HR Name", a short row (which cannot be read as a row and is left out;
  // the history page names its line), and a last row the bot is still writing.
  write_text(file(),
             "Job ID,Title,Company,Job Link,External Job link,Date Applied\r\n"
             "1,\"Engineer, Data\",Acme,https://x/1,Easy Applied,2026-12-01 10:00:00\r\n"
             "2,Analyst\r\n"
             "3,Half");
  const panel::Reply reply = panel::history_api::list_applied();
  EXPECT_EQ(reply.status, 200);
  // Both sides are ordered_json, which compares keys in their order, so this fixes the order of
  // the eight keys as well as their values. The columns missing from the header come out as empty
  // strings.
  EXPECT_EQ(Json::parse(reply.body), Json::parse(R"([
      {"Job_ID": "1", "Title": "Engineer, Data", "Company": "Acme", "HR_Name": "", "HR_Link": "",
       "Job_Link": "https://x/1", "External_Job_link": "Easy Applied",
       "Date_Applied": "2026-12-01 10:00:00"}])"));
}

clock::Time fixed_now() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  // Months count from 0, so 11 is December.
  t.tm_mon = 11;
  t.tm_mday = 15;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  // Lets mktime work out daylight saving by itself; a wrong fixed value could shift the hour.
  t.tm_isdst = -1;
  // The fields are read as local time, so the expected stamp is 2026-12-15 09:05:07 in whatever
  // time zone the test runs. The extra 250 ms must not show in a stamp.
  return std::chrono::system_clock::from_time_t(std::mktime(&t)) + std::chrono::milliseconds(250);
}

// The listing kept between requests always says what the file says now: after the bot appended,
// after a date stamp rewrote the file, and after another route read a replaced file first.
TEST_F(HistoryRoutes, TheKeptListingFollowsEveryChangeOfTheFile) {
  const auto listed = [] {
    const panel::Reply reply = panel::history_api::list_applied();
    EXPECT_EQ(reply.status, 200);
    std::vector<std::string> ids_and_dates;
    for (const Json& item : Json::parse(reply.body)) {
      ids_and_dates.push_back(item["Job_ID"].get<std::string>() + " " +
                              item["Date_Applied"].get<std::string>());
    }
    return ids_and_dates;
  };
  using Ids = std::vector<std::string>;
  write_history({{"1", "Easy Applied", "Pending"}, {"2", "Easy Applied", "Pending"}});
  EXPECT_EQ(listed(), (Ids{"1 Pending", "2 Pending"}));
  // The same question with the file untouched: an answer kept from the first call must equal a
  // fresh one.
  EXPECT_EQ(listed(), (Ids{"1 Pending", "2 Pending"}));
  store::history::Row row(store::history::applied_header().size());
  row[0] = "3";
  row[13] = "2026-12-17 08:00:00";
  store::history::append_row(file(), store::history::applied_header(), row);
  EXPECT_EQ(listed(), (Ids{"1 Pending", "2 Pending", "3 2026-12-17 08:00:00"}));
  clock::set_now_for_test(fixed_now);
  ASSERT_EQ(panel::history_api::stamp_applied("2").status, 200);
  EXPECT_EQ(listed(), (Ids{"1 Pending", "2 2026-12-15 09:05:07", "3 2026-12-17 08:00:00"}));
  // A smaller history put in place; the daily meter reads it first.
  write_history({{"9", "Easy Applied", "2026-12-17 07:00:00"}});
  // If this count took note of the new file without the kept listing being dropped, the next line
  // would still show jobs 1 to 3.
  EXPECT_EQ(panel::history_api::applied_count(), 1);
  EXPECT_EQ(listed(), (Ids{"9 2026-12-17 07:00:00"}));
}

TEST_F(HistoryRoutes, StampSetsEveryMatchingRowAndNothingElse) {
  write_history(
      {{"7", "Easy Applied", "Pending"}, {"8", "https://jobs", "x"}, {"7", "Easy Applied", ""}});
  // Kept to show that asking for an unknown ID does not rewrite the file, not even into equal rows
  // with other quoting or line ends.
  const std::string before = read_text(file());
  clock::set_now_for_test(&fixed_now);

  const panel::Reply missing = panel::history_api::stamp_applied("9");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(Json::parse(missing.body)["error"], "Job ID 9 not found");
  EXPECT_EQ(read_text(file()), before);  // byte for byte

  const panel::Reply stamped = panel::history_api::stamp_applied("7");
  EXPECT_EQ(stamped.status, 200);
  EXPECT_EQ(Json::parse(stamped.body)["message"], "Date Applied updated.");
  const auto rows = store::history::read_rows(file()).rows;
  // The header is read as row 0, so three jobs make four rows, and the two with ID 7 are rows 1
  // and 3.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1][13], "2026-12-15 09:05:07");
  EXPECT_EQ(rows[3][13], "2026-12-15 09:05:07");
  EXPECT_EQ(rows[2][13], "x");
  EXPECT_EQ(rows[0], store::history::applied_header());

  std::filesystem::remove(file());
  const panel::Reply gone = panel::history_api::stamp_applied("7");
  EXPECT_EQ(gone.status, 404);
  // The message ends with the full path of the file, so it goes on with a slash after "at".
  EXPECT_THAT(Json::parse(gone.body)["error"].get<std::string>(),
              testing::StartsWith("History file not found at /"));
}

// One unclosed quote in the middle of the history: the rows after it are still listed, and a
// date stamp, which would rewrite the file without that line, is refused with the line named.
TEST_F(HistoryRoutes, ABrokenLineHidesNoLaterRowAndIsNeverRewrittenAway) {
  write_history({{"1", "Easy Applied", "Pending"}, {"2", "Easy Applied", "Pending"}});
  write_text(file(), read_text(file()) + "3,\"An unclosed title,Acme\r\n");
  store::history::Row row(store::history::applied_header().size());
  row[0] = "4";
  row[13] = "Pending";
  row[15] = "Easy Applied";
  store::history::append_row(file(), store::history::applied_header(), row);
  const panel::Reply listed = panel::history_api::list_applied();
  ASSERT_EQ(listed.status, 200);
  std::vector<std::string> ids;
  for (const Json& item : Json::parse(listed.body)) ids.push_back(item["Job_ID"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "4"}));
  // The count also leaves out the broken line: jobs 1, 2 and 4.
  EXPECT_EQ(panel::history_api::applied_count(), 3);

  const std::string before = read_text(file());
  // Job 4 itself reads well, but stamping it means writing the whole file anew, and the unreadable
  // line would be lost on the way.
  const panel::Reply stamp = panel::history_api::stamp_applied("4");
  EXPECT_EQ(stamp.status, 409);
  EXPECT_EQ(Json::parse(stamp.body)["error"],
            "Line 4 of all_applied_applications_history.csv could not be read, so the file was "
            "left as it is. Open it in a spreadsheet program, mend or delete that line, then try "
            "again.");
  EXPECT_EQ(read_text(file()), before);
}

TEST_F(HistoryRoutes, ReviewIsAskedAfterTwentyEasyApplicationsUntilDismissed) {
  // No history file counts as zero applications here, unlike the listing, which answers 404.
  EXPECT_EQ(Json::parse(panel::history_api::review_status().body),
            (Json{{"applied", 0}, {"ask", false}}));
  std::vector<std::array<std::string, 3>> rows;
  for (int i = 0; i < 19; ++i) rows.push_back({std::to_string(i), "Easy Applied", ""});
  // Five jobs with an outside link bring the file to 24 rows, yet the count stays at 19:
  // applications made on an employer's site do not lead to the question.
  for (int i = 0; i < 5; ++i) rows.push_back({"e" + std::to_string(i), "https://jobs/x", ""});
  write_history(rows);
  EXPECT_EQ(Json::parse(panel::history_api::review_status().body),
            (Json{{"applied", 19}, {"ask", false}}));
  rows.push_back({"19", "Easy Applied", ""});
  write_history(rows);
  EXPECT_EQ(Json::parse(panel::history_api::review_status().body),
            (Json{{"applied", 20}, {"ask", true}}));
  EXPECT_EQ(panel::history_api::dismiss_review().status, 200);
  EXPECT_EQ(read_text(dir_ / ".review_sent"), "dismissed");
  // The history still holds 20 applications, so it is the marker file that silences the question.
  EXPECT_EQ(Json::parse(panel::history_api::review_status().body)["ask"], false);
}

TEST_F(HistoryRoutes, AReviewIsSentWithTheCountOrItsFailureExplained) {
  write_history({{"1", "Easy Applied", ""}, {"2", "https://jobs", ""}, {"3", "Easy Applied", ""}});
  const panel::Reply unconfigured = panel::history_api::send_review(R"({"name": "Ada"})");
  EXPECT_EQ(unconfigured.status, 400);
  EXPECT_EQ(Json::parse(unconfigured.body)["error"],
            "This copy of the app isn't configured with a server address.");
  // The marker is written after a review has gone out. A failed attempt leaves none, so the
  // question can be asked again.
  EXPECT_FALSE(std::filesystem::exists(dir_ / ".review_sent"));

  fixtures::FakeService service;
  // The same folder with a server address added, so the three jobs written above are still there.
  testing_support::use_data_dir(dir_.path(), service.url());
  service.script("/api/reviews", {.status = 503, .body = R"({"error": "Reviews are closed."})"});
  // The service's own sentence is handed on to the user in place of a general one.
  EXPECT_EQ(Json::parse(panel::history_api::send_review("{}").body)["error"],
            "Reviews are closed.");
  EXPECT_FALSE(std::filesystem::exists(dir_ / ".review_sent"));

  service.script("/api/reviews", {.body = "{}"});
  clock::set_now_for_test(&fixed_now);
  // Sent on purpose with a key too many and one missing: "extra" must not reach the service and
  // "consent" goes out as null. The panel adds "applied" from the history, 2 here, as the job with
  // an outside link is not counted.
  const panel::Reply sent = panel::history_api::send_review(
      R"({"name": "Ada", "city": "Dubai", "rating": 5, "body": "Saved me hours", "extra": 1})");
  EXPECT_EQ(sent.status, 200);
  // The marker holds the local time of sending, without the milliseconds of the fixed clock.
  EXPECT_EQ(read_text(dir_ / ".review_sent"), "2026-12-15T09:05:07");
  EXPECT_EQ(Json::parse(service.requests().back().body),
            Json::parse(R"({"name": "Ada", "city": "Dubai", "rating": 5, "body": "Saved me hours",
                            "consent": null, "applied": 2})"));
}

// The bot appends from its own process while the panel stamps: no appended row is ever lost and
// the file always reads whole.
TEST_F(HistoryRoutes, StampsNeverLoseARowAnotherProcessAppends) {
  write_history({{"stamp-me", "Easy Applied", "Pending"}});
  constexpr int kRows = 1000;
  // A second process and not a thread: a mutex inside the panel would be enough between threads
  // but does nothing for a bot that runs on its own.
  const pid_t appender = fork();
  ASSERT_GE(appender, 0);
  if (appender == 0) {
    for (int i = 0; i < kRows; ++i) {
      store::history::Row row(store::history::applied_header().size());
      row[0] = "bot-" + std::to_string(i);
      row[15] = "Easy Applied";
      store::history::append_row(file(), store::history::applied_header(), row);
      usleep(1000);  // spread over the stamps, as a run spreads its rows
    }
    // Ends the child at once. It would otherwise go on into the parent's half of the test, and a
    // normal exit would run cleanup on things the parent still uses.
    _exit(0);
  }
  int stamps = 0;
  // With WNOHANG waitpid gives 0 while the child is still running, so the stamping goes on just as
  // long as the appending does.
  for (int status = 0; waitpid(appender, &status, WNOHANG) == 0; ++stamps) {
    ASSERT_EQ(panel::history_api::stamp_applied("stamp-me").status, 200);
    const auto rows = store::history::read_rows(file()).rows;
    // Each look in between must find the header and at least the stamped row: a rewrite may not
    // show the file empty or cut off.
    ASSERT_GE(rows.size(), 2u);
    ASSERT_EQ(rows[0], store::history::applied_header());
  }
  const auto rows = store::history::read_rows(file()).rows;
  // The 1000 appended rows, the header and the stamped row make 1002. Together with the check on
  // each ID below, this also rules out a row written twice.
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows + 2)) << "after " << stamps << " stamps";
  std::set<std::string> ids;
  for (const auto& row : rows) ids.insert(row.front());
  for (int i = 0; i < kRows; ++i) EXPECT_TRUE(ids.contains("bot-" + std::to_string(i))) << i;
  EXPECT_GT(stamps, 10);  // the two really ran side by side
}

TEST_F(HistoryRoutes, SkippedJobsAreCountedByReasonAndDay) {
  EXPECT_EQ(Json::parse(panel::history_api::skipped_summary().body),
            Json::parse(R"({"total": 0, "by_reason": [], "by_day": [], "problems": []})"));
  const auto failed = dir_ / "all excels" / "all_failed_applications_history.csv";
  std::string text = store::history::csv_row(store::history::failed_header());
  // The second reason has a line break and is grouped under its first line. The empty one is
  // counted as "No reason recorded". Its date cannot be read, so it adds to the total of 5 but to
  // no day, and the days add up to 4.
  const std::array<std::pair<const char*, const char*>, 5> rows = {{
      {"Found a Bad Word in About Job", "2026-12-02 10:00:00"},
      {"Required experience is high\nStack: long trace", "2026-12-01 09:00:00"},
      {"Found a Bad Word in About Job", "2026-12-01 11:00:00"},
      {"", "not a date"},
      {"Found a Bad Word in About Job", "2026-12-02 12:00:00"},
  }};
  for (const auto& [reason, date] : rows) {
    text += store::history::csv_row(
        store::history::failed_row({.job_id = "1", .date_tried = date, .reason = reason}));
    // Lines are counted as a text editor counts them, not as rows: the header is 1, the first job
    // 2, the one with the line break 3 and 4, the next two 5 and 6, so this one is 7.
    if (std::string_view(date) == "not a date") text += "8,a row cut short\n";  // line 7
  }
  write_text(failed, text + "9,half a row");  // the bot is still writing its last row
  // Reasons go from the most frequent down, with equal counts in alphabetical order here, and days
  // from the earliest. The half row at the end is neither counted nor named as a problem, since it
  // may still be completed.
  EXPECT_EQ(Json::parse(panel::history_api::skipped_summary().body), Json::parse(R"({
    "total": 5,
    "by_reason": [{"reason": "Found a Bad Word in About Job", "count": 3},
                  {"reason": "No reason recorded", "count": 1},
                  {"reason": "Required experience is high", "count": 1}],
    "by_day": [{"day": "2026-12-01", "count": 2}, {"day": "2026-12-02", "count": 2}],
    "problems": ["Line 7 of all_failed_applications_history.csv could not be read, so it is not shown here. To see that job, open the file (in the \"all excels\" folder) in a spreadsheet program and mend or delete that line."]})"));
}

}  // namespace
}  // namespace corvane
