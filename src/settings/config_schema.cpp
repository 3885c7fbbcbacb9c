#include "settings/config_schema.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "settings/table.h"
#include "support/product.h"

namespace corvane::settings::config_schema {
namespace {

using Json = nlohmann::ordered_json;

// The table's texts name the product "{app}"; the page shows this copy's own name.
std::string with_app_name(std::string_view text) {
  constexpr std::string_view kOldName = settings::kAppNamePlaceholder;
  std::string out(text);
  for (auto at = out.find(kOldName); at != std::string::npos;
       at = out.find(kOldName, at + support::product::current().APP_NAME.size())) {
    out.replace(at, kOldName.size(), support::product::current().APP_NAME);
  }
  return out;
}

}  // namespace

std::vector<std::string_view> tabs() {
  std::vector<std::string_view> out;
  for (const settings::Setting& s : settings::table()) {
    if (s.in_form() && std::find(out.begin(), out.end(), s.tab) == out.end()) {
      out.push_back(s.tab);
    }
  }
  return out;
}

Json field_json(const settings::Setting& s) {
  Json out = Json::object();
  out["section"] = std::string(s.tab);
  out["config_module"] = std::string(s.section);
  out["key"] = std::string(s.key);
  out["label"] = with_app_name(s.label);
  out["type"] = std::string(settings::widget_name(s.widget));
  out["help"] = with_app_name(s.help);
  // The same upper limits as the save and the start-up check, so the form can keep within them.
  if (s.kind == settings::Kind::kList) {
    out["max_entries"] = s.at_most;
    out["max_entry_length"] = s.entry_at_most;
  } else if (s.kind == settings::Kind::kText && s.at_most > 0) {
    out["max_length"] = s.at_most;
  }
  if (s.widget == settings::Widget::kSelect) {
    // The blank leads: it is the choice that leaves the question unanswered.
    Json options = Json::array();
    if (std::find(s.options.begin(), s.options.end(), "") != s.options.end()) options.push_back("");
    for (const std::string_view option : s.options) {
      if (!option.empty()) options.push_back(std::string(option));
    }
    out["options"] = std::move(options);
  }
  // Absent rather than false: the page treats a missing member as the default view.
  if (s.advanced) out["advanced"] = true;
  return out;
}

Json schema_json() {
  Json out = Json::array();
  for (const std::string_view tab : tabs()) {
    Json fields = Json::array();
    for (const settings::Setting& s : settings::table()) {
      if (s.in_form() && s.tab == tab) fields.push_back(field_json(s));
    }
    out.push_back(Json{{"section", std::string(tab)}, {"fields", std::move(fields)}});
  }
  return out;
}

}  // namespace corvane::settings::config_schema
