#include "bot/run_state.h"

#include <fmt/core.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/error.h"
#include "settings/sections.h"
#include "support/text.h"

namespace corvane::bot {
namespace {

// A whole number whatever the overlay gave; the start-up check refuses other kinds later, but
// the derived values are needed before it runs.
long long whole_number(std::string_view section, std::string_view key) {
  const auto& value = settings::section(section).at(std::string(key));
  if (value.is_number_integer()) return value.get<long long>();
  fail(ErrorKind::kConfig, "The setting \"" + std::string(key) + "\" in \"config/" +
                               std::string(section) + "\" must be a whole number, not " +
                               value.dump() + ".");
}

// pause_after_applications: absent means 60; empty, zero or false mean 0 (never pause).
long long pause_threshold() {
  const auto& values = settings::section("settings");
  const auto it = values.find("pause_after_applications");
  if (it == values.end()) return 60;
  if (it->is_number_integer()) return std::max<long long>(0, it->get<long long>());
  if (it->is_number_float())
    return std::max<long long>(0, static_cast<long long>(it->get<double>()));
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (it->is_string()) {
    try {
      return std::max(0LL, std::stoll(it->get<std::string>()));
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

bool flag_or_false(std::string_view section, std::string_view key) {
  const auto& values = settings::section(section);
  const auto it = values.find(std::string(key));
  return it != values.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

RunState& state() {
  static RunState s;
  return s;
}

std::string two_decimals(double value) {
  const double rounded = std::round(value * 100.0) / 100.0;
  std::string text = fmt::format("{}", rounded);
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

Derived derive_profile(std::string_view first, std::string_view middle, std::string_view last,
                       long long desired_salary, long long current_ctc, long long notice_days) {
  Derived d;
  d.first_name = std::string(text::trim(first));
  d.middle_name = std::string(text::trim(middle));
  d.last_name = std::string(text::trim(last));
  d.full_name = d.middle_name.empty() ? d.first_name + " " + d.last_name
                                      : d.first_name + " " + d.middle_name + " " + d.last_name;
  d.desired_salary_lakhs = two_decimals(static_cast<double>(desired_salary) / 100000.0);
  d.current_ctc_lakhs = two_decimals(static_cast<double>(current_ctc) / 100000.0);
  d.desired_salary_monthly = two_decimals(static_cast<double>(desired_salary) / 12.0);
  d.current_ctc_monthly = two_decimals(static_cast<double>(current_ctc) / 12.0);
  // Floor division, as whole days make whole weeks and months.
  const auto floor_div = [](long long a, long long b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
  };
  d.notice_period_months = std::to_string(floor_div(notice_days, 30));
  d.notice_period_weeks = std::to_string(floor_div(notice_days, 7));
  d.desired_salary = std::to_string(desired_salary);
  d.current_ctc = std::to_string(current_ctc);
  d.notice_period = std::to_string(notice_days);
  return d;
}

void init_run_state(bool interactive_session) {
  RunState& s = state();
  s = RunState{};
  s.interactive_session = interactive_session;
  const bool background = settings::boolean("settings", "run_in_background");
  s.run_non_stop = settings::boolean("settings", "run_non_stop") && !background;
  s.pause_at_failed_question =
      interactive_session && settings::boolean("questions", "pause_at_failed_question");
  s.pause_before_submit =
      interactive_session && settings::boolean("questions", "pause_before_submit");
  s.pause_after_filters = interactive_session && settings::boolean("search", "pause_after_filters");
  s.stop_before_submit = flag_or_false("settings", "stop_before_submit");
  s.ask_before_submit = flag_or_false("settings", "ask_before_submit");
  s.pause_after_applications = pause_threshold();
  const auto& questions = settings::section("questions");
  if (const auto it = questions.find("legally_authorized");
      it != questions.end() && it->is_string()) {
    s.legally_authorized = it->get<std::string>();
  }
  const auto& search = settings::section("search");
  const auto text_of = [&](const char* key) {
    const auto it = search.find(key);
    return it != search.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const auto list_of = [&](const char* key) {
    std::vector<std::string> out;
    const auto it = search.find(key);
    if (it == search.end() || !it->is_array()) return out;
    for (const auto& item : *it) {
      if (item.is_string()) out.push_back(item.get<std::string>());
    }
    return out;
  };
  s.date_posted = text_of("date_posted");
  s.sort_by = text_of("sort_by");
  s.search_location = text_of("search_location");
  s.on_site = list_of("on_site");
  s.experience_level = list_of("experience_level");
  const auto& personals = settings::section("personals");
  const auto name = [&](const char* key) {
    const auto it = personals.find(key);
    return it != personals.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  s.current_city = std::string(text::trim(name("current_city")));
  s.derived = derive_profile(name("first_name"), name("middle_name"), name("last_name"),
                             whole_number("questions", "desired_salary"),
                             whole_number("questions", "current_ctc"),
                             whole_number("questions", "notice_period"));
}

}  // namespace corvane::bot
