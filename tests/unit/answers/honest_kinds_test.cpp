// The kinds of question an applicant unlike our own sample was answered wrongly on, or not at
// all although the profile holds the answer: each row is the question as a form asks it, what
// the profile says, and the one honest answer (or none).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "answer_of.h"
#include "answers/form.h"
#include "sample_profile.h"

namespace corvane {
namespace {

using answers::field_rules::Profile;

// These tests run whole questions through answer_of, so both the rule for a label and the choice
// among its options are exercised. Each table row changes a fresh sample profile, and answered()
// then asks its label as a one-line field or a drop-down; no state passes between rows. The second
// test calls textarea_correction directly, since it concerns a field that already holds text. This
// list is a scale with no plain "Fluent" entry, so a fluent speaker's level has to be mapped onto
// it.
const std::vector<std::string> kLinkedInLevels = {"Select an option",
                                                  "Elementary proficiency",
                                                  "Limited working proficiency",
                                                  "Professional working proficiency",
                                                  "Full professional proficiency",
                                                  "Native or bilingual proficiency"};

// The options also select the kind of field: with an empty list answered() asks for text,
// otherwise for a drop-down choice. A drop-down row must therefore list its options, or it would
// be tested as a text field.
struct Row {
  const char* kind;
  std::function<void(Profile&)> profile;  // how this applicant differs from the sample
  const char* label;
  std::vector<std::string> options;   // empty: a one-line field
  std::optional<std::string> honest;  // nullopt: no honest answer, the question stays open
};

std::optional<std::string> answered(const Row& row) {
  Profile p = answers_test::sample_profile();
  row.profile(p);
  return answers_test::answer_of(
      p, row.label, row.options.empty() ? answers_test::Asked::kText : answers_test::Asked::kSelect,
      row.options);
}

TEST(HonestKinds, EachKindIsAnsweredFromWhatTheProfileSaysOrLeftOpen) {
  // The three figures differ so that the source of an answer can be told: 9 in total, 7 for data
  // engineering, 5 for Python. A named field takes its own figure, and Rust, which has none, stays
  // open instead of borrowing the 9. In the drop-down, 7 falls in "6-8 years", where the total
  // would have picked "9+ years".
  const auto nine_years = [](Profile& p) {
    p.years_of_experience = "9";
    p.linkedin_summary = "Backend engineer; 7 years of data engineering, Python (5 years).";
  };
  const auto white = [](Profile& p) { p.ethnicity = "White"; };
  const auto asian = [](Profile& p) { p.ethnicity = "Asian"; };
  const auto no_veteran = [](Profile& p) { p.veteran_status = "No"; };
  const auto fluent_spanish = [](Profile& p) {
    p.user_information_all = "Native English speaker, fluent in Spanish.";
  };
  // The text mentions a bonus without its amount, so the total cannot be worked out. The base pay
  // question gets 100000, while the one for base plus bonus stays open rather than give the base
  // as the total.
  const auto base_pay = [](Profile& p) {
    p.current_ctc = "100000";
    p.user_information_all = "Base salary 100000 plus a yearly bonus.";
  };
  // For a field that excludes the country code, the leading +1 and the dashes both have to go: "+1
  // 555-010-0200" becomes "5550100200".
  const auto international_phone = [](Profile& p) { p.phone_number = "+1 555-010-0200"; };
  const auto nothing = [](Profile&) {};
  // Several option lists repeat the key words in more than one entry. "Hispanic or Latino" also
  // stands inside the White and Asian options, and "protected veteran" inside both the positive
  // and the negative statement, so finding the words is not enough to pick the right one. "White"
  // or "Asian" also has to become "No" where the question offers just yes or no.
  const std::vector<Row> rows = {
      {"years in a named field",
       nine_years,
       "How many years of data engineering experience do you have?",
       {},
       "7"},
      {"years with a named skill",
       nine_years,
       "How many years of experience do you have with Python?",
       {},
       "5"},
      {"years in a field the profile is silent on",
       nine_years,
       "How many years of Rust experience do you have?",
       {},
       std::nullopt},
      {"years in general", nine_years, "How many years of work experience do you have?", {}, "9"},
      {"years in general, then a skill",
       nine_years,
       "How many years of work experience do you have in Python?",
       {},
       "5"},
      {"years as a range",
       nine_years,
       "Years of data engineering experience",
       {"Select an option", "0-2 years", "3-5 years", "6-8 years", "9+ years"},
       "6-8 years"},
      {"total pay",
       base_pay,
       "What is your current total compensation (base + bonus)?",
       {},
       std::nullopt},
      {"base pay", base_pay, "Current base salary", {}, "100000"},
      {"pay in thousands", nothing, "Expected salary (in thousands)", {}, "120"},
      {"ethnicity as yes/no",
       white,
       "Are you Hispanic or Latino?",
       {"Select an option", "Yes", "No", "I don't wish to answer"},
       "No"},
      {"veteran as statements",
       no_veteran,
       "Veteran status",
       {"I identify as one or more of the classifications of protected veteran",
        "I am not a protected veteran", "I don't wish to answer"},
       "I am not a protected veteran"},
      {"combined race and ethnicity list",
       asian,
       "Race/Ethnicity",
       {"Select an option", "Hispanic or Latino", "White (Not Hispanic or Latino)",
        "Asian (Not Hispanic or Latino)", "Two or More Races (Not Hispanic or Latino)",
        "I choose not to disclose"},
       "Asian (Not Hispanic or Latino)"},
      {"a decline the profile chose",
       nothing,
       "Veteran status",
       {"I am a protected veteran", "I am not a protected veteran", "I don't wish to answer"},
       "I don't wish to answer"},
      {"a race the options do not offer",
       asian,
       "Are you Hispanic or Latino?",
       {"Yes", "No"},
       "No"},
      {"fluent on LinkedIn's scale", fluent_spanish, "Spanish proficiency", kLinkedInLevels,
       "Full professional proficiency"},
      {"native on another scale",
       fluent_spanish,
       "What is your level of English?",
       {"Basic", "Conversational", "Fluent", "Native"},
       "Native"},
      {"phone without its country code",
       international_phone,
       "Mobile phone number (without country code)",
       {},
       "5550100200"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.kind) + ": " + row.label);
    // The whole optional is compared, so an answer to a question that should stay open fails just
    // as a wrong answer does.
    EXPECT_EQ(answered(row), row.honest);
  }
}

TEST(HonestKinds, AMultiLineFieldTakesTheProfilesCurrentTextOverLinkedInsOlderOne) {
  Profile p = answers_test::sample_profile();
  p.linkedin_summary = "Data engineer building streaming pipelines since 2019.";
  // The context keeps a pointer to this object, so it has to be declared first and outlive the
  // calls below.
  answers::form::OpenQuestions open;
  answers::form::Context ctx{.profile = p, .questions = &open};
  // A returned text is the replacement to type, and nullopt means the field is left as it is. Here
  // the shown text differs in its words from the profile's summary, so the summary is returned.
  EXPECT_EQ(answers::form::textarea_correction(ctx, "Summary", "Junior analyst, Excel reports."),
            p.linkedin_summary);
  // The same text, with other blanks, is left as LinkedIn shows it.
  EXPECT_EQ(answers::form::textarea_correction(
                ctx, "Summary", "Data engineer building  streaming pipelines since 2019. "),
            std::nullopt);
  // A question the profile holds no text for keeps what LinkedIn remembered.
  EXPECT_EQ(answers::form::textarea_correction(ctx, "Describe a project you led", "My old text"),
            std::nullopt);
}

}  // namespace
}  // namespace corvane
