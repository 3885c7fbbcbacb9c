#pragma once
// support/json_file.h: reading small JSON files (telling a missing file from one that cannot be
// read), the nesting limit every parse of outside input keeps, and the house writing style.
// State: none. Threads: any.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::support::json_file {

// Deeper nesting than this is refused wherever outside input is parsed (request bodies, model
// replies, files, downloaded indexes): nlohmann's writer and our own walks recurse once a level.
inline constexpr int kMaxNesting = 64;
inline constexpr std::string_view kTooDeep = "it is nested deeper than 64 levels";

// Whether `text`'s arrays and objects nest deeper than kMaxNesting (brackets in strings do not
// count). Reads the text once, without parsing it.
bool too_deep(std::string_view text);

// How a JSON object file was found, told apart: missing (a first start), read, or there but
// unreadable, which no writer may replace.
struct Loaded {
  enum class State { kMissing, kRead, kDamaged };
  State state = State::kMissing;
  std::string problem;  // when damaged, in plain words: "there is a mistake at line 3, column 5"
  bool damaged() const { return state == State::kDamaged; }
};

// Reads the object of `path` into `object` (an empty object unless the file reads).
Loaded load_object(const std::filesystem::path& path, nlohmann::ordered_json& object);

// The sentence that tells the user a file of theirs is there but cannot be read: which file
// (`what`, e.g. "settings"), what is wrong, that nothing was written over it, and what to do.
std::string damaged_sentence(std::string_view what, const std::filesystem::path& path,
                             const Loaded& loaded);

// The JSON object in `path`, or an empty object when the file is missing, unreadable, not
// valid UTF-8 JSON, nested too deep, or holds anything but an object at its top level. Never
// throws. For files that are only ever replaced whole; a file read to be changed and written
// back goes through load_object.
nlohmann::ordered_json read_object(const std::filesystem::path& path);

// Same rule for text already in memory.
nlohmann::ordered_json parse_object(std::string_view text);

// A member read as text: the string itself, or "" when it is missing or anything but a string.
std::string text_member(const nlohmann::ordered_json& object, const char* key);

// A member read as a number: missing, null or blank text is 0; a JSON number, or a text that is
// one number with blanks around it, is its value; anything else (a word, a boolean, a list) and
// NaN give nullopt.
std::optional<double> number_member(const nlohmann::ordered_json& object, const char* key);

// Two-space indentation, non-ASCII characters written as they are.
std::string dump_pretty(const nlohmann::ordered_json& value);

}  // namespace corvane::support::json_file
