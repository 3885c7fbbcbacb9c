#pragma once
// support/json_file.h: tolerant reading and the house writing style of small JSON files.
// State: none. Threads: any.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::support::json_file {

// The JSON object in `path`, or an empty object when the file is missing, unreadable, not
// valid UTF-8 JSON, or holds anything but an object at its top level. Never throws.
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
