// Whole-word phrase matching and the Unicode text helpers beside it.
#include "support/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "fixtures/test_support.h"
#include "support/logger.h"

namespace corvane {
namespace {

using testing::HasSubstr;

// One row of the tables below. `found` holds the entry expected back, trimmed but in the list's
// own spelling, and nullopt stands for no match.
struct WordCase {
  const char* why;
  std::string text;
  std::vector<std::string> words;
  std::optional<std::string> found;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in WordCase's
// namespace. A failing row is then printed as its reason.
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.why; }

class FindBadWord : public testing::TestWithParam<WordCase> {};

TEST_P(FindBadWord, FindsTheFirstListedWholeWord) {
  const WordCase& c = GetParam();
  EXPECT_EQ(support::text::find_bad_word(c.text, c.words), c.found) << c.why;
}

// A list prepared once must give label_has's answer on every case of the table.
TEST_P(FindBadWord, APreparedListAgreesWithTheListMatchedAfresh) {
  const WordCase& c = GetParam();
  const support::text::PhraseList prepared(c.words);
  EXPECT_EQ(prepared.found_in(c.text), c.found.has_value()) << c.why;
  // The copy is taken after the original has already matched once, so this covers copying a list
  // in use, not just a fresh one.
  const support::text::PhraseList copy = prepared;
  EXPECT_EQ(copy.found_in(c.text), c.found.has_value()) << c.why << " (copy)";
}

const std::optional<std::string> kNone = std::nullopt;

// An edge is demanded only at an end of the entry that is itself a word character. ".NET" starts
// with a dot, so the P before it in "ASP.NET" does not matter, but its T must not run on: the
// space passes and the W of ".NETWORK" fails. Entries are tried in list order, so "go" wins
// although "Python" stands earlier in the text.
INSTANTIATE_TEST_SUITE_P(
    Edges, FindBadWord,
    testing::Values(
        WordCase{"a longer word holds it", "We use JavaScript daily", {"java"}, kNone},
        WordCase{"case is ignored, the entry comes back", "JAVA and Spring", {"java"}, "java"},
        WordCase{"leading punctuation needs no edge", "ASP.NET Core", {".NET"}, ".NET"},
        WordCase{"a word edge still needs one", "the .NETWORK team", {".NET"}, kNone},
        WordCase{"no edge after a trailing '+'", "C++, Rust", {"C++"}, "C++"},
        WordCase{"a plural is another word", "the United States", {"state"}, kNone},
        WordCase{"a hyphen ends a word but not this one", "Non-citizen", {"no"}, kNone},
        WordCase{"a comma ends a word", "No, I do not", {"no"}, "no"},
        WordCase{"underscore is a word character", "my_java_app", {"java"}, kNone},
        WordCase{"digits are word characters", "15 years", {"5"}, kNone},
        WordCase{"blank entries skipped, entry trimmed",
                 "Rust developer",
                 {"", "   ", "\t rust \n"},
                 "rust"},
        WordCase{"list order decides, not text order", "Python and Go", {"go", "python"}, "go"},
        WordCase{"the entry is literal text",
                 "pay $100k (negotiable)!",
                 {"a.c", "$100k (negotiable)"},
                 "$100k (negotiable)"},
        WordCase{"a dot is not a wildcard", "abc", {"a.c"}, kNone},
        WordCase{"an all-punctuation entry matches anywhere", "C++", {"+"}, "+"},
        WordCase{"a pattern-looking entry is literal", "a\\E b", {"\\E"}, "\\E"},
        WordCase{"nothing in an empty text", "", {"java"}, kNone},
        WordCase{"no entries, no match", "java", {}, kNone}));

// Letters and combining marks outside ASCII count as word characters too. "cafe\xCC\x81" is "cafe"
// followed by U+0301, so the plain "cafe" has no edge there. Chinese text has no spaces between
// words, so an entry matches between punctuation marks but not straight after other ideographs.
INSTANTIATE_TEST_SUITE_P(
    Unicode, FindBadWord,
    testing::Values(
        WordCase{"accented letter case-folds", "CAFÉ culture", {"café"}, "café"},
        WordCase{"accented word inside a longer one", "les cafés", {"café"}, kNone},
        WordCase{"accent is a letter at the edge", "Zürichsee", {"zürich"}, kNone},
        WordCase{"city before a comma", "Based in ZÜRICH, Switzerland", {"zürich"}, "zürich"},
        WordCase{"Cyrillic case-folds", "ИЩЕМ РАЗРАБОТЧИКА", {"разработчика"}, "разработчика"},
        WordCase{"Cyrillic letters are word characters", "разработчиков", {"разработчик"}, kNone},
        WordCase{"Greek final sigma folds", "ΛΟΓΙΣΤΗΣ", {"λογιστης"}, "λογιστης"},
        WordCase{
            "CJK between punctuation", "职位：软件工程师（北京）", {"软件工程师"}, "软件工程师"},
        WordCase{"CJK inside a run of letters", "高级软件工程师", {"软件工程师"}, kNone},
        WordCase{"a vowel sign belongs to its word", "कोई नहीं", {"को"}, kNone},
        WordCase{"the same word standing alone", "उस को दो", {"को"}, "को"},
        WordCase{"a combining accent belongs to its word", "cafe\xCC\x81", {"cafe"}, kNone},
        WordCase{"a non-breaking space separates", "senior\xC2\xA0java dev", {"java"}, "java"}));

// Ill-formed bytes act as separators and are not dropped: "Jav", two bad bytes and "a" do not join
// into "Java". That literal is split because a hex escape takes in every hex digit after it, and
// "a" is one.
INSTANTIATE_TEST_SUITE_P(
    InvalidUtf8, FindBadWord,
    testing::Values(
        WordCase{"a stray byte separates words", "Java\xFF developer", {"java"}, "java"},
        WordCase{"bad bytes around a word", "\xFEsecret\xFF", {"secret"}, "secret"},
        WordCase{"a cut sequence inside a word",
                 "Jav\xE2\x82"
                 "a",
                 {"java"},
                 kNone},
        WordCase{"only a broken lead byte", "\xC3", {"java"}, kNone},
        WordCase{"a broken entry does not stop the list", "go now", {"\xC3(", "go"}, "go"}));

// One matching entry is enough: "state" fails on the "s" after it, while "united states" ends at
// the question mark. The blank entry must be skipped, since the label is full of spaces.
TEST(LabelHas, AnyWordAsAWholeWord) {
  const std::string label = "are you able to work in the united states?";
  EXPECT_FALSE(support::text::label_has(label, {"state"}));
  EXPECT_TRUE(support::text::label_has(label, {"work"}));
  EXPECT_TRUE(support::text::label_has(label, {"state", "united states"}));
  EXPECT_FALSE(support::text::label_has(label, std::vector<std::string>{"stat", " ", "unite"}));
  EXPECT_TRUE(support::text::label_has(label, std::vector<std::string>{"able to"}));
}

TEST(FindBadWord, AnOversizedPhraseIsReportedAndTheRestStillTried) {
  testing_support::TempDir dir;
  testing_support::use_data_dir(dir.path());
  support::logger::setup_logging((dir / "log.txt").string(), support::logger::LevelSpec{"DEBUG"});
  // Too long for one compiled pattern; the text holds it, so a silent success would show too.
  const std::string huge(70'000, 'a');
  testing::internal::CaptureStdout();
  EXPECT_EQ(support::text::find_bad_word(huge + " rust", {huge, "rust"}), "rust");
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Couldn't use the phrase \"aaa"));
  // Too long for the one pattern of a prepared list too: its entries are then tried one by one.
  testing::internal::CaptureStdout();
  const support::text::PhraseList prepared(std::vector<std::string>{huge, "rust"});
  EXPECT_TRUE(prepared.found_in(huge + " rust"));
  EXPECT_FALSE(prepared.found_in("rusty " + huge));
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Couldn't use the phrase \"aaa"));
}

TEST(FindBadWord, ManyThreadsShareTheCacheWhileItFillsAndClears) {
  // More distinct phrases than the cache holds, so it is cleared while others are matching.
  constexpr int kThreads = 4;
  // Each round looks up two new phrases, so the threads bring 4 * 1,500 * 2 = 12,000 distinct ones
  // besides the shared "java".
  constexpr int kPhrases = 1'500;
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop goes on changing it. `wrong` can be captured by
    // reference because the threads are joined before it goes out of scope.
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < kPhrases; ++i) {
        const std::string word = "w" + std::to_string(t) + "x" + std::to_string(i);
        const std::string text = "we need " + word + " and java";
        // The added "y" makes the first entry miss, so the search must go on to "java". A nullopt
        // result also compares unequal and is counted.
        if (support::text::find_bad_word(text, {word + "y", "java"}) != "java") ++wrong;
        if (support::text::find_bad_word(text, {word}) != word) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(ToValidUtf8, ReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    std::string bytes;
    std::string expected;
  };
  const std::string r = "\xEF\xBF\xBD";
  // A cut but valid beginning such as E2 82 gives one replacement. C0 can never begin a sequence,
  // and A0 cannot follow ED, so those bytes are replaced one by one.
  const Case cases[] = {
      {"plain café 软件 😀", "plain café 软件 😀"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xE2\x82", r},  // one cut three-byte sequence is one subpart
      {"\xF0\x9F\x98"
       "A",
       r + "A"},
      {"\xC0\xAF", r + r},                  // overlong "/"
      {"\xED\xA0\x80", r + r + r},          // a surrogate is never well formed
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\x80\x80", r + r},                  // lone continuation bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(support::text::to_valid_utf8(c.bytes), c.expected);
    // The length of raw bytes must equal that of the repaired text, so each ill-formed subpart
    // counts as one character.
    EXPECT_EQ(support::text::length(c.bytes),
              support::text::length(support::text::to_valid_utf8(c.bytes)));
  }
  // Characters are counted, not bytes: 4 + 1 + 2 = 7, where the UTF-8 form takes 12 bytes.
  EXPECT_EQ(support::text::length("café 软件"), 7u);
}

TEST(WhiteSpace, TrimAndCollapseKnowUnicodeSpaces) {
  // U+00A0 and U+3000 go from the ends, while the two inner spaces stay.
  EXPECT_EQ(support::text::trim("\xC2\xA0 x  y\xE3\x80\x80\n"), "x  y");
  EXPECT_EQ(support::text::trim(" \t "), "");
  EXPECT_EQ(support::text::trim("\xFF "), "\xFF");
  // A mixed run such as U+00A0 with U+2003 becomes one plain space. Runs at the ends shrink to one
  // space as well and are not removed.
  EXPECT_EQ(support::text::collapse_spaces(" a \t\n b\xC2\xA0\xE2\x80\x83"
                                           "c "),
            " a b c ");
}

TEST(IgnoringCase, EqualityAndContainmentFoldUnicodeCase) {
  EXPECT_TRUE(support::text::equal_ignoring_case("Ingénieur", "INGÉNIEUR"));
  EXPECT_TRUE(support::text::equal_ignoring_case("Data Engineer", "data engineer"));
  EXPECT_FALSE(support::text::equal_ignoring_case("Data Engineer", "Data Engineers"));
  EXPECT_FALSE(support::text::equal_ignoring_case("Ingénieur", "Ingénieurs"));
  EXPECT_FALSE(support::text::equal_ignoring_case("a.c", "abc"));
  EXPECT_TRUE(support::text::contains_ignoring_case("Zürich, Switzerland", "ZÜRICH"));
  EXPECT_TRUE(support::text::contains_ignoring_case("London, England", "LONDON"));
  // The text comes first and the part looked for second, so swapping them changes the answer.
  EXPECT_FALSE(support::text::contains_ignoring_case("London", "London, England"));
  EXPECT_TRUE(support::text::contains_ignoring_case("anything", ""));
  // Only A to Z are lowered, so "À" keeps its case.
  EXPECT_EQ(support::text::ascii_lower("ÀBC Déf"), "Àbc déf");
}

TEST(Patterns, RemoveAndCaptureWithOurOwnPatterns) {
  // Patterns ignore case without a flag, and the spaces around a removed match remain.
  EXPECT_EQ(support::text::remove_matches("Senior Engineer, SENIOR staff", R"(\bsenior\b)"),
            " Engineer,  staff");
  EXPECT_EQ(support::text::remove_matches("a1b22c", R"(\d*)"), "abc");  // empty matches step on
  EXPECT_EQ(
      support::text::first_group("<TITLE>Jobs in Zürich</title>", "<title>jobs in (.+?)</title>"),
      "Zürich");
  EXPECT_EQ(support::text::first_group("no title", "<title>(.+?)</title>"), std::nullopt);
  // The pattern matches here, but its group took no part, which gives nullopt. first_groups below
  // returns an empty string for such a group instead.
  EXPECT_EQ(support::text::first_group("ab", "a(x)?b"), std::nullopt);
  using Groups = std::vector<std::string>;
  EXPECT_EQ(support::text::first_groups("2 Days ago, 3 weeks ago", R"((\d+) (day|week)s? ago)", 2),
            (Groups{"2", "Day"}));
  EXPECT_EQ(support::text::first_groups("ab", "a(x)?(b)", 2), (Groups{"", "b"}));
  EXPECT_EQ(support::text::first_groups("none", "(x)", 1), std::nullopt);
  EXPECT_EQ(support::text::every_first_group("1 yr, 22 yrs, Ü 333", R"((\d+))"),
            (Groups{"1", "22", "333"}));
  // Empty matches step on by one whole character, never into the middle of one.
  EXPECT_EQ(support::text::every_first_group("aÜb", "(x?)"), (Groups{"", "", "", ""}));
  EXPECT_EQ(support::text::every_first_group("", "(x)"), Groups{});
  try {
    (void)support::text::first_group("x", "(unclosed");
    FAIL() << "expected an error";
  } catch (const Error& e) {
    // A pattern that does not compile throws a configuration error that quotes the pattern.
    EXPECT_EQ(e.kind, ErrorKind::kConfig);
    EXPECT_THAT(e.what(), HasSubstr("(unclosed"));
  }
}

}  // namespace
}  // namespace corvane
