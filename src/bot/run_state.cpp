/*
 * Resets the shared run state at the start of a run, derives the profile texts that answering
 * uses, and keeps the dashboard's note up to date. init_run_state fills the state from the
 * settings and calls derive_profile for the names, amounts and notice periods. answer_context
 * later combines those results with the settings for each page. The note_ functions change the run
 * note first and then publish it, so what is written already holds the change. Failing to read
 * saved answers or to write the note costs a warning, not the run.
 */
#include "bot/run_state.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "settings/sections.h"
#include "store/history.h"
#include "support/logger.h"
#include "support/text.h"

namespace corvane::bot {
namespace {

// A notice period in months or weeks: whole when the days divide evenly, else with one decimal
// rounded up, as any rounding down would promise an earlier start than the user can make.
std::string notice_in(long long days, long long unit_days) {
  // 60 days in units of 30 gives "2", and 0 days gives "0".
  if (days % unit_days == 0) return std::to_string(days / unit_days);
  // Adding unit_days - 1 before the whole-number division rounds the tenths up: 10 days in weeks
  // is (100 + 6) / 7 = 15, so "1.5" rather than 1.43. This holds for day counts of zero or more.
  const long long tenths = (days * 10 + unit_days - 1) / unit_days;
  std::string text = fmt::format("{}.{}", tenths / 10, tenths % 10);
  // Rounding up can land on a whole number: 59 days in months gives 20 tenths, and "2.0" becomes
  // "2".
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

}  // namespace

std::string two_decimals(double value) {
  const double rounded = std::round(value * 100.0) / 100.0;
  std::string text = fmt::format("{}", rounded);
  // A whole value may be formatted without a point, so 15 gets its ".0" here. Text in exponent
  // form is left alone, as a suffix would spoil the number.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

Derived derive_profile(std::string_view first, std::string_view middle, std::string_view last,
                       long long desired_salary, long long current_ctc, long long notice_days) {
  Derived d;
  d.first_name = std::string(support::text::trim(first));
  d.middle_name = std::string(support::text::trim(middle));
  d.last_name = std::string(support::text::trim(last));
  // The test runs on the trimmed middle name, so one made of blanks leaves no double blank in the
  // full name.
  d.full_name = d.middle_name.empty() ? d.first_name + " " + d.last_name
                                      : d.first_name + " " + d.middle_name + " " + d.last_name;
  // The cast comes before the division to keep the fraction: 1250000 gives "12.5", where
  // whole-number division would lose the half.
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
  // Everything from an earlier run goes, including the browser pointers, the AI client and
  // show_window, so those must be set after this call.
  run = RunState{};
  run.config = std::move(config);
  run.interactive_session = interactive_session;
  // Bound to the kept copy, because `config` has been moved from.
  const settings::Snapshot& c = run.config;
  run.pause_before_submit = interactive_session && c->questions.pause_before_submit;
  run.pause_after_filters = interactive_session && c->search.pause_after_filters;
  // Copied out of the settings so that a widening pass can replace them while the snapshot keeps
  // what the user chose.
  run.date_posted = c->search.date_posted;
  run.sort_by = c->search.sort_by;
  run.search_location = c->search.search_location;
  run.on_site = c->search.on_site;
  run.experience_level = c->search.experience_level;
  const settings::Personals& p = c->personals;
  const settings::Questions& q = c->questions;
  run.current_city = std::string(support::text::trim(p.current_city));
  run.derived = derive_profile(p.first_name, p.middle_name, p.last_name, q.desired_salary,
                               q.current_ctc, q.notice_period);
  // On failure saved_answers stays empty and the run starts without them.
  try {
    run.saved_answers = store::answer_memory::saved_answers();
  } catch (const std::exception& e) {
    support::logger::log_warning("Could not read your saved answers: {}", e.what());
  }
  run.run_note.started = store::history::now_text();
}

void publish_run_note(const RunState& run) {
  try {
    store::runctl::note_run(run.run_note);
  } catch (const std::exception& e) {
    support::logger::log_warning("Could not update the dashboard's note of this run: {}", e.what());
  }
}

void note_skipped_for_questions(RunState& run) {
  ++run.run_note.skipped_for_questions;
  publish_run_note(run);
}

void note_daily_limit(RunState& run) {
  // Only the time is recorded here; the daily_limit_reached flag is not touched.
  run.run_note.daily_limit_at = store::history::now_text();
  publish_run_note(run);
}

// The context points into `run` for the open questions and saved answers, so `run` must outlive it
// and stay in place. What answering changes through those pointers is changed in the run itself.
answers::form::Context answer_context(RunState& run, const store::answer_memory::JobRef& job) {
  const settings::Snapshot& c = run.config;
  const settings::Personals& p = c->personals;
  const settings::Questions& q = c->questions;
  const Derived& d = run.derived;
  // With AI off the context gets no client, even if the run holds one.
  const bool use_ai = c->secrets.use_AI;
  return answers::form::Context{
      .profile =
          {
              .first_name = d.first_name,
              .middle_name = d.middle_name,
              .last_name = d.last_name,
              .full_name = d.full_name,
              .phone_number = p.phone_number,
              .current_city = run.current_city,
              .street = p.street,
              .state = p.state,
              .zipcode = p.zipcode,
              .country = p.country,
              .gender = p.gender,
              .disability_status = p.disability_status,
              .veteran_status = p.veteran_status,
              .ethnicity = p.ethnicity,
              .years_of_experience = q.years_of_experience,
              .website = q.website,
              .linkedIn = q.linkedIn,
              .linkedin_headline = q.linkedin_headline,
              .linkedin_summary = q.linkedin_summary,
              .cover_letter = q.cover_letter,
              .user_information_all = q.user_information_all,
              .recent_employer = q.recent_employer,
              .confidence_level = q.confidence_level,
              .desired_salary = d.desired_salary,
              .desired_salary_lakhs = d.desired_salary_lakhs,
              .desired_salary_monthly = d.desired_salary_monthly,
              .current_ctc = d.current_ctc,
              .current_ctc_lakhs = d.current_ctc_lakhs,
              .current_ctc_monthly = d.current_ctc_monthly,
              .notice_period = d.notice_period,
              .notice_period_months = d.notice_period_months,
              .notice_period_weeks = d.notice_period_weeks,
              .authorization = answers::rules::authorization_settings(c),
          },
      .ai = use_ai ? run.ai_client : std::nullopt,
      .overwrite_previous_answers = c->questions.overwrite_previous_answers,
      .questions = &run.questions,
      .saved = &run.saved_answers,
      .job = job,
  };
}

}  // namespace corvane::bot
