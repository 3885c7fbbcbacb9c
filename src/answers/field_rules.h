#pragma once
// answers/field_rules.h: the rule tables that answer one form field from the user's profile,
// by its kind and its label, without touching the page. A rule answers only when the label asks
// for that very value about the applicant: a question about someone else, a yes/no question, a
// unit or currency the profile does not hold, another country or platform, or the trigger word
// in another sense gets no rule, and the caller asks the model or leaves the field open.
// State: none. Threads: any.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "answers/rules.h"

namespace corvane::answers::field_rules {

// The profile values the rules answer from: the settings and the values the bot derives at its
// start.
struct Profile {
  std::string first_name, middle_name, last_name, full_name;
  std::string phone_number, current_city, street, state, zipcode, country;
  std::string gender, disability_status, veteran_status, ethnicity;
  std::string years_of_experience, website, linkedIn, linkedin_headline, linkedin_summary;
  std::string cover_letter, user_information_all, recent_employer, confidence_level;
  std::string desired_salary, desired_salary_lakhs, desired_salary_monthly;
  std::string current_ctc, current_ctc_lakhs, current_ctc_monthly;
  std::string notice_period, notice_period_months, notice_period_weeks;
  rules::AuthorizationSettings authorization;
};

// A one-line field's rule. `answer` is nullopt when no rule applies (the model's question) and
// empty for a rule whose saved value is empty.
struct TextRule {
  std::optional<std::string> answer;
  bool is_place = false;     // a place field: take the first suggestion after typing
  bool leave_alone = false;  // the email question keeps LinkedIn's own value
  // The answer is a value the user keeps in the profile (not a fixed word or the job's place):
  // it outranks what LinkedIn remembered from an earlier application.
  bool from_profile = false;
};
TextRule text_rule(std::string_view label, const Profile& profile, std::string_view work_location);

// Whether a value LinkedIn shows in a field says the same as the profile's: equal ignoring case,
// blanks and punctuation, or as numbers ("60,000" and "60000", and "7" LinkedIn wanted whole
// for "6.4"); for a place field, LinkedIn's
// suggestion that starts with the city typed ("Dubai, United Arab Emirates" for "Dubai").
bool same_answer(std::string_view shown, std::string_view profile, bool place);

// The whole number to type in place of `typed` when LinkedIn's `message` under the field asks for
// one ("Enter a whole number between 0 and 99"). It is rounded the way that never flatters the
// applicant: up for what counts against them (a notice period, the pay they ask for), down for
// everything else (years of experience, current pay, a rating of themselves). nullopt when the
// message asks for something else, `typed` is not a number or is whole already, or the rounded
// number lies outside the message's range and only a flattering number would fit.
std::optional<std::string> whole_number_retype(std::string_view label, std::string_view typed,
                                               std::string_view message);

// A multi-line field's answer: the summary or the cover letter, else empty (the model's). It is
// one of the profile's own texts, which outranks an older one LinkedIn remembered.
std::string textarea_rule(std::string_view label, const Profile& profile);

// A drop-down's configured answer, or nullopt. `current` is the selected option's text, which
// the email and phone questions keep; `options` are the drop-down's, where a rule depends on
// what it offers.
std::optional<std::string> select_rule(std::string_view label, const Profile& profile,
                                       std::string_view work_location, std::string_view current,
                                       const std::vector<std::string>& options = {});

// A radio group's configured answer, or nullopt; `options` are the group's, where a rule depends
// on what it offers.
std::optional<std::string> radio_rule(std::string_view label, const Profile& profile,
                                      const std::vector<std::string>& options = {});

// What the user's own texts say, for the rules that read them: the résumé profile and the
// summary.
std::string own_text(const Profile& profile);

// What the model is told besides the user's own texts: the profile's figures with their units
// (years in all and per field as the texts state them, yearly base pay and its currency, the
// notice in days, the need for sponsorship), so it answers from the same facts the rules do.
// Self-identification is not among them: it is never the model's.
std::string facts_for_model(const Profile& profile);

// Why a figure the model gave for a one-line question cannot stand, or nullopt when it may: a
// figure in a unit or currency the profile holds no value in (an hourly rate, another currency,
// pay with a bonus), or years in a field the user's texts give no figure for, which the model
// can only have taken from the total.
std::optional<std::string> unbacked_model_figure(std::string_view label, std::string_view answer,
                                                 const Profile& profile);

}  // namespace corvane::answers::field_rules
