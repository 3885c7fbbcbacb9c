// Classifying questions and matching answers to options honestly.
#include "answers/rules.h"

#include <gtest/gtest.h>

#include <tuple>

#include "answers/countries.h"
#include "support/text.h"

namespace corvane {
namespace {

// Several labels hold the words of two settings, and the order decides. "Will you require
// sponsorship for work authorization" must get the sponsorship answer "No" before authorization
// can say "Yes", and "a citizen or otherwise authorized" must get "Yes" and not the citizenship
// text.
TEST(Rules, WorkAuthorizationAnswerInItsOrder) {
  // The home country is Canada because two labels name it; with another country they would be left
  // open. us_citizenship holds a Canadian status here, so the text is passed on as it is and not
  // tied to the United States.
  const answers::rules::AuthorizationSettings s{
      .require_visa = "No",
      .legally_authorized = "Yes",
      .us_citizenship = "Canadian Citizen/Permanent Resident",
      .home_country = "canada"};
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Do you need an employer to sponsor your visa?", "No"},
      {"Will you require sponsorship for work authorization now or in the future?", "No"},
      {"Are you legally authorized to work in Canada?", "Yes"},
      {"Are you a citizen or otherwise authorized to work here?", "Yes"},
      {"Please state your citizenship", "Canadian Citizen/Permanent Resident"},
      {"Your favourite colour?", std::nullopt},
      {"Is visa sponsorship required for you to work in Canada?", "No"},
      {"Citizenship (Staatsangehörigkeit)", "Canadian Citizen/Permanent Resident"},
      {"Are you a sponsorshipper?", std::nullopt},  // whole words only
  };
  for (const auto& [label, expected] : cases) {
    SCOPED_TRACE(label);
    EXPECT_EQ(answers::rules::work_authorization_answer(label, s), expected);
  }
}

// The three settings answer a need for sponsorship, the right to work and a citizenship status,
// in the user's own country; everything else that shares their words is left open.
TEST(Rules, AuthorizationAnswersOnlyWhatTheSettingsSay) {
  // home is part of each case because the same wording can be answered or left open depending on
  // it; expected is nullopt where the settings don't cover the question.
  struct Case {
    const char* label;
    std::optional<std::string> home;
    std::optional<std::string> expected;
  };
  // The countries are written as full names in lower case, the form home_country gives back. The
  // third value stands for a user whose country isn't known: a label that names a country is then
  // left open, while one that names none can still be answered.
  const std::optional<std::string> us = "united states";
  const std::optional<std::string> uk = "united kingdom";
  const std::optional<std::string> unknown;
  // Case and context separate "the US" from the pronoun in "work for us", which names no country
  // and so gets "Yes" even with an unknown home. Holding a visa or permit is not the same as
  // needing one, so "No" from the sponsorship setting must not answer those labels. "Citizenship
  // status" gets the stored status text, but "Which citizenship do you hold?" asks for a country
  // and stays open.
  const Case cases[] = {
      // Another country or union than the user's.
      {"Are you legally authorized to work in Australia?", us, std::nullopt},
      {"Do you have the right to work in the EU?", uk, std::nullopt},
      {"Are you legally authorized to work in Canada?", uk, std::nullopt},
      {"Will you require sponsorship to work in Germany?", us, std::nullopt},
      {"Are you a Canadian citizen?", us, std::nullopt},
      {"Are you legally authorized to work in the United States?", unknown, std::nullopt},
      // The user's own country in its usual spellings.
      {"Are you legally authorized to work in the U.S.?", us, "Yes"},
      {"Are you authorized to work in the USA?", us, "Yes"},
      {"Are you authorised to work in the United States of America?", us, "Yes"},
      {"Are you authorized to work in the US?", us, "Yes"},
      {"Do you have the right to work in the UK?", uk, "Yes"},
      {"Do you have the right to work in Great Britain?", uk, "Yes"},
      {"Are you legally authorized to work for us?", unknown, "Yes"},  // "us" is the pronoun
      {"Are you legally authorized to work in this country?", unknown, "Yes"},
      // Not needing sponsorship is the opposite question: never the opposite of the setting.
      {"Can you work in the US without sponsorship?", us, std::nullopt},
      {"Are you authorized to work without visa sponsorship?", us, std::nullopt},
      {"Do you confirm that you do not require a visa?", us, std::nullopt},
      {"Do you need work authorization to work here?", us, std::nullopt},
      {"Will you now or in the future require visa sponsorship?", us, "No"},
      // A status held, not a need.
      {"Do you currently hold an L-1 visa?", us, std::nullopt},
      {"What type of work permit do you hold?", us, std::nullopt},
      {"Do you have H-1B status?", us, std::nullopt},
      {"What type of work authorization do you have?", us, std::nullopt},
      // A country, not a status text.
      {"Country of citizenship", us, std::nullopt},
      {"Nationality / citizenship", us, std::nullopt},
      {"Which citizenship do you hold?", us, std::nullopt},
      {"Citizenship status", us, "U.S. Citizen/Permanent Resident"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // All settings but the home country are the same for each case, so a difference in the result
    // comes from the label or the home country alone.
    const answers::rules::AuthorizationSettings s{
        .require_visa = "No",
        .legally_authorized = "Yes",
        .us_citizenship = "U.S. Citizen/Permanent Resident",
        .home_country = c.home};
    EXPECT_EQ(answers::rules::work_authorization_answer(c.label, s), c.expected);
  }
}

// The first value is the user's setting and the second the search place, which counts only when
// the setting is empty: "USA" wins over "London". Spaces and letter case are evened out, and
// "Albuquerque, New Mexico, United States" must not end up as Mexico. "London" alone gives
// nullopt, so a caller has to cope with an unknown country.
TEST(Rules, HomeCountryFromTheSettingOrTheSearchPlace) {
  const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
      {"USA", "London", "united states"},
      {"us", "", "united states"},
      {"  United Kingdom ", "", "united kingdom"},
      {"Bhutan", "", "bhutan"},  // not in the table: still the user's own
      {"", "United States", "united states"},
      {"", "Vancouver, British Columbia, Canada", "canada"},
      {"", "Sydney, New South Wales, Australia", "australia"},
      {"", "Albuquerque, New Mexico, United States", "united states"},
      {"", "bangalore", "india"},  // a search shorthand
      {"", "nyc", "united states"},
      {"", "London", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& [country, place, expected] : cases) {
    SCOPED_TRACE(std::string(country) + " | " + place);
    EXPECT_EQ(answers::rules::home_country(country, place), expected);
  }
}

// A label without a currency fits even when the home country is unknown, but one that names a
// currency needs a known country to fit. A plain "$" is accepted for the United States, while
// "US$" is refused for Canada, so the dollar sign in it must not be read as the local dollar.
// Codes and signs both count, as EUR and € do for Germany.
TEST(Rules, CurrenciesFitOnlyTheHomeCountry) {
  const std::optional<std::string> us = "united states";
  const std::optional<std::string> de = "germany";
  EXPECT_TRUE(answers::countries::currency_fits("Expected salary", std::nullopt));
  EXPECT_TRUE(answers::countries::currency_fits("Expected salary (USD)", us));
  EXPECT_TRUE(answers::countries::currency_fits("Expected salary in $", us));
  EXPECT_FALSE(answers::countries::currency_fits("Salary expectation in EUR", us));
  EXPECT_TRUE(answers::countries::currency_fits("Salary expectation in EUR", de));
  EXPECT_TRUE(answers::countries::currency_fits("Gehaltsvorstellung (€)", de));
  EXPECT_FALSE(answers::countries::currency_fits("Expected salary (£)", de));
  EXPECT_FALSE(answers::countries::currency_fits("Expected salary (US$)", "canada"));
  EXPECT_FALSE(answers::countries::currency_fits("Expected salary (USD)", std::nullopt));
}

// The question may come after a number or a colon and may lack its question mark, as in "1. Have
// you worked here before".
TEST(Rules, YesNoQuestionsAndTheVerbState) {
  for (const char* label : {"Are you currently on a notice period?",
                            "Is the advertised salary acceptable?", "Do you have a notice period?",
                            "Notice period: do you have one?", "1. Have you worked here before"}) {
    EXPECT_TRUE(answers::rules::is_yes_no_question(label)) << label;
  }
  // These contain question verbs without asking for a yes or no. "Could you share" and "Can you
  // tell us" are polite requests for a value, and "do not include internships" is an instruction
  // in brackets. Taking them for yes/no questions would keep the value rows from answering.
  for (const char* label : {"What is your notice period?", "Could you share your expected salary?",
                            "Years of experience (do not include internships)",
                            "Notice period in days", "Can you tell us your current CTC?"}) {
    EXPECT_FALSE(answers::rules::is_yes_no_question(label)) << label;
  }
  // The verb is followed by what has to be stated, "your" or "the" something, even at the start of
  // the label.
  for (const char* label : {"Please state your reason for applying",
                            "Clearly state your availability", "State the reason"}) {
    EXPECT_TRUE(answers::rules::state_as_verb(label)) << label;
  }
  // The noun stays a noun at the start, at the end and before a bracket, so its position alone
  // can't decide.
  for (const char* label : {"State / Province of residence", "State", "Which state do you live in?",
                            "City and state", "State (if applicable)"}) {
    EXPECT_FALSE(answers::rules::state_as_verb(label)) << label;
  }
}

TEST(Rules, MatchAnswerToOption) {
  // The list is built to mislead: the Non-citizen options begin with the letters of "no" and
  // contain "citizen", and the U.S. and Canadian options share all their words after the first. A
  // loose comparison would pick the wrong one.
  const std::vector<std::string> citizenship = {"U.S. Citizen/Permanent Resident",
                                                "Non-citizen allowed to work for any employer",
                                                "Non-citizen allowed to work for current employer",
                                                "Non-citizen seeking work authorization",
                                                "Canadian Citizen/Permanent Resident",
                                                "Other"};
  // The expected value is a position in options, counted from 0. Since 0 is a real match, a caller
  // has to test whether there is a value and not whether it is zero. An absent answer and an empty
  // one are separate inputs and both give nullopt.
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
    EXPECT_EQ(answers::rules::match_answer_to_option(c.answer, c.options), c.expected);
  }
}

// The whole text has to match once trimmed and lower-cased. A search for "select" at the start
// would throw away a real option such as "Select a size", and "---" is not the same as "--". An
// empty option counts as a placeholder.
TEST(Rules, PlaceholdersAreExactTrimmedLowerCaseTexts) {
  for (const char* text : {"Select an option", "  select  ", "--", "", "Please Choose"}) {
    EXPECT_TRUE(answers::rules::is_placeholder_option(text)) << text;
  }
  for (const char* text : {"Select a size", "Choose wisely", "---", "Yes"}) {
    EXPECT_FALSE(answers::rules::is_placeholder_option(text)) << text;
  }
}

// "states" must not count as "state", nor "Non-citizen" as "no"; the rules above depend on this,
// since the United States would otherwise match the place row.
TEST(Rules, TermListsAreWholeWords) {
  EXPECT_FALSE(support::text::label_has("are you able to work in the united states?", {"state"}));
  EXPECT_TRUE(support::text::label_has("are you able to work in the united states?", {"work"}));
  EXPECT_TRUE(support::text::label_has("I don't agree", answers::rules::negation_terms()));
  EXPECT_FALSE(support::text::label_has("Non-citizen allowed to work", {"no"}));
  // The sizes are fixed so that a term can't be added or lost unnoticed. They don't show which
  // term changed, so an intended change to either list has to update its number here.
  EXPECT_EQ(answers::rules::total_experience_terms().size(), 12u);
  EXPECT_EQ(answers::rules::attestation_terms().size(), 33u);
}

}  // namespace
}  // namespace corvane
