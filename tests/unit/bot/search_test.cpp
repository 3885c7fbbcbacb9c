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

// What a page bar's current page says of where the results stand.
TEST(SearchPages, TheCurrentPageGivesItsNumberAndSometimesTheirCount) {
  struct Case {
    const char* text;
    std::optional<int> page, last;
  };
  const Case cases[] = {
      {"2", 2, std::nullopt},
      {"  7 ", 7, std::nullopt},
      {"Page 3", 3, std::nullopt},
      {"Page 2 of 40", 2, 40},
      {"Page 40 of 40", 40, 40},
      {"2 / 40", 2, std::nullopt},  // no " of ": a second number says nothing
      {"Current page, page 12", 12, std::nullopt},
      {"Next", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"Page 99999999999 of 2", std::nullopt, std::nullopt},  // no bar has that many
  };
  for (const auto& c : cases) {
    const auto [page, last] = bot::search::page_numbers(c.text);
    EXPECT_EQ(page, c.page) << c.text;
    EXPECT_EQ(last, c.last) << c.text;
  }
}

}  // namespace
}  // namespace corvane
