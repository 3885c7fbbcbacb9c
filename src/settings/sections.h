#pragma once
// settings/sections.h: the five settings sections, their built-in defaults and the user's
// overlay file (user_config.json).
// State: none; every read_snapshot() and load_user_config() reads the overlay afresh.
// Threads: any.
//
// A section is a JSON object holding every key of the section in its defined order. Values keep
// whatever kind the overlay gave them: checking kinds and ranges is the validator's job.

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/table.h"
#include "settings/values.h"

namespace corvane::settings {

// The built-in defaults of a section (from the table of settings), untouched by any overlay.
// Throws Error(kConfig) for a name that is not a section.
const nlohmann::ordered_json& defaults(std::string_view section_name);

// The whole overlay, re-read from USER_CONFIG_PATH. Never fails: a missing, unreadable or
// unparsable file, or one whose top level is not an object, gives an empty object.
nlohmann::ordered_json load_user_config();

// Reads the overlay for a change that writes it back into `overlay`, and returns "", or, when
// the file is there but cannot be read, the sentence that says so (user_config_problem's): the
// caller then writes nothing, so the user's settings stay on disk to be mended.
std::string load_user_config_for_change(nlohmann::ordered_json& overlay);

// The sentence that tells the user user_config.json is there but cannot be read (where, that
// nothing was written over it, what to do); nullopt when it reads or is missing.
std::optional<std::string> user_config_problem();

// Overlays one section in place. Only the part of `section_name` after its last dot names the
// section. Keys the section does not define are ignored; values are taken as they stand. For
// "secrets" a stored password wins, a stored AI key stands in for a missing llm_api_key, and
// with a service base address the hosted connection
// replaces the five AI connection keys.
void apply(std::string_view section_name, nlohmann::ordered_json& values);

// The five effective sections read together at one moment: the defaults, one read of the overlay
// and one of the credential store, and the typed values read from them once. A snapshot owns its
// values and never changes, so copies are cheap and may be shared between threads. The bot takes
// one at start; the panel one per request.
struct Snapshot {
  // {name: section} in kSectionNames order. Shared: nothing ever writes to it after the read.
  std::shared_ptr<const nlohmann::ordered_json> sections;
  // The same values typed; a value of another kind reads as its default, which the start-up
  // check refuses before the bot does any work.
  std::shared_ptr<const Values> values;

  const Values* operator->() const { return values.get(); }

  // One effective section. Throws Error(kConfig) for a name that is not a section.
  const nlohmann::ordered_json& section(std::string_view section_name) const;

  // The raw value, whatever its kind (null when the key is not in the section).
  const nlohmann::ordered_json& raw(std::string_view section_name, std::string_view key) const;
};

// A fresh snapshot of this process's settings (USER_CONFIG_PATH, the credential store, the
// service base address). Never fails: a broken overlay reads as empty.
Snapshot read_snapshot();

// What the credential store holds for the settings, each nullopt when it holds none.
struct StoredSecrets {
  std::optional<std::string> password;  // wins over secrets.password
  std::optional<std::string> ai_key;    // used when the overlay gives llm_api_key no real key
};

// What the credential store holds now (nullopt for both when it cannot be reached).
StoredSecrets stored_secrets();

// The snapshot these inputs give: `overlay` as load_user_config() returns it, what the
// credential store holds, and the service base address ("" for none).
Snapshot snapshot_of(const nlohmann::ordered_json& overlay, const StoredSecrets& stored,
                     const std::string& server_url);

}  // namespace corvane::settings
