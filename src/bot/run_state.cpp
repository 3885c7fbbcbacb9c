#include "bot/run_state.h"

#include <fmt/core.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "settings/sections.h"
#include "support/helpers.h"
#include "support/history.h"
#include "support/text.h"

namespace corvane::bot {
namespace {

// pause_after_applications: absent means 60; empty, zero or false mean 0 (never pause).
long long pause_threshold(const settings::Snapshot& config) {
  const auto& values = config.section("settings");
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

std::vector<std::string> texts_of(const nlohmann::ordered_json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const auto& item : list) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

// A notice period in months or weeks: whole when the days divide evenly, else with one decimal,
// as rounding down would promise an earlier start than the user can make.
std::string notice_in(long long days, long long unit_days) {
  if (days % unit_days == 0) return std::to_string(days / unit_days);
  std::string text = fmt::format("{:.1f}", static_cast<double>(days) / unit_days);
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

}  // namespace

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
  d.notice_period_months = notice_in(notice_days, 30);
  d.notice_period_weeks = notice_in(notice_days, 7);
  d.desired_salary = std::to_string(desired_salary);
  d.current_ctc = std::to_string(current_ctc);
  d.notice_period = std::to_string(notice_days);
  return d;
}

void init_run_state(RunState& run, settings::Snapshot config, bool interactive_session) {
  run = RunState{};
  run.config = std::move(config);
  run.interactive_session = interactive_session;
  const settings::Snapshot& c = run.config;
  const auto flag = [&](const char* section, const char* key) {
    return c.boolean_or_default(section, key);
  };
  const bool background = flag("settings", "run_in_background");
  run.run_non_stop = flag("settings", "run_non_stop") && !background;
  run.pause_at_failed_question =
      interactive_session && flag("questions", "pause_at_failed_question");
  run.pause_before_submit = interactive_session && flag("questions", "pause_before_submit");
  run.pause_after_filters = interactive_session && flag("search", "pause_after_filters");
  run.stop_before_submit = flag("settings", "stop_before_submit");
  run.ask_before_submit = flag("settings", "ask_before_submit");
  run.pause_after_applications = pause_threshold(c);
  run.legally_authorized = c.text_or_default("questions", "legally_authorized");
  run.date_posted = c.text_or_default("search", "date_posted");
  run.sort_by = c.text_or_default("search", "sort_by");
  run.search_location = c.text_or_default("search", "search_location");
  run.on_site = texts_of(c.raw("search", "on_site"));
  run.experience_level = texts_of(c.raw("search", "experience_level"));
  const auto name = [&](const char* key) { return c.text_or_default("personals", key); };
  run.current_city = std::string(text::trim(name("current_city")));
  const auto amount = [&](const char* key) { return c.integer_or_default("questions", key); };
  run.derived =
      derive_profile(name("first_name"), name("middle_name"), name("last_name"),
                     amount("desired_salary"), amount("current_ctc"), amount("notice_period"));
  try {
    run.saved_answers = answer_memory::saved_answers();
  } catch (const std::exception& e) {
    helpers::log_warning("Could not read your saved answers: {}", e.what());
  }
  run.run_note.started = history::now_text();
}

void publish_run_note(const RunState& run) {
  try {
    runctl::note_run(run.run_note);
  } catch (const std::exception& e) {
    helpers::log_warning("Could not update the dashboard's note of this run: {}", e.what());
  }
}

void note_skipped_for_questions(RunState& run) {
  ++run.run_note.skipped_for_questions;
  publish_run_note(run);
}

void note_daily_limit(RunState& run) {
  run.run_note.daily_limit_at = history::now_text();
  publish_run_note(run);
}

form::Context answer_context(RunState& run, const answer_memory::JobRef& job) {
  const settings::Snapshot& c = run.config;
  const auto personal = [&](const char* key) { return c.text("personals", key); };
  const auto question = [&](const char* key) { return c.text("questions", key); };
  const Derived& d = run.derived;
  const bool use_ai = c.boolean("secrets", "use_AI");
  return form::Context{
      .profile =
          {
              .first_name = d.first_name,
              .middle_name = d.middle_name,
              .last_name = d.last_name,
              .full_name = d.full_name,
              .phone_number = personal("phone_number"),
              .current_city = run.current_city,
              .street = personal("street"),
              .state = personal("state"),
              .zipcode = personal("zipcode"),
              .country = personal("country"),
              .gender = personal("gender"),
              .disability_status = personal("disability_status"),
              .veteran_status = personal("veteran_status"),
              .years_of_experience = question("years_of_experience"),
              .website = question("website"),
              .linkedIn = question("linkedIn"),
              .linkedin_headline = question("linkedin_headline"),
              .linkedin_summary = question("linkedin_summary"),
              .cover_letter = question("cover_letter"),
              .user_information_all = question("user_information_all"),
              .recent_employer = question("recent_employer"),
              .confidence_level = question("confidence_level"),
              .desired_salary = d.desired_salary,
              .desired_salary_lakhs = d.desired_salary_lakhs,
              .desired_salary_monthly = d.desired_salary_monthly,
              .current_ctc = d.current_ctc,
              .current_ctc_lakhs = d.current_ctc_lakhs,
              .current_ctc_monthly = d.current_ctc_monthly,
              .notice_period = d.notice_period,
              .notice_period_months = d.notice_period_months,
              .notice_period_weeks = d.notice_period_weeks,
              .authorization = rules::authorization_settings(c),
          },
      .ai = use_ai ? run.aiClient : std::nullopt,
      .overwrite_previous_answers = c.boolean("questions", "overwrite_previous_answers"),
      .questions = &run.questions,
      .saved = &run.saved_answers,
      .job = job,
  };
}

}  // namespace corvane::bot
