// Date and sort cycling, and the run summary's texts.
#include "bot/cycles.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bot/run_state.h"
#include "core/error.h"
#include "fixtures/test_support.h"
#include "settings/sections.h"

namespace corvane {
namespace {

// Without the stop flag the steps run on past the narrowest range: week, 24 hours, any time,
// month. With it, "Past 24 hours" is the end and repeats. A value outside the cycle, such as an
// empty text, throws.
TEST(Cycles, DatePostedSteps) {
  std::string d = "Past week";
  std::vector<std::string> seen;
  // Assigning to d inside the call feeds each result into the next step, so the three entries form
  // a chain and not three answers to the same start.
  for (int i = 0; i < 3; ++i) seen.push_back(d = bot::next_date_posted(d, false));
  EXPECT_EQ(seen, (std::vector<std::string>{"Past 24 hours", "Any time", "Past month"}));
  d = "Past week";
  seen.clear();
  for (int i = 0; i < 3; ++i) seen.push_back(d = bot::next_date_posted(d, true));
  EXPECT_EQ(seen, (std::vector<std::string>{"Past 24 hours", "Past 24 hours", "Past 24 hours"}));
  EXPECT_THROW(bot::next_date_posted("", false), Error);
}

// An empty sort order flips to "Most relevant", so a run without one still ends up with a valid
// order.
TEST(Cycles, SortFlips) {
  EXPECT_EQ(bot::flip_sort_by("Most relevant"), "Most recent");
  EXPECT_EQ(bot::flip_sort_by("Most recent"), "Most relevant");
  EXPECT_EQ(bot::flip_sort_by(""), "Most relevant");
}

// The counts in the summary are checked in full once; the later checks compare only the opening,
// 38 characters being the exact length of the sentence about minutes.
TEST(Cycles, ClosingMessageAndTimeSaved) {
  EXPECT_EQ(bot::closing_message({.runs = 1, .easy = 1}),
            "In this run you saved about 2 minutes.\n\nSummary:\nTotal runs: 1\nJobs Easy "
            "Applied: 1\nExternal job links collected: 0\nTotal applied or collected: 1\nFailed "
            "jobs: 0\nIrrelevant jobs skipped: 0\n");
  // With nothing done the sentence about saved time is left out altogether, so the text opens with
  // the nine characters of "Summary:\n".
  EXPECT_EQ(bot::closing_message({.runs = 1}).substr(0, 9), "Summary:\n");
  // (30 + 60) / 60 = 1.5 rounds to the even 2; (90 + 60) / 60 = 2.5 rounds to 2.
  EXPECT_EQ(bot::closing_message({.skipped = 3}).substr(0, 38),
            "In this run you saved about 2 minutes.");
  EXPECT_EQ(bot::closing_message({.skipped = 9}).substr(0, 38),
            "In this run you saved about 2 minutes.");
  // Twelve skipped jobs alone would give (120 + 60) / 60 = 3 minutes; the three external links
  // bring it to 4.
  EXPECT_EQ(bot::closing_message({.external = 3, .skipped = 12}).substr(0, 38),
            "In this run you saved about 4 minutes.");
}

// Applying overrides returns the values they replaced, in the same form, so passing that result
// back undoes them. Fields that were not overridden stay empty in it and are left alone on the way
// back.
TEST(Cycles, SearchOverridesAreRestored) {
  bot::RunState s;
  s.date_posted = "Past week";
  s.search_location = "Berlin, Germany";
  s.on_site = {"Remote"};
  // An empty list is a value here and clears on_site, whereas the location, which is not given,
  // keeps its old value.
  const auto saved = bot::search_overrides(
      s, {.date_posted = "Past month", .on_site = std::vector<std::string>{}});
  EXPECT_EQ(s.date_posted, "Past month");
  EXPECT_TRUE(s.on_site.empty());
  EXPECT_EQ(s.search_location, "Berlin, Germany");
  bot::search_overrides(s, saved);
  EXPECT_EQ(s.date_posted, "Past week");
  EXPECT_EQ(s.on_site, std::vector<std::string>{"Remote"});
  EXPECT_FALSE(saved.search_location.has_value());
}

// Each widening pass searches with its own values, and the run's own come back once the passes
// are over, also when a pass fails.
TEST(Cycles, WideningPassesSearchWithTheirValuesAndTheRunsComeBack) {
  // The data folder and the config file must be in place before fresh_run is first called, as it
  // reads its settings snapshot from them. The target of 5 written here decides when widening
  // stops.
  testing_support::TempDir dir;
  testing_support::use_data_dir(dir.path());
  auto sections = testing_support::default_settings();
  sections["search"]["expand_target"] = 5;
  testing_support::write_text(dir / "user_config.json", sections.dump());
  // A copy of what one search pass was given. The run is changed in place between passes, so
  // keeping references would show only the final state; the defaulted comparison covers all five
  // fields.
  struct Seen {
    std::vector<std::string> terms;
    std::string date_posted, place;
    std::vector<std::string> on_site, experience_level;
    bool operator==(const Seen&) const = default;
  };
  // Starts from narrow values so that each kind of widening has something to change: a week, a
  // city, one work style and one experience level.
  const auto fresh_run = [] {
    bot::RunState run;
    run.config = settings::read_snapshot();
    run.date_posted = "Past week";
    run.search_location = "Austin, Texas, United States";
    run.on_site = {"On-site"};
    run.experience_level = {"Entry level"};
    return run;
  };
  const auto values_of = [](const bot::RunState& run, const std::vector<std::string>& terms) {
    return Seen{terms, run.date_posted, run.search_location, run.on_site, run.experience_level};
  };
  const Seen own = values_of(fresh_run(), {"Data Engineer"});

  std::vector<Seen> seen;
  bot::RunState run = fresh_run();
  bot::apply_with_expansion(run, {"Data Engineer"},
                            [&](bot::RunState& r, const std::vector<std::string>& terms) {
                              seen.push_back(values_of(r, terms));
                            });
  // Stops the test if passes are missing, since the checks below index up to seen[4]. The callback
  // records no applications, so the target of 5 is never met and each pass gets its turn.
  ASSERT_EQ(seen.size(), 5u);  // the configured search and four passes
  EXPECT_EQ(seen[0], own);
  EXPECT_EQ(seen[1].date_posted, "Past month");
  EXPECT_EQ(seen[1].terms, own.terms);
  EXPECT_NE(seen[2].terms, own.terms);  // related titles
  // The place widens from "Austin, Texas, United States" to its last part, and the same pass drops
  // the work style. The experience level is given up only in the pass after it.
  EXPECT_EQ(seen[3].place, "United States");
  EXPECT_TRUE(seen[3].on_site.empty());
  EXPECT_EQ(seen[3].experience_level, own.experience_level);
  EXPECT_TRUE(seen[4].experience_level.empty());
  // Compares the run after the call with its starting values; the terms are passed in from own
  // because the callback gets them separately from the run.
  EXPECT_EQ(values_of(run, own.terms), own);

  // A pass that fails leaves the run's own values behind too, and later passes do not run.
  seen.clear();
  run = fresh_run();
  EXPECT_THROW(
      bot::apply_with_expansion(run, {"Data Engineer"},
                                [&](bot::RunState& r, const std::vector<std::string>& terms) {
                                  seen.push_back(values_of(r, terms));
                                  // The fourth call is the one with the widened place and no work
                                  // style, so the error leaves while those overrides are in force.
                                  // Recording comes first, so the failed pass is counted and the
                                  // size of 4 proves that no fifth one followed.
                                  if (seen.size() == 4) fail(ErrorKind::kTimeout, "lost");
                                }),
      Error);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(values_of(run, own.terms), own);

  // Enough applications stop the widening.
  seen.clear();
  // The configured search brings the count to 3, below the target of 5, so one widening pass runs.
  // That makes 6, and the next pass is not started: two calls in all.
  run = fresh_run();
  bot::apply_with_expansion(run, {"Data Engineer"},
                            [&](bot::RunState& r, const std::vector<std::string>& terms) {
                              seen.push_back(values_of(r, terms));
                              r.easy_applied_count += 3;
                            });
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace corvane
