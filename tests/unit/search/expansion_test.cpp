// Search expansion: the widening plan, the wider place, offline title variants and the cleaning
// of a model's suggested titles.
#include "search/expansion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace corvane {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Strings = std::vector<std::string>;

// A pass as "label | terms | overrides", so a whole plan compares in one readable assertion.
std::string describe(const search::expansion::Pass& pass) {
  std::string terms;
  // The separator goes in front of every term but the first, so a single term stands alone.
  for (const auto& t : pass.terms) terms += (terms.empty() ? "" : "; ") + t;
  // The dump is compact and names only the overrides a pass sets, so the expected strings also
  // check their order and that no others are present.
  return pass.label + " | " + terms + " | " + search::expansion::to_json(pass.overrides).dump();
}

// An empty plan becomes an empty list, which is what the rows without any pass expect.
std::vector<std::string> describe(const std::vector<search::expansion::Pass>& passes) {
  std::vector<std::string> out;
  for (const auto& p : passes) out.push_back(describe(p));
  return out;
}

TEST(Plan, AllFourPassesInOrderWithAccumulatingOverrides) {
  // Each input leaves something to loosen, so all four passes appear. Overrides carry over: "Past
  // month" from the first pass is repeated in the other three. The terms differ, though: the
  // second pass searches only the related titles, and the later ones the given and related titles
  // together.
  const auto passes = search::expansion::plan(
      {"Data Engineer"}, {"ETL Developer", "Analytics Engineer"}, "Past week",
      "Austin, Texas, United States", {"Mid-Senior level"}, {"Remote"});
  EXPECT_THAT(
      describe(passes),
      ElementsAre(
          R"(older listings | Data Engineer | {"date_posted":"Past month"})",
          R"(related job titles | ETL Developer; Analytics Engineer | {"date_posted":"Past month"})",
          R"(a wider area and remote roles | Data Engineer; ETL Developer; Analytics Engineer | )"
          R"({"date_posted":"Past month","search_location":"United States","on_site":[]})",
          R"(any experience level | Data Engineer; ETL Developer; Analytics Engineer | )"
          R"({"date_posted":"Past month","search_location":"United States","on_site":[],)"
          R"("experience_level":[]})"));
}

// Each row leaves room on at most one axis, so a step that fires without need shows up as an extra
// pass.
TEST(Plan, OnlyTheStepsThatLoosenSomething) {
  struct Case {
    const char* why;
    Strings related;
    const char* date_posted;
    const char* place;
    Strings experience;
    Strings on_site;
    Strings expected;
  };
  // A window of "Any time" or "Past month" is wide enough; an empty one is widened to "Past
  // month". The area step runs if the place can widen or a workplace filter is set. "Germany"
  // cannot widen, so that row clears only on_site. "Munich, Bavaria, Germany" widens to "Germany",
  // and on_site is then cleared even though no filter was given.
  const Case cases[] = {
      {"nothing left to widen", {}, "Any time", "Berlin", {}, {}, {}},
      {"a blank date window counts as narrow",
       {},
       "",
       "Berlin",
       {},
       {},
       {R"(older listings | Go Developer | {"date_posted":"Past month"})"}},
      {"a related title differing only in case is no new title",
       {"GO DEVELOPER", "go developer"},
       "Past month",
       " Berlin ",
       {},
       {},
       {}},
      {"the workplace filter alone is cleared when the place cannot widen",
       {},
       "Past month",
       "Germany",
       {},
       {"On-site", "Hybrid"},
       {R"(a wider area and remote roles | Go Developer | {"on_site":[]})"}},
      {"a wider place clears the workplace filter too",
       {},
       "Any time",
       "Munich, Bavaria, Germany",
       {},
       {},
       {R"(a wider area and remote roles | Go Developer | )"
        R"({"search_location":"Germany","on_site":[]})"}},
      {"the experience filter alone",
       {},
       "Past month",
       "",
       {"Entry level"},
       {},
       {R"(any experience level | Go Developer | {"experience_level":[]})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The search term is "Go Developer" in every row; the upper-case and lower-case related titles
    // match it once case is ignored, so they earn no pass.
    EXPECT_EQ(describe(search::expansion::plan({"Go Developer"}, c.related, c.date_posted, c.place,
                                               c.experience, c.on_site)),
              c.expected);
  }
}

TEST(BroadenLocation, TheLastPartOfAListedPlace) {
  struct Case {
    const char* place;
    const char* wider;
  };
  // The text is split at commas, parts are trimmed, and the last part that is not blank wins. With
  // fewer than two such parts there is nothing wider and the trimmed text comes back, so "Berlin,"
  // keeps its comma. An unchanged result is how a place that cannot widen looks to a caller.
  const Case cases[] = {
      {"Austin, Texas, United States", "United States"},
      {"Berlin , Germany ", "Germany"},
      {"  Germany  ", "Germany"},
      {"Berlin,", "Berlin,"},  // one real part: the whole text, trimmed
      {", ,", ", ,"},
      {"", ""},
      {"São Paulo, São Paulo, Brasil", "Brasil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    EXPECT_EQ(search::expansion::broaden_location(c.place), c.wider);
  }
}

// Seniority words are stripped first. If that changed the title, the shorter form is the first
// variant, and the swaps of its last word follow. "Data Analyst" has nothing to strip, so only its
// swaps are suggested.
TEST(RelatedTitleVariants, StripsSeniorityAndSwapsTheLastWord) {
  struct Case {
    Strings titles;
    Strings variants;
  };
  // Variants are also compared with each other and with the given titles. "Lead Engineer" and
  // "Principal Engineer" both shrink to "Engineer", which is listed once. "Software Engineer" and
  // "Software Developer" would each suggest the other, so nothing is left. "Senior" alone strips
  // down to no title at all.
  const Case cases[] = {
      {{"Senior Software Engineer"}, {"Software Engineer", "Software Developer"}},
      {{"Data Analyst"}, {"Data Specialist", "Data Associate"}},
      {{"Sr. Engineer"}, {"Engineer", "Developer"}},
      {{"junior web developer"}, {"web developer", "web engineer"}},  // case follows the word
      {{"Entry-Level Product Manager"}, {"Product Manager", "Product Lead", "Product Coordinator"}},
      {{"Head of  Customer Support Specialist"},
       {"Customer Support Specialist", "Customer Support Analyst", "Customer Support Associate"}},
      {{"Senior - Engineer"}, {"Engineer", "Developer"}},  // hyphens and spaces stripped
      {{"Software Engineer", "Software Developer"}, {}},   // given titles are never suggested
      {{"Senior", "  "}, {}},
      {{"Internal Auditor"}, {}},  // "intern" is a whole word only
      {{"Lead Engineer", "Principal Engineer"}, {"Engineer", "Developer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.titles.empty() ? "" : c.titles.front());
    EXPECT_EQ(search::expansion::related_title_variants(c.titles), c.variants);
  }
}

TEST(RelatedTitleVariants, KeepsTheFirstOnesUpToTheLimit) {
  const Strings titles = {"Senior Data Analyst", "Senior Sales Representative",
                          "Senior Office Assistant", "Senior Project Coordinator"};
  // A limit of 100 is far above what these titles yield, so this is the full list that the shorter
  // ones are compared with.
  const Strings all = search::expansion::related_title_variants(titles, 100);
  // Must stop the test on failure, since the ranges below reach eight elements into the list.
  ASSERT_EQ(all.size(), 11u);
  // The default limit is 8. A limit only cuts the end off; the order stays that of the full list.
  EXPECT_EQ(search::expansion::related_title_variants(titles),
            Strings(all.begin(), all.begin() + 8));
  EXPECT_EQ(search::expansion::related_title_variants(titles, 2),
            Strings(all.begin(), all.begin() + 2));
}

TEST(CleanTitles, KeepsPlainTitlesOnly) {
  struct Case {
    const char* why;
    // Holds any JSON type, because a model may answer with something that is not a list. Those
    // rows expect an empty result, not an exception.
    nlohmann::json raw;
    Strings exclude;
    Strings kept;
  };
  // Some characters are removed and others condemn the whole item. "ML Engineer (NLP)" loses its
  // brackets and "QA Lead!!" its marks, but braces, square brackets, backslashes and tags drop the
  // item. Lengths run from 2 to 60 characters: "éé" stays, while "é", two bytes but one character,
  // goes. Repeats are found ignoring case beyond ASCII too, so "INGÉNIEUR LOGICIEL" is dropped
  // after its lower-case twin.
  const Case cases[] = {
      {"repeats, markup, non-text and one letter",
       nlohmann::json::array({"Data Engineer", "data engineer", "<b>x</b>", 42, "A"}),
       {"Data Engineer"},
       {}},
      {"brackets are removed, the rest kept",
       nlohmann::json::array({"ML Engineer (NLP)"}),
       {},
       {"ML Engineer NLP"}},
      {"allowed punctuation and other scripts stay",
       nlohmann::json::array({"R&D / C++ Engineer, Sr.", "O'Brien-style Analyst",
                              "Ingénieur logiciel", "INGÉNIEUR LOGICIEL", "सॉफ्टवेयर इंजीनियर",
                              "软件工程师"}),
       {},
       {"R&D / C++ Engineer, Sr.", "O'Brien-style Analyst", "Ingénieur logiciel", "सॉफ्टवेयर इंजीनियर",
        "软件工程师"}},
      {"code-like items are dropped whole",
       nlohmann::json::array({"{title}", "a\\b", "[x]", "  QA Lead!!  ", nullptr, true}),
       {},
       {"QA Lead"}},
      {"lengths count characters, not bytes",
       nlohmann::json::array({std::string(61, 'x'), std::string(60, 'y'), "éé", "é"}),
       {},
       {std::string(60, 'y'), "éé"}},
      {"excluded ignoring case and trimmed",
       nlohmann::json::array({"Site Reliability Engineer"}),
       {"  site reliability engineer "},
       {}},
      {"not a list", nlohmann::json::object({{"title", "Data Engineer"}}), {}, {}},
      {"a bare string", nlohmann::json("Data Engineer"), {}, {}},
      {"missing", nlohmann::json(), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(search::expansion::clean_titles(c.raw, c.exclude), c.kept);
  }
}

TEST(CleanTitles, KeepsTheFirstOnesUpToTheLimit) {
  nlohmann::json raw = nlohmann::json::array();
  // Ten titles against a default limit of 8, so the last two must be missing below.
  for (int i = 1; i <= 10; ++i) raw.push_back("Title " + std::to_string(i));
  EXPECT_THAT(search::expansion::clean_titles(raw),
              ElementsAre("Title 1", "Title 2", "Title 3", "Title 4", "Title 5", "Title 6",
                          "Title 7", "Title 8"));
  // An excluded title does not use up the limit: "Title 1" is skipped and two others are still
  // returned.
  EXPECT_THAT(search::expansion::clean_titles(raw, {"title 1"}, 2),
              ElementsAre("Title 2", "Title 3"));
  EXPECT_THAT(search::expansion::clean_titles(raw, {}, 0), IsEmpty());
}

}  // namespace
}  // namespace corvane
