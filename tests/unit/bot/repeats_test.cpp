// The limits on applying again: to one company within some days, and to a job posted again
// under a new listing.
#include "bot/repeats.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using bot::repeats::Past;
using std::chrono::days;

// Dereferences without a check, so pass only a valid date written as year-month-day; day_of gives
// nullopt for others.
std::chrono::sys_days day(const char* text) { return *bot::repeats::day_of(text); }

TEST(Repeats, DatesOfApplicationAreDaysAndPendingIsNone) {
  // Only the date part counts; the time after it is dropped.
  EXPECT_EQ(bot::repeats::day_of("2026-12-17 09:30:00.123456"), day("2026-12-17"));
  // Month 13 and 30 February have the right shape but are no calendar days, and 2026-1-7 lacks the
  // leading zeros.
  for (const char* not_a_date :
       {"Pending", "", "2026-13-01", "2026-02-30", "17/12/2026", "2026-1-7"}) {
    EXPECT_EQ(bot::repeats::day_of(not_a_date), std::nullopt) << not_a_date;
  }
  // The file's own header places the columns; rows without a date sent nothing.
  const std::vector<store::history::Row> rows = {
      {"Job ID", "Company", "Title", "Date Applied"},
      {"1", "Acme", "Data Engineer", "2026-12-01 10:00:00"},
      {"2", "Acme", "Data Engineer", "Pending"},
      {"3"},
  };
  // Company stands before Title here, so fixed positions would swap the two. Job 2 has no day and
  // the row of job 3 ends before the date column, so both are left out.
  const auto past = bot::repeats::from_rows(rows);
  ASSERT_EQ(past.size(), 1u);
  EXPECT_EQ(past[0].job_id, "1");
  EXPECT_EQ(past[0].company, "Acme");
  EXPECT_EQ(past[0].title, "Data Engineer");
  EXPECT_EQ(past[0].day, day("2026-12-01"));
}

TEST(Repeats, ARepostAndTheCompanyLimit) {
  const auto today = day("2026-12-17");
  // The ages sit around the limits: 3 days is inside both company spans tested, 29 only inside the
  // one of 30, and 30 is already outside the re-post window.
  const std::vector<Past> past = {
      bot::repeats::application("100", "Data Engineer", "Acme Corp", today - days(3)),
      bot::repeats::application("101", "Platform Engineer", "Acme Corp", today - days(29)),
      // One day too old for a re-post.
      bot::repeats::application("102", "Data Engineer", "Globex", today - days(30)),
  };
  // An empty limits value means the defaults: re-posts are skipped and no company limit applies.
  struct Case {
    const char* name;
    std::string job_id, title, company;
    bot::repeats::Limits limits;
    std::optional<bot::repeats::Finding::Kind> finding;
  };
  const auto repost = bot::repeats::Finding::Kind::kRepost;
  const auto enough = bot::repeats::Finding::Kind::kCompanyLimit;
  // The first case differs from the past job in letter case and in a doubled space, and must still
  // match it. Reaching the company limit is enough: two applications against a limit of 2 are a
  // finding.
  for (const Case& c : std::vector<Case>{
           {"a re-post under a new id", "200", "data  engineer", "ACME CORP", {}, repost},
           {"the same job id is no re-post", "100", "Data Engineer", "Acme Corp", {}, std::nullopt},
           {"another company's job of that title",
            "201",
            "Data Engineer",
            "Initech",
            {},
            std::nullopt},
           {"re-posts allowed",
            "200",
            "Data Engineer",
            "Acme Corp",
            {.skip_reposts = false},
            std::nullopt},
           {"too old to be a re-post", "202", "Data Engineer", "Globex", {}, std::nullopt},
           {"two at Acme within 30 days reach a limit of 2",
            "203",
            "Analyst",
            "Acme Corp",
            {.per_company = 2, .company_days = 30},
            enough},
           {"within 7 days only one counts",
            "203",
            "Analyst",
            "Acme Corp",
            {.per_company = 2, .company_days = 7},
            std::nullopt},
           {"a limit of 3 is not reached",
            "203",
            "Analyst",
            "Acme Corp",
            {.per_company = 3, .company_days = 30},
            std::nullopt},
           {"no limit by default", "203", "Analyst", "Acme Corp", {}, std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    const auto finding = bot::repeats::check(past, c.job_id, c.title, c.company, c.limits, today);
    // Reduces the finding to its kind, so that no finding and a wrong kind both show up in one
    // comparison.
    EXPECT_EQ(finding ? std::optional(finding->kind) : std::nullopt, c.finding);
  }
  // What the sentences about them name: the latest application a re-post repeats, and how many
  // applications the company's span holds.
  const auto repeated = bot::repeats::check(past, "200", "Data Engineer", "Acme Corp", {}, today);
  ASSERT_TRUE(repeated);
  // Job 101 is at the same company but has another title, so it is not the one repeated.
  EXPECT_EQ(repeated->earlier.job_id, "100");
  EXPECT_EQ(bot::repeats::day_text(repeated->earlier.day), "2026-12-14");
  const auto limit = bot::repeats::check(past, "203", "Analyst", "Acme Corp",
                                         {.per_company = 2, .company_days = 30}, today);
  ASSERT_TRUE(limit);
  // The applications 3 and 29 days old count; the one at Globex does not.
  EXPECT_EQ(limit->count, 2);
}

}  // namespace
}  // namespace corvane
