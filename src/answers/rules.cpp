#include "answers/rules.h"

#include <cctype>

#include "ai/answering.h"
#include "settings/sections.h"
#include "support/helpers.h"
#include "support/text.h"

namespace corvane::rules {
namespace {

bool has(std::string_view text, const Terms& terms) {
  return text::find_bad_word(text, terms).has_value();
}

bool has_phrase(std::string_view text, std::string_view phrase) {
  return text::label_has(text, {phrase});
}

// Letters and digits alone: "U.S. Citizen" and "US Citizen" meet here.
std::string letters_and_digits(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) {
      out += c;
    }
  }
  return out;
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

enum class Reading { kRefusal, kYes, kNo, kOther };

Reading classify(std::string_view answer) {
  if (has(answer, decline_terms())) return Reading::kRefusal;
  if (has_phrase(answer, "yes")) return Reading::kYes;
  if (has_phrase(answer, "no")) return Reading::kNo;
  return Reading::kOther;
}

std::vector<std::string> candidates(Reading reading, std::string_view answer) {
  switch (reading) {
    case Reading::kRefusal:
      return {"Decline", "not wish", "don't wish", "Prefer not", "not want"};
    case Reading::kYes:
      return {"Yes", "Agree", "I do", "I have"};
    case Reading::kNo:
      return {"No", "Disagree", "I don't", "I do not"};
    case Reading::kOther:
      break;
  }
  return {std::string(answer), text::ascii_lower(answer), ascii_upper(answer),
          letters_and_digits(answer)};
}

// Both directions: "Yes" finds "Yes, I am", and the option "No" is found in the phrase "No".
bool matches(std::string_view option, const std::string& phrase) {
  if (text::trim(option).empty() || text::trim(phrase).empty()) return false;
  return has_phrase(option, phrase) || has_phrase(phrase, option);
}

}  // namespace

const Terms& visa_terms() {
  static const Terms k = {"sponsor", "sponsors",    "sponsorship", "visa",
                          "visas",   "work permit", "h-1b",        "h1b"};
  return k;
}
const Terms& authorization_terms() {
  static const Terms k = {"employment eligibility", "legally authorized", "legally authorised",
                          "authorized to work",     "authorised to work", "work authorization",
                          "work authorisation",     "right to work"};
  return k;
}
const Terms& citizenship_terms() {
  static const Terms k = {"citizen", "citizens", "citizenship"};
  return k;
}
const Terms& decline_terms() {
  static const Terms k = {"decline",    "prefer not", "not wish",
                          "don't wish", "not want",   "rather not"};
  return k;
}
const Terms& negation_terms() {
  static const Terms k = {"no",    "not",   "never",  "don't",    "doesn't",
                          "won't", "can't", "cannot", "disagree", "decline"};
  return k;
}
const Terms& attestation_terms() {
  static const Terms k = {
      "certify",           "certifies",    "certification",  "attest",          "attestation",
      "consent",           "consents",     "agree",          "agreement",       "terms",
      "conditions",        "policy",       "acknowledge",    "acknowledgement", "acknowledgment",
      "authorize",         "authorise",    "authorization",  "authorisation",   "background check",
      "drug test",         "drug screen",  "drug screening", "accurate",        "accuracy",
      "true and complete", "eligible",     "eligibility",    "citizen",         "citizenship",
      "clearance",         "i understand", "i confirm"};
  return k;
}
const Terms& total_experience_terms() {
  static const Terms k = {
      "years of experience",  "years experience",        "work experience",
      "working experience",   "professional experience", "total experience",
      "overall experience",   "industry experience",     "years of work",
      "technical experience", "years of technical",      "engineering experience"};
  return k;
}
const Terms& skill_qualifier_terms() {
  static const Terms k = {"in", "with", "using", "on"};
  return k;
}
const Terms& eeo_terms() {
  static const Terms k = {"gender",    "sex",        "sexual orientation", "race",
                          "ethnicity", "ethnic",     "hispanic",           "latino",
                          "veteran",   "disability", "disabled",           "handicapped",
                          "pronoun",   "pronouns",   "transgender"};
  return k;
}
const Terms& placeholder_options() {
  static const Terms k = {"select an option",
                          "select",
                          "choose",
                          "choose an option",
                          "please select",
                          "please choose",
                          "--",
                          "-",
                          ""};
  return k;
}

bool is_placeholder_option(std::string_view option_text) {
  const std::string lowered = text::ascii_lower(text::trim(option_text));
  for (const auto& entry : placeholder_options()) {
    if (lowered == entry) return true;
  }
  return false;
}

std::optional<std::string> work_authorization_answer(std::string_view label,
                                                     const AuthorizationSettings& s) {
  // Sponsorship first: "sponsor your work authorization" is a sponsorship question.
  if (has(label, visa_terms())) return s.require_visa;
  // Authorization before citizenship: "citizen or authorized to work" wants the yes/no answer.
  if (has(label, authorization_terms())) return s.legally_authorized;
  if (has(label, citizenship_terms())) return s.us_citizenship;
  return std::nullopt;
}

std::optional<std::string> work_authorization_answer(std::string_view label) {
  return work_authorization_answer(
      label, {.require_visa = settings::text("questions", "require_visa"),
              .legally_authorized = settings::text("questions", "legally_authorized"),
              .us_citizenship = settings::text("questions", "us_citizenship")});
}

std::optional<std::size_t> match_answer_to_option(std::optional<std::string_view> answer,
                                                  const std::vector<std::string>& option_texts) {
  if (!answer || text::trim(*answer).empty()) return std::nullopt;
  const Reading reading = classify(*answer);
  for (const std::string& phrase : candidates(reading, *answer)) {
    for (std::size_t i = 0; i < option_texts.size(); ++i) {
      if (!matches(option_texts[i], phrase)) continue;
      const bool negated = has(option_texts[i], negation_terms());
      // A yes never lands on "I do not agree"; a no never on "Non-citizen allowed to work".
      if (reading == Reading::kYes && negated) continue;
      if (reading == Reading::kNo && !negated) continue;
      return i;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> pick_option_with_ai(std::string_view label,
                                               const std::vector<std::string>& option_texts,
                                               const std::optional<std::string>& job_description,
                                               const std::optional<ai::AIClient>& client) {
  std::vector<std::size_t> real;
  for (std::size_t i = 0; i < option_texts.size(); ++i) {
    if (!text::trim(option_texts[i]).empty() && !is_placeholder_option(option_texts[i])) {
      real.push_back(i);
    }
  }
  if (real.empty()) return std::nullopt;
  // Self-identification is never the model's to guess: decline, or leave it open.
  if (has(label, eeo_terms())) {
    for (const std::size_t i : real) {
      if (has(option_texts[i], decline_terms())) {
        helpers::print_lg("\"" + std::string(label) +
                          "\": personal question with no saved answer among the options. "
                          "Choosing \"" +
                          option_texts[i] + "\".");
        return i;
      }
    }
    return std::nullopt;
  }
  if (!settings::boolean("secrets", "use_AI") || !client) return std::nullopt;
  try {
    std::vector<std::string> offered;
    for (const std::size_t i : real) offered.push_back(option_texts[i]);
    const std::string reply =
        ai::answer_question(client, label, offered, "single_select", job_description,
                            settings::text("questions", "user_information_all"));
    if (reply.empty()) return std::nullopt;
    for (const std::size_t i : real) {
      if (option_texts[i] == reply) return i;
    }
    return std::nullopt;
  } catch (const std::exception& e) {
    helpers::log_warning("AI could not pick an option! {}", e.what());
    return std::nullopt;
  }
}

}  // namespace corvane::rules
