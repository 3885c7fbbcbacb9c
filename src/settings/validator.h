#pragma once
// settings/validator.h: the bot's start-up check of the loaded settings, before it does any work.
// State: none; each section's label is passed along for the length of one check. Threads: any.
//
// The sections are checked in a fixed order, and the keys within each section in a fixed order.
// The first value that fails ends the check with an Error whose message is written for the user,
// so one run reports one problem. Kinds: kWrongType when a value has the wrong kind, kBadValue
// when it has the right kind but lies outside its range or choices; callers treat both alike.
//
// A key missing from a section object counts as null. Text lengths count Unicode characters.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::settings {
struct Setting;
}

namespace corvane::settings::validator {

// Returns true when `value` is a whole number (a JSON integer, not a Boolean, not 10.0) of at
// least `min_value`. Throws kWrongType otherwise, or kBadValue when it is below `min_value`.
// `label` names the settings section in the message, e.g. "config/settings".
bool check_int(const nlohmann::ordered_json& value, std::string_view name, std::string_view label,
               long long min_value = 0);

// Returns true when `value` is exactly true or false. Throws kBadValue for anything else,
// including values of another kind such as 1 or "True".
bool check_boolean(const nlohmann::ordered_json& value, std::string_view name,
                   std::string_view label);

// Returns true when `value` is a text of at least `min_length` characters and, when `options`
// is not empty, exactly one of them. Throws kWrongType for a non-text, kBadValue otherwise.
bool check_string(const nlohmann::ordered_json& value, std::string_view name,
                  const std::vector<std::string_view>& options = {}, std::size_t min_length = 0);

// Returns true when `value` is a list of at least `min_length` texts, each exactly one of
// `options` when that is not empty. Throws kWrongType for a non-list or a non-text element,
// kBadValue otherwise; the first bad element decides.
bool check_list(const nlohmann::ordered_json& value, std::string_view name,
                const std::vector<std::string_view>& options = {}, std::size_t min_length = 0);

// Returns true when `value` is a number or null. Throws kWrongType otherwise.
bool check_number_or_nothing(const nlohmann::ordered_json& value, std::string_view name);

// How `value` goes past its setting's upper limits, in one plain sentence with the figures, e.g.
// "This is too long: at most 200 characters (you have 254)."; nullopt when it keeps them, or is
// not a text or a list. A list's entries are counted first, then each entry's characters.
std::optional<std::string> over_limit(const settings::Setting& setting,
                                      const nlohmann::ordered_json& value);

// Checks one value against its setting's rules (upper limits, kind, minimum, options, pattern)
// and throws as above; a value past an upper limit is refused with "Invalid input for {name}. "
// and over_limit's sentence. The panel's save and the start-up check both come here, so they
// never disagree.
void check_setting(const settings::Setting& setting, const nlohmann::ordered_json& value);

// What the setting's rules ask for, in one plain sentence for the panel's form, e.g. "Use a
// whole number of 1 or more, without a decimal point."
std::string what_it_takes(const settings::Setting& setting);

// Checks every setting of one section, in the table's order, on `values` (key to value).
void check_section(std::string_view section_name, const nlohmann::ordered_json& values);

// Checks the sections in kCheckOrder, taking each from `sections` ({section_name: values}; a
// missing section counts as an empty one). Returns true; a failure is always thrown, never
// returned.
bool validate_config(const nlohmann::ordered_json& sections);

}  // namespace corvane::settings::validator
