/*
 * Tells whether a LinkedIn page is in English and words the message for when it is not. read()
 * asks the browser once for the lang attribute and the English words, other_language() decides
 * from that without touching the page, and sentence() puts the resulting name into the advice. The
 * attribute decides when there is one; the words count only when it is missing.
 */
#include "bot/language.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "support/text.h"

namespace corvane::bot::language {
namespace {

// The languages LinkedIn offers, by the code of its pages' lang attribute.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kNames{{
    {"ar", "Arabic"},     {"cs", "Czech"},      {"da", "Danish"},   {"de", "German"},
    {"es", "Spanish"},    {"fi", "Finnish"},    {"fr", "French"},   {"hi", "Hindi"},
    {"id", "Indonesian"}, {"it", "Italian"},    {"ja", "Japanese"}, {"ko", "Korean"},
    {"ms", "Malay"},      {"nb", "Norwegian"},  {"nl", "Dutch"},    {"no", "Norwegian"},
    {"pl", "Polish"},     {"pt", "Portuguese"}, {"ro", "Romanian"}, {"ru", "Russian"},
    {"sv", "Swedish"},    {"th", "Thai"},       {"tl", "Tagalog"},  {"tr", "Turkish"},
    {"uk", "Ukrainian"},  {"zh", "Chinese"},
}};

// Words of LinkedIn's English pages that the bot goes by, one of which every page it reads shows.
constexpr const char* kScript = R"(
  const words = ['All filters', 'Easy Apply', 'Apply', 'Sign in', 'About the job'];
  const text = document.body ? document.body.innerText : '';
  return [document.documentElement.getAttribute('lang') || '',
          words.some(w => new RegExp('(^|\\W)' + w + '(\\W|$)').test(text))];)";

}  // namespace

// The positions follow the script's return array. The script turns a missing attribute into an
// empty string, so the first item is always text.
PageLanguage read(browser::webdriver::Session& driver) {
  const nlohmann::json reply = browser::webdriver::execute_script(driver, kScript);
  return {.lang = reply.at(0).get<std::string>(), .english_words = reply.at(1).get<bool>()};
}

std::optional<std::string> other_language(const PageLanguage& page) {
  const std::string lang = support::text::ascii_lower(support::text::trim(page.lang));
  if (lang.empty()) {
    if (page.english_words) return std::nullopt;
    return "another language";
  }
  // "en", "en-US", "en_GB": the primary subtag decides.
  const std::string primary = lang.substr(0, lang.find_first_of("-_"));
  // Decided before the table is searched, as English is not in it and would otherwise come out as
  // another language.
  if (primary == "en") return std::nullopt;
  for (const auto& [code, name] : kNames) {
    // "zh-CN" is cut to "zh" and gives "Chinese".
    if (code == primary) return std::string(name);
  }
  return "another language";
}

// The language lands in the middle of a sentence, so it must read well after "in", as "German" and
// "another language" do. The reader changes only the wording.
std::string sentence(std::string_view language, Reader reader) {
  const bool run = reader == Reader::kRun;
  return "LinkedIn shows its pages in " + std::string(language) +
         ", and the bot reads LinkedIn only in English, so " +
         (run ? "it stopped before sending anything" : "a run would stop before sending anything") +
         ". To switch LinkedIn to English: on LinkedIn, click Me, then Settings & Privacy, then "
         "Account preferences, Display, Language, and choose English. Then " +
         (run ? "start the bot again." : "check again.");
}

}  // namespace corvane::bot::language
