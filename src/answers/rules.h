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
#include "settings/sections.h"

namespace corvane::answers::rules {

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

// Lists that keep a rule to the question it was made for: a rule answers only when the label
// asks for that very value about the applicant.
const Terms& other_person_terms();           // someone other than the applicant
const Terms& employer_terms();               // a company (the employer row's words)
const Terms& other_body_terms();             // a school, a project and other named things
const Terms& employer_attribute_terms();     // something about a company other than its name
const Terms& other_employer_terms();         // not the most recent employer, or the one applied to
const Terms& source_terms();                 // "how did you hear about ..."
const Terms& postal_terms();                 // a postal code, as opposed to any other code
const Terms& second_line_terms();            // the second line of an address
const Terms& web_terms();                    // a web address rather than a street one
const Terms& platform_terms();               // named sites other than LinkedIn
const Terms& place_terms();                  // the words of the place row
const Terms& residence_terms();              // "where are you based" without a place word
const Terms& applicant_place_terms();        // where the applicant is
const Terms& job_place_terms();              // where the job is
const Terms& preference_terms();             // where the applicant would like to be
const Terms& pay_period_terms();             // units the salary settings are not in
const Terms& thousands_terms();              // an amount asked in thousands ("in k", "'000")
const Terms& total_pay_terms();              // pay beyond the base: bonus, commission, equity
const Terms& without_dialling_code_terms();  // a phone number asked without its country code
const Terms& language_level_terms();    // how well one speaks a language, without "proficiency"
const Terms& language_terms();          // languages a proficiency question may name
const Terms& cover_letter_terms();      // the multi-line cover-letter row
const Terms& own_summary_terms();       // the applicant's own summary
const Terms& other_summary_terms();     // a summary of something else
const Terms& sponsorship_free_terms();  // "without sponsorship": the opposite of a need
const Terms& need_terms();              // a need, as opposed to a status held
const Terms& descriptive_terms();       // questions that want more than yes or no
const Terms& origin_terms();            // citizenship, birth or nationality: not residence
const Terms& yes_no_openers();          // words that open a yes/no question
const Terms& subject_terms();           // what follows such a word in a question
const Terms& request_verbs();           // "can you tell us ...": a request, not yes/no
const Terms& state_verb_before();       // "please state": the verb
const Terms& state_verb_after();        // "state your": the verb

// Whether some clause of the label is a yes/no question ("Are you ...", "Is the ...", "Do you
// ..."), not a polite request for a value ("Could you share your ...").
bool is_yes_no_question(std::string_view label);

// Whether every word of the label is one of `allowed` (and it has one at least).
bool only_words_of(std::string_view label, const Terms& allowed);

// Whether "state" stands in the label as the verb ("Please state your reason").
bool state_as_verb(std::string_view label);

// Whether an option's text, trimmed and lower-cased, is exactly one of placeholder_options.
bool is_placeholder_option(std::string_view option_text);

// The settings the authorization answers come from.
struct AuthorizationSettings {
  std::string require_visa;        // "Yes"/"No"
  std::string legally_authorized;  // default "Yes"
  std::string us_citizenship;      // a status text
  // The user's own country (canonical key of answers/countries.h); the three answers hold for
  // it alone. nullopt when neither the country nor the search place names one.
  std::optional<std::string> home_country;
};

// The user's country: personals.country, or when blank the country search_location names.
std::optional<std::string> home_country(std::string_view country, std::string_view search_place);

// The configured answer for a sponsorship, work-authorization or citizenship question, tested
// in that order; nullopt for any other label, and for one these settings do not answer: one
// naming another country or union, one about not needing sponsorship, a visa or permit held
// rather than needed, a need for authorization, a "what type" question, and a country of
// citizenship.
std::optional<std::string> work_authorization_answer(std::string_view label,
                                                     const AuthorizationSettings& settings);

// The authorization settings of the "questions" section and the user's home country.
AuthorizationSettings authorization_settings(const settings::Snapshot& config);

// The index of the option that honestly carries `answer`, or nullopt (leave the control alone).
std::optional<std::size_t> match_answer_to_option(std::optional<std::string_view> answer,
                                                  const std::vector<std::string>& option_texts);

// For a multiple-choice question no rule answered: the index of the real option the model picks
// (never for self-identification questions, which take a decline option or nothing). nullopt
// when there is no client (AI off) or the reply is not exactly one of the options.
std::optional<std::size_t> pick_option_with_ai(std::string_view label,
                                               const std::vector<std::string>& option_texts,
                                               const std::optional<std::string>& job_description,
                                               const std::optional<ai::AIClient>& client,
                                               const std::string& user_information_all);

}  // namespace corvane::answers::rules
