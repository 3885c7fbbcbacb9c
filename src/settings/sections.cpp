/*
 * Builds the effective settings in layers: the table's defaults, then the user's file, then the
 * stored secrets, and last the hosted connection when a server URL is set. apply() does this for
 * one section the caller already holds, while snapshot_of() does it for all sections and derives
 * the typed values from the same JSON. Both go through overlay_section, which keeps the precedence
 * identical.
 */
#include "settings/sections.h"

#include <map>
#include <nlohmann/json.hpp>

#include "core/error.h"
#include "settings/credential_store.h"
#include "support/json_file.h"
#include "support/product.h"

namespace corvane::settings {
namespace {

using json = nlohmann::ordered_json;

std::map<std::string, json, std::less<>> build_defaults() {
  std::map<std::string, json, std::less<>> all;
  // Seeding by name first keeps a section that has no settings present as an empty object, so
  // defaults() does not reject it.
  for (const auto name : kSectionNames) all[std::string(name)] = json::object();
  for (const Setting& setting : table()) {
    all[std::string(setting.section)][std::string(setting.key)] = default_of(setting);
  }
  return all;
}

// Built on first use and never changed afterwards, so references handed out by defaults() stay
// valid while the program runs.
const std::map<std::string, json, std::less<>>& all_defaults() {
  static const std::map<std::string, json, std::less<>> kDefaults = build_defaults();
  return kDefaults;
}

// "config.secrets" gives "secrets"; a name without a dot comes back whole.
std::string_view last_part(std::string_view qualified) {
  const auto dot = qualified.rfind('.');
  return dot == std::string_view::npos ? qualified : qualified.substr(dot + 1);
}

// The service's own OpenAI-compatible endpoint stands in for the user's AI settings.
void apply_hosted_connection(json& secrets, const std::string& server_url) {
  secrets["use_AI"] = true;
  secrets["ai_provider"] = "openai";
  secrets["llm_api_url"] = server_url + "/v1";
  secrets["llm_model"] = "default";
  secrets["llm_api_key"] = "none-given";
}

// Lets raw() return a reference even when the key is missing.
const json& null_value() {
  static const json kNull;
  return kNull;
}

// Whether the overlay's llm_api_key is a real key, not blank and not the no-key marker.
bool has_real_key(const json& values) {
  const auto it = values.find("llm_api_key");
  if (it == values.end() || !it->is_string()) return false;
  const std::string key = it->get<std::string>();
  return key.find_first_not_of(" \t\r\n") != std::string::npos && key != "none-given";
}

void overlay_section(const std::string& name, json& values, const json& overlay,
                     const StoredSecrets& stored, const std::string& server_url) {
  // Only keys already in `values` are taken over, so an unknown key in the file is ignored, and a
  // section that is missing or not an object changes nothing.
  if (const auto member = overlay.find(name); member != overlay.end() && member->is_object()) {
    for (const auto& [key, value] : member->items()) {
      if (values.contains(key)) values[key] = value;
    }
  }
  if (name != "secrets") return;
  // The stored password replaces one from the file, but the stored AI key only fills a gap:
  // "none-given" in the file yields to it, "abc" stays.
  if (stored.password) values["password"] = *stored.password;
  // A key in the file keeps working; one saved from the panel's model card lives in the store.
  if (stored.ai_key && !has_real_key(values)) values["llm_api_key"] = *stored.ai_key;
  // Must come last, since it overwrites whatever key and model the earlier layers chose.
  if (!server_url.empty()) apply_hosted_connection(values, server_url);
}

}  // namespace

const json& defaults(std::string_view section_name) {
  const auto& table = all_defaults();
  const auto it = table.find(section_name);
  if (it == table.end()) {
    fail(ErrorKind::kConfig, "There is no settings section \"" + std::string(section_name) + "\".");
  }
  return it->second;
}

json load_user_config() {
  return support::json_file::read_object(support::product::current().USER_CONFIG_PATH);
}

std::string load_user_config_for_change(json& overlay) {
  const auto& path = support::product::current().USER_CONFIG_PATH;
  const auto loaded = support::json_file::load_object(path, overlay);
  return loaded.damaged() ? support::json_file::damaged_sentence("settings", path, loaded) : "";
}

std::optional<std::string> user_config_problem() {
  json overlay;
  std::string problem = load_user_config_for_change(overlay);
  if (problem.empty()) return std::nullopt;
  return problem;
}

// `values` should already hold the section's defaults, because file keys it lacks are skipped. The
// credential store is read only for "secrets".
void apply(std::string_view section_name, json& values) {
  const std::string name(last_part(section_name));
  const StoredSecrets stored = name == "secrets" ? stored_secrets() : StoredSecrets{};
  overlay_section(name, values, load_user_config(), stored, support::product::current().SERVER_URL);
}

StoredSecrets stored_secrets() {
  return StoredSecrets{.password = credential_store::stored_password(),
                       .ai_key = credential_store::stored_ai_key()};
}

Snapshot snapshot_of(const json& overlay, const StoredSecrets& stored,
                     const std::string& server_url) {
  auto all = std::make_shared<json>(json::object());
  for (const auto name : kSectionNames) {
    json values = defaults(name);
    overlay_section(std::string(name), values, overlay, stored, server_url);
    (*all)[std::string(name)] = std::move(values);
  }
  // The typed values must be derived before `all` is moved into the snapshot below.
  auto values = std::make_shared<const Values>(typed_values(*all));
  return Snapshot{.sections = std::move(all), .values = std::move(values)};
}

Snapshot read_snapshot() {
  return snapshot_of(load_user_config(), stored_secrets(), support::product::current().SERVER_URL);
}

// A snapshot without sections fails like an unknown name.
const json& Snapshot::section(std::string_view section_name) const {
  if (sections) {
    if (const auto it = sections->find(std::string(section_name)); it != sections->end()) {
      return *it;
    }
  }
  fail(ErrorKind::kConfig, "There is no settings section \"" + std::string(section_name) + "\".");
}

// An unknown section throws, whereas an unknown key gives JSON null.
const json& Snapshot::raw(std::string_view section_name, std::string_view key) const {
  const json& found = section(section_name);
  const auto it = found.find(std::string(key));
  return it == found.end() ? null_value() : *it;
}

}  // namespace corvane::settings
