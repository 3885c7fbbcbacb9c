#include "bot/language.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane {
namespace {

// A page's lang attribute decides; without one, the English words the bot goes by do.
TEST(PageLanguage, APageNotInEnglishIsNamedAndAnEnglishOneIsLeftAlone) {
  struct Case {
    const char* lang;
    bool english_words;
    std::optional<std::string> other;
  };
  const Case cases[] = {
      {"en", true, std::nullopt},
      {"en-US", false, std::nullopt},  // an English page whose words the bot misses: a changed page
      {" EN_gb ", true, std::nullopt},
      {"de", true, "German"},  // "Jobs" and brand names show in German too
      {"de-DE", false, "German"},
      {"pt-BR", false, "Portuguese"},
      {"zh-Hans", false, "Chinese"},
      {"eo", false, "another language"},
      {"", true, std::nullopt},
      {"", false, "another language"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bot::language::other_language({.lang = c.lang, .english_words = c.english_words}),
              c.other)
        << '"' << c.lang << '"' << (c.english_words ? " with" : " without") << " the words";
  }
  EXPECT_THAT(bot::language::sentence("German"),
              testing::AllOf(testing::StartsWith("LinkedIn shows its pages in German, "),
                             testing::HasSubstr("stopped before sending anything"),
                             testing::HasSubstr("Account preferences, Display, Language"),
                             testing::EndsWith("Then start the bot again.")));
  EXPECT_THAT(bot::language::sentence("German", bot::language::Reader::kPageCheck),
              testing::AllOf(testing::HasSubstr("so a run would stop before sending anything"),
                             testing::EndsWith("Then check again.")));
}

}  // namespace
}  // namespace corvane
