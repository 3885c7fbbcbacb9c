#pragma once
// support/text.h: whole-word phrase matching and the small Unicode-aware text helpers built on
// the same regular-expression engine (PCRE2 with UTF and Unicode properties).
//
// Word characters are letters of every script, digits, combining marks and "_". Marks count so
// that a word written in an Indic script, or a decomposed "é", is never cut in the middle of a
// letter. Case is ignored with Unicode simple case folding.
//
// Text that is not valid UTF-8 is never rejected: each ill-formed sequence is read as U+FFFD.
// State: one process-wide cache of compiled patterns (bounded; cleared when full).
// Threads: any; the cache has its own lock, and match scratch space is per thread.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::support::text {

// The first entry of `words`, in list order, that occurs in `text` as a whole word, returned
// trimmed; nullopt when none does. Each entry is trimmed, skipped when empty, and taken
// literally. An entry whose first character is a word character must not follow a word
// character in `text`, and one whose last character is a word character must not be followed by
// one; a punctuation edge has no condition, so ".NET" is found in "ASP.NET" and "C++" in "C++,".
// Never throws on text input.
std::optional<std::string> find_bad_word(std::string_view text,
                                         const std::vector<std::string>& words);

// Whether any of `words` occurs in `label` as a whole word: the test of find_bad_word.
bool label_has(std::string_view label, std::initializer_list<std::string_view> words);
bool label_has(std::string_view label, const std::vector<std::string>& words);

// A phrase list prepared once, for a constant list tested against text after text (the names
// of every country, say): found_in(text) is label_has(text, phrases), with the entries trimmed,
// checked and compiled once into one pattern, so a text is scanned once for the whole list.
// Copies share the prepared list.
class PhraseList {
 public:
  PhraseList(std::initializer_list<std::string_view> phrases);
  explicit PhraseList(const std::vector<std::string>& phrases);

  bool found_in(std::string_view text) const;

 private:
  struct Codes;
  static std::shared_ptr<const Codes> prepare(const std::vector<std::string>& phrases);
  std::shared_ptr<const Codes> codes_;
};

// `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD, one per maximal ill-formed
// subpart (the Unicode recommendation, which is also what common decoders do).
std::string to_valid_utf8(std::string_view bytes);

// `s` without leading and trailing white space (ASCII and Unicode white space).
std::string_view trim(std::string_view s);

// `s` with every run of white space (ASCII and Unicode) replaced by one space; not trimmed.
std::string collapse_spaces(std::string_view s);

// `s` with the ASCII letters lower-cased; every other byte unchanged.
std::string ascii_lower(std::string_view s);

// Equality and containment ignoring case (Unicode simple case folding), on literal text.
bool equal_ignoring_case(std::string_view a, std::string_view b);
bool contains_ignoring_case(std::string_view haystack, std::string_view needle);

// `s` with the five characters markup reserves (& < > " ') as entities: safe as HTML or XML
// text and inside a quoted attribute.
std::string html_escaped(std::string_view s);

// `s` in single quotes (double quotes when it holds a single quote and no double one), with
// backslashes, the quote and line breaks escaped: how the history and the messages print texts.
std::string py_quoted(std::string_view s);

// The number of code points in `s` (ill-formed sequences count as U+FFFD would).
std::size_t length(std::string_view s);

// The class of word characters, for patterns that must agree with find_bad_word's edges.
inline constexpr std::string_view kWordClass = R"([\p{L}\p{N}\p{M}_])";

// Patterns below are PCRE2 syntax, matched with case ignored and Unicode properties on; they
// are our own constants, so a pattern that does not compile is a programming error and throws
// Error(kConfig) with PCRE2's reason.

// `text` with every match of `pattern` removed.
std::string remove_matches(std::string_view text, std::string_view pattern);

// Capture group 1 of the first match of `pattern` in `text`; nullopt when there is no match or
// the group did not take part.
std::optional<std::string> first_group(std::string_view text, std::string_view pattern);

// Capture groups 1 to `count` of the first match of `pattern` in `text` ("" for a group that did
// not take part); nullopt when there is no match.
std::optional<std::vector<std::string>> first_groups(std::string_view text,
                                                     std::string_view pattern, std::size_t count);

// Capture groups 1 to `count` of every match of `pattern` in `text` ("" for a group that did not
// take part), left to right, matches not overlapping.
std::vector<std::vector<std::string>> every_groups(std::string_view text, std::string_view pattern,
                                                   std::size_t count);

// Capture group 1 of every match of `pattern` in `text`, left to right, matches not overlapping.
std::vector<std::string> every_first_group(std::string_view text, std::string_view pattern);

}  // namespace corvane::support::text
