/*
 * Turns the rules in the settings table into pass-or-throw checks and user-facing messages. A
 * whole configuration is walked section by section, then entry by entry in table order. A missing
 * key arrives as null and meets the same rules as a present value. Each value first meets its
 * upper limits, then the check for its kind, then its pattern, and the first failure leaves by
 * exception, so later steps may rely on what earlier ones proved. The helpers at the top hold no
 * changing state; they count characters, compare numbers and word the messages.
 */
#include "settings/validator.h"

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "settings/table.h"
#include "support/text.h"

namespace corvane::settings::validator {
namespace {

using Json = nlohmann::ordered_json;
using Options = std::vector<std::string_view>;

// A value as the messages' own vocabulary writes it (True, None, ['a', 'b']), so what the user
// reads matches the words of the solution lines around it.
std::string render(const Json& value, bool nested);

// Recurses through lists and mappings with `nested` set, so only a top-level text stays bare. For
// example, ["a", true, null] becomes ['a', True, None], while the text a alone stays a, because
// the messages put their own quotes around it.
std::string render(const Json& value, bool nested) {
  switch (value.type()) {
    case Json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      return nested ? support::text::py_quoted(text) : text;
    }
    case Json::value_t::boolean:
      return value.get<bool>() ? "True" : "False";
    case Json::value_t::array: {
      std::string out = "[";
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (i > 0) out += ", ";
        out += render(value[i], true);
      }
      return out + "]";
    }
    case Json::value_t::object: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ", ";
        first = false;
        out += support::text::py_quoted(key) + ": " + render(member, true);
      }
      return out + "}";
    }
    // A parsed integer is stored as unsigned when it is not negative and as signed when it is, so
    // both tags have to be handled as one kind here and in type_name.
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      // dump() writes the shortest form that reads back the same, and keeps ".0" on a whole
      // float, so 10.0 does not pass for the whole number it is refused as.
      return value.dump();
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
      break;
  }
  return "None";
}

std::string render(const Json& value) { return render(value, false); }

std::string type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return "text";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "whole number";
    case Json::value_t::number_float:
      return "number";
    case Json::value_t::boolean:
      return "Boolean";
    case Json::value_t::array:
      return "list";
    case Json::value_t::object:
      return "mapping";
    case Json::value_t::binary:
      return "binary data";
    case Json::value_t::null:
    case Json::value_t::discarded:
      break;
  }
  return "nothing (null)";
}

// Options are put between plain quotes without escaping, unlike the user's values in render, and
// an empty option shows as ''.
std::string render_options(const Options& options) {
  std::string out = "[";
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (i > 0) out += ", ";
    out += "'";
    out += options[i];
    out += "'";
  }
  return out + "]";
}

// The comparison is exact, byte for byte: case and surrounding spaces count.
bool is_one_of(const std::string& text, const Options& options) {
  for (const std::string_view option : options) {
    if (text == option) return true;
  }
  return false;
}

// Users count letters, not bytes: "Zoë" is three characters long. Parsed JSON text is valid
// UTF-8, so every byte that does not continue a sequence starts a character.
std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) {
    // Continuation bytes have the bit form 10xxxxxx, so masking with 0xC0 leaves 0x80 for them
    // alone. "Zoë" is the bytes 5A 6F C3 AB; AB is skipped and the count is 3. A separate
    // combining accent counts as a character of its own.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// 10000 as a person reads it: 10,000 (n is never negative here).
std::string with_commas(long long n) {
  // Built forwards: GCC 12 warns falsely (-Wrestrict) on inserting into the digits.
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come form full groups of three. For 10000 that
    // is at i = 2, with three digits left; the i > 0 test keeps 100 from becoming ",100".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Needs a value already known to be an integer; check_int tests that before calling.
bool below(const Json& whole_number, long long min_value) {
  // Unsigned first: a value past the signed range must not wrap round to a negative number.
  if (whole_number.is_number_unsigned()) {
    // A value stored as unsigned cannot be below zero or a negative minimum, so those cases end
    // here. The test also keeps a negative minimum out of the cast, which would turn -1 into the
    // largest 64-bit number and make everything seem too low.
    return min_value > 0 &&
           whole_number.get<std::uint64_t>() < static_cast<std::uint64_t>(min_value);
  }
  return whole_number.get<std::int64_t>() < min_value;
}

// The multi-line messages are kept line by line, as the user reads them in the dialog.
std::string join_lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& line : lines) {
    // The address comparison finds the first line by position, not by content, so an empty string
    // later in the list still yields a blank line.
    if (&line != lines.begin()) out += '\n';
    out += line;
  }
  return out;
}

std::string invalid_input(std::string_view name) {
  return "Invalid input for " + std::string(name) + ". ";
}

// Returns a reference and copies nothing: it points into `section`, which must outlive it, or to
// the shared null below. A `section` that is not an object counts as having no keys.
const Json& value_of(const Json& section, std::string_view key) {
  // Static, because the returned reference has to stay valid after the call.
  static const Json kNull = nullptr;
  if (!section.is_object()) return kNull;
  const auto it = section.find(std::string(key));
  return it == section.end() ? kNull : *it;
}

bool fits_pattern(const std::string& text, std::string_view pattern) {
  // The parentheses keep an alternation whole: without them, a|b would mean "starts with a" or
  // "ends with b". \z, unlike $, also refuses a trailing newline. This outer group takes number 1,
  // so a numbered back-reference inside a table pattern has to count from 2.
  return support::text::first_group(text, "\\A(" + std::string(pattern) + ")\\z").has_value();
}

}  // namespace

bool check_int(const Json& value, std::string_view name, std::string_view label,
               long long min_value) {
  const std::string n(name);
  const std::string l(label);
  // is_number_integer() is false for Booleans and for floats such as 10.0, which is the point.
  if (!value.is_number_integer()) {
    fail(ErrorKind::kWrongType,
         join_lines({
             "The variable \"" + n + "\" in \"" + l + "\" must be an Integer!",
             "Received \"" + render(value) + "\" of type \"" + type_name(value) + "\" instead!",
             "",
             "Solution:",
             "Please open \"" + l + "\" and update \"" + n + "\" to be an Integer.",
             "Example: `" + n + " = 10`",
             "",
             "NOTE: Do NOT surround Integer values in quotes (\"10\")X !",
         }) + "\n\n");
  }
  // Only integers get this far, since fail throws. The minimum itself is accepted: with a minimum
  // of 1, 1 passes and 0 is refused.
  if (below(value, min_value)) {
    fail(ErrorKind::kBadValue,
         join_lines({
             "The variable \"" + n + "\" in \"" + l +
                 "\" expects an Integer greater than or equal to `" + std::to_string(min_value) +
                 "`! Received `" + render(value) + "` instead!",
             "",
             "Solution:",
             "Please open \"" + l + "\" and update \"" + n + "\" accordingly.",
         }));
  }
  return true;
}

bool check_boolean(const Json& value, std::string_view name, std::string_view label) {
  // Returning early spares the good case the message building; beyond this line the function can
  // only end by throwing.
  if (value.is_boolean()) return true;
  const std::string n(name);
  const std::string l(label);
  fail(ErrorKind::kBadValue,
       join_lines({
           "The variable \"" + n + "\" in \"" + l +
               "\" expects a Boolean input `True` or `False`, not \"" + render(value) +
               "\" of type \"" + type_name(value) + "\" instead!",
           "",
           "Solution:",
           "Please open \"" + l + "\" and update \"" + n +
               "\" to either `True` or `False` (case-sensitive, T and F must be "
               "CAPITAL/uppercase).",
           "Example: `" + n + " = True`",
           "",
           "NOTE: Do NOT surround Boolean values in quotes (\"True\")X !",
       }) + "\n\n");
}

// The kind is tested first because get_ref throws the JSON library's own error on a mismatch,
// which would replace the message meant for the user. Length comes next, then the choices.
bool check_string(const Json& value, std::string_view name, const Options& options,
                  std::size_t min_length) {
  if (!value.is_string()) fail(ErrorKind::kWrongType, invalid_input(name) + "Expecting a String!");
  const auto& text = value.get_ref<const std::string&>();
  if (min_length > 0 && characters(text) < min_length) {
    fail(ErrorKind::kBadValue, invalid_input(name) + "Expecting a String of length at least " +
                                   std::to_string(min_length) + "!");
  }
  // An empty text is held to the choices as well, so it passes only when "" is one of them.
  if (!options.empty() && !is_one_of(text, options)) {
    fail(ErrorKind::kBadValue, invalid_input(name) + "Expecting a value from " +
                                   render_options(options) + ", not " + text + "!");
  }
  return true;
}

bool check_list(const Json& value, std::string_view name, const Options& options,
                std::size_t min_length) {
  if (!value.is_array()) fail(ErrorKind::kWrongType, invalid_input(name) + "Expecting a List!");
  // The count is tested before the entries are looked at, so a short list is reported as short
  // even if its entries are also wrong. With a minimum of 0 an empty list passes, whatever the
  // options, and duplicates are accepted.
  if (value.size() < min_length) {
    fail(ErrorKind::kBadValue, invalid_input(name) + "Expecting a List of length at least " +
                                   std::to_string(min_length) + "!");
  }
  for (const Json& element : value) {
    if (!element.is_string()) {
      fail(ErrorKind::kWrongType,
           invalid_input(name) + "All elements in the list must be strings!");
    }
    const auto& text = element.get_ref<const std::string&>();
    if (!options.empty() && !is_one_of(text, options)) {
      fail(ErrorKind::kBadValue, invalid_input(name) + "Expecting all elements to be values from " +
                                     render_options(options) + ". This \"" + text +
                                     "\" is NOT in options!");
    }
  }
  return true;
}

bool check_number_or_nothing(const Json& value, std::string_view name) {
  // No range is applied: -3, 0 and 2.5 all pass, while true and "5" are refused.
  if (value.is_null() || (value.is_number() && !value.is_boolean())) return true;
  fail(ErrorKind::kWrongType, invalid_input(name) + "Expecting a number, or null for none!");
}

// Runs before the kind check, so it must cope with a value of any type. For a whole-number setting
// the setting's kind picks the test; otherwise the value's own type does.
std::optional<std::string> over_limit(const settings::Setting& setting, const Json& value) {
  if (setting.kind == settings::Kind::kWholeNumber) {
    // A value that is not an integer is left for check_int, which explains the wrong kind.
    if (setting.at_most <= 0 || !value.is_number_integer()) return std::nullopt;
    // Values stored as unsigned are compared as unsigned: 18446744073709551615 read as signed
    // would be -1 and slip under the limit. at_most is positive here, so its cast keeps its value.
    const bool over =
        value.is_number_unsigned()
            ? value.get<unsigned long long>() > static_cast<unsigned long long>(setting.at_most)
            : value.get<long long>() > setting.at_most;
    if (!over) return std::nullopt;
    return "This is too high: at most " + with_commas(setting.at_most) + ".";
  }
  if (value.is_string() && setting.at_most > 0) {
    const std::size_t have = characters(value.get_ref<const std::string&>());
    // The limit is inclusive: with at_most 200, a text of 200 characters passes and one of 201 is
    // reported.
    if (have <= static_cast<std::size_t>(setting.at_most)) return std::nullopt;
    return "This is too long: at most " + with_commas(setting.at_most) + " characters (you have " +
           with_commas(static_cast<long long>(have)) + ").";
  }
  if (!value.is_array()) return std::nullopt;
  if (setting.at_most > 0 && value.size() > static_cast<std::size_t>(setting.at_most)) {
    return "This list is too long: at most " + with_commas(setting.at_most) +
           " entries (you have " + with_commas(static_cast<long long>(value.size())) + ").";
  }
  if (setting.entry_at_most <= 0) return std::nullopt;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // An entry that is not a text has no length to measure; check_list refuses it later.
    if (!value[i].is_string()) continue;
    const std::size_t has = characters(value[i].get_ref<const std::string&>());
    if (has > static_cast<std::size_t>(setting.entry_at_most)) {
      // Entries are numbered from 1 for the reader, and only the first one that is too long is
      // named.
      return "Entry " + std::to_string(i + 1) + " is too long: at most " +
             with_commas(setting.entry_at_most) + " characters (it has " +
             with_commas(static_cast<long long>(has)) + ").";
    }
  }
  return std::nullopt;
}

void check_setting(const settings::Setting& setting, const Json& value) {
  const std::string label = "config/" + std::string(setting.section);
  const std::string_view name = setting.key;
  // The limits come first, so the panel can tell the person the figures beside the field.
  if (auto too_long = over_limit(setting, value)) {
    fail(ErrorKind::kBadValue, invalid_input(name) + *too_long);
  }
  switch (setting.kind) {
    case settings::Kind::kText:
      // at_least must not be negative here or for lists: the cast to an unsigned size would turn
      // -1 into an enormous minimum length.
      check_string(value, name, setting.options, static_cast<std::size_t>(setting.at_least));
      // check_string has proved the value is a text, so get_ref cannot throw. An empty text skips
      // the pattern, which lets an optional field stay blank; at_least of 1 or more is what makes
      // it required.
      if (!setting.pattern.empty() && !value.get_ref<const std::string&>().empty() &&
          !fits_pattern(value.get<std::string>(), setting.pattern)) {
        fail(ErrorKind::kBadValue, invalid_input(name) + "Expecting " + std::string(setting.shape) +
                                       ", not " + value.get<std::string>() + "!");
      }
      break;
    case settings::Kind::kWholeNumber:
      check_int(value, name, label, setting.at_least);
      break;
    case settings::Kind::kBoolean:
      check_boolean(value, name, label);
      break;
    case settings::Kind::kList:
      // Has to come before the pattern loop, which reads each item as a string without testing it.
      check_list(value, name, setting.options, static_cast<std::size_t>(setting.at_least));
      if (setting.pattern.empty()) break;
      for (const Json& item : value) {
        // Here an empty entry gets no exemption: each entry has to match the pattern.
        if (fits_pattern(item.get<std::string>(), setting.pattern)) continue;
        fail(ErrorKind::kBadValue, invalid_input(name) + "Expecting " + std::string(setting.shape) +
                                       ", not " + item.get<std::string>() + "!");
      }
      break;
    case settings::Kind::kNumberOrNothing:
      check_number_or_nothing(value, name);
      break;
  }
}

std::string what_it_takes(const settings::Setting& setting) {
  std::string choices;
  for (const std::string_view option : setting.options) {
    // An empty option would leave a stray comma in the sentence: "", "a", "b" is shown as "a, b".
    // If "" is the sole option, the setting is described as though it had no choices.
    if (option.empty()) continue;
    if (!choices.empty()) choices += ", ";
    choices += option;
  }
  const std::string n = std::to_string(setting.at_least);
  switch (setting.kind) {
    case settings::Kind::kWholeNumber:
      return "Use a whole number of " + n + " or more, without a decimal point.";
    case settings::Kind::kBoolean:
      return "Turn it on or off.";
    case settings::Kind::kList:
      if (!choices.empty()) return "Each entry must be one of: " + choices + ".";
      return "Use at least " + n + (setting.at_least == 1 ? " entry." : " entries.");
    case settings::Kind::kNumberOrNothing:
      return "Use a number, or leave it empty.";
    case settings::Kind::kText:
      break;
  }
  // For a text the most specific rule wins: its choices, then its pattern in words, then its
  // minimum length.
  if (!choices.empty()) return "Pick one of: " + choices + ".";
  if (!setting.shape.empty()) return "Use " + std::string(setting.shape) + ".";
  return "Use at least " + n + (setting.at_least == 1 ? " character." : " characters.");
}

void check_section(std::string_view section_name, const Json& values) {
  for (const settings::Setting& setting : settings::table()) {
    // The walk follows the table, not `values`, so keys the table does not know are ignored. A
    // missing key becomes null, which passes only for kNumberOrNothing.
    if (setting.section == section_name) check_setting(setting, value_of(values, setting.key));
  }
}

bool validate_config(const Json& sections) {
  for (const std::string_view name : settings::kCheckOrder) {
    // A missing section arrives as null, and value_of then gives null for each of its keys, just
    // as an empty object would.
    check_section(name, value_of(sections, name));
  }
  return true;
}

}  // namespace corvane::settings::validator
