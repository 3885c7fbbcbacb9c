#include "settings/validator.h"

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

#include "core/error.h"
#include "settings/sections.h"
#include "support/text.h"

namespace corvane::validator {
namespace {

using Json = nlohmann::ordered_json;
using Options = std::vector<std::string_view>;

// A value as the messages' own vocabulary writes it (True, None, ['a', 'b']), so what the user
// reads matches the words of the solution lines around it.
std::string render(const Json& value, bool nested);

std::string render(const Json& value, bool nested) {
  switch (value.type()) {
    case Json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      return nested ? text::py_quoted(text) : text;
    }
    case Json::value_t::boolean:
      return value.get<bool>() ? "True" : "False";
    case Json::value_t::array: {
      std::string out = "[";
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (i > 0) out += ", ";
        out += render(value[i], true);
      }
      return out + "]";
    }
    case Json::value_t::object: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ", ";
        first = false;
        out += text::py_quoted(key) + ": " + render(member, true);
      }
      return out + "}";
    }
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      // dump() writes the shortest form that reads back the same, and keeps ".0" on a whole
      // float, so 10.0 does not pass for the whole number it is refused as.
      return value.dump();
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
      break;
  }
  return "None";
}

std::string render(const Json& value) { return render(value, false); }

std::string type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return "text";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "whole number";
    case Json::value_t::number_float:
      return "number";
    case Json::value_t::boolean:
      return "Boolean";
    case Json::value_t::array:
      return "list";
    case Json::value_t::object:
      return "mapping";
    case Json::value_t::binary:
      return "binary data";
    case Json::value_t::null:
    case Json::value_t::discarded:
      break;
  }
  return "nothing (null)";
}

std::string render_options(const Options& options) {
  std::string out = "[";
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (i > 0) out += ", ";
    out += "'";
    out += options[i];
    out += "'";
  }
  return out + "]";
}

bool is_one_of(const std::string& text, const Options& options) {
  for (const std::string_view option : options) {
    if (text == option) return true;
  }
  return false;
}

// Users count letters, not bytes: "Zoë" is three characters long. Parsed JSON text is valid
// UTF-8, so every byte that does not continue a sequence starts a character.
std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

bool below(const Json& whole_number, long long min_value) {
  // Unsigned first: a value past the signed range must not wrap round to a negative number.
  if (whole_number.is_number_unsigned()) {
    return min_value > 0 &&
           whole_number.get<std::uint64_t>() < static_cast<std::uint64_t>(min_value);
  }
  return whole_number.get<std::int64_t>() < min_value;
}

// The multi-line messages are kept line by line, as the user reads them in the dialog.
std::string join_lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (&line != lines.begin()) out += '\n';
    out += line;
  }
  return out;
}

std::string invalid_input(std::string_view name) {
  return "Invalid input for " + std::string(name) + ". ";
}

enum class Check { kText, kWholeNumber, kBoolean, kList };

struct Rule {
  std::string_view key;
  Check check;
  Options options = {};    // the accepted texts or list elements; empty accepts any
  long long at_least = 0;  // minimum characters, elements, or value of a whole number
};

const Json& value_of(const Json& section, std::string_view key) {
  static const Json kNull = nullptr;
  if (!section.is_object()) return kNull;
  const auto it = section.find(std::string(key));
  return it == section.end() ? kNull : *it;
}

void run_rules(const Json& section, std::string_view label, const std::vector<Rule>& rules) {
  for (const Rule& rule : rules) {
    const Json& value = value_of(section, rule.key);
    switch (rule.check) {
      case Check::kText:
        check_string(value, rule.key, rule.options, static_cast<std::size_t>(rule.at_least));
        break;
      case Check::kWholeNumber:
        check_int(value, rule.key, label, rule.at_least);
        break;
      case Check::kBoolean:
        check_boolean(value, rule.key, label);
        break;
      case Check::kList:
        check_list(value, rule.key, rule.options, static_cast<std::size_t>(rule.at_least));
        break;
    }
  }
}

// The choices match those the panel's form offers, so anything picked there passes here.
const Options kYesNoDecline = {"Yes", "No", "Decline"};

}  // namespace

bool check_int(const Json& value, std::string_view name, std::string_view label,
               long long min_value) {
  const std::string n(name);
  const std::string l(label);
  // is_number_integer() is false for Booleans and for floats such as 10.0, which is the point.
  if (!value.is_number_integer()) {
    fail(ErrorKind::kWrongType,
         join_lines({
             "The variable \"" + n + "\" in \"" + l + "\" must be an Integer!",
             "Received \"" + render(value) + "\" of type \"" + type_name(value) + "\" instead!",
             "",
             "Solution:",
             "Please open \"" + l + "\" and update \"" + n + "\" to be an Integer.",
             "Example: `" + n + " = 10`",
             "",
             "NOTE: Do NOT surround Integer values in quotes (\"10\")X !",
         }) + "\n\n");
  }
  if (below(value, min_value)) {
    fail(ErrorKind::kBadValue,
         join_lines({
             "The variable \"" + n + "\" in \"" + l +
                 "\" expects an Integer greater than or equal to `" + std::to_string(min_value) +
                 "`! Received `" + render(value) + "` instead!",
             "",
             "Solution:",
             "Please open \"" + l + "\" and update \"" + n + "\" accordingly.",
         }));
  }
  return true;
}

bool check_boolean(const Json& value, std::string_view name, std::string_view label) {
  if (value.is_boolean()) return true;
  const std::string n(name);
  const std::string l(label);
  fail(ErrorKind::kBadValue,
       join_lines({
           "The variable \"" + n + "\" in \"" + l +
               "\" expects a Boolean input `True` or `False`, not \"" + render(value) +
               "\" of type \"" + type_name(value) + "\" instead!",
           "",
           "Solution:",
           "Please open \"" + l + "\" and update \"" + n +
               "\" to either `True` or `False` (case-sensitive, T and F must be "
               "CAPITAL/uppercase).",
           "Example: `" + n + " = True`",
           "",
           "NOTE: Do NOT surround Boolean values in quotes (\"True\")X !",
       }) + "\n\n");
}

bool check_string(const Json& value, std::string_view name, const Options& options,
                  std::size_t min_length) {
  if (!value.is_string()) fail(ErrorKind::kWrongType, invalid_input(name) + "Expecting a String!");
  const auto& text = value.get_ref<const std::string&>();
  if (min_length > 0 && characters(text) < min_length) {
    fail(ErrorKind::kBadValue, invalid_input(name) + "Expecting a String of length at least " +
                                   std::to_string(min_length) + "!");
  }
  if (!options.empty() && !is_one_of(text, options)) {
    fail(ErrorKind::kBadValue, invalid_input(name) + "Expecting a value from " +
                                   render_options(options) + ", not " + text + "!");
  }
  return true;
}

bool check_list(const Json& value, std::string_view name, const Options& options,
                std::size_t min_length) {
  if (!value.is_array()) fail(ErrorKind::kWrongType, invalid_input(name) + "Expecting a List!");
  if (value.size() < min_length) {
    fail(ErrorKind::kBadValue, invalid_input(name) + "Expecting a List of length at least " +
                                   std::to_string(min_length) + "!");
  }
  for (const Json& element : value) {
    if (!element.is_string()) {
      fail(ErrorKind::kWrongType,
           invalid_input(name) + "All elements in the list must be strings!");
    }
    const auto& text = element.get_ref<const std::string&>();
    if (!options.empty() && !is_one_of(text, options)) {
      fail(ErrorKind::kBadValue, invalid_input(name) + "Expecting all elements to be values from " +
                                     render_options(options) + ". This \"" + text +
                                     "\" is NOT in options!");
    }
  }
  return true;
}

void validate_personals(const Json& personals) {
  static const std::vector<Rule> kRules = {
      {.key = "first_name", .check = Check::kText, .at_least = 1},
      {.key = "middle_name", .check = Check::kText},
      {.key = "last_name", .check = Check::kText, .at_least = 1},
      {.key = "phone_number", .check = Check::kText, .at_least = 10},
      {.key = "current_city", .check = Check::kText},
      {.key = "street", .check = Check::kText},
      {.key = "state", .check = Check::kText},
      {.key = "zipcode", .check = Check::kText},
      {.key = "country", .check = Check::kText},
      {.key = "ethnicity",
       .check = Check::kText,
       .options = {"Decline", "Hispanic/Latino", "American Indian or Alaska Native", "Asian",
                   "Black or African American", "Native Hawaiian or Other Pacific Islander",
                   "White", "Other", ""}},
      {.key = "gender",
       .check = Check::kText,
       .options = {"Male", "Female", "Other", "Decline", ""}},
      {.key = "disability_status", .check = Check::kText, .options = kYesNoDecline},
      {.key = "veteran_status", .check = Check::kText, .options = kYesNoDecline},
  };
  run_rules(personals, "config/personals", kRules);
}

void validate_questions(const Json& questions) {
  static const std::vector<Rule> kRules = {
      {.key = "default_resume_path", .check = Check::kText},
      // Meant as a number written as text, but only its being text is checked.
      {.key = "years_of_experience", .check = Check::kText},
      {.key = "require_visa", .check = Check::kText, .options = {"Yes", "No"}},
      {.key = "website", .check = Check::kText},
      {.key = "linkedIn", .check = Check::kText},
      {.key = "desired_salary", .check = Check::kWholeNumber},
      {.key = "us_citizenship",
       .check = Check::kText,
       .options = {"U.S. Citizen/Permanent Resident",
                   "Non-citizen allowed to work for any employer",
                   "Non-citizen allowed to work for current employer",
                   "Non-citizen seeking work authorization", "Canadian Citizen/Permanent Resident",
                   "Other"}},
      {.key = "linkedin_headline", .check = Check::kText},
      {.key = "notice_period", .check = Check::kWholeNumber},
      {.key = "current_ctc", .check = Check::kWholeNumber},
      {.key = "linkedin_summary", .check = Check::kText},
      {.key = "cover_letter", .check = Check::kText},
      {.key = "recent_employer", .check = Check::kText},
      {.key = "confidence_level", .check = Check::kText},
      {.key = "pause_before_submit", .check = Check::kBoolean},
      {.key = "pause_at_failed_question", .check = Check::kBoolean},
      {.key = "overwrite_previous_answers", .check = Check::kBoolean},
  };
  run_rules(questions, "config/questions", kRules);
}

void validate_search(const Json& search) {
  static const std::vector<Rule> kRules = {
      {.key = "search_terms", .check = Check::kList, .at_least = 1},
      {.key = "search_location", .check = Check::kText},
      {.key = "switch_number", .check = Check::kWholeNumber, .at_least = 1},
      {.key = "randomize_search_order", .check = Check::kBoolean},
      {.key = "sort_by", .check = Check::kText, .options = {"", "Most recent", "Most relevant"}},
      {.key = "date_posted",
       .check = Check::kText,
       .options = {"", "Any time", "Past month", "Past week", "Past 24 hours"}},
      {.key = "salary", .check = Check::kText},
      {.key = "easy_apply_only", .check = Check::kBoolean},
      {.key = "experience_level",
       .check = Check::kList,
       .options = {"Internship", "Entry level", "Associate", "Mid-Senior level", "Director",
                   "Executive"}},
      {.key = "job_type",
       .check = Check::kList,
       .options = {"Full-time", "Part-time", "Contract", "Temporary", "Volunteer", "Internship",
                   "Other"}},
      {.key = "on_site", .check = Check::kList, .options = {"On-site", "Remote", "Hybrid"}},
      {.key = "companies", .check = Check::kList},
      {.key = "location", .check = Check::kList},
      {.key = "industry", .check = Check::kList},
      {.key = "job_function", .check = Check::kList},
      {.key = "job_titles", .check = Check::kList},
      {.key = "benefits", .check = Check::kList},
      {.key = "commitments", .check = Check::kList},
      {.key = "under_10_applicants", .check = Check::kBoolean},
      {.key = "in_your_network", .check = Check::kBoolean},
      {.key = "fair_chance_employer", .check = Check::kBoolean},
      {.key = "pause_after_filters", .check = Check::kBoolean},
      {.key = "about_company_bad_words", .check = Check::kList},
      {.key = "about_company_good_words", .check = Check::kList},
      {.key = "bad_words", .check = Check::kList},
      {.key = "security_clearance", .check = Check::kBoolean},
      {.key = "did_masters", .check = Check::kBoolean},
      // -1 switches the experience test off.
      {.key = "current_experience", .check = Check::kWholeNumber, .at_least = -1},
  };
  run_rules(search, "config/search", kRules);
}

void validate_secrets(const Json& secrets) {
  static const std::vector<Rule> kRules = {
      {.key = "username", .check = Check::kText},
      {.key = "password", .check = Check::kText},
      {.key = "use_AI", .check = Check::kBoolean},
      // Only a floor against an empty or clipped address; its form is the provider's to judge.
      {.key = "llm_api_url", .check = Check::kText, .at_least = 5},
      {.key = "llm_api_key", .check = Check::kText},
      {.key = "ai_provider", .check = Check::kText, .options = {"openai", "deepseek", "gemini"}},
      {.key = "llm_model", .check = Check::kText},
  };
  run_rules(secrets, "config/secrets", kRules);
}

void validate_settings(const Json& settings) {
  static const std::vector<Rule> kRules = {
      {.key = "close_tabs", .check = Check::kBoolean},
      {.key = "follow_companies", .check = Check::kBoolean},
      {.key = "run_non_stop", .check = Check::kBoolean},
      {.key = "alternate_sortby", .check = Check::kBoolean},
      {.key = "cycle_date_posted", .check = Check::kBoolean},
      {.key = "stop_date_cycle_at_24hr", .check = Check::kBoolean},
      {.key = "file_name", .check = Check::kText, .at_least = 1},
      {.key = "failed_file_name", .check = Check::kText, .at_least = 1},
      {.key = "logs_folder_path", .check = Check::kText, .at_least = 1},
      {.key = "click_gap", .check = Check::kWholeNumber},
      {.key = "run_in_background", .check = Check::kBoolean},
      {.key = "disable_extensions", .check = Check::kBoolean},
      {.key = "safe_mode", .check = Check::kBoolean},
      {.key = "smooth_scroll", .check = Check::kBoolean},
      {.key = "keep_screen_awake", .check = Check::kBoolean},
      {.key = "auto_manage_driver", .check = Check::kBoolean},
  };
  run_rules(settings, "config/settings", kRules);
}

bool validate_config(const Json& sections) {
  // Not the storage order of the sections: the user's own details come first, so a fresh
  // install is told to fill in its name before anything else.
  validate_personals(value_of(sections, "personals"));
  validate_questions(value_of(sections, "questions"));
  validate_search(value_of(sections, "search"));
  validate_secrets(value_of(sections, "secrets"));
  validate_settings(value_of(sections, "settings"));
  return true;
}

}  // namespace corvane::validator
