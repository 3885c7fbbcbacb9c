#include "bot/search.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(SearchPlace, TheResultsTitleNamesThePlaceOrTheTypedOneStands) {
  struct Case {
    const char* title;
    const char* shown;
  };
  const Case cases[] = {
      {"Frontend Developer jobs in Munich, Bavaria, Germany (12 new) | LinkedIn",
       "Munich, Bavaria, Germany"},
      {"2,000+ Data Analyst Jobs in Zürich, Switzerland | LinkedIn", "Zürich, Switzerland"},
      {"Jobs in Austin, Texas", "Austin, Texas"},
      // No place in the title: the typed place as it was sent.
      {"LinkedIn", "Berlin, Germany"},
      {"", "Berlin, Germany"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bot::search::place_shown_in_title(c.title, "Berlin, Germany"), c.shown) << c.title;
  }
}

}  // namespace
}  // namespace corvane
