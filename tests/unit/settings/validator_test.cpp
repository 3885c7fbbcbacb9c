/*
 * Runs the start-up check of the settings against complete sets of sections and compares the error
 * kind and the message shown to the user. Most tests take a copy of a set, change values in it and
 * pass it to check(), which turns the exception thrown by validate_config into an Outcome. The
 * check stops at the first value it refuses, so the tests also fix the order in which faults are
 * reported. Single-value cases are PatchCase rows that share one test body, and the last tests
 * call check_int and check_string directly.
 */
#include "settings/validator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "core/error.h"
#include "fixtures/test_support.h"
#include "settings/sections.h"
#include "settings/table.h"

namespace corvane::settings::validator {
namespace {

using Json = nlohmann::ordered_json;

// Fresh defaults, in which the user's own details are still blank, so the check refuses them. This
// name hides settings::defaults inside the namespace, which is why the tests below write that one
// out in full.
Json defaults() { return testing_support::default_settings(); }
// A set that passes as it stands. The patched cases depend on this: with one value changed, any
// refusal must come from that value.
Json filled_in() { return testing_support::startable_settings(); }

// An absent kind goes with an empty message, so a passing case can be compared field by field like
// a failing one.
struct Outcome {
  std::optional<ErrorKind> kind;  // absent when the check passed
  std::string message;
};

// Comparing names instead of enum values makes a failed expectation readable, and gives the absent
// kind a name too.
std::string kind_text(std::optional<ErrorKind> kind) {
  return kind ? std::string(kind_name(*kind)) : "passed";
}

// Only Error is turned into an Outcome; an exception of another type leaves this function and
// fails the test. A return value of false is recorded as a failure here, although the Outcome
// still says passed.
Outcome check(const Json& sections) {
  try {
    EXPECT_TRUE(validate_config(sections));
    return {};
  } catch (const Error& e) {
    return {e.kind, e.what()};
  }
}

TEST(ValidateConfig, DefaultsAskForTheUsersDetailsOneAtATime) {
  struct Step {
    const char* message;  // what the check reports
    const char* section;  // then the value that answers it
    const char* key;
    const char* value;  // JSON text
  };
  // The order matters: each row names the first value still refused once the rows before it have
  // been answered. The phone number has exactly ten characters, the smallest accepted length.
  static const Step kSteps[] = {
      {"Invalid input for first_name. Expecting a String of length at least 1!", "personals",
       "first_name", R"("Ada")"},
      {"Invalid input for last_name. Expecting a String of length at least 1!", "personals",
       "last_name", R"("Lovelace")"},
      {"Invalid input for phone_number. Expecting a String of length at least 10!", "personals",
       "phone_number", R"("0123456789")"},
      {"Invalid input for search_terms. Expecting a List of length at least 1!", "search",
       "search_terms", R"(["Data Engineer"])"},
  };
  Json sections = defaults();
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.key);
    const Outcome outcome = check(sections);
    EXPECT_EQ(kind_text(outcome.kind), "bad-value error");
    EXPECT_EQ(outcome.message, step.message);
    // Answers accumulate in the same set, and only after the check. The first round therefore sees
    // no answers, the fourth sees three, and the check after the loop sees all four.
    sections[step.section][step.key] = Json::parse(step.value);
  }
  const Outcome outcome = check(sections);
  EXPECT_EQ(kind_text(outcome.kind), "passed") << outcome.message;
}

TEST(ValidateConfig, SectionsRunInTheirFixedOrderNotTheStoredOne) {
  // secrets is stored first but checked fourth.
  Json sections = filled_in();
  // Four sections are wrong at once, set in another order than they are reported. "http" has four
  // characters, one fewer than the minimum of 5.
  sections["secrets"]["llm_api_url"] = "http";
  sections["settings"]["file_name"] = "";
  sections["search"]["sort_by"] = "Newest";
  sections["questions"]["require_visa"] = "Maybe";
  // Questions, search, secrets, settings: the order in which the faults surface. Row i here
  // belongs to row i of kFixes, so the two arrays must be changed together.
  static const char* const kExpected[] = {
      "Invalid input for require_visa. Expecting a value from ['Yes', 'No'], not Maybe!",
      ("Invalid input for sort_by. Expecting a value from ['', 'Most recent', 'Most relevant'], "
       "not Newest!"),
      "Invalid input for llm_api_url. Expecting a String of length at least 5!",
      "Invalid input for file_name. Expecting a String of length at least 1!",
  };
  static const char* const kFixes[][2] = {
      {"questions", "require_visa"},
      {"search", "sort_by"},
      {"secrets", "llm_api_url"},
      {"settings", "file_name"},
  };
  for (std::size_t i = 0; i < std::size(kExpected); ++i) {
    SCOPED_TRACE(kFixes[i][1]);
    const Outcome outcome = check(sections);
    EXPECT_EQ(kind_text(outcome.kind), "bad-value error");
    EXPECT_EQ(outcome.message, kExpected[i]);
    // Repairs just the fault that was reported, so the next round reaches the next section. The
    // defaults of these four keys are accepted values, which the last check confirms.
    sections[kFixes[i][0]][kFixes[i][1]] = settings::defaults(kFixes[i][0]).at(kFixes[i][1]);
  }
  EXPECT_EQ(kind_text(check(sections).kind), "passed");
}

TEST(ValidateConfig, AMissingSectionIsCheckedAsAnEmptyOne) {
  Json sections = filled_in();
  // Without the section each of its keys reads as missing, so the error names the first one
  // checked, run_in_background. A missing Boolean counts as a bad value, not a wrong type.
  sections.erase("settings");
  const Outcome outcome = check(sections);
  EXPECT_EQ(kind_text(outcome.kind), "bad-value error");
  // rfind with position 0 can match only at the start, so a result of 0 means the message begins
  // with this text. The rest of the message is left open.
  EXPECT_EQ(
      outcome.message.rfind(R"(The variable "run_in_background" in "config/settings" expects)", 0),
      0u)
      << outcome.message;
}

// One value changed on top of filled_in(), and what the whole check then says.
struct PatchCase {
  const char* section;
  const char* key;
  // Parsed as JSON, so a text needs its own quotes inside the raw string: R"("abcd")" is a text
  // and 12345 a number. The word "null" stores a JSON null, while nullptr takes the key away.
  const char* value;              // JSON text; nullptr removes the key
  std::optional<ErrorKind> kind;  // absent: the whole check passes
  // Compared in full, not as a prefix. The empty default is what check() gives when the set
  // passes, so passing rows can leave it out.
  const char* message = "";
};

// GoogleTest finds this through the argument's namespace and uses it to name the row in its
// output. Without it a failing row would be shown as raw bytes.
void PrintTo(const PatchCase& c, std::ostream* os) {
  *os << c.section << "." << c.key << " = " << (c.value ? c.value : "(missing)");
}

// Adds nothing of its own: it ties the groups of rows below to the one test body.
class PatchedValue : public testing::TestWithParam<PatchCase> {};

TEST_P(PatchedValue, IsAcceptedOrRefusedWithItsMessage) {
  const PatchCase& c = GetParam();
  Json sections = filled_in();
  // operator[] adds a key that is not there, so a misspelt key in a row would go in unnoticed and
  // the case could pass without testing anything. This stops it before the change is made.
  ASSERT_TRUE(sections[c.section].contains(c.key)) << "not a default key";
  if (c.value != nullptr) {
    sections[c.section][c.key] = Json::parse(c.value);
  } else {
    sections[c.section].erase(c.key);
  }
  // The whole set is checked, not just the changed key, so a row also shows that the key is
  // reached by the start-up check.
  const Outcome outcome = check(sections);
  EXPECT_EQ(kind_text(outcome.kind), kind_text(c.kind));
  EXPECT_EQ(outcome.message, c.message);
}

// Typed as the optional itself so that a row can give it as its kind; the two constants below
// convert to the optional by themselves.
const std::optional<ErrorKind> kPasses = std::nullopt;
constexpr ErrorKind kWrongType = ErrorKind::kWrongType;
constexpr ErrorKind kBadValue = ErrorKind::kBadValue;

// A null and a missing key read the same.
constexpr const char* kSafeModeNone =
    R"msg(The variable "safe_mode" in "config/settings" expects a Boolean input `True` or `False`, not "None" of type "nothing (null)" instead!

Solution:
Please open "config/settings" and update "safe_mode" to either `True` or `False` (case-sensitive, T and F must be CAPITAL/uppercase).
Example: `safe_mode = True`

NOTE: Do NOT surround Boolean values in quotes ("True")X !

)msg";

// Minimum lengths are tried on both sides of the limit: nine characters against ten for the phone
// number, four against five for the address. Choices must match exactly: "yes", " Yes", "decline"
// and "OpenAI" are refused because neither case nor spaces are adjusted. An empty text passes only
// where the options include one, so ethnicity takes it and disability_status does not. The message
// repeats the refused value as it is, which explains the double space before "Yes" and the "not !"
// for an empty one.
INSTANTIATE_TEST_SUITE_P(
    Texts, PatchedValue,
    testing::Values(
        PatchCase{"personals", "phone_number", R"("123456789")", kBadValue,
                  "Invalid input for phone_number. Expecting a String of length at least 10!"},
        PatchCase{"personals", "phone_number", R"("1234567890")", kPasses},
        // Nine characters in eighteen bytes: length counts characters.
        PatchCase{"personals", "phone_number", R"("٠١٢٣٤٥٦٧٨")", kBadValue,
                  "Invalid input for phone_number. Expecting a String of length at least 10!"},
        PatchCase{"personals", "middle_name", "null", kWrongType,
                  "Invalid input for middle_name. Expecting a String!"},
        PatchCase{"personals", "zipcode", "12345", kWrongType,
                  "Invalid input for zipcode. Expecting a String!"},
        PatchCase{"personals", "ethnicity", R"("")", kPasses},
        PatchCase{"personals", "gender", R"("")", kPasses},
        PatchCase{"personals", "ethnicity", R"("decline")", kBadValue,
                  "Invalid input for ethnicity. Expecting a value from ['Decline', "
                  "'Hispanic/Latino', 'American Indian or Alaska Native', 'Asian', 'Black or "
                  "African American', 'Native Hawaiian or Other Pacific Islander', 'White', "
                  "'Other', ''], not decline!"},
        PatchCase{"personals", "disability_status", R"("")", kBadValue,
                  "Invalid input for disability_status. Expecting a value from ['Yes', 'No', "
                  "'Decline'], not !"},
        PatchCase{"questions", "require_visa", R"("yes")", kBadValue,
                  "Invalid input for require_visa. Expecting a value from ['Yes', 'No'], not "
                  "yes!"},
        PatchCase{"questions", "require_visa", R"(" Yes")", kBadValue,
                  "Invalid input for require_visa. Expecting a value from ['Yes', 'No'], not  "
                  "Yes!"},
        PatchCase{"questions", "years_of_experience", R"("many")", kBadValue,
                  "Invalid input for years_of_experience. Expecting a whole number of years "
                  "written as text, like 3, not many!"},
        PatchCase{"secrets", "llm_api_url", R"("abcd")", kBadValue,
                  "Invalid input for llm_api_url. Expecting a String of length at least 5!"},
        PatchCase{"secrets", "llm_api_url", R"("abcde")", kPasses},
        PatchCase{"secrets", "ai_provider", R"("OpenAI")", kBadValue,
                  "Invalid input for ai_provider. Expecting a value from ['openai', 'deepseek', "
                  "'gemini'], not OpenAI!"},
        PatchCase{"settings", "file_name", R"("")", kBadValue,
                  "Invalid input for file_name. Expecting a String of length at least 1!"}));

// A value that is not a list is a wrong type, while an empty list where one element is needed is a
// bad value. Elements are then taken from the front, each tested for being a text and for being
// allowed: ["Director", "Senior", 3] passes "Director" and stops at "Senior", so the 3 is never
// reported. A job link may lack its scheme, have a subdomain or capitals in the host, or be a bare
// number. The host must end in linkedin.com, not merely begin with it, and a profile link is
// refused for having no job.
INSTANTIATE_TEST_SUITE_P(
    Lists, PatchedValue,
    testing::Values(
        PatchCase{"search", "search_terms", "[]", kBadValue,
                  "Invalid input for search_terms. Expecting a List of length at least 1!"},
        PatchCase{"search", "search_terms", "null", kWrongType,
                  "Invalid input for search_terms. Expecting a List!"},
        PatchCase{"search", "search_terms", R"("Data Engineer")", kWrongType,
                  "Invalid input for search_terms. Expecting a List!"},
        PatchCase{"search", "on_site", R"(["Remote", "remote"])", kBadValue,
                  "Invalid input for on_site. Expecting all elements to be values from "
                  "['On-site', 'Remote', 'Hybrid']. This \"remote\" is NOT in options!"},
        PatchCase{"search", "on_site", R"(["Remote", "Hybrid"])", kPasses},
        PatchCase{"search", "companies", R"(["Acme", 7])", kWrongType,
                  "Invalid input for companies. All elements in the list must be strings!"},
        // The first bad element decides, whatever is wrong with the later ones.
        PatchCase{"search", "job_type", R"([1, "full-time"])", kWrongType,
                  "Invalid input for job_type. All elements in the list must be strings!"},
        PatchCase{"search", "experience_level", R"(["Director", "Senior", 3])", kBadValue,
                  "Invalid input for experience_level. Expecting all elements to be values from "
                  "['Internship', 'Entry level', 'Associate', 'Mid-Senior level', 'Director', "
                  "'Executive']. This \"Senior\" is NOT in options!"},
        // The sponsorship phrase lists are left unchecked at start.
        // Once left to fail in the middle of a run, now refused before it.
        PatchCase{"search", "sponsorship_offered_phrases", "42", kWrongType,
                  "Invalid input for sponsorship_offered_phrases. Expecting a List!"},
        // Job links as people copy them; the bot reads only the job's number from each.
        PatchCase{"search", "job_links",
                  R"(["https://www.linkedin.com/jobs/view/4012345678/",
                      "www.linkedin.com/jobs/view/data-engineer-at-acme-4012345678?refId=x",
                      "https://uk.linkedin.com/jobs/view/4012345678",
                      "https://www.LinkedIn.com/jobs/search/?keywords=a&currentJobId=4012345678",
                      "https://www.linkedin.com/jobs/collections/recommended/?currentJobId=4012345678",
                      "4012345678"])",
                  kPasses},
        PatchCase{"search", "job_links", R"(["https://example.com/jobs/view/4012345678/"])",
                  kBadValue,
                  "Invalid input for job_links. Expecting a LinkedIn job link "
                  "(linkedin.com/jobs/view/...) or a job's number, not "
                  "https://example.com/jobs/view/4012345678/!"},
        PatchCase{"search", "job_links",
                  R"(["https://www.linkedin.com/jobs/view/4012345678/",
                      "https://www.linkedin.com/in/alex-morgan/"])",
                  kBadValue,
                  "Invalid input for job_links. Expecting a LinkedIn job link "
                  "(linkedin.com/jobs/view/...) or a job's number, not "
                  "https://www.linkedin.com/in/alex-morgan/!"},
        PatchCase{"search", "job_links",
                  R"(["https://linkedin.com.evil.example/jobs/view/4012345678"])", kBadValue,
                  "Invalid input for job_links. Expecting a LinkedIn job link "
                  "(linkedin.com/jobs/view/...) or a job's number, not "
                  "https://linkedin.com.evil.example/jobs/view/4012345678!"}));

// The kind is tested before the range. 10.0 is refused although it is whole, because JSON stores
// it as a floating-point number, and true is not taken as 1. Each key has its own inclusive
// minimum: 0 for click_gap, -1 for current_experience, 1 for switch_number. The largest unsigned
// value, 18446744073709551615, would become -1 if cast to signed: switch_number would then fall
// below its minimum, and min_fit_score would no longer be over its limit of 100. Messages show
// values as True, None or ['2'] instead of their JSON spelling.
INSTANTIATE_TEST_SUITE_P(
    WholeNumbers, PatchedValue,
    testing::Values(
        PatchCase{"settings", "click_gap", "1.5", kWrongType,
                  R"msg(The variable "click_gap" in "config/settings" must be an Integer!
Received "1.5" of type "number" instead!

Solution:
Please open "config/settings" and update "click_gap" to be an Integer.
Example: `click_gap = 10`

NOTE: Do NOT surround Integer values in quotes ("10")X !

)msg"},
        PatchCase{"settings", "click_gap", "true", kWrongType,
                  R"msg(The variable "click_gap" in "config/settings" must be an Integer!
Received "True" of type "Boolean" instead!

Solution:
Please open "config/settings" and update "click_gap" to be an Integer.
Example: `click_gap = 10`

NOTE: Do NOT surround Integer values in quotes ("10")X !

)msg"},
        PatchCase{"settings", "click_gap", "10.0", kWrongType,
                  R"msg(The variable "click_gap" in "config/settings" must be an Integer!
Received "10.0" of type "number" instead!

Solution:
Please open "config/settings" and update "click_gap" to be an Integer.
Example: `click_gap = 10`

NOTE: Do NOT surround Integer values in quotes ("10")X !

)msg"},
        PatchCase{"settings", "click_gap", R"(["2"])", kWrongType,
                  R"msg(The variable "click_gap" in "config/settings" must be an Integer!
Received "['2']" of type "list" instead!

Solution:
Please open "config/settings" and update "click_gap" to be an Integer.
Example: `click_gap = 10`

NOTE: Do NOT surround Integer values in quotes ("10")X !

)msg"},
        PatchCase{
            "settings", "click_gap", "-1", kBadValue,
            R"msg(The variable "click_gap" in "config/settings" expects an Integer greater than or equal to `0`! Received `-1` instead!

Solution:
Please open "config/settings" and update "click_gap" accordingly.)msg"},
        PatchCase{"settings", "click_gap", "0", kPasses},
        PatchCase{"questions", "desired_salary", "null", kWrongType,
                  R"msg(The variable "desired_salary" in "config/questions" must be an Integer!
Received "None" of type "nothing (null)" instead!

Solution:
Please open "config/questions" and update "desired_salary" to be an Integer.
Example: `desired_salary = 10`

NOTE: Do NOT surround Integer values in quotes ("10")X !

)msg"},
        PatchCase{"questions", "notice_period", R"("30")", kWrongType,
                  R"msg(The variable "notice_period" in "config/questions" must be an Integer!
Received "30" of type "text" instead!

Solution:
Please open "config/questions" and update "notice_period" to be an Integer.
Example: `notice_period = 10`

NOTE: Do NOT surround Integer values in quotes ("10")X !

)msg"},
        PatchCase{"search", "current_experience", "-1", kPasses},
        PatchCase{
            "search", "current_experience", "-2", kBadValue,
            R"msg(The variable "current_experience" in "config/search" expects an Integer greater than or equal to `-1`! Received `-2` instead!

Solution:
Please open "config/search" and update "current_experience" accordingly.)msg"},
        PatchCase{
            "search", "switch_number", "0", kBadValue,
            R"msg(The variable "switch_number" in "config/search" expects an Integer greater than or equal to `1`! Received `0` instead!

Solution:
Please open "config/search" and update "switch_number" accordingly.)msg"},
        // Past the signed range: must not wrap round to a negative number.
        PatchCase{"search", "switch_number", "18446744073709551615", kPasses},
        PatchCase{"settings", "pause_after_applications", "0", kPasses},
        PatchCase{"search", "min_fit_score", "100", kPasses},
        PatchCase{"search", "min_fit_score", "101", kBadValue,
                  "Invalid input for min_fit_score. This is too high: at most 100."},
        PatchCase{"search", "min_fit_score", "18446744073709551615", kBadValue,
                  "Invalid input for min_fit_score. This is too high: at most 100."},
        PatchCase{
            "settings", "pause_after_applications", R"("never")", kWrongType,
            R"msg(The variable "pause_after_applications" in "config/settings" must be an Integer!
Received "never" of type "text" instead!

Solution:
Please open "config/settings" and update "pause_after_applications" to be an Integer.
Example: `pause_after_applications = 10`

NOTE: Do NOT surround Integer values in quotes ("10")X !

)msg"}));

// Only JSON true and false count as Booleans; 1, 0 and quoted words do not. Any other kind is
// reported as a bad value, unlike whole numbers and texts, where another kind is a wrong type. The
// last rows are not Booleans: llm_temperature takes a number or null, and the two numbers written
// as text are checked by what the text says. There "" passes for years_of_experience, and
// confidence_level accepts "10" but refuses "11".
INSTANTIATE_TEST_SUITE_P(
    Booleans, PatchedValue,
    testing::Values(
        PatchCase{
            "settings", "safe_mode", "1", kBadValue,
            R"msg(The variable "safe_mode" in "config/settings" expects a Boolean input `True` or `False`, not "1" of type "whole number" instead!

Solution:
Please open "config/settings" and update "safe_mode" to either `True` or `False` (case-sensitive, T and F must be CAPITAL/uppercase).
Example: `safe_mode = True`

NOTE: Do NOT surround Boolean values in quotes ("True")X !

)msg"},
        PatchCase{
            "settings", "safe_mode", R"("True")", kBadValue,
            R"msg(The variable "safe_mode" in "config/settings" expects a Boolean input `True` or `False`, not "True" of type "text" instead!

Solution:
Please open "config/settings" and update "safe_mode" to either `True` or `False` (case-sensitive, T and F must be CAPITAL/uppercase).
Example: `safe_mode = True`

NOTE: Do NOT surround Boolean values in quotes ("True")X !

)msg"},
        PatchCase{"settings", "safe_mode", "true", kPasses},
        PatchCase{"settings", "safe_mode", "false", kPasses},
        PatchCase{"settings", "safe_mode", "null", kBadValue, kSafeModeNone},
        PatchCase{"settings", "safe_mode", nullptr, kBadValue, kSafeModeNone},
        PatchCase{
            "questions", "pause_before_submit", "0", kBadValue,
            R"msg(The variable "pause_before_submit" in "config/questions" expects a Boolean input `True` or `False`, not "0" of type "whole number" instead!

Solution:
Please open "config/questions" and update "pause_before_submit" to either `True` or `False` (case-sensitive, T and F must be CAPITAL/uppercase).
Example: `pause_before_submit = True`

NOTE: Do NOT surround Boolean values in quotes ("True")X !

)msg"},
        // Once left to the bot to read as it could, now checked like every key it reads.
        PatchCase{
            "settings", "ask_before_submit", R"("yes")", kBadValue,
            R"msg(The variable "ask_before_submit" in "config/settings" expects a Boolean input `True` or `False`, not "yes" of type "text" instead!

Solution:
Please open "config/settings" and update "ask_before_submit" to either `True` or `False` (case-sensitive, T and F must be CAPITAL/uppercase).
Example: `ask_before_submit = True`

NOTE: Do NOT surround Boolean values in quotes ("True")X !

)msg"},
        PatchCase{"secrets", "llm_temperature", "0.3", kPasses},
        PatchCase{"secrets", "llm_temperature", R"("warm")", kWrongType,
                  "Invalid input for llm_temperature. Expecting a number, or null for none!"},
        PatchCase{"questions", "years_of_experience", R"("")", kPasses},
        PatchCase{"questions", "years_of_experience", R"("12")", kPasses},
        PatchCase{"questions", "years_of_experience", R"("five")", kBadValue,
                  "Invalid input for years_of_experience. Expecting a whole number of years "
                  "written as text, like 3, not five!"},
        PatchCase{"questions", "confidence_level", R"("10")", kPasses},
        PatchCase{"questions", "confidence_level", R"("11")", kBadValue,
                  "Invalid input for confidence_level. Expecting a whole number from 1 to 10 "
                  "written as text, not 11!"}));

// Keeps the form and the check in step: an option added to the settings table but not accepted by
// the check fails here, before a user can pick a choice that stops the start.
TEST(ValidateConfig, EveryChoiceTheSettingsFormOffersPasses) {
  for (const settings::Setting& s : settings::table()) {
    // Only select widgets are tried, since their options are the complete set of values the form
    // lets a user choose.
    if (s.widget != settings::Widget::kSelect) continue;
    for (const std::string_view option : s.options) {
      SCOPED_TRACE(s.field() + " = '" + std::string(option) + "'");
      // A new set for each option, so that a choice made earlier in the loop cannot affect the
      // result of this one.
      Json sections = filled_in();
      sections[std::string(s.section)][std::string(s.key)] = std::string(option);
      const Outcome outcome = check(sections);
      EXPECT_EQ(kind_text(outcome.kind), "passed") << outcome.message;
    }
  }
}

// The JSON library keeps signed and unsigned integers as separate kinds, and parsing gives a
// number without a minus sign the unsigned one. A check that knew only one kind would refuse
// ordinary values or compare them wrongly.
TEST(CheckInt, TakesSignedAndUnsignedIntegersAlike) {
  struct IntCase {
    Json value;
    // The smallest value accepted: -1 passes with a minimum of -1 and is refused with a minimum of
    // 0.
    long long min_value;
    std::optional<ErrorKind> kind;
  };
  // The extremes guard the comparison itself. The largest unsigned value must stay above 1 instead
  // of turning negative, and the smallest signed value must equal its own minimum. 5.0 and false
  // are wrong types, although C++ would convert both to integers.
  const IntCase kCases[] = {
      {Json(std::int64_t{5}), 0, std::nullopt},
      {Json(std::uint64_t{5}), 0, std::nullopt},
      {Json(std::int64_t{-1}), -1, std::nullopt},
      {Json(std::int64_t{-1}), 0, ErrorKind::kBadValue},
      {Json(std::uint64_t{0}), 1, ErrorKind::kBadValue},
      {Json(std::numeric_limits<std::uint64_t>::max()), 1, std::nullopt},
      {Json(std::numeric_limits<std::int64_t>::min()), std::numeric_limits<long long>::min(),
       std::nullopt},
      {Json(5.0), 0, ErrorKind::kWrongType},
      {Json(false), 0, ErrorKind::kWrongType},
  };
  for (const IntCase& c : kCases) {
    SCOPED_TRACE(c.value.dump() + " at least " + std::to_string(c.min_value));
    try {
      EXPECT_TRUE(check_int(c.value, "n", "config/test", c.min_value));
      // Reached only when check_int returns, so a row that expects an error fails here instead of
      // slipping through. When it throws, the handler compares the kinds instead.
      EXPECT_EQ("passed", kind_text(c.kind));
    } catch (const Error& e) {
      EXPECT_EQ(kind_text(e.kind), kind_text(c.kind)) << e.what();
    }
  }
}

TEST(CheckString, CountsCharactersNotBytes) {
  // "Zoë" is three characters in four bytes.
  EXPECT_TRUE(check_string(Json("Zoë"), "name", {}, 3));
  try {
    // Counted in bytes the name would reach the minimum of 4 and pass; only a count of characters
    // gives 3 and refuses it.
    check_string(Json("Zoë"), "name", {}, 4);
    // Reached only if nothing was thrown. Without it the test would pass silently when the text is
    // accepted, since the expectations stand in the handler.
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(kind_text(e.kind), "bad-value error");
    EXPECT_STREQ(e.what(), "Invalid input for name. Expecting a String of length at least 4!");
  }
}

}  // namespace
}  // namespace corvane::settings::validator
