#pragma once
// settings/sections.h: the five settings sections, their built-in defaults and the user's
// overlay file (user_config.json).
// State: each section is built once per process, the first time it is asked for, and kept.
// Threads: section() may be called from any thread; the overlay is re-read on every
// load_user_config() call.
//
// A section is a JSON object holding every key of the section in its defined order. Values keep
// whatever kind the overlay gave them: checking kinds and ranges is the validator's job.

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::settings {

inline constexpr std::array<std::string_view, 5> kSectionNames = {
    "secrets", "personals", "questions", "search", "settings"};

// The built-in defaults of a section, untouched by any overlay.
// Throws Error(kConfig) for a name that is not a section.
const nlohmann::ordered_json& defaults(std::string_view section_name);

// The whole overlay, re-read from USER_CONFIG_PATH. Never fails: a missing, unreadable or
// unparsable file, or one whose top level is not an object, gives an empty object.
nlohmann::ordered_json load_user_config();

// Overlays one section in place. Only the part of `section_name` after its last dot names the
// section. Keys the section does not define are ignored; values are taken as they stand. For
// "secrets" a stored password wins, and with a service base address the hosted connection
// replaces the five AI connection keys.
void apply(std::string_view section_name, nlohmann::ordered_json& values);

// The effective section: defaults overlaid once, then kept for the life of the process.
const nlohmann::ordered_json& section(std::string_view section_name);

// All five effective sections as one object {name: section}, in kSectionNames order.
nlohmann::ordered_json all_sections();

// Typed reads of one effective value. Throw Error(kConfig) naming the key when the value has
// another kind (the start-up check refuses such settings before the bot relies on them).
std::string text(std::string_view section_name, std::string_view key);
long long integer(std::string_view section_name, std::string_view key);
bool boolean(std::string_view section_name, std::string_view key);
std::vector<std::string> list(std::string_view section_name, std::string_view key);

// Forgets the kept sections, so the next section() call reads the overlay again.
void reset_for_test();

}  // namespace corvane::settings
