// The description filters, the posting date and the experience requirement.
#include "bot/screening.h"

#include <gtest/gtest.h>

#include "bot/run_state.h"
#include "core/error.h"
#include "fixtures/test_support.h"
#include "settings/sections.h"
#include "support/helpers.h"

namespace corvane {
namespace {

using namespace std::chrono;

// Runs the screening functions on literal texts and compares the verdict, the wording of the
// reason and the extracted figures. The fixture gives each of its tests a fresh data directory, a
// log file and filters_ read from the settings snapshot. Tests copy filters_ and switch on only
// what a case needs. The card and profile tests at the end do without the fixture, because those
// functions get all their input as arguments.
class Screening : public testing::Test {
 protected:
  void SetUp() override {
    // This comes before read_snapshot, which reads user_config.json from the data directory: the
    // new one holds no such file, so no user's settings can change the lists.
    testing_support::use_data_dir(dir_.path());
    support::helpers::setup_logging((dir_ / "log.txt").string(),
                                    support::helpers::LevelSpec{"ERROR"});
    filters_ =
        bot::screening::filters_from_settings(settings::read_snapshot());  // the shipped lists
  }
  testing_support::TempDir dir_;
  bot::screening::Filters filters_;
};

TEST_F(Screening, DescriptionFiltersInTheirOrder) {
  struct Case {
    const char* name;
    std::string description;
    std::function<void(bot::screening::Filters&)> setup;
    std::string reason;    // empty: not skipped
    std::string required;  // "not read" when a filter skipped the job before the experience
  };
  // Both settings are needed to act on a refusal. The row "refusal ignored without the switch"
  // sets only require_visa, and its job is kept.
  const auto visa = [](bot::screening::Filters& f) {
    f.require_visa = "Yes";
    f.skip_non_sponsoring_jobs = true;
  };
  const Case cases[] = {
      {"PHP7 is not PHP", "We use PHP7 daily.", [](auto& f) { f.bad_words = {"PHP"}; }, "", "0"},
      {"PHP as a word", "Stack: PHP, Laravel.", [](auto& f) { f.bad_words = {"PHP"}; },
       "Found a Bad Word in About Job", "not read"},
      {"an offer wins", "We will sponsor. Sadly we are unable to sponsor interns.", visa, "", "0"},
      {"a refusal", "Candidates without sponsorship needs only.", visa,
       "Job description excludes visa sponsorship (\"without sponsorship\")", "not read"},
      {"silent, not strict", "Great team.", visa, "", "0"},
      {"silent, strict", "Great team.",
       [&](auto& f) {
         visa(f);
         // Adds to the visa pair: now a text that says nothing about sponsorship is skipped as
         // well, with a reason that tells silence from a refusal.
         f.skip_jobs_without_sponsorship = true;
       },
       "Job description is silent on visa sponsorship (not a refusal)", "not read"},
      {"refusal ignored without the switch", "We do not sponsor.",
       [](auto& f) { f.require_visa = "Yes"; }, "", "0"},
      {"clearance", "Top Secret clearance required.", nullptr, "Asking for Security clearance",
       "not read"},
      {"secret is a clearance word", "This is no secret.", nullptr, "Asking for Security clearance",
       "not read"},
      {"clearance allowed", "TS/SCI clearance required.",
       [](auto& f) { f.security_clearance = true; }, "", "0"},
      {"masters bonus", "Master's degree and 5+ years.",
       [](auto& f) {
         // The master's degree adds 2 years: 3 + 2 = 5 meets the 5 required, so the job stays. The
         // next row has no degree, and 5 > 3 skips it.
         f.current_experience = 3;
         f.did_masters = true;
       },
       "", "5"},
      {"no masters bonus", "Master's degree and 5+ years.",
       [](auto& f) { f.current_experience = 3; }, "Required experience is high", "5"},
      {"figures above 12 ignored", "3-5 years of experience, 15 years in business", nullptr, "",
       "3"},
      {"only figures above 12", "20+ years", [](auto& f) { f.current_experience = 1; }, "",
       "Error in extraction"},
      {"experience test off", "10 years", nullptr, "", "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy for each case, so that one row's setup can't leak into the next.
    bot::screening::Filters f = filters_;
    // Rows with nullptr hold an empty std::function, and calling that would throw.
    if (c.setup) c.setup(f);
    const auto v = bot::screening::screen_description(c.description, f);
    EXPECT_EQ(v.skip, !c.reason.empty());
    EXPECT_EQ(v.reason, c.reason);
    // A job skipped for its experience still carries the figure ("5"), while an earlier filter
    // leaves the field unset. This is how the table checks the order of the filters.
    EXPECT_EQ(v.experience_required.value_or("not read"), c.required);
    if (v.skip) {
      // The 3 counts the line breaks around the description: one before it and two after.
      EXPECT_EQ(v.message.substr(0, c.description.size() + 3), "\n" + c.description + "\n\n");
    }
  }
}

TEST_F(Screening, ExperienceMessageShowsTheBonus) {
  bot::screening::Filters f = filters_;
  f.current_experience = 2;
  f.did_masters = true;
  // 2 years plus 2 for the degree make the 4 in the message, and 6 > 4 skips the job.
  const auto v = bot::screening::screen_description("MS preferred, 6 years", f);
  EXPECT_EQ(v.message,
            "\nMS preferred, 6 years\n\nExperience required 6 > Current Experience 4. "
            "Skipping this job!\n");
}

// A range counts by its lower end, so "3-5 years" gives 3. Text without a figure gives 0, and the
// 13 in the last row is over the limit of 12 and drops out.
TEST_F(Screening, YearsOfExperience) {
  const std::pair<const char*, int> cases[] = {
      {"5+ years", 5}, {"3-5 years", 3}, {"2 to 4 years", 2},        {"(4) Years", 4},
      {"1 year", 1},   {"no number", 0}, {"12 years, 13 years", 12},
  };
  for (const auto& [text, years] : cases)
    EXPECT_EQ(bot::screening::extract_years_of_experience(text), years) << text;
  // Twenty digits fit no 64-bit integer, so the conversion has to report an Error and not wrap
  // round to a small number.
  EXPECT_THROW(bot::screening::extract_years_of_experience("99999999999999999999 years"), Error);
  // Page text is outside input: a long run of blanks once overflowed the matcher's stack.
  const std::string blanks(200'000, ' ');
  EXPECT_EQ(bot::screening::extract_years_of_experience("4" + blanks + "years"), 4);
  // The blanks lead to an x and not to "years", so the 4 is no count and the search has to go on
  // to the 3.
  EXPECT_EQ(bot::screening::extract_years_of_experience("4" + blanks + "x, 3 years"), 3);
  // The long run of digits has no "years" after it, so it must be passed over without the Error
  // that an oversized count raises.
  EXPECT_EQ(bot::screening::extract_years_of_experience(std::string(200'000, '7') + "x, 2 years"),
            2);
  // Digits of another script are no count of years.
  EXPECT_EQ(bot::screening::extract_years_of_experience("\u0665 years"), 0);
}

TEST_F(Screening, DatePosted) {
  // The present is passed in as a fixed time, so the expected differences don't depend on the day
  // the test runs.
  const auto now = system_clock::time_point(seconds(1'800'000'000));
  // A month counts as 30 days and a year as 365. The limit lies at 100 years: 100 still gives a
  // date, 101 gives none. No value means that no date could be worked out.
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
    // Has to be an ASSERT: the lines below dereference date whenever a value is expected.
    ASSERT_EQ(date.has_value(), back.has_value());
    if (back) {
      EXPECT_EQ(now - *date, *back);
    }
  }
  const std::string blanks(200'000, '\t');
  const auto date =
      bot::screening::calculate_date_posted("3" + blanks + "days" + blanks + "ago", now);
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(now - *date, hours(72));
}

TEST(Cards, TitleAndWorkStyle) {
  // Only the first line counts, and "with verification" and the outer blanks are dropped from it.
  EXPECT_EQ(bot::screening::clean_title("  Data Engineer with verification \nsecond line"),
            "Data Engineer");
  using Split = std::pair<std::optional<std::string>, std::optional<std::string>>;
  EXPECT_EQ(bot::screening::split_work_style("Dubai, United Arab Emirates (On-site)"),
            Split("Dubai, United Arab Emirates", "On-site"));
  // Without brackets the whole text is the place, even if it reads like a work style. Blank text
  // gives neither part.
  EXPECT_EQ(bot::screening::split_work_style("Remote"), Split("Remote", std::nullopt));
  EXPECT_EQ(bot::screening::split_work_style("  "), Split(std::nullopt, std::nullopt));
}

TEST(Profile, DerivedValues) {
  // The empty middle name leaves no double blank. A lakh is 100,000, so 1,235,000 reads 12.35. By
  // the month it is 1,235,000 / 12 = 102,916.666..., rounded to 102916.67.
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
  // A month is 30 days and a week 7: 45 days are 1.5 months and 6.43 weeks, typed as 6.4. A whole
  // result has no decimal, so 60 days read "2" and not "2.0".
  for (const Row& row : std::vector<Row>{{45, "1.5", "6.4"},
                                         {60, "2", "8.6"},
                                         {30, "1", "4.3"},
                                         {14, "0.5", "2"},
                                         {10, "0.3", "1.4"},
                                         {90, "3", "12.9"},
                                         {0, "0", "0"}}) {
    const auto d = bot::derive_profile("A", "", "B", 0, 0, row.days);
    EXPECT_EQ(d.notice_period_months, row.months) << row.days << " days";
    EXPECT_EQ(d.notice_period_weeks, row.weeks) << row.days << " days";
  }
}

}  // namespace
}  // namespace corvane
