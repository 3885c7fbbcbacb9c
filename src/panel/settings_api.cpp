#include "panel/settings_api.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "answers/countries.h"
#include "core/error.h"
#include "platform/crypto.h"
#include "search/location.h"
#include "settings/credential_store.h"
#include "settings/sections.h"
#include "settings/table.h"
#include "settings/validator.h"
#include "support/files.h"
#include "support/json_file.h"
#include "support/json_input.h"
#include "support/product.h"
#include "support/text.h"
#include "support/utf8.h"

namespace corvane::panel::settings_api {
namespace {

using Json = nlohmann::ordered_json;

// A value's text form: a text as it is, anything else as its JSON.
std::string text_form(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string trimmed(std::string_view s) { return std::string(support::text::trim(s)); }

// "united arab emirates" as a person writes it.
std::string title_case(std::string words) {
  bool word_start = true;
  for (char& c : words) {
    if (word_start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    word_start = c == ' ' || c == '-';
  }
  return words;
}

// Whether a value the user saved counts as given: text or a list with content, true, a number
// other than zero.
bool holds_something(const Json& value) {
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object()) return !value.empty();
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  return false;
}

// A decimal number: an optional sign, digits with at most one point, an optional exponent.
// Hexadecimal, "inf" and "nan" are not numbers a person means here.
std::optional<double> parse_decimal(const std::string& text) {
  if (text.find_first_not_of("+-0123456789.eE") != std::string::npos) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

Json number_value(double value) {
  if (std::trunc(value) == value && std::fabs(value) < 9.0e15) {
    return static_cast<long long>(value);
  }
  return value;
}

Json coerce_number(const Json& value) {
  if (value.is_boolean()) fail(ErrorKind::kBadValue, "expected a number, got a boolean");
  if (value.is_number_integer()) return value;
  if (value.is_number_float()) return number_value(value.get<double>());
  const std::string text = trimmed(text_form(value));
  if (text.empty()) fail(ErrorKind::kBadValue, "expected a number, got an empty value");
  const auto parsed = parse_decimal(text);
  if (!parsed) fail(ErrorKind::kBadValue, "expected a number, got '" + text + "'");
  return number_value(*parsed);
}

Json coerce_list(const Json& value) {
  Json out = Json::array();
  if (value.is_array()) {
    for (const Json& item : value) {
      if (item.is_null()) continue;
      std::string text = trimmed(text_form(item));
      if (!text.empty()) out.push_back(std::move(text));
    }
    return out;
  }
  const std::string text = trimmed(text_form(value));
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto comma = text.find(',', start);
    const std::string piece = trimmed(std::string_view(text).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!piece.empty()) out.push_back(piece);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

struct Rejection {
  int status = 400;
  Json body;
};

// A required value left empty may be saved: the user fills the profile in steps, and the
// readiness list names what is still missing. Every other rule holds as at the bot's start.
bool left_empty(const settings::Setting& setting, const Json& value) {
  return setting.at_least > 0 && settings::blank(value);
}

// The setting's rules applied to its converted value; the rejection names the field.
std::optional<Rejection> refused(const settings::Setting& setting, const Json& value) {
  if (left_empty(setting, value)) return std::nullopt;
  try {
    settings::validator::check_setting(setting, value);
    return std::nullopt;
  } catch (const Error& e) {
    // Past a limit, the hint gives the figures: how far over it is says how much to cut.
    std::string hint = settings::validator::over_limit(setting, value)
                           .value_or(settings::validator::what_it_takes(setting));
    return Rejection{
        .body = {{"error", e.what()}, {"field", setting.field()}, {"hint", std::move(hint)}}};
  }
}

bool known_section(std::string_view section) {
  for (const settings::Setting& s : settings::table()) {
    if (s.in_form() && s.section == section) return true;
  }
  return false;
}

// The body's values converted and checked, or the first rejection in body order.
std::variant<Json, Rejection> convert_body(const Json& body) {
  Json converted = Json::object();
  std::vector<std::string> unknown;
  for (const auto& [section, values] : body.items()) {
    if (!values.is_object()) {
      return Rejection{.body = {{"error", "Section '" + section + "' must be an object"}}};
    }
    if (!known_section(section)) {
      unknown.push_back(section);
      continue;
    }
    for (const auto& [key, value] : values.items()) {
      const settings::Setting* setting = settings::find(section, key);
      if (!setting || !setting->in_form()) {
        unknown.push_back(section + "." + key);
        continue;
      }
      try {
        converted[section][key] = coerce(value, settings::widget_name(setting->widget));
      } catch (const Error& e) {
        // "field" lets the page show the error beside the field it is about.
        return Rejection{
            .body = {{"error", "Invalid value for '" + section + "." + key + "': " + e.what()},
                     {"field", section + "." + key}}};
      }
      if (auto rejection = refused(*setting, converted[section][key])) return *rejection;
    }
  }
  if (!unknown.empty()) {
    return Rejection{.body = {{"error", "Unknown settings rejected"}, {"unknown", unknown}}};
  }
  return converted;
}

// The file's revision: a digest of its bytes, so any change, by this panel or by hand, gives a
// new one, and a rewrite with the same content keeps it. A missing file reads as empty bytes.
std::string revision_of(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t byte : platform::crypto::sha256(bytes)) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

std::string current_bytes() {
  return support::files::read_file(support::product::current().USER_CONFIG_PATH).value_or("");
}

// The overlays recently shown to pages, by revision: a stale page's save is compared with what
// that page was shown. Content-addressed, so an entry never goes out of date; a page older than
// the oldest entry is treated as having seen nothing that is still current.
constexpr std::size_t kRevisionsKept = 64;
std::mutex g_shown_lock;
std::deque<std::pair<std::string, Json>> g_shown;  // newest last

void remember_shown(const std::string& revision, const Json& overlay) {
  const std::lock_guard lock(g_shown_lock);
  for (const auto& [kept, _] : g_shown) {
    if (kept == revision) return;
  }
  g_shown.emplace_back(revision, overlay);
  if (g_shown.size() > kRevisionsKept) g_shown.pop_front();
}

std::optional<Json> shown_at(const std::string& revision) {
  const std::lock_guard lock(g_shown_lock);
  for (const auto& [kept, overlay] : g_shown) {
    if (kept == revision) return overlay;
  }
  return std::nullopt;
}

// A field's effective value in `overlay`: the stored value, else its built-in default.
Json effective_value(const Json& overlay, const std::string& section, const std::string& key) {
  if (const auto stored = overlay.find(section); stored != overlay.end() && stored->is_object()) {
    if (const auto it = stored->find(key); it != stored->end()) return *it;
  }
  const settings::Setting* setting = settings::find(section, key);
  return setting ? settings::default_of(*setting) : Json();
}

// The fields of `converted` whose value changed between the overlay a page was shown (at
// `revision`) and `now`, in body order. The password lives in the credential store, outside the
// file's revision, and a page sends it only when the person typed a new one.
std::vector<std::string> changed_since(const std::string& revision, const Json& now,
                                       const Json& converted) {
  const std::optional<Json> then = shown_at(revision);
  std::vector<std::string> changed;
  for (const auto& [section, values] : converted.items()) {
    for (const auto& [key, value] : values.items()) {
      if (section == "secrets" && key == "password") continue;
      if (!then || effective_value(*then, section, key) != effective_value(now, section, key)) {
        changed.push_back(section + "." + key);
      }
    }
  }
  return changed;
}

// Hands the password to the credential store (the mask leaves it as it is) and keeps it out of
// the overlay. Throws Error(kKeyring) when the store refuses it.
void store_password(Json& converted, Json& overlay) {
  const auto secrets = converted.find("secrets");
  if (secrets == converted.end() || !secrets->contains("password")) return;
  const std::string password = (*secrets)["password"].get<std::string>();
  secrets->erase("password");
  if (password != kPasswordMask) {
    if (password.empty()) {
      settings::credential_store::delete_password();
    } else {
      settings::credential_store::store_password(password);
    }
  }
  if (const auto stored = overlay.find("secrets"); stored != overlay.end() && stored->is_object()) {
    stored->erase("password");
  }
}

}  // namespace

const Json& form_defaults() {
  static const Json kDefaults = [] {
    Json all = Json::object();
    for (const settings::Setting& setting : settings::table()) {
      if (setting.in_form()) {
        all[std::string(setting.section)][std::string(setting.key)] = settings::default_of(setting);
      }
    }
    return all;
  }();
  return kDefaults;
}

namespace {

// The effective settings of `overlay`; the stored password itself, or only whether there is one.
Json effective(bool mask_password, const Json& overlay) {
  Json config = form_defaults();
  for (auto& [section, values] : config.items()) {
    const auto stored = overlay.find(section);
    if (stored == overlay.end() || !stored->is_object()) continue;
    for (auto& [key, value] : values.items()) {
      if (const auto it = stored->find(key); it != stored->end()) value = *it;
    }
  }
  if (config.contains("secrets") && config["secrets"].contains("password")) {
    const auto password = settings::credential_store::stored_password();
    if (mask_password) {
      config["secrets"]["password"] = password ? std::string(kPasswordMask) : std::string();
    } else if (password) {
      config["secrets"]["password"] = *password;
    }
  }
  return config;
}

}  // namespace

Json effective_config() { return effective(false, settings::load_user_config()); }

Json config_for_page() {
  // One read gives both the values and their revision, so the two always match.
  const std::string bytes = current_bytes();
  const std::string revision = revision_of(bytes);
  const Json overlay = support::json_file::parse_object(bytes);
  remember_shown(revision, overlay);
  Json config = effective(true, overlay);
  config[std::string(kRevisionMember)] = revision;
  return config;
}

Json coerce(const Json& value, std::string_view type) {
  if (type == "text" || type == "password" || type == "textarea" || type == "select") {
    return text_form(value);
  }
  if (type == "number") return coerce_number(value);
  if (type == "bool") {
    if (value.is_boolean()) return value;
    const std::string text = support::text::ascii_lower(trimmed(text_form(value)));
    return text == "true" || text == "1" || text == "yes" || text == "on";
  }
  if (type == "list") return coerce_list(value);
  return value;
}

Reply save_config(const std::string& body_text) {
  Json body = support::json_input::parse<Json>(body_text);
  if (body.is_discarded() || !body.is_object()) {
    return error_reply(400, "Expected a JSON object of {section: {key: value}}");
  }
  // A page that sends no revision is taken at its word, as before revisions were given.
  std::optional<std::string> revision;
  if (const auto member = body.find(std::string(kRevisionMember)); member != body.end()) {
    if (!member->is_string()) {
      return error_reply(400, "'" + std::string(kRevisionMember) + "' must be a text");
    }
    revision = member->get<std::string>();
    body.erase(member);
  }
  auto result = convert_body(body);
  if (auto* rejection = std::get_if<Rejection>(&result)) {
    return json_reply(rejection->status, rejection->body);
  }
  Json& converted = std::get<Json>(result);
  const std::lock_guard lock(overlay_mutex());
  Json overlay;
  if (std::string problem = settings::load_user_config_for_change(overlay); !problem.empty()) {
    return json_reply(409, Json{{"error", problem}, {"damaged", "user_config.json"}});
  }
  // Only a field that changed since the page loaded is refused: a stale page saving another
  // field takes nothing away from the change made elsewhere.
  if (revision && *revision != revision_of(current_bytes())) {
    if (auto changed = changed_since(*revision, overlay, converted); !changed.empty()) {
      return json_reply(
          409, Json{{"error", std::string(kChangedElsewhere)}, {"conflicts", std::move(changed)}});
    }
  }
  try {
    store_password(converted, overlay);
  } catch (const Error& e) {
    return error_reply(500, std::string("Could not save settings: ") + e.what());
  }
  for (auto& [section, values] : converted.items()) {
    if (values.empty() && section == "secrets") continue;  // it held only the password
    Json& target = overlay[section];
    if (!target.is_object()) target = Json::object();
    for (auto& [key, value] : values.items()) target[key] = value;
  }
  try {
    support::files::write_file_atomic(support::product::current().USER_CONFIG_PATH,
                                      support::json_file::dump_pretty(overlay));
  } catch (const Error& e) {
    return error_reply(500, std::string("Could not save settings: ") + e.what());
  }
  return json_reply(200, overlay);
}

Reply check_location(const std::string& q) {
  std::string place;
  std::size_t count = 0;
  for (const std::string& character : support::utf8::characters(support::text::trim(q))) {
    if (++count > 80) break;
    place += character;
  }
  place = trimmed(place);
  if (place.empty()) return error_reply(400, "Type a city or country first.");
  Json reply = search::location::to_json(search::location::check(place));
  // The page offers it as the country the user lives in while that is still blank.
  if (const auto country = answers::countries::country_of(search::location::normalize(place))) {
    reply["country"] = title_case(*country);
  }
  return json_reply(200, reply);
}

Json write_user_config(const Json& update, const std::vector<std::string>& keep_existing) {
  const std::lock_guard lock(overlay_mutex());
  Json overlay;
  if (std::string problem = settings::load_user_config_for_change(overlay); !problem.empty()) {
    fail(ErrorKind::kConfig, problem);
  }
  for (const auto& [section, values] : update.items()) {
    if (!values.is_object()) continue;
    Json target = overlay.contains(section) && overlay[section].is_object() ? overlay[section]
                                                                            : Json::object();
    for (const auto& [key, value] : values.items()) {
      const bool keep = std::find(keep_existing.begin(), keep_existing.end(),
                                  section + "." + key) != keep_existing.end();
      if (keep && target.contains(key) && holds_something(target[key])) continue;
      target[key] = value;
    }
    overlay[section] = std::move(target);
  }
  support::files::write_file_atomic(support::product::current().USER_CONFIG_PATH,
                                    support::json_file::dump_pretty(overlay));
  return overlay;
}

std::mutex& overlay_mutex() {
  static std::mutex m;
  return m;
}

bool settings_switch(std::string_view key, bool fallback) {
  try {
    const Json overlay = settings::load_user_config();
    const auto section = overlay.find("settings");
    if (section == overlay.end() || !section->is_object()) return fallback;
    const auto value = section->find(std::string(key));
    return value != section->end() && value->is_boolean() ? value->get<bool>() : fallback;
  } catch (...) {
    return fallback;
  }
}

}  // namespace corvane::panel::settings_api
