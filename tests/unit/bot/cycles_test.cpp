// Date and sort cycling, and the run summary's texts.
#include "bot/cycles.h"

#include <gtest/gtest.h>

#include "bot/run_state.h"
#include "core/error.h"

namespace corvane {
namespace {

TEST(Cycles, DatePostedSteps) {
  std::string d = "Past week";
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) seen.push_back(d = bot::next_date_posted(d, false));
  EXPECT_EQ(seen, (std::vector<std::string>{"Past 24 hours", "Any time", "Past month"}));
  d = "Past week";
  seen.clear();
  for (int i = 0; i < 3; ++i) seen.push_back(d = bot::next_date_posted(d, true));
  EXPECT_EQ(seen, (std::vector<std::string>{"Past 24 hours", "Past 24 hours", "Past 24 hours"}));
  EXPECT_THROW(bot::next_date_posted("", false), Error);
}

TEST(Cycles, SortFlips) {
  EXPECT_EQ(bot::flip_sort_by("Most relevant"), "Most recent");
  EXPECT_EQ(bot::flip_sort_by("Most recent"), "Most relevant");
  EXPECT_EQ(bot::flip_sort_by(""), "Most relevant");
}

TEST(Cycles, ClosingMessageAndTimeSaved) {
  EXPECT_EQ(bot::closing_message({.runs = 1, .easy = 1}),
            "In this run you saved about 2 minutes.\n\nSummary:\nTotal runs: 1\nJobs Easy "
            "Applied: 1\nExternal job links collected: 0\nTotal applied or collected: 1\nFailed "
            "jobs: 0\nIrrelevant jobs skipped: 0\n");
  EXPECT_EQ(bot::closing_message({.runs = 1}).substr(0, 9), "Summary:\n");
  // (30 + 60) / 60 = 1.5 rounds to the even 2; (90 + 60) / 60 = 2.5 rounds to 2.
  EXPECT_EQ(bot::closing_message({.skipped = 3}).substr(0, 38),
            "In this run you saved about 2 minutes.");
  EXPECT_EQ(bot::closing_message({.skipped = 9}).substr(0, 38),
            "In this run you saved about 2 minutes.");
  EXPECT_EQ(bot::closing_message({.external = 3, .skipped = 12}).substr(0, 38),
            "In this run you saved about 4 minutes.");
}

TEST(Cycles, SearchOverridesAreRestored) {
  bot::RunState s;
  s.date_posted = "Past week";
  s.search_location = "Berlin, Germany";
  s.on_site = {"Remote"};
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

}  // namespace
}  // namespace corvane
