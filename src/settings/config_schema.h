#pragma once
// settings/config_schema.h: the declarative table the control panel draws its settings forms
// from, and the single list of (section, key) pairs a save from the panel may touch.
// State: the table is built once, on first use, and never changes. Threads: any.
//
// The table holds no values: values live in the settings sections (settings/sections.h). Keys
// missing here (the AI connection, file paths and a few expert switches) change only when
// someone edits user_config.json by hand.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane::config_schema {

// One editable setting. Every text refers to a string literal of the table, so the views stay
// valid for the life of the process.
struct Field {
  std::string_view section;        // the tab: "Account", "Profile", "Search", "Filters", ...
  std::string_view config_module;  // settings section holding the key, e.g. "personals"
  std::string_view key;
  std::string_view label;
  std::string_view type;  // text, password, textarea, number, bool, select, list
  std::string_view help;
  std::vector<std::string_view> options;  // select fields only, in display order
  bool has_options = false;               // true only on select fields (an option list may hold "")
  bool advanced = false;                  // shown in the tab's collapsible advanced part
};

struct Tab {
  std::string_view section;
  std::vector<Field> fields;  // display order
};

// The one constructor of field records: options and advanced default to absent and false.
// Throws Error(kConfig) when options are given to a field that is not a select, or a select
// comes without them, so a slip in the table shows on its first use.
Field _f(std::string_view section, std::string_view config_module, std::string_view key,
         std::string_view label, std::string_view ftype, std::string_view help,
         std::optional<std::vector<std::string_view>> options = std::nullopt,
         bool advanced = false);

// Every tab in display order. Built once; the reference stays valid for the process.
const std::vector<Tab>& SCHEMA();

// Every field, tab by tab and in display order within a tab. The pointers point into SCHEMA().
std::vector<const Field*> iter_fields();

struct ModuleKeys {
  std::string_view config_module;
  std::vector<const Field*> fields;  // schema order
};

// The editable keys grouped by settings section, sections in the order of their first field.
std::vector<ModuleKeys> valid_keys();

// The field editing `key` of `config_module`; nullptr when the panel may not edit it.
const Field* find_field(std::string_view config_module, std::string_view key);

// A field as the panel's page reads it: section, config_module, key, label, type, help, then
// options (select fields only) and advanced (only when true). Members a field lacks are absent.
nlohmann::ordered_json field_json(const Field& f);

// The whole table as [{"section": tab, "fields": [field_json, ...]}, ...].
nlohmann::ordered_json schema_json();

}  // namespace corvane::config_schema
