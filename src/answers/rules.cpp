/*
 * Answers form questions about visas, work authorization and citizenship from the user's settings,
 * and turns an answer text into the index of one of the options a form offers. Most of the code is
 * vocabulary: term lists, built once and then only read, that the decision functions test a label
 * or an option against. A label is checked against those lists in a fixed order, since one
 * question can hit several of them, and a question the settings do not cover gives nullopt rather
 * than a guess. An answer text is first read as a refusal, a yes, a no or something else, and that
 * reading decides which phrases are sought among the options. Where no saved answer serves, the
 * remaining route drops the placeholders, keeps personal questions away from the model, and
 * accepts a reply only if it equals an offered option.
 */
#include "answers/rules.h"

#include <algorithm>
#include <cctype>

#include "ai/answering.h"
#include "answers/countries.h"
#include "search/location.h"
#include "settings/sections.h"
#include "support/logger.h"
#include "support/text.h"

namespace corvane::answers::rules {
namespace {

// Which term was hit is dropped, so when a text meets several lists only the order in which the
// callers test them decides.
bool has(std::string_view text, const Terms& terms) {
  return support::text::find_bad_word(text, terms).has_value();
}

bool has_phrase(std::string_view text, std::string_view phrase) {
  return support::text::label_has(text, {phrase});
}

// Letters and digits alone: "U.S. Citizen" and "US Citizen" meet here.
std::string letters_and_digits(std::string_view s) {
  std::string out;
  for (const char c : s) {
    // Bytes from 0x80 up are kept so that the multi-byte letters of UTF-8 text stay whole. The
    // cast matters: std::isalnum on a negative char is undefined. Spaces go as well, so "U.S.
    // Citizen" becomes "USCitizen".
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

// What an answer amounts to, whatever its wording. It selects the phrases in candidates() and the
// negation rule in match_answer_to_option(), so a new value needs a decision in both.
enum class Reading { kRefusal, kYes, kNo, kOther };

Reading classify(std::string_view answer) {
  if (has(answer, decline_terms())) return Reading::kRefusal;
  if (has_phrase(answer, "yes")) return Reading::kYes;
  if (has_phrase(answer, "no")) return Reading::kNo;
  return Reading::kOther;
}

// The order is a preference: match_answer_to_option() tries one phrase on all the options before
// it moves to the next, so the most direct wording comes first.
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
  // An answer with no yes, no or refusal in it has no synonyms to offer, so the text itself is
  // sought: as written, in lower case, in upper case, then stripped of punctuation and spaces.
  return {std::string(answer), support::text::ascii_lower(answer), ascii_upper(answer),
          letters_and_digits(answer)};
}

// Both directions: "Yes" finds "Yes, I am", and the option "No" is found in the phrase "No".
bool matches(std::string_view option, const std::string& phrase) {
  // A blank side must be refused before the two-way test. An answer of "--", for example, is
  // stripped to an empty phrase by letters_and_digits(), and that must not count as found in an
  // option.
  if (support::text::trim(option).empty() || support::text::trim(phrase).empty()) return false;
  return has_phrase(option, phrase) || has_phrase(phrase, option);
}

}  // namespace

// As in the accessors below, the list is a function-local static: it is built on the first call,
// which the language makes safe across threads, and the reference stays good until the program
// exits. "work permit" stands here and not among the authorization terms, so a permit question is
// handled as a visa question.
const Terms& visa_terms() {
  static const Terms k = {"sponsor", "sponsors",    "sponsorship", "visa",
                          "visas",   "work permit", "h-1b",        "h1b"};
  return k;
}
// Consulted by work_authorization_answer() only when no visa term was found. Both the -ize and
// -ise spellings are listed because each is a different string.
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
// Used in two directions: classify() looks for these in the user's answer, pick_option_with_ai()
// looks for them in the form's options. A term added for one changes the other.
const Terms& decline_terms() {
  static const Terms k = {"decline",    "prefer not", "not wish",
                          "don't wish", "not want",   "rather not"};
  return k;
}
// Tells a negative option from a positive one in match_answer_to_option(). "disagree" has to be
// listed because a saved no may land only on an option that meets this list.
const Terms& negation_terms() {
  static const Terms k = {"no",    "not",   "never",  "don't",    "doesn't",
                          "won't", "can't", "cannot", "disagree", "decline"};
  return k;
}
// Overlaps the authorization and citizenship lists on purpose-neutral words such as
// "authorization" and "citizen", so a label can meet this list and those at once; the order of the
// tests then matters.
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
// "Years of experience with Python" meets "years of experience" too, so a hit here does not by
// itself prove that the question is about experience as a whole.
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
// A label that meets this list is never sent to the model by pick_option_with_ai(), so removing a
// term opens that kind of question to it.
const Terms& eeo_terms() {
  static const Terms k = {"gender",    "sex",        "sexual orientation", "race",
                          "ethnicity", "ethnic",     "hispanic",           "latino",
                          "veteran",   "disability", "disabled",           "handicapped",
                          "pronoun",   "pronouns",   "transgender"};
  return k;
}
// Compared with the whole option after trimming and lower-casing, so an entry must be lower case
// without outer spaces. "Select" is a placeholder, while "Select a country" is not.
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

const Terms& other_person_terms() {
  static const Terms k = {"emergency", "next of kin",    "reference", "references", "referee",
                          "referees",  "referrer",       "referring", "referred",   "referral",
                          "recruiter", "hiring manager", "manager",   "supervisor", "interviewer",
                          "employee",  "employees",      "colleague", "coworker",   "co-worker",
                          "spouse",    "partner",        "parent",    "parents",    "guardian",
                          "relative",  "relatives",      "family",    "friend",     "mother",
                          "father",    "landlord",       "someone",   "person"};
  return k;
}
const Terms& employer_terms() {
  static const Terms k = {"employer",      "employers",    "company",
                          "organisation",  "organization", "organisations",
                          "organizations", "firm",         "workplace"};
  return k;
}
const Terms& other_body_terms() {
  static const Terms k = {"school",  "university", "college",   "institution", "institute",
                          "academy", "agency",     "business",  "client",      "customer",
                          "bank",    "project",    "product",   "team",        "course",
                          "degree",  "program",    "programme", "certificate", "certification",
                          "award",   "pet",        "event",     "book"};
  return k;
}
const Terms& employer_attribute_terms() {
  static const Terms k = {"size",    "industry", "sector", "type",    "revenue", "why",
                          "website", "url",      "link",   "address", "phone",   "email"};
  return k;
}
// Takes in "this", "our", "applying" and "hiring" beside the words for the past, so "our company"
// meets it just as "previous company" does.
const Terms& other_employer_terms() {
  static const Terms k = {"previous", "former", "past", "prior",    "first", "earlier",
                          "other",    "this",   "our",  "applying", "hiring"};
  return k;
}
const Terms& source_terms() {
  static const Terms k = {"hear", "heard", "come across", "came across"};
  return k;
}
const Terms& postal_terms() {
  static const Terms k = {"zip",      "zipcode",   "zip code", "postal",
                          "postcode", "post code", "pincode",  "pin code"};
  return k;
}
const Terms& second_line_terms() {
  static const Terms k = {"line 2", "line two", "address 2", "apartment", "apt", "suite", "unit"};
  return k;
}
const Terms& web_terms() {
  static const Terms k = {"web", "website", "url", "link", "links", "blog", "portfolio", "ip"};
  return k;
}
const Terms& platform_terms() {
  static const Terms k = {"github",         "gitlab",        "bitbucket",
                          "kaggle",         "behance",       "dribbble",
                          "stack overflow", "stackoverflow", "twitter",
                          "facebook",       "instagram",     "tiktok",
                          "youtube",        "medium",        "substack",
                          "leetcode",       "hackerrank",    "codepen",
                          "codeforces",     "figma",         "google scholar",
                          "orcid",          "researchgate",  "xing",
                          "angellist",      "wellfound",     "hugging face",
                          "huggingface",    "docker hub",    "dockerhub",
                          "tableau",        "artstation",    "vimeo",
                          "soundcloud",     "telegram",      "whatsapp",
                          "skype",          "discord",       "mastodon",
                          "reddit",         "quora",         "upwork",
                          "fiverr",         "toptal",        "devpost",
                          "topcoder",       "npm",           "pypi"};
  return k;
}
const Terms& place_terms() {
  static const Terms k = {"city", "town", "location", "address"};
  return k;
}
const Terms& residence_terms() {
  static const Terms k = {"based", "live", "living", "located", "reside", "residing"};
  return k;
}
const Terms& applicant_place_terms() {
  static const Terms k = {"current",  "currently", "live", "living", "reside",
                          "residing", "residence", "home", "based"};
  return k;
}
const Terms& job_place_terms() {
  static const Terms k = {"job",    "position", "role",  "vacancy", "opening",
                          "office", "applying", "apply", "hiring",  "this"};
  return k;
}
const Terms& preference_terms() {
  static const Terms k = {"preferred", "prefer",     "preference", "preferences", "desired",
                          "willing",   "relocate",   "relocation", "commute",     "commuting",
                          "open to",   "would like", "ideal"};
  return k;
}
// Holds words of magnitude as well as hours, days and weeks. Months and years are absent, so
// "monthly salary" meets none of these terms.
const Terms& pay_period_terms() {
  static const Terms k = {"hour",     "hours",     "hourly",   "hr",       "/hr",   "day",
                          "days",     "daily",     "day rate", "week",     "weeks", "weekly",
                          "thousand", "thousands", "million",  "millions", "crore", "crores"};
  return k;
}
// The straight and the curly apostrophe are different bytes, so "'000" and "’000" need an entry
// each.
const Terms& thousands_terms() {
  static const Terms k = {"thousand", "thousands", "in k", "(k)", "'000", "’000", "000s", "'000s"};
  return k;
}
const Terms& total_pay_terms() {
  static const Terms k = {
      "total",    "bonus",     "bonuses",    "ote",        "on-target",         "on target",
      "variable", "incentive", "incentives", "commission", "commissions",       "equity",
      "stock",    "rsu",       "rsus",       "package",    "total compensation"};
  return k;
}
// Every entry carries its own "without", "excluding" or "no", so a label that merely mentions a
// country code does not meet the list.
const Terms& without_dialling_code_terms() {
  static const Terms k = {"without country code",       "without the country code",
                          "without a country code",     "excluding country code",
                          "excluding the country code", "no country code",
                          "without dialling code",      "without dialing code",
                          "without the dialling code",  "without the dialing code"};
  return k;
}
const Terms& language_level_terms() {
  static const Terms k = {"level", "fluency", "fluent", "speak", "proficient", "language skills"};
  return k;
}
const Terms& language_terms() {
  static const Terms k = {
      "english",  "german",     "french",    "spanish",   "italian",   "portuguese", "dutch",
      "mandarin", "chinese",    "cantonese", "japanese",  "korean",    "hindi",      "arabic",
      "russian",  "polish",     "swedish",   "norwegian", "danish",    "finnish",    "turkish",
      "hebrew",   "greek",      "czech",     "hungarian", "romanian",  "ukrainian",  "vietnamese",
      "thai",     "indonesian", "malay",     "tagalog",   "filipino",  "bengali",    "urdu",
      "tamil",    "telugu",     "marathi",   "gujarati",  "punjabi",   "kannada",    "malayalam",
      "persian",  "farsi",      "swahili",   "afrikaans", "catalan",   "flemish",    "icelandic",
      "slovak",   "slovenian",  "croatian",  "serbian",   "bulgarian", "lithuanian", "latvian",
      "estonian", "irish",      "welsh"};
  return k;
}
const Terms& cover_letter_terms() {
  static const Terms k = {"cover letter", "cover letters", "covering letter", "cover note"};
  return k;
}
const Terms& own_summary_terms() {
  static const Terms k = {"your",     "yourself",   "professional", "career",  "profile",
                          "personal", "background", "about you",    "about me"};
  return k;
}
const Terms& other_summary_terms() {
  static const Terms k = {"project",     "projects",  "executive", "case",   "report",
                          "article",     "paper",     "book",      "thesis", "incident",
                          "product",     "company",   "role",      "job",    "position",
                          "achievement", "challenge", "meeting",   "team"};
  return k;
}
// These must be tested before need_terms(): "without sponsorship" also contains "sponsorship",
// which alone would make the question look like one about a need.
const Terms& sponsorship_free_terms() {
  static const Terms k = {"without",         "not require",  "not need",       "not requiring",
                          "not needing",     "no need",      "don't require",  "don't need",
                          "doesn't require", "doesn't need", "won't require",  "won't need",
                          "never require",   "never need",   "no sponsorship", "not be requiring"};
  return k;
}
// Has opposite effects in work_authorization_answer(): a visa question must meet this list to be
// answered, and an authorization question must not.
const Terms& need_terms() {
  static const Terms k = {"require", "requires", "requiring",   "need",      "needs",     "needing",
                          "sponsor", "sponsors", "sponsorship", "sponsored", "sponsoring"};
  return k;
}
const Terms& descriptive_terms() {
  static const Terms k = {"what",     "which",   "type of", "kind of",
                          "describe", "explain", "list",    "status"};
  return k;
}
const Terms& origin_terms() {
  static const Terms k = {"nationality", "nationalities", "birth", "born", "passport", "origin"};
  return k;
}
// Compared with single words from words_of() by is_one_of(), as are the subject, verb and state
// lists below. An entry must therefore be one lower-case word; a phrase with a space could never
// match.
const Terms& yes_no_openers() {
  static const Terms k = {"are",   "is",     "am",    "was", "were", "do",    "does",
                          "did",   "have",   "has",   "had", "will", "would", "can",
                          "could", "should", "shall", "may", "might"};
  return k;
}
// The second word confirms that the opener starts a question: "May we contact you" passes through
// "we", while "May 2024" does not.
const Terms& subject_terms() {
  static const Terms k = {"you",  "your", "the", "this", "that", "there", "it",  "we",
                          "they", "he",   "she", "a",    "an",   "any",   "our", "i"};
  return k;
}
const Terms& request_verbs() {
  static const Terms k = {"tell",     "share",  "provide", "give",  "specify", "state",
                          "indicate", "list",   "enter",   "let",   "mention", "describe",
                          "explain",  "please", "send",    "write", "add",     "include"};
  return k;
}
// "you" is listed but "your" is not, so "did you state" is taken as the verb and "your state" is
// left as the place.
const Terms& state_verb_before() {
  static const Terms k = {"please", "kindly", "clearly", "briefly",
                          "also",   "must",   "should",  "you"};
  return k;
}
const Terms& state_verb_after() {
  static const Terms k = {"your", "the", "why", "how",    "what",   "whether",
                          "if",   "any", "all", "below",  "here",   "when",
                          "who",  "a",   "an",  "reason", "reasons"};
  return k;
}

namespace {

// Apostrophes and hyphens belong to the word, so "don't" and "co-worker" stay in one piece. Bytes
// from 0x80 up do too, which keeps accented letters from splitting a word.
bool is_word_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '\'' || c == '_' || c == '-' || u >= 0x80;
}

// The lower-case words of a clause, in order.
std::vector<std::string> words_of(std::string_view clause) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : clause) {
    if (is_word_byte(c)) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      // A moved-from string has no guaranteed content, so it is cleared before the next word is
      // gathered.
      word.clear();
    }
  }
  // The last word has no separator after it to trigger the push in the loop.
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Equality with a whole entry, unlike has(), which searches inside a text.
bool is_one_of(std::string_view word, const Terms& terms) {
  return std::ranges::find(terms, word) != terms.end();
}

// The non-empty parts of `text` between any of `marks`.
std::vector<std::string_view> parts_between(std::string_view text, std::string_view marks) {
  // The parts are views into `text`, so the characters behind it must outlive the result.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // The loop runs one step past the last character so that the final part is closed as well. The
  // end test comes first in the condition, which keeps text[i] within bounds.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || marks.find(text[i]) != std::string_view::npos) {
      // Adjacent marks leave nothing between them: "Hi?!" gives "Hi" alone, because at the "!"
      // both i and start are 3.
      if (i > start) out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// The label cut into clauses at sentence marks and brackets.
std::vector<std::string_view> clauses_of(std::string_view label) {
  // A comma does not end a clause, but each full stop does, so "U.S." falls apart into "U" and
  // "S".
  return parts_between(label, ".?!:;()[]\n*/");
}

}  // namespace

// Each clause is tried on its own, so a heading does not hide the question: "Work status: are you
// authorized?" passes on its second clause. The opener must be the clause's first word, so "If
// hired, will you relocate?" does not pass.
bool is_yes_no_question(std::string_view label) {
  for (const std::string_view clause : clauses_of(label)) {
    const auto words = words_of(clause);
    if (words.size() < 2 || !is_one_of(words[0], yes_no_openers())) continue;
    if (!is_one_of(words[1], subject_terms())) continue;
    // "Could you share your notice period?" asks for the value itself.
    if (words[1] == "you" && words.size() > 2 && is_one_of(words[2], request_verbs())) continue;
    return true;
  }
  return false;
}

bool only_words_of(std::string_view label, const Terms& allowed) {
  const auto words = words_of(label);
  for (const std::string& w : words) {
    if (!is_one_of(w, allowed)) return false;
  }
  // A label without words, such as "***", passes the loop untouched and must still give false.
  return !words.empty();
}

// Separates the verb from the place by the word on either side. "Please state your notice period"
// passes because "please" comes before; "Which state do you live in?" does not, as neither "which"
// nor "do" is in the list for its side.
bool state_as_verb(std::string_view label) {
  for (const std::string_view clause : clauses_of(label)) {
    const auto words = words_of(clause);
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (words[i] != "state") continue;
      // Both neighbours are checked for existence first, since "state" may be the first or the
      // last word of the clause.
      if (i > 0 && is_one_of(words[i - 1], state_verb_before())) return true;
      if (i + 1 < words.size() && is_one_of(words[i + 1], state_verb_after())) return true;
    }
  }
  return false;
}

bool is_placeholder_option(std::string_view option_text) {
  return is_one_of(support::text::ascii_lower(support::text::trim(option_text)),
                   placeholder_options());
}

// The search place counts only when the country setting is blank. A country that country_of() does
// not recognise is kept as its own lower-case text instead of falling back to the place, which may
// lie in another country. With neither usable the result is nullopt, meaning unknown.
std::optional<std::string> home_country(std::string_view country, std::string_view search_place) {
  const std::string own(support::text::trim(country));
  // The setting is the user's own text, where "us" can only mean the country.
  if (!own.empty())
    return countries::country_of(ascii_upper(own)).value_or(support::text::ascii_lower(own));
  return countries::country_of(search::location::normalize(search_place));
}

namespace {

// The settings describe the user's own country; a question naming another one (or any, when
// the user's is unknown) is not theirs to answer.
bool about_home_country(std::string_view label, const std::optional<std::string>& home) {
  // One foreign name is enough to refuse: with a home in the US, a label naming both the US and
  // Canada is left unanswered. A label that names no country passes, even when the home is
  // unknown.
  for (const std::string& named : countries::named_in(label)) {
    if (!home || named != *home) return false;
  }
  return true;
}

}  // namespace

// Gives the setting that answers the label, or nullopt when none fits. The subject is settled
// first, as visa, then authorization, then citizenship, and each branch then turns away wordings
// its setting would answer wrongly.
std::optional<std::string> work_authorization_answer(std::string_view label,
                                                     const AuthorizationSettings& s) {
  const bool visa = has(label, visa_terms());
  // A visa term rules authorization out, so "Will you require sponsorship for work authorization?"
  // goes to require_visa and never reaches legally_authorized.
  const bool authorization = !visa && has(label, authorization_terms());
  if (!visa && !authorization && !has(label, citizenship_terms())) return std::nullopt;
  if (!about_home_country(label, s.home_country)) return std::nullopt;
  // Sponsorship first: "sponsor your work authorization" is a sponsorship question. The setting
  // answers a need, so "without sponsorship" (its opposite) and "do you hold an L-1 visa" (a
  // status) are not its to answer.
  if (visa) {
    // "Can you work without sponsorship?" is stopped by the first test, for a saved yes to needing
    // a visa would say the reverse. "Do you hold an H-1B visa?" is stopped by the second, as no
    // word in it speaks of a need.
    if (has(label, sponsorship_free_terms()) || !has(label, need_terms())) return std::nullopt;
    return s.require_visa;
  }
  // Authorization before citizenship: "citizen or authorized to work" wants the yes/no answer.
  // "Do you need work authorization?" asks the opposite, "what type of ..." more than yes.
  if (authorization) {
    if (has(label, need_terms())) return std::nullopt;
    // A descriptive word alone does not disqualify. "Which applies: are you legally authorized to
    // work?" contains "which", yet its second clause is a yes/no question and gets the setting;
    // "What is your work authorization status?" has no such clause and gets nullopt.
    if (has(label, descriptive_terms()) && !is_yes_no_question(label)) return std::nullopt;
    return s.legally_authorized;
  }
  // The status text is not a country: "Country of citizenship" needs one.
  if (has(label, origin_terms()) ||
      support::text::label_has(label, {"country", "countries", "which"})) {
    return std::nullopt;
  }
  return s.us_citizenship;
}

AuthorizationSettings authorization_settings(const settings::Snapshot& config) {
  // Designated initializers must follow the order in which AuthorizationSettings declares its
  // fields, or this does not compile. The first three come straight from the settings; only the
  // country is derived.
  return {.require_visa = config->questions.require_visa,
          .legally_authorized = config->questions.legally_authorized,
          .us_citizenship = config->questions.us_citizenship,
          .home_country = home_country(config->personals.country, config->search.search_location)};
}

// Returns a position in option_texts, or nullopt for a blank answer or no acceptable match.
// Phrases form the outer loop, so a better phrase wins over an earlier option: for "Yes" with the
// options "Agree" and "Yes", the phrase "Yes" is tried on both first and gives 1.
std::optional<std::size_t> match_answer_to_option(std::optional<std::string_view> answer,
                                                  const std::vector<std::string>& option_texts) {
  if (!answer || support::text::trim(*answer).empty()) return std::nullopt;
  const Reading reading = classify(*answer);
  for (const std::string& phrase : candidates(reading, *answer)) {
    for (std::size_t i = 0; i < option_texts.size(); ++i) {
      if (!matches(option_texts[i], phrase)) continue;
      // Only yes and no readings use this. A refusal must not be filtered, because its own
      // options, such as "Decline", count as negated.
      const bool negated = has(option_texts[i], negation_terms());
      // A yes never lands on "I do not agree"; a no never on "Non-citizen allowed to work".
      if (reading == Reading::kYes && negated) continue;
      if (reading == Reading::kNo && !negated) continue;
      return i;
    }
  }
  return std::nullopt;
}

// Gives an index only for an option that was really offered; no usable option, no client, a failed
// call and an unknown reply all give nullopt, which the caller cannot tell apart.
std::optional<std::size_t> pick_option_with_ai(std::string_view label,
                                               const std::vector<std::string>& option_texts,
                                               const std::optional<std::string>& job_description,
                                               const std::optional<ai::AIClient>& client,
                                               const std::string& user_information_all) {
  // Holds positions, not texts, so the result still fits the caller's full list. With "Select an
  // option", "Yes" and "No" it becomes {1, 2}, and a reply of "No" returns 2.
  std::vector<std::size_t> real;
  for (std::size_t i = 0; i < option_texts.size(); ++i) {
    if (!support::text::trim(option_texts[i]).empty() && !is_placeholder_option(option_texts[i])) {
      real.push_back(i);
    }
  }
  if (real.empty()) return std::nullopt;
  // Self-identification is never the model's to guess: decline, or leave it open.
  if (has(label, eeo_terms())) {
    // This runs before the client is looked at, so a decline option is chosen even when no model
    // is configured. The first one in form order wins.
    for (const std::size_t i : real) {
      if (has(option_texts[i], decline_terms())) {
        support::logger::log_each("\"" + std::string(label) +
                                  "\": personal question with no saved answer among the options. "
                                  "Choosing \"" +
                                  option_texts[i] + "\".");
        return i;
      }
    }
    // Leaving here is what keeps the question from the model when no option declines.
    return std::nullopt;
  }
  if (!client) return std::nullopt;
  try {
    std::vector<std::string> offered;
    offered.reserve(real.size());
    for (const std::size_t i : real) offered.push_back(option_texts[i]);
    const std::string reply = ai::answer_question(client, label, offered, "single_select",
                                                  job_description, user_information_all);
    if (reply.empty()) return std::nullopt;
    for (const std::size_t i : real) {
      // The reply must equal the option text exactly, case and spaces included; a paraphrase falls
      // through to nullopt. If two options share a text, the first is taken.
      if (option_texts[i] == reply) return i;
    }
    return std::nullopt;
  } catch (const std::exception& e) {
    // The failure ends here as a warning, so a model error leaves this one question open instead
    // of reaching the caller as an exception.
    support::logger::log_warning("AI could not pick an option! {}", e.what());
    return std::nullopt;
  }
}

}  // namespace corvane::answers::rules
