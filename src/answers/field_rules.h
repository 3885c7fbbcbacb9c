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
  std::string gender, disability_status, veteran_status;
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
};
TextRule text_rule(std::string_view label, const Profile& profile, std::string_view work_location);

// A multi-line field's answer: the summary or the cover letter, else empty (the model's).
std::string textarea_rule(std::string_view label, const Profile& profile);

// A drop-down's configured answer, or nullopt. `current` is the selected option's text, which
// the email and phone questions keep; `options` are the drop-down's, where a rule depends on
// what it offers.
std::optional<std::string> select_rule(std::string_view label, const Profile& profile,
                                       std::string_view work_location, std::string_view current,
                                       const std::vector<std::string>& options = {});

// A radio group's configured answer, or nullopt.
std::optional<std::string> radio_rule(std::string_view label, const Profile& profile);

}  // namespace corvane::answers::field_rules
