#include "answers/self_identification.h"

#include "answers/rules.h"
#include "support/text.h"

namespace corvane::answers::self_identification {
namespace {

namespace text = support::text;
using rules::Terms;

bool has(std::string_view s, const Terms& terms) { return text::label_has(s, terms); }

const Terms& gender_words() {
  static const Terms words = {"gender", "sex"};
  return words;
}
const Terms& ethnicity_words() {
  static const Terms words = {"race",     "races",  "racial", "ethnicity", "ethnic",
                              "hispanic", "latino", "latina", "latinx"};
  return words;
}
const Terms& veteran_words() {
  static const Terms words = {"veteran", "veterans"};
  return words;
}
const Terms& disability_words() {
  static const Terms words = {"disability", "disabilities", "disabled", "handicapped"};
  return words;
}
// Questions about one's identity that the profile holds nothing for, whatever word they share.
const Terms& other_identity_words() {
  static const Terms words = {"sexual orientation", "transgender", "pronoun", "pronouns"};
  return words;
}

// Options that decline: the refusal words and how forms commonly put them.
bool declines(std::string_view option) {
  static const Terms more = {"choose not", "not to disclose",      "not to answer",
                             "not to say", "not to self-identify", "not to identify"};
  return has(option, rules::decline_terms()) || has(option, more);
}

// The real options that do not decline, with their indexes.
std::vector<std::size_t> answering_options(const std::vector<std::string>& options) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (text::trim(options[i]).empty() || rules::is_placeholder_option(options[i])) continue;
    if (!declines(options[i])) out.push_back(i);
  }
  return out;
}

std::optional<std::size_t> decline_option(const std::vector<std::string>& options) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (!rules::is_placeholder_option(options[i]) && declines(options[i])) return i;
  }
  return std::nullopt;
}

// The single option among `candidates` that `fits`; nullopt for none or several.
template <class Fits>
std::optional<std::size_t> only(const std::vector<std::size_t>& candidates, Fits fits) {
  std::optional<std::size_t> found;
  for (const std::size_t i : candidates) {
    if (!fits(i)) continue;
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

// A yes or a no: the option that says it ("Yes", "No, I do not have a disability"), else the one
// statement without, respectively with, a negation ("I identify as a protected veteran", "I am
// not a protected veteran").
std::optional<std::size_t> yes_or_no(bool yes, const std::vector<std::string>& options,
                                     const std::vector<std::size_t>& candidates) {
  std::vector<std::string> texts;
  texts.reserve(candidates.size());
  for (const std::size_t i : candidates) texts.push_back(options[i]);
  if (const auto said = rules::match_answer_to_option(yes ? "Yes" : "No", texts)) {
    return candidates[*said];
  }
  return only(candidates,
              [&](std::size_t i) { return has(options[i], rules::negation_terms()) != yes; });
}

// The phrases each ethnicity value of the profile goes by in forms' options.
Terms ethnicity_phrases(std::string_view value) {
  const std::string v = text::ascii_lower(value);
  if (v == "hispanic/latino") return {"hispanic", "latino", "latina", "latinx"};
  if (v == "american indian or alaska native") {
    return {"american indian", "alaska native", "alaskan native"};
  }
  if (v == "asian") return {"asian"};
  if (v == "black or african american") return {"black", "african american"};
  if (v == "native hawaiian or other pacific islander") {
    return {"native hawaiian", "pacific islander"};
  }
  if (v == "white") return {"white", "caucasian"};
  return {};  // "Other": no option can be told to carry it
}

// An option's text without what it says someone is not: "White (Not Hispanic or Latino)" reads
// "White".
std::string without_negated_part(std::string_view option) {
  return text::remove_matches(option, R"(\bnot\s+[^,;)]*)");
}

std::optional<std::size_t> ethnicity_option(std::string_view label, std::string_view value,
                                            const std::vector<std::string>& options,
                                            const std::vector<std::size_t>& candidates) {
  const Terms own = ethnicity_phrases(value);
  if (own.empty()) return std::nullopt;
  const bool hispanic = text::ascii_lower(value) == "hispanic/latino";
  // One list of races and ethnicities: the one option naming the person's.
  if (const auto named = only(
          candidates, [&](std::size_t i) { return has(without_negated_part(options[i]), own); })) {
    return named;
  }
  // "Are you Hispanic or Latino?": the profile's one value follows the combined form, where
  // Hispanic or Latino stands beside the races, so any race the person chose is a no.
  const bool asks_hispanic = text::label_has(label, {"hispanic", "latino", "latina", "latinx"});
  if (asks_hispanic) return yes_or_no(hispanic, options, candidates);
  return std::nullopt;
}

std::optional<std::size_t> gender_option(std::string_view value,
                                         const std::vector<std::string>& options,
                                         const std::vector<std::size_t>& candidates) {
  const std::string v = text::ascii_lower(value);
  Terms own;
  if (v == "male") own = {"male", "man", "men"};
  if (v == "female") own = {"female", "woman", "women"};
  if (v == "other") own = {"other"};
  if (own.empty()) return std::nullopt;
  return only(candidates, [&](std::size_t i) { return has(options[i], own); });
}

}  // namespace

Topic topic_of(std::string_view label) {
  if (has(label, other_identity_words())) return Topic::kNone;
  Topic topic = Topic::kNone;
  int named = 0;
  const auto consider = [&](const Terms& words, Topic t) {
    if (!has(label, words)) return;
    topic = t;
    ++named;
  };
  consider(gender_words(), Topic::kGender);
  consider(ethnicity_words(), Topic::kEthnicity);
  consider(veteran_words(), Topic::kVeteran);
  consider(disability_words(), Topic::kDisability);
  return named == 1 ? topic : Topic::kNone;
}

std::string_view value_for(Topic topic, const Identity& identity) {
  switch (topic) {
    case Topic::kGender:
      return text::trim(identity.gender);
    case Topic::kEthnicity:
      return text::trim(identity.ethnicity);
    case Topic::kVeteran:
      return text::trim(identity.veteran);
    case Topic::kDisability:
      return text::trim(identity.disability);
    case Topic::kNone:
      break;
  }
  return {};
}

std::optional<std::size_t> option_for(Topic topic, std::string_view label, const Identity& identity,
                                      const std::vector<std::string>& options) {
  const std::string_view value = value_for(topic, identity);
  if (value.empty()) return std::nullopt;
  if (text::equal_ignoring_case(value, "decline")) return decline_option(options);
  const std::vector<std::size_t> candidates = answering_options(options);
  switch (topic) {
    case Topic::kGender:
      return gender_option(value, options, candidates);
    case Topic::kEthnicity:
      return ethnicity_option(label, value, options, candidates);
    case Topic::kVeteran:
    case Topic::kDisability:
      if (text::equal_ignoring_case(value, "yes")) return yes_or_no(true, options, candidates);
      if (text::equal_ignoring_case(value, "no")) return yes_or_no(false, options, candidates);
      return std::nullopt;
    case Topic::kNone:
      break;
  }
  return std::nullopt;
}

}  // namespace corvane::answers::self_identification
