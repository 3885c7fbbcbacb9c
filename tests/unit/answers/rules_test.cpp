// Classifying questions and matching answers to options honestly.
#include "answers/rules.h"

#include <gtest/gtest.h>

#include "support/text.h"

namespace corvane {
namespace {

TEST(Rules, WorkAuthorizationAnswerInItsOrder) {
  const rules::AuthorizationSettings s{.require_visa = "No",
                                       .legally_authorized = "Yes",
                                       .us_citizenship = "Canadian Citizen/Permanent Resident"};
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Do you need an employer to sponsor your visa?", "No"},
      {"Will you require sponsorship for work authorization now or in the future?", "No"},
      {"Are you legally authorized to work in Canada?", "Yes"},
      {"Are you a citizen or otherwise authorized to work here?", "Yes"},
      {"Please state your citizenship", "Canadian Citizen/Permanent Resident"},
      {"Your favourite colour?", std::nullopt},
      {"Do you have H-1B status?", "No"},
      {"Visas: which do you hold?", "No"},
      {"Citizenship (Staatsangehörigkeit)", "Canadian Citizen/Permanent Resident"},
      {"Are you a sponsorshipper?", std::nullopt},  // whole words only
  };
  for (const auto& [label, expected] : cases) {
    SCOPED_TRACE(label);
    EXPECT_EQ(rules::work_authorization_answer(label, s), expected);
  }
}

TEST(Rules, MatchAnswerToOption) {
  const std::vector<std::string> citizenship = {"U.S. Citizen/Permanent Resident",
                                                "Non-citizen allowed to work for any employer",
                                                "Non-citizen allowed to work for current employer",
                                                "Non-citizen seeking work authorization",
                                                "Canadian Citizen/Permanent Resident",
                                                "Other"};
  struct Case {
    const char* name;
    std::optional<std::string_view> answer;
    std::vector<std::string> options;
    std::optional<std::size_t> expected;
  };
  const Case cases[] = {
      {"yes", "Yes", {"Yes", "No"}, 0},
      {"no", "No", {"Yes", "No"}, 1},
      {"no never lands on Non-citizen",
       "No",
       {"Non-citizen allowed to work for any employer", "No"},
       1},
      {"yes skips a negated option", "Yes", {"I do not agree", "I agree"}, 1},
      {"refusal", "Decline", {"Male", "Female", "I don't wish to answer"}, 2},
      {"status text", "U.S. Citizen/Permanent Resident", citizenship, 0},
      {"canadian status", "Canadian Citizen/Permanent Resident", citizenship, 4},
      {"no honest match", "Professional", {"Beginner", "Intermediate", "Native"}, std::nullopt},
      {"empty answer", "", {"Yes", "No", ""}, std::nullopt},
      {"absent answer", std::nullopt, {"Yes"}, std::nullopt},
      {"yes and no count as yes", "yes, no", {"No", "Yes"}, 1},
      {"refusal before yes", "Yes, I prefer not to say", {"Yes", "Prefer not to say"}, 1},
      {"phrase order outranks option order", "Yes", {"I agree", "Yes"}, 1},
      {"option found inside the phrase", "No", {"Select", "no"}, 1},
      {"letters and digits alone", "US Citizen", {"U S Citizen", "USCitizen"}, 1},
      {"case of the answer", "remote", {"On-site", "REMOTE"}, 1},
      {"empty options never match", "Yes", {"", "  "}, std::nullopt},
      {"no negated option for a no", "No", {"Yes", "Sure"}, std::nullopt},
      {"accented option", "Oui", {"Non", "Oui, bien sûr"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rules::match_answer_to_option(c.answer, c.options), c.expected);
  }
}

TEST(Rules, PlaceholdersAreExactTrimmedLowerCaseTexts) {
  for (const char* text : {"Select an option", "  select  ", "--", "", "Please Choose"}) {
    EXPECT_TRUE(rules::is_placeholder_option(text)) << text;
  }
  for (const char* text : {"Select a size", "Choose wisely", "---", "Yes"}) {
    EXPECT_FALSE(rules::is_placeholder_option(text)) << text;
  }
}

TEST(Rules, TermListsAreWholeWords) {
  EXPECT_FALSE(text::label_has("are you able to work in the united states?", {"state"}));
  EXPECT_TRUE(text::label_has("are you able to work in the united states?", {"work"}));
  EXPECT_TRUE(text::label_has("I don't agree", rules::negation_terms()));
  EXPECT_FALSE(text::label_has("Non-citizen allowed to work", {"no"}));
  EXPECT_EQ(rules::total_experience_terms().size(), 12u);
  EXPECT_EQ(rules::attestation_terms().size(), 33u);
}

}  // namespace
}  // namespace corvane
