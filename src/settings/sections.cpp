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

json texts(std::initializer_list<const char*> items) {
  json list = json::array();
  for (const char* item : items) list.push_back(item);
  return list;
}

json secrets_defaults() {
  return json{
      {"username", ""},
      {"password", ""},
      {"use_AI", false},
      {"ai_provider", "openai"},
      {"llm_model", "gpt-4o-mini"},
      {"llm_api_key", "none-given"},
      {"llm_api_url", "https://api.openai.com/v1/"},
      {"llm_temperature", nullptr},
  };
}

json personals_defaults() {
  return json{
      {"first_name", ""},
      {"middle_name", ""},
      {"last_name", ""},
      {"phone_number", ""},
      {"current_city", ""},
      {"street", ""},
      {"state", ""},
      {"zipcode", ""},
      {"country", ""},
      {"ethnicity", "Decline"},
      {"gender", "Decline"},
      {"disability_status", "Decline"},
      {"veteran_status", "Decline"},
  };
}

json questions_defaults() {
  return json{
      {"default_resume_path", "all resumes/default/resume.pdf"},
      {"years_of_experience", "0"},
      {"require_visa", "No"},
      {"website", ""},
      {"linkedIn", ""},
      {"legally_authorized", "Yes"},
      {"us_citizenship", "U.S. Citizen/Permanent Resident"},
      {"desired_salary", 0},
      {"current_ctc", 0},
      {"notice_period", 30},
      {"linkedin_headline", ""},
      {"linkedin_summary", ""},
      {"cover_letter", ""},
      {"user_information_all", ""},
      {"recent_employer", ""},
      {"confidence_level", "8"},
      {"pause_before_submit", true},
      {"pause_at_failed_question", true},
      {"overwrite_previous_answers", false},
  };
}

json search_defaults() {
  return json{
      {"search_terms", json::array()},
      {"search_location", "United States"},
      {"switch_number", 30},
      {"randomize_search_order", false},
      {"expand_search", true},
      {"expand_target", 20},
      {"sort_by", ""},
      {"date_posted", "Past week"},
      {"salary", ""},
      {"easy_apply_only", true},
      {"experience_level", json::array()},
      {"job_type", json::array()},
      {"on_site", json::array()},
      {"companies", json::array()},
      {"location", json::array()},
      {"industry", json::array()},
      {"job_function", json::array()},
      {"job_titles", json::array()},
      {"benefits", json::array()},
      {"commitments", json::array()},
      {"under_10_applicants", false},
      {"in_your_network", false},
      {"fair_chance_employer", false},
      {"pause_after_filters", true},
      {"about_company_bad_words", json::array()},
      {"about_company_good_words", json::array()},
      {"bad_words", json::array()},
      {"skip_non_sponsoring_jobs", false},
      {"sponsorship_offered_phrases",
       texts({"visa sponsorship available", "sponsorship available", "sponsorship is available",
              "we sponsor", "we do sponsor", "will sponsor", "open to sponsorship", "h-1b transfer",
              "h1b transfer", "cap-exempt", "cap exempt"})},
      {"sponsorship_unavailable_phrases",
       texts({"will not sponsor", "do not sponsor", "does not sponsor", "cannot sponsor",
              "unable to sponsor", "not able to sponsor", "not offer sponsorship",
              "not provide sponsorship", "does not provide immigration", "no visa sponsorship",
              "without sponsorship", "without the need for sponsorship",
              "sponsorship not available", "sponsorship is not available",
              "not eligible for visa sponsorship", "must be a us citizen",
              "must be a u.s. citizen"})},
      {"skip_jobs_without_sponsorship", false},
      {"security_clearance", false},
      {"did_masters", false},
      {"current_experience", -1},
  };
}

json settings_defaults() {
  return json{
      {"close_tabs", false},
      {"follow_companies", false},
      {"run_non_stop", false},
      {"alternate_sortby", true},
      {"cycle_date_posted", true},
      {"stop_date_cycle_at_24hr", true},
      {"generated_resume_path", "all resumes/"},
      {"file_name", "all excels/all_applied_applications_history.csv"},
      {"failed_file_name", "all excels/all_failed_applications_history.csv"},
      {"logs_folder_path", "logs/"},
      {"log_level", "INFO"},
      {"click_gap", 1},
      {"run_in_background", false},
      {"disable_extensions", false},
      {"stop_before_submit", false},
      {"ask_before_submit", false},
      {"open_at_startup", true},
      {"pause_after_applications", 60},
      {"safe_mode", true},
      {"smooth_scroll", false},
      {"keep_screen_awake", false},
      {"auto_manage_driver", true},
      {"showAiErrorAlerts", false},
  };
}

const std::map<std::string, json, std::less<>>& all_defaults() {
  static const std::map<std::string, json, std::less<>> kDefaults = {
      {"secrets", secrets_defaults()},     {"personals", personals_defaults()},
      {"questions", questions_defaults()}, {"search", search_defaults()},
      {"settings", settings_defaults()},
  };
  return kDefaults;
}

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

[[noreturn]] void wrong_kind(std::string_view section_name, std::string_view key,
                             std::string_view expected) {
  fail(ErrorKind::kConfig, "The setting \"" + std::string(key) + "\" in \"config/" +
                               std::string(section_name) + "\" must be " + std::string(expected) +
                               ".");
}

const json& null_value() {
  static const json kNull;
  return kNull;
}

const json& existing(const json& values, std::string_view section_name, std::string_view key) {
  const auto it = values.find(std::string(key));
  if (it == values.end()) {
    fail(ErrorKind::kConfig, "There is no setting \"" + std::string(key) + "\" in \"" +
                                 std::string(section_name) + "\".");
  }
  return *it;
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
  if (const auto member = overlay.find(name); member != overlay.end() && member->is_object()) {
    for (const auto& [key, value] : member->items()) {
      if (values.contains(key)) values[key] = value;
    }
  }
  if (name != "secrets") return;
  if (stored.password) values["password"] = *stored.password;
  // A key in the file keeps working; one saved from the panel's model card lives in the store.
  if (stored.ai_key && !has_real_key(values)) values["llm_api_key"] = *stored.ai_key;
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

json load_user_config() { return json_file::read_object(product::current().USER_CONFIG_PATH); }

void apply(std::string_view section_name, json& values) {
  const std::string name(last_part(section_name));
  const StoredSecrets stored = name == "secrets" ? stored_secrets() : StoredSecrets{};
  overlay_section(name, values, load_user_config(), stored, product::current().SERVER_URL);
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
  return Snapshot{.sections = std::move(all)};
}

Snapshot read_snapshot() {
  return snapshot_of(load_user_config(), stored_secrets(), product::current().SERVER_URL);
}

const json& Snapshot::section(std::string_view section_name) const {
  if (sections) {
    if (const auto it = sections->find(std::string(section_name)); it != sections->end()) {
      return *it;
    }
  }
  fail(ErrorKind::kConfig, "There is no settings section \"" + std::string(section_name) + "\".");
}

const json& Snapshot::raw(std::string_view section_name, std::string_view key) const {
  const json& values = section(section_name);
  const auto it = values.find(std::string(key));
  return it == values.end() ? null_value() : *it;
}

std::string Snapshot::text(std::string_view section_name, std::string_view key) const {
  const json& v = existing(section(section_name), section_name, key);
  if (!v.is_string()) wrong_kind(section_name, key, "text");
  return v.get<std::string>();
}

long long Snapshot::integer(std::string_view section_name, std::string_view key) const {
  const json& v = existing(section(section_name), section_name, key);
  if (!v.is_number_integer()) wrong_kind(section_name, key, "a whole number");
  return v.get<long long>();
}

bool Snapshot::boolean(std::string_view section_name, std::string_view key) const {
  const json& v = existing(section(section_name), section_name, key);
  if (!v.is_boolean()) wrong_kind(section_name, key, "true or false");
  return v.get<bool>();
}

std::vector<std::string> Snapshot::list(std::string_view section_name, std::string_view key) const {
  const json& v = existing(section(section_name), section_name, key);
  std::vector<std::string> out;
  if (!v.is_array()) wrong_kind(section_name, key, "a list of texts");
  for (const json& item : v) {
    if (!item.is_string()) wrong_kind(section_name, key, "a list of texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::string Snapshot::text_or_default(std::string_view section_name, std::string_view key) const {
  const json& v = raw(section_name, key);
  return v.is_string() ? v.get<std::string>()
                       : defaults(section_name).at(std::string(key)).get<std::string>();
}

long long Snapshot::integer_or_default(std::string_view section_name, std::string_view key) const {
  const json& v = raw(section_name, key);
  return v.is_number_integer() ? v.get<long long>()
                               : defaults(section_name).at(std::string(key)).get<long long>();
}

bool Snapshot::boolean_or_default(std::string_view section_name, std::string_view key) const {
  const json& v = raw(section_name, key);
  return v.is_boolean() ? v.get<bool>() : defaults(section_name).at(std::string(key)).get<bool>();
}

}  // namespace corvane::settings
