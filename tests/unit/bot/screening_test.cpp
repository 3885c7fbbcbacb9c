// What the pane's texts say: the posting date, the title and the work style; the profile's
// derived values.
#include "bot/screening.h"

#include <gtest/gtest.h>

#include "bot/run_state.h"
#include "core/error.h"
#include "fixtures/fake_webdriver.h"
#include "fixtures/test_support.h"
#include "settings/sections.h"
#include "support/logger.h"

namespace corvane {
namespace {

using namespace std::chrono;

// Each text is measured back from one fixed moment. A month counts as 30 days and a year as 365,
// whatever the calendar says; letter case and leading blanks make no difference.
TEST(Screening, DatePosted) {
  const auto now = system_clock::time_point(seconds(1'800'000'000));
  // An empty second value means the text yields no date: an open count such as 30+, a word without
  // a number and a digit outside ASCII are refused. The bound is on the span, not on the number of
  // digits: 999999 minutes is about 694 days and passes, 100 years passes, 101 does not.
  const std::pair<const char*, std::optional<system_clock::duration>> cases[] = {
      {" 3 weeks ago", hours(24 * 21)},
      {"2 days ago", hours(48)},
      {"1 month ago", hours(24 * 30)},
      {"1 year ago", hours(24 * 365)},
      {"5 Hours Ago", hours(5)},
      {"30+ days ago", std::nullopt},
      {"yesterday", std::nullopt},
      // A count no posting has would overflow the time point.
      {"9999999999999 years ago", std::nullopt},
      {"999999 minutes ago", minutes(999999)},
      {"100 years ago", hours(24 * 365 * 100)},
      {"101 years ago", std::nullopt},
      {"999999 years ago", std::nullopt},
      {"\u0663 days ago", std::nullopt},
  };
  for (const auto& [text, back] : cases) {
    SCOPED_TRACE(text);
    const auto date = bot::screening::calculate_date_posted(text, now);
    ASSERT_EQ(date.has_value(), back.has_value());
    if (back) {
      EXPECT_EQ(now - *date, *back);
    }
  }
  // About 400,000 blanks in one text: a matcher that recursed or backtracked over them could run
  // out of stack or time, yet the answer must still be 3 days, which is 72 hours.
  const std::string blanks(200'000, '\t');
  const auto date =
      bot::screening::calculate_date_posted("3" + blanks + "days" + blanks + "ago", now);
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(now - *date, hours(72));
}

// A description the browser could not give: a skipped row names why when only the element was at
// fault, but a browser that is gone ends the run, never a row that blames the job.
TEST(Screening, ADescriptionLostWithTheBrowserEndsTheRunNotTheJob) {
  testing_support::TempDir dir;
  testing_support::use_data_dir(dir.path());
  support::logger::setup_logging((dir / "log.txt").string(), support::logger::LevelSpec{"ERROR"});
  for (const auto& [error_code, browser_gone] :
       std::vector<std::pair<std::string, bool>>{{"stale element reference", false},
                                                 {"no such window", true},
                                                 {"invalid session id", true}}) {
    const std::string code = error_code;
    const bool gone = browser_gone;
    SCOPED_TRACE(code);
    const nlohmann::json element = {{"element-6066-11e4-a52e-4f735466cecf", "d1"}};
    // Finding the element succeeds and reading its text fails, so the error comes up with an
    // element already in hand. Other commands are answered with true and cannot be the cause.
    fixtures::FakeWebDriver fake(
        [&](const fixtures::RecordedCommand& c) -> std::pair<int, nlohmann::json> {
          if (c.path.ends_with("/elements")) return {200, {{"value", {element}}}};
          if (c.path.ends_with("/element")) return {200, {{"value", element}}};
          if (c.path.ends_with("/text")) {
            return {404, {{"value", {{"error", code}, {"message", "at the description"}}}}};
          }
          return {200, {{"value", true}}};
        });
    auto session = fake.session();
    if (gone) {
      try {
        (void)bot::screening::read_description(*session);
        ADD_FAILURE() << "a lost browser was read as an unreadable description";
      } catch (const Error& e) {
        EXPECT_TRUE(browser::webdriver::chrome_gone(e)) << e.what();
      }
    } else {
      const auto description = bot::screening::read_description(*session);
      EXPECT_FALSE(description.text.has_value());
      // The reason kept for the skipped row is the driver's error code, a colon and its message.
      EXPECT_EQ(description.error, code + ": at the description");
    }
    session->id.clear();  // nothing to delete on the fake
  }
}

TEST(Cards, TitleAndWorkStyle) {
  EXPECT_EQ(bot::screening::clean_title("  Data Engineer with verification \nsecond line"),
            "Data Engineer");
  using Split = std::pair<std::optional<std::string>, std::optional<std::string>>;
  // The bracketed ending becomes the work style and the rest the place. Without brackets the whole
  // text is the place, even when it reads Remote, and blank text gives neither.
  EXPECT_EQ(bot::screening::split_work_style("Dubai, United Arab Emirates (On-site)"),
            Split("Dubai, United Arab Emirates", "On-site"));
  EXPECT_EQ(bot::screening::split_work_style("Remote"), Split("Remote", std::nullopt));
  EXPECT_EQ(bot::screening::split_work_style("  "), Split(std::nullopt, std::nullopt));
}

TEST(Profile, DerivedValues) {
  // A lakh is 100,000, so 1,235,000 gives 12.35, and a month is a twelfth of the sum, 102,916.67
  // after rounding. Amounts keep at least one decimal, as in 15.0. The name parts are trimmed, and
  // an empty middle name leaves no second space.
  const auto d = bot::derive_profile(" Ada ", "", " Lovelace", 1500000, 1235000, 45);
  EXPECT_EQ(d.full_name, "Ada Lovelace");
  EXPECT_EQ(d.desired_salary_lakhs, "15.0");
  EXPECT_EQ(d.current_ctc_lakhs, "12.35");
  EXPECT_EQ(d.desired_salary_monthly, "125000.0");
  EXPECT_EQ(d.current_ctc_monthly, "102916.67");
  EXPECT_EQ(d.notice_period, "45");
  EXPECT_EQ(bot::derive_profile("A", "B", "C", 0, 0, 0).full_name, "A B C");
  EXPECT_EQ(bot::derive_profile("A", "B", "C", 0, 0, 0).desired_salary_lakhs, "0.0");
}

// A notice period that does not divide evenly is typed with one decimal: rounding down would
// promise an earlier start than the user can make.
TEST(Profile, NoticePeriodInMonthsAndWeeksIsNeverUnderstated) {
  struct Row {
    long long days;
    const char* months;
    const char* weeks;
  };
  // Months are days / 30 and weeks days / 7, rounded up to a tenth: 10 days is 0.33 months and
  // becomes 0.4, 45 days is 6.43 weeks and becomes 6.5. A whole result has no decimal, so 60 days
  // is 2 months, not 2.0.
  for (const Row& row : std::vector<Row>{{45, "1.5", "6.5"},
                                         {60, "2", "8.6"},
                                         {30, "1", "4.3"},
                                         {14, "0.5", "2"},
                                         {10, "0.4", "1.5"},
                                         {90, "3", "12.9"},
                                         {0, "0", "0"}}) {
    const auto d = bot::derive_profile("A", "", "B", 0, 0, row.days);
    EXPECT_EQ(d.notice_period_months, row.months) << row.days << " days";
    EXPECT_EQ(d.notice_period_weeks, row.weeks) << row.days << " days";
  }
}

}  // namespace
}  // namespace corvane
