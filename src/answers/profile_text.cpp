#include "answers/profile_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>

#include "answers/rules.h"
#include "support/text.h"

namespace corvane::answers::profile_text {
namespace {

namespace text = support::text;

constexpr std::array<std::string_view, 21> kNumberWords = {
    "zero",     "one",     "two",     "three",     "four",     "five",     "six",
    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",   "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};

// A count of years as digits or a word, and the words before it that make it an estimate.
constexpr std::string_view kCount =
    R"((almost|nearly|about|around|approximately|roughly|under|less than|up to|close to)?\s*)"
    R"((\d{1,2}|zero|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|)"
    R"(fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|twenty)\+?\s*(?:years?|yrs?)['’]?)";

// Up to three items of a list that may stand before the field and end in "and" or a slash
// ("Python, Go and SQL"): a comma alone may as well start the next statement ("7 years of data
// engineering, Python (5 years)").
constexpr std::string_view kListBefore =
    R"((?:[\p{L}\p{N}+#.-]+(?:\s+[\p{L}\p{N}+#.-]+){0,2})"
    R"((?:\s*,\s*[\p{L}\p{N}+#.-]+(?:\s+[\p{L}\p{N}+#.-]+){0,2}){0,2}\s*,?\s*(?:and|&|/)\s*)?)";

std::optional<int> count_of(std::string_view word) {
  int value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error == std::errc() && end == word.data() + word.size()) return value;
  const std::string lower = text::ascii_lower(word);
  for (std::size_t i = 0; i < kNumberWords.size(); ++i) {
    if (kNumberWords[i] == lower) return static_cast<int>(i);
  }
  return std::nullopt;
}

// `field` as a literal inside a pattern, its words matched across any run of blanks.
std::string literal(std::string_view field) {
  std::string out;
  // The field comes from a page: only valid UTF-8 may go into a pattern.
  for (const char c : text::collapse_spaces(text::trim(text::to_valid_utf8(field)))) {
    if (c == ' ') {
      out += R"(\s+)";
    } else if (std::isalnum(static_cast<unsigned char>(c)) ||
               static_cast<unsigned char>(c) >= 0x80) {
      out.push_back(c);
    } else {
      out += '\\';
      out.push_back(c);
    }
  }
  return out;
}

std::string word_edged(std::string_view pattern) {
  const std::string w(text::kWordClass);
  return "(?<!" + w + ")" + std::string(pattern) + "(?!" + w + ")";
}

// Words an experience question uses for experience in general, not for a field of it.
bool general_words_only(std::string_view field) {
  static const std::vector<std::string> general = {
      "work",      "working", "professional", "total",    "overall", "industry",
      "technical", "paid",    "full-time",    "full",     "time",    "of",
      "the",       "your",    "prior",        "previous", "job",     "career"};
  return text::trim(field).empty() || rules::only_words_of(field, general);
}

// The words after a field that end it in a question: the rest of the sentence.
constexpr std::string_view kQuestionEnd =
    R"((?=\s*(?:[?,;:()]|$|\bdo you\b|\bhave you\b|\bdo you have\b|\bin total\b|\bin all\b)))";

std::string cleaned_field(std::string field) {
  field = std::string(text::trim(text::collapse_spaces(field)));
  for (const std::string_view lead : {"the ", "a ", "an "}) {
    if (field.starts_with(lead)) field.erase(0, lead.size());
  }
  return text::ascii_lower(field);
}

}  // namespace

std::optional<std::string> field_asked(std::string_view label) {
  const std::string l = text::ascii_lower(text::collapse_spaces(label));
  const std::string field = R"(([\p{L}\p{N}+#][\p{L}\p{N}+#./& -]*?))";
  const std::string of_prefix = R"((?:(?:professional|hands-on|commercial|work|working|paid)\s+)?)";
  // "experience in X", "years with X", "worked as X": the field after the qualifier.
  const std::string after_qualifier =
      R"((?:experience|years?|worked|working|used|using)\s+(?:do you have\s+|have you\s+(?:had\s+)?)?)"
      R"((?:in|with|using|on|as an?|as|doing)\s+)" +
      field + std::string(kQuestionEnd);
  // "years of X experience", "X experience (years)".
  const std::string before_experience =
      R"(years?\s+of\s+)" + of_prefix + field + R"(\s+experience)";
  const std::string bare_years = R"(^\s*years?\s+(?:of\s+)?)" + field + R"(\s*(?:\?|$))";
  for (const std::string& pattern : {before_experience, after_qualifier, bare_years}) {
    if (const auto found = text::first_group(l, word_edged(pattern))) {
      const std::string named = cleaned_field(*found);
      // "Years of work experience" names no field, but may name one further on ("... in Go").
      if (named == "experience" || general_words_only(named)) continue;
      return named;
    }
  }
  return std::nullopt;
}

std::optional<std::string> years_in(std::string_view own_text, std::string_view field) {
  if (text::trim(field).empty()) return std::nullopt;
  const std::string f = literal(field);
  const std::string list = std::string(kListBefore);
  const std::string count(kCount);
  // "7 years of (experience in) data engineering", "5 years' experience with Python and Go".
  const std::string after_count = count +
                                  R"(\s+(?:of\s+)?(?:[\p{L}-]+\s+){0,2}?(?:experience\s+)?)"
                                  R"((?:in|with|of|doing|using|as an?|as|on)\s+)" +
                                  list + f;
  // "7 years of data engineering experience".
  const std::string before_experience = count + R"(\s+of\s+)" + list + f + R"(\s+experience)";
  // "Data engineering (7 years)", "Python: 5 years", "Python for 5 years".
  const std::string field_first = f + R"(\s*(?:[:(–—-]|\bfor\b|\bover\b)\s*)" + count;
  std::set<int> figures;
  bool estimate = false;
  for (const std::string& pattern : {after_count, before_experience, field_first}) {
    for (const auto& groups : text::every_groups(own_text, word_edged(pattern), 2)) {
      if (!groups[0].empty()) estimate = true;
      if (const auto years = count_of(groups[1])) figures.insert(*years);
    }
  }
  if (estimate || figures.size() != 1) return std::nullopt;
  return std::to_string(*figures.begin());
}

namespace {

struct LevelWord {
  std::string_view phrase;
  Level level;
};

// Longer phrases first: "full professional" before "professional", "limited working" before
// "working".
constexpr LevelWord kLevelWords[] = {
    {"native or bilingual", Level::kNative},
    {"mother tongue", Level::kNative},
    {"first language", Level::kNative},
    {"native", Level::kNative},
    {"bilingual", Level::kNative},
    {"full professional", Level::kFull},
    {"fluent", Level::kFull},
    {"fluently", Level::kFull},
    {"fluency", Level::kFull},
    {"professional working", Level::kProfessional},
    {"professional", Level::kProfessional},
    {"limited working", Level::kLimited},
    {"conversational", Level::kLimited},
    {"intermediate", Level::kLimited},
    {"elementary", Level::kElementary},
    {"basic", Level::kElementary},
    {"beginner", Level::kElementary},
};

std::vector<std::string> words_in(std::string_view clause) {
  return text::every_first_group(clause, R"(([\p{L}\p{N}'’-]+))");
}

struct StatedLevel {
  std::size_t at;  // index of its first word in the clause
  Level level;
  bool negated;  // "not fluent", "no longer fluent": no level is stated
};

std::vector<StatedLevel> levels_in(const std::vector<std::string>& words) {
  std::vector<StatedLevel> found;
  for (std::size_t i = 0; i < words.size(); ++i) {
    for (const LevelWord& w : kLevelWords) {
      const std::vector<std::string> phrase = words_in(w.phrase);
      if (i + phrase.size() > words.size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < phrase.size() && same; ++k) {
        same = text::ascii_lower(words[i + k]) == phrase[k];
      }
      if (!same) continue;
      // The word before, past an article: "not fluent", "not a native speaker".
      std::size_t before = i;
      while (before > 0 && text::label_has(words[before - 1], {"a", "an", "the"})) --before;
      const bool negated = before > 0 && text::label_has(words[before - 1], {"not", "no", "never",
                                                                             "longer", "hardly"});
      found.push_back({i, w.level, negated});
      i += phrase.size() - 1;
      break;
    }
  }
  return found;
}

}  // namespace

std::optional<Level> language_level(std::string_view own_text, std::string_view language) {
  std::optional<Level> stated;
  const std::string lang = text::ascii_lower(language);
  // Clauses end at a full stop, a semicolon, a comma or a line; a bracket stays with its clause
  // ("German (basic)").
  for (const std::string& clause :
       text::every_first_group(own_text, R"(([^.;\n,(]*(?:\([^)]*\))?))")) {
    const std::vector<std::string> words = words_in(clause);
    const std::vector<StatedLevel> levels = levels_in(words);
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (text::ascii_lower(words[i]) != lang) continue;
      std::size_t best = words.size() + 1;
      std::optional<StatedLevel> nearest;
      bool tie = false;
      for (const StatedLevel& level : levels) {
        const std::size_t distance = level.at > i ? level.at - i : i - level.at;
        if (distance < best) {
          best = distance;
          nearest = level;
          tie = false;
        } else if (distance == best && level.level != nearest->level) {
          tie = true;
        }
      }
      if (!nearest) continue;
      if (tie || nearest->negated || (stated && *stated != nearest->level)) return std::nullopt;
      stated = nearest->level;
    }
  }
  return stated;
}

std::optional<std::size_t> level_option(Level level, const std::vector<std::string>& options) {
  // The words each level goes by on LinkedIn's scale and on the common ones, in preference.
  static const std::vector<std::vector<std::string>> kWords = {
      /* elementary */ {"elementary", "basic", "beginner"},
      /* limited */ {"limited working", "conversational", "intermediate"},
      /* professional */ {"professional working"},
      /* full */ {"full professional", "fluent"},
      /* native */ {"native", "bilingual", "mother tongue"},
  };
  const auto& wanted = kWords[static_cast<std::size_t>(level)];
  for (const std::string& word : wanted) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < options.size(); ++i) {
      if (!text::label_has(options[i], {word})) continue;
      if (found) return std::nullopt;  // two options say the same level
      found = i;
    }
    if (found) return found;
  }
  return std::nullopt;
}

namespace {

struct Range {
  double low, high;  // inclusive
};

std::optional<Range> range_of(std::string_view option) {
  const std::string o = text::ascii_lower(option);
  const auto number = [](const std::string& s) -> std::optional<double> {
    double value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
  };
  if (const auto g =
          text::first_groups(o, R"((\d+(?:\.\d+)?)\s*(?:-|–|to)\s*(\d+(?:\.\d+)?))", 2)) {
    const auto low = number((*g)[0]), high = number((*g)[1]);
    if (low && high && *low <= *high) return Range{*low, *high};
    return std::nullopt;
  }
  if (const auto g = text::first_group(o, R"((\d+(?:\.\d+)?)\s*\+)")) {
    if (const auto low = number(*g)) return Range{*low, 1e9};
  }
  if (const auto g = text::first_group(o, R"((?:more than|over|above)\s+(\d+(?:\.\d+)?))")) {
    if (const auto low = number(*g)) return Range{*low + 1e-9, 1e9};
  }
  if (const auto g =
          text::first_group(o, R"((?:less than|under|below|fewer than)\s+(\d+(?:\.\d+)?))")) {
    if (const auto high = number(*g)) return Range{0, *high - 1e-9};
  }
  if (const auto g = text::first_group(o, R"(^\s*(\d+(?:\.\d+)?)\s*(?:years?|yrs?)?\s*$)")) {
    if (const auto exact = number(*g)) return Range{*exact, *exact};
  }
  if (text::label_has(o, {"none", "no experience"})) return Range{0, 0};
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> range_option(double years, const std::vector<std::string>& options) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const auto range = range_of(options[i]);
    if (!range || years < range->low || years > range->high) continue;
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

}  // namespace corvane::answers::profile_text
