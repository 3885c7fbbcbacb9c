#pragma once
// bot/language.h: whether LinkedIn shows its pages in English, the only language the bot reads
// them in. A page in another language would fail job after job as a changed page; the run and
// the page check stop at once instead and say how to switch LinkedIn to English.
// State: none. Threads: the bot's main thread.

#include <optional>
#include <string>
#include <string_view>

#include "browser/webdriver.h"

namespace corvane::bot::language {

// What a page says of its language.
struct PageLanguage {
  std::string lang;            // the page's lang attribute ("de", "en-US"); empty when none
  bool english_words = false;  // a word the bot goes by shows on the page ("All filters", ...)
};

// One script: the lang attribute of the page and whether any of the English words show.
PageLanguage read(browser::webdriver::Session& driver);

// The language's name when the page is not in English ("German", "another language"); nullopt
// for English. Without a lang attribute, a page without any of the words is not in English.
std::optional<std::string> other_language(const PageLanguage& page);

enum class Reader { kRun, kPageCheck };

// What the run logs and the page check reports: the language, that nothing was sent, and where
// on LinkedIn the display language is set.
std::string sentence(std::string_view language, Reader reader = Reader::kRun);

}  // namespace corvane::bot::language
