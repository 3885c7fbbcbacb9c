#pragma once
// settings/config_schema.h: the panel's settings form as the page reads it, drawn from the table
// of settings (settings/table.h): the tabs in display order, each with its fields.
// State: none. Threads: any.

#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

namespace corvane::settings {
struct Setting;
}

namespace corvane::settings::config_schema {

// The form's tabs in display order: "Account", "Profile", "Search", "Filters", "Run settings".
std::vector<std::string_view> tabs();

// A field as the page reads it: section (its tab), config_module, key, label, type, help, then
// the upper limits (max_length in characters for free text; max_entries and max_entry_length
// for a list), options (select fields only, the blank choice first) and advanced (only when
// true).
nlohmann::ordered_json field_json(const settings::Setting& setting);

// The whole form as [{"section": tab, "fields": [field_json, ...]}, ...].
nlohmann::ordered_json schema_json();

}  // namespace corvane::settings::config_schema
