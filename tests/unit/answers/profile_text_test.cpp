// What the user's own texts state, read the way a person reads them: a field's years, a
// language's level; what they do not state plainly gives nothing.
#include "answers/profile_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvane {
namespace {

namespace pt = answers::profile_text;

TEST(ProfileText, YearsAreTheOnesTheTextStatesForThatVeryField) {
  struct Row {
    const char* text;
    const char* field;
    std::optional<std::string> years;
  };
  for (const Row& row : std::vector<Row>{
           {"7 years of data engineering, Python (5 years).", "data engineering", "7"},
           {"7 years of data engineering, Python (5 years).", "python", "5"},
           {"Five years' experience with Python and Go.", "go", "5"},
           {"Almost 5 years of Go.", "go", std::nullopt},        // an estimate
           {"3 years of Go. Go: 4 years.", "go", std::nullopt},  // two figures
           {"9 years of work in all.", "go", std::nullopt},      // silent on Go
           {"Skilled in C++ (6 years).", "c++", "6"},
           // A field read off a page that is no valid UTF-8 is matched, never a failure.
           {"2 years of Rust.", "Rust\xb3", std::nullopt},
       }) {
    SCOPED_TRACE(std::string(row.text) + " / " + row.field);
    EXPECT_EQ(pt::years_in(row.text, row.field), row.years);
  }
}

TEST(ProfileText, ALanguagesLevelIsTheNearestLevelWordInItsClause) {
  using Level = pt::Level;
  struct Row {
    const char* text;
    const char* language;
    std::optional<Level> level;
  };
  for (const Row& row : std::vector<Row>{
           {"Native English speaker, fluent in Spanish.", "spanish", Level::kFull},
           {"Native English speaker, fluent in Spanish.", "english", Level::kNative},
           {"German (basic)", "german", Level::kElementary},
           {"I am not a native French speaker.", "french", std::nullopt},
           {"Has lived where Hindi is spoken.", "hindi", std::nullopt},
       }) {
    SCOPED_TRACE(std::string(row.text) + " / " + row.language);
    EXPECT_EQ(pt::language_level(row.text, row.language), row.level);
  }
}

}  // namespace
}  // namespace corvane
