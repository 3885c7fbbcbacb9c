#include "answers/field_rules.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "answers/countries.h"
#include "answers/profile_text.h"
#include "support/text.h"

namespace corvane::answers::field_rules {
namespace {

using rules::Terms;

bool has(std::string_view l, std::initializer_list<std::string_view> words) {
  return support::text::label_has(l, words);
}
bool has(std::string_view l, const Terms& terms) { return support::text::label_has(l, terms); }

TextRule value(std::string v) { return {.answer = std::move(v), .from_profile = true}; }

// Phrases where a word of the other-person list describes the applicant's own field: a family
// name is a kind of name, and working in person is a way of working.
std::string without_own_phrases(std::string_view l) {
  std::string out(l);
  for (const std::string_view phrase : {"family name", "in-person", "in person"}) {
    std::string kept;
    std::size_t from = 0;
    for (auto at = out.find(phrase); at != std::string::npos; at = out.find(phrase, from)) {
      kept.append(out, from, at - from).push_back(' ');
      from = at + phrase.size();
    }
    kept.append(out, from);
    out = std::move(kept);
  }
  return out;
}

// A person, company or other body that is not the applicant: their details are not the user's.
bool about_someone_else(std::string_view label) {
  const std::string l = without_own_phrases(label);
  return has(l, rules::other_person_terms()) || has(l, rules::employer_terms()) ||
         has(l, rules::other_body_terms());
}

// "Company name", "Present employer", "Company you currently work for": the applicant's own
// most recent employer, not the company applied to, an earlier one or its website.
bool asks_for_own_employer(std::string_view l) {
  if (!has(l, rules::employer_terms())) return false;
  if (has(l, rules::other_person_terms()) || has(l, rules::other_body_terms()) ||
      has(l, rules::other_employer_terms()) || has(l, rules::employer_attribute_terms())) {
    return false;
  }
  static const Terms bare = {"employer", "company",   "organisation", "organization",
                             "firm",     "workplace", "your",         "the",
                             "optional", "required",  "most",         "recent"};
  return has(l, {"name", "current", "currently", "present", "recent", "latest"}) ||
         rules::only_words_of(l, bare);
}

enum class Place { kApplicant, kJob, kOpen };

// Whose place a place question asks for. A bare "City" or "Location" is the applicant's: the
// job's place answers only questions about the job's location.
Place place_asked(std::string_view l) {
  if (has(l, rules::applicant_place_terms())) return Place::kApplicant;
  if (has(l, rules::preference_terms())) return Place::kOpen;
  if (has(l, rules::job_place_terms())) return Place::kJob;
  return Place::kApplicant;
}

bool is_place_question(std::string_view l) {
  return (has(l, rules::place_terms()) && !has(l, rules::web_terms())) ||
         (has(l, {"where"}) && has(l, rules::residence_terms()));
}

// The city a place question asks for: the applicant's (none when not saved), the job's, or none.
std::optional<std::string> place_answer(std::string_view l, const Profile& p,
                                        std::string_view work_location) {
  switch (place_asked(l)) {
    case Place::kApplicant:
      if (p.current_city.empty()) return std::nullopt;
      return p.current_city;
    case Place::kJob:
      // A card without a place gives nothing to say, least of all a placeholder.
      if (work_location.empty()) return std::nullopt;
      return std::string(work_location);
    case Place::kOpen:
      break;
  }
  return std::nullopt;
}

TextRule place_rule(std::string_view l, const Profile& p, std::string_view work_location) {
  if (about_someone_else(l)) return {};
  // "Home address (line 1)", "Mailing address": the street line, not a city.
  if (has(l, {"address"}) && !has(l, {"city", "town", "location"})) {
    if (has(l, rules::second_line_terms())) return {};
    return value(p.street);
  }
  auto city = place_answer(l, p, work_location);
  if (!city) return {};
  return {.answer = std::move(city),
          .is_place = true,
          .from_profile = place_asked(l) == Place::kApplicant};
}

TextRule name_rule(std::string_view l, const Profile& p) {
  if (about_someone_else(l) || has(l, rules::platform_terms())) return {};
  if (has(l, {"full"})) return value(p.full_name);
  if (has(l, {"first"}) && !has(l, {"last"})) return value(p.first_name);
  if (has(l, {"middle"}) && !has(l, {"last"})) return value(p.middle_name);
  if (has(l, {"last", "surname", "family name"}) && !has(l, {"first", "given"})) {
    return value(p.last_name);
  }
  return value(p.full_name);
}

TextRule notice_rule(std::string_view l, const Profile& p) {
  // "When does your notice period end?" wants a date, not a number of days.
  if (has(l, {"date", "when"})) return {};
  if (has(l, {"month", "months", "monthly"})) return value(p.notice_period_months);
  if (has(l, {"week", "weeks", "weekly"})) return value(p.notice_period_weeks);
  return value(p.notice_period);
}

// `amount` (whole-number text) in thousands, written exactly ("120", "120.5"); nullopt when it
// is no whole number.
std::optional<std::string> in_thousands(std::string_view amount) {
  long long whole = 0;
  const auto [end, error] = std::from_chars(amount.data(), amount.data() + amount.size(), whole);
  if (error != std::errc() || end != amount.data() + amount.size()) return std::nullopt;
  std::string text = std::to_string(whole / 1000);
  std::string fraction = std::to_string(1000 + std::llabs(whole % 1000)).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

TextRule salary_rule(std::string_view label, std::string_view l, const Profile& p) {
  // The salary settings are the base pay: a total with a bonus, commission or equity is more
  // than the profile holds.
  if (has(l, rules::total_pay_terms())) return {};
  // The salaries are yearly amounts in the user's own currency: an hourly or day rate, or an
  // amount in another currency, is not theirs. Thousands are the same amount written shorter.
  const bool thousands = has(l, rules::thousands_terms());
  const std::string rest =
      thousands ? support::text::remove_matches(l, R"(\bthousands?\b)") : std::string(l);
  if (has(rest, rules::pay_period_terms())) return {};
  if (!countries::currency_fits(label, p.authorization.home_country)) return {};
  const bool monthly = has(l, {"month", "months", "monthly"});
  // "LPA" is lakhs per annum, the way Indian forms ask for a CTC. Lakhs are a rupee figure: for a
  // user paid in another currency the conversion would state a wrong amount. The profile holds
  // no figure in crores at all.
  const bool lakhs = has(l, {"lakh", "lakhs", "lpa"});
  if (lakhs && p.authorization.home_country != "india") return {};
  if (has(l, {"crore", "crores"})) return {};
  const bool current = has(l, {"current", "present"});
  if (thousands) {
    if (monthly || lakhs) return {};
    auto shorter = in_thousands(current ? p.current_ctc : p.desired_salary);
    if (!shorter) return {};
    return value(std::move(*shorter));
  }
  if (current) {
    return value(monthly ? p.current_ctc_monthly : lakhs ? p.current_ctc_lakhs : p.current_ctc);
  }
  return value(monthly ? p.desired_salary_monthly
               : lakhs ? p.desired_salary_lakhs
                       : p.desired_salary);
}

// "Please state your reason" uses "state" as the verb; "State / Province" is the place.
bool asks_for_state(std::string_view l) { return has(l, {"province"}) || !rules::state_as_verb(l); }

// "Country of citizenship" and another body's country are not where the user lives.
bool asks_for_home_country(std::string_view l) {
  return !about_someone_else(l) && !has(l, rules::citizenship_terms()) &&
         !has(l, rules::origin_terms());
}

bool asks_for_own_summary(std::string_view l) {
  static const Terms bare = {"summary", "short",   "brief", "a",   "optional", "required",
                             "please",  "provide", "write", "add", "enter"};
  return has(l, {"summary"}) && !has(l, rules::other_summary_terms()) &&
         (has(l, rules::own_summary_terms()) || rules::only_words_of(l, bare));
}

}  // namespace

std::string own_text(const Profile& p) {
  return p.user_information_all + "\n" + p.linkedin_summary;
}

std::string facts_for_model(const Profile& p) {
  std::string facts = "Facts from the applicant's settings (use these figures and units):\n";
  const auto add = [&](std::string_view name, const std::string& value) {
    if (!support::text::trim(value).empty())
      facts += "- " + std::string(name) + ": " + value + "\n";
  };
  add("Total years of professional experience", p.years_of_experience);
  const std::string currency = p.authorization.home_country
                                   ? " (in the currency of " + *p.authorization.home_country + ")"
                                   : "";
  if (!p.desired_salary.empty() && p.desired_salary != "0") {
    add("Desired yearly base salary", p.desired_salary + currency);
  }
  if (!p.current_ctc.empty() && p.current_ctc != "0") {
    add("Current yearly base salary", p.current_ctc + currency);
  }
  if (!p.notice_period.empty()) add("Notice period", p.notice_period + " days");
  add("Needs visa sponsorship", p.authorization.require_visa);
  if (p.authorization.home_country) {
    add("Legally authorized to work in " + *p.authorization.home_country,
        p.authorization.legally_authorized);
  }
  facts +=
      "- Years in one field or with one skill: only what the applicant's own texts below "
      "state; the total is not the years in one field. Where no figure is stated for what "
      "is asked, reply with nothing.\n\n";
  return facts;
}

namespace {

// Whether the user's own texts state `figure` ("95000" as "95000", "95,000" or "95k").
bool texts_state(const Profile& p, std::string_view figure) {
  std::string digits;
  for (const char c : figure) {
    if (std::isdigit(static_cast<unsigned char>(c))) digits.push_back(c);
  }
  if (digits.empty()) return false;
  for (const std::string& said :
       support::text::every_first_group(own_text(p), R"((\d[\d,.]*\s*[kK]?))")) {
    std::string n;
    for (const char c : said) {
      if (std::isdigit(static_cast<unsigned char>(c))) n.push_back(c);
    }
    if (said.find_first_of("kK") != std::string::npos) n += "000";
    if (n == digits) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> unbacked_model_figure(std::string_view label, std::string_view answer,
                                                 const Profile& p) {
  if (!support::text::first_group(answer, R"((\d))")) return std::nullopt;
  const std::string l = support::text::ascii_lower(label);
  if (has(l, {"salary", "compensation", "ctc", "pay", "rate", "wage", "earn", "earnings"}) &&
      !salary_rule(label, l, p).answer && !texts_state(p, answer)) {
    return "a pay figure in a unit or currency your profile holds no value in";
  }
  if (has(l, {"experience", "years"})) {
    const auto field = profile_text::field_asked(label);
    if (field && !profile_text::years_in(own_text(p), *field) &&
        support::text::trim(answer) == support::text::trim(p.years_of_experience)) {
      return "your years in all, which say nothing of the field it asks about";
    }
  }
  return std::nullopt;
}

namespace {

// The years an experience question asks for: in the field or with the skill it names, as the
// user's own texts state them (never the total, which says nothing of one field), else the total
// for a question about experience in general; nullopt when the profile does not say.
std::optional<std::string> years_asked(std::string_view label, const Profile& p) {
  const std::string l = support::text::ascii_lower(label);
  if (const auto field = profile_text::field_asked(label)) {
    return profile_text::years_in(own_text(p), *field);
  }
  if (has(l, rules::total_experience_terms()) && !has(l, rules::skill_qualifier_terms())) {
    return p.years_of_experience;
  }
  return std::nullopt;
}

// A drop-down or radio group of year ranges ("0-2 years", "3-5 years", "10+") for an experience
// question: the one range that holds the years the profile gives.
std::optional<std::string> years_range_option(std::string_view label, const Profile& p,
                                              const std::vector<std::string>& options) {
  const auto years = years_asked(label, p);
  if (!years) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(years->data(), years->data() + years->size(), value);
  if (error != std::errc() || end != years->data() + years->size()) return std::nullopt;
  const auto index = profile_text::range_option(value, options);
  if (!index) return std::nullopt;
  return options[*index];
}

// A language question's option for the level the user's own texts state; nullopt when they
// state none for that language.
std::optional<std::string> stated_level_option(std::string_view l, const Profile& p,
                                               const std::vector<std::string>& options) {
  for (const std::string& language : rules::language_terms()) {
    if (!support::text::label_has(l, {language})) continue;
    const auto level = profile_text::language_level(own_text(p), language);
    if (!level) return std::nullopt;
    const auto index = profile_text::level_option(*level, options);
    if (!index) return std::nullopt;
    return options[*index];
  }
  return std::nullopt;
}

// Whether the label names a language (other than English, for which the fixed answer stands)
// whose level the user's own texts do not state.
bool names_language_without_level(std::string_view l, const Profile& p) {
  for (const std::string& language : rules::language_terms()) {
    if (language == "english" || !support::text::label_has(l, {language})) continue;
    if (!profile_text::language_level(own_text(p), language)) return true;
  }
  return false;
}

bool asks_for_years(std::string_view l) {
  return has(l, {"experience", "years"}) && !has(l, {"proficiency"});
}

}  // namespace

TextRule text_rule(std::string_view label, const Profile& p, std::string_view work_location) {
  const std::string l = support::text::ascii_lower(label);
  if (auto authorized = rules::work_authorization_answer(label, p.authorization)) {
    return value(*authorized);
  }
  // A yes/no question gets no profile value, whatever word it shares with one.
  const bool yes_no = rules::is_yes_no_question(label);
  // "How did you hear about us (LinkedIn, a friend, ...)?" is never a profile link.
  if (has(l, rules::source_terms())) {
    if (!yes_no && has(l, {"this"}) && has(l, {"job", "position"})) return {.answer = "LinkedIn"};
    return {};
  }
  if (yes_no) return {};
  const bool someone_else = about_someone_else(l);
  if (has(l, {"experience", "years"})) {
    if (auto years = years_asked(label, p)) return value(std::move(*years));
    return {};
  }
  if (has(l, {"phone", "mobile"})) {
    if (someone_else) return {};
    if (has(l, rules::without_dialling_code_terms())) {
      if (auto local =
              countries::without_dialling_code(p.phone_number, p.authorization.home_country)) {
        return value(std::move(*local));
      }
      return {};
    }
    if (has(l, {"code", "extension", "ext"})) return {};
    return value(p.phone_number);
  }
  if (has(l, {"street"})) {
    if (someone_else || has(l, rules::second_line_terms())) return {};
    return value(p.street);
  }
  if (has(l, {"email"})) {
    if (someone_else) return {};
    return {.leave_alone = true};
  }
  // "Location (country)" asks for the country row's value, not a city.
  const bool country_only = has(l, {"country"}) && !has(l, {"city", "town"});
  if (is_place_question(l) && !country_only) return place_rule(l, p, work_location);
  if (has(l, {"signature"})) return someone_else ? TextRule{} : value(p.full_name);
  if (asks_for_own_employer(l)) return value(p.recent_employer);
  if (has(l, {"name", "surname"})) return name_rule(l, p);
  if (has(l, {"notice"})) return notice_rule(l, p);
  if (has(l, {"salary", "compensation", "ctc", "pay"})) return salary_rule(label, l, p);
  if (has(l, {"headline"})) return someone_else ? TextRule{} : value(p.linkedin_headline);
  if (has(l, {"linkedin"})) return someone_else ? TextRule{} : value(p.linkedIn);
  if (has(l, {"website", "blog", "portfolio", "link", "links"})) {
    if (someone_else || has(l, rules::platform_terms())) return {};
    return value(p.website);
  }
  if (has(l, {"scale of 1-10"})) return value(p.confidence_level);
  if (has(l, {"state", "province"})) {
    if (someone_else || !asks_for_state(l)) return {};
    return value(p.state);
  }
  if (has(l, rules::postal_terms())) return someone_else ? TextRule{} : value(p.zipcode);
  // A typed "Country code" is a dialling code; a drop-down's options would show the country.
  if (has(l, {"country"})) {
    if (!asks_for_home_country(l) || has(l, {"code"})) return {};
    return value(p.country);
  }
  return {};
}

std::string textarea_rule(std::string_view label, const Profile& p) {
  const std::string l = support::text::ascii_lower(label);
  if (rules::is_yes_no_question(label)) return "";
  if (asks_for_own_summary(l)) return p.linkedin_summary;
  if (has(l, rules::cover_letter_terms())) return p.cover_letter;
  return "";
}

std::optional<std::string> select_rule(std::string_view label, const Profile& p,
                                       std::string_view work_location, std::string_view current,
                                       const std::vector<std::string>& options) {
  const std::string l = support::text::ascii_lower(label);
  if (auto authorized = rules::work_authorization_answer(label, p.authorization)) {
    return authorized;
  }
  if (has(l, {"email", "phone"})) return std::string(current);
  if (has(l, {"gender", "sex", "sexual orientation"})) return p.gender;
  if (has(l, {"disability"})) return p.disability_status;
  if (asks_for_years(l)) return years_range_option(label, p, options);
  if (has(l, {"proficiency"}) || has(l, rules::language_level_terms())) {
    if (auto stated = stated_level_option(l, p, options)) return stated;
    if (names_language_without_level(l, p)) return std::nullopt;
    if (!has(l, {"proficiency"})) return std::nullopt;
    return "Professional";
  }
  if (!has(l, {"location", "city", "state", "country"})) return std::nullopt;
  if (rules::is_yes_no_question(label) || about_someone_else(l)) return std::nullopt;
  if (has(l, {"country"})) {
    if (!asks_for_home_country(l)) return std::nullopt;
    return p.country;
  }
  if (has(l, {"state"})) {
    if (!asks_for_state(l)) return std::nullopt;
    return p.state;
  }
  return place_answer(l, p, work_location);
}

std::optional<std::string> radio_rule(std::string_view label, const Profile& p,
                                      const std::vector<std::string>& options) {
  const std::string l = support::text::ascii_lower(label);
  if (auto authorized = rules::work_authorization_answer(label, p.authorization)) {
    return authorized;
  }
  if (asks_for_years(l) && !options.empty()) return years_range_option(label, p, options);
  if (has(l, {"veteran"})) return p.veteran_status;
  if (has(l, {"disability", "handicapped"})) return p.disability_status;
  return std::nullopt;
}

namespace {

// The number a field's text states ("60,000", " 6.4 "), or nullopt.
std::optional<double> number_in(std::string_view text) {
  std::string digits;
  for (const char c : support::text::trim(text)) {
    if (c != ',') digits.push_back(c);
  }
  if (digits.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string letters_and_digits(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80)
      out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

// "between 0 and 99" in LinkedIn's message, as the two bounds.
std::optional<std::pair<long long, long long>> range_in(std::string_view message) {
  const auto bounds =
      support::text::first_groups(message, R"(between\s+(-?\d{1,15})\s+and\s+(-?\d{1,15}))", 2);
  if (!bounds || bounds->size() != 2) return std::nullopt;
  return std::pair{std::stoll((*bounds)[0]), std::stoll((*bounds)[1])};
}

// Whether a larger number in this field counts against the applicant.
bool more_is_modest(std::string_view l) {
  if (has(l, {"notice"})) return true;
  return has(l, {"salary", "compensation", "ctc", "pay"}) && !has(l, {"current", "present"});
}

}  // namespace

bool same_answer(std::string_view shown, std::string_view profile, bool place) {
  const auto a = number_in(shown), b = number_in(profile);
  // A whole number LinkedIn asked for in place of the profile's fraction says the same.
  if (a && b) return *a == *b || (*a == std::floor(*a) && std::fabs(*a - *b) < 1);
  const std::string s = letters_and_digits(shown), p = letters_and_digits(profile);
  if (s == p) return true;
  return place && !p.empty() && s.starts_with(p);
}

std::optional<std::string> whole_number_retype(std::string_view label, std::string_view typed,
                                               std::string_view message) {
  const std::string m = support::text::ascii_lower(message);
  if (m.find("whole number") == std::string::npos && m.find("integer") == std::string::npos) {
    return std::nullopt;
  }
  const auto value = number_in(typed);
  // Far beyond any whole number a form takes, and no number at all, are nothing to round.
  if (!value || !std::isfinite(*value) || std::fabs(*value) > 1e15) return std::nullopt;
  if (*value == std::floor(*value)) return std::nullopt;
  const bool up = more_is_modest(support::text::ascii_lower(label));
  auto whole = static_cast<long long>(up ? std::ceil(*value) : std::floor(*value));
  if (const auto range = range_in(m)) {
    const auto [low, high] = *range;
    // Moving further the modest way is always fine; the other way would flatter.
    if (!up && whole > high) whole = high;
    if (up && whole < low) whole = low;
    if (whole < low || whole > high) return std::nullopt;
  }
  return std::to_string(whole);
}

}  // namespace corvane::answers::field_rules
