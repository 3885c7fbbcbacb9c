#pragma once
// answers/rules.h: the careful pieces the form filler uses to classify a question by its label,
// answer the three work-authorization questions from the settings, and find the option that
// honestly carries an answer. A wrong answer is worse than none: every match is on whole words,
// and when nothing matches honestly the result is "no answer". Nothing here ever falls back to
// the first option.
// State: none (the term lists are constants). Threads: any.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/client.h"

namespace corvane::rules {

using Terms = std::vector<std::string>;

// The term lists, lower case, in their order.
const Terms& visa_terms();
const Terms& authorization_terms();
const Terms& citizenship_terms();
const Terms& decline_terms();
const Terms& negation_terms();
const Terms& attestation_terms();
const Terms& total_experience_terms();
const Terms& skill_qualifier_terms();
const Terms& eeo_terms();
const Terms& placeholder_options();

// Whether an option's text, trimmed and lower-cased, is exactly one of placeholder_options.
bool is_placeholder_option(std::string_view option_text);

// The settings the authorization answers come from.
struct AuthorizationSettings {
  std::string require_visa;        // "Yes"/"No"
  std::string legally_authorized;  // default "Yes"
  std::string us_citizenship;      // a status text
};

// The configured answer for a sponsorship, work-authorization or citizenship question, tested
// in that order; nullopt for any other label.
std::optional<std::string> work_authorization_answer(std::string_view label,
                                                     const AuthorizationSettings& settings);
std::optional<std::string> work_authorization_answer(std::string_view label);  // from settings

// The index of the option that honestly carries `answer`, or nullopt (leave the control alone).
std::optional<std::size_t> match_answer_to_option(std::optional<std::string_view> answer,
                                                  const std::vector<std::string>& option_texts);

// For a multiple-choice question no rule answered: the index of the real option the model picks
// (never for self-identification questions, which take a decline option or nothing). nullopt
// when AI is off, there is no client, or the reply is not exactly one of the options.
std::optional<std::size_t> pick_option_with_ai(std::string_view label,
                                               const std::vector<std::string>& option_texts,
                                               const std::optional<std::string>& job_description,
                                               const std::optional<ai::AIClient>& client);

}  // namespace corvane::rules
