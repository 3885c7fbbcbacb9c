#pragma once
// bot/run_state.h: the state one bot run shares between its steps: counters, stop flags, the
// working window, the effective switches, the search values a widening pass may replace, and
// the profile values derived once at start-up for the answer rules.
// State: none of its own: the bot's entry owns the one RunState of a run and hands it to every
// step. Threads: the bot's main thread only.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ai/client.h"
#include "answers/form.h"
#include "browser/webdriver.h"
#include "settings/sections.h"
#include "store/answer_memory.h"
#include "store/runctl.h"

namespace corvane::bot {

// Profile values computed once at start-up.
struct Derived {
  std::string first_name, middle_name, last_name, full_name;  // trimmed
  std::string desired_salary, current_ctc, notice_period;     // whole-number text
  std::string desired_salary_lakhs, current_ctc_lakhs;        // amount / 100000, 2 decimals
  std::string desired_salary_monthly, current_ctc_monthly;    // amount / 12, 2 decimals
  std::string notice_period_months, notice_period_weeks;      // days / 30, days / 7, 1 decimal
};

struct RunState {
  settings::Snapshot config;  // the settings, read once at the start of the run
  long long easy_applied_count = 0;
  long long external_jobs_count = 0;
  long long failed_count = 0;
  long long skip_count = 0;
  long long tabs_count = 1;
  long long run_applied = 0;
  bool stop_now = false;
  bool daily_limit_reached = false;
  bool use_new_resume = true;
  std::set<std::string> chosen_tried;  // the jobs the person chose that this run took up
  std::optional<std::string> linkedin_tab;
  std::optional<ai::AIClient> ai_client;  // set at start when use_AI is on and it could be made
  answers::form::OpenQuestions
      questions;  // what answering left open: the page's, and the whole run's
  store::answer_memory::SavedAnswers
      saved_answers;                // the user's answers from the panel, read at start
  store::runctl::RunNote run_note;  // what the dashboard shows of this run
  bool interactive_session = false;

  // The pauses that need a person at the screen, on only in an interactive session; the run
  // switches them off when the person says so.
  bool pause_before_submit = false;
  bool pause_after_filters = false;

  // Cycles run on until stopped; not in the background, where nobody would stop them.
  bool runs_non_stop() const {
    return config->settings.run_non_stop && !config->settings.run_in_background;
  }
  // The walk waits for the person at a question it cannot answer.
  bool pauses_at_failed_question() const {
    return interactive_session && config->questions.pause_at_failed_question;
  }

  // Search values that cycles and widening passes may replace for a while.
  std::string date_posted;
  std::string sort_by;
  std::string search_location;
  std::vector<std::string> on_site;
  std::vector<std::string> experience_level;

  std::string current_city;  // trimmed by the listing loop
  // What LinkedIn's page lacked on the latest jobs, and on how many of them in a row.
  std::string missing_sentence;
  int missing_in_a_row = 0;
  Derived derived;

  // The browser session objects.
  browser::webdriver::Session* driver = nullptr;
  browser::webdriver::Actions* actions = nullptr;
  // Replaces a background Chrome with a visible window on the same profile, opened at `url`
  // (driver and actions then point at it); false when it could not. Set by the bot's entry.
  std::function<bool(const std::string& url)> show_window;
};

// Sets `run` to its start values from `config`, which it keeps: the effective switches
// (given whether the session is interactive) and the derived profile values. Never throws: it
// runs before the start-up check, so a value of another kind reads as its default and the
// check then explains it to the user.
void init_run_state(RunState& run, settings::Snapshot config, bool interactive_session);

// Writes the run note for the dashboard; a failure is logged and never stops the run.
void publish_run_note(const RunState& run);

// Counts a job skipped because questions were left open, for the dashboard.
void note_skipped_for_questions(RunState& run);

// Notes that LinkedIn's daily limit ended the run, now.
void note_daily_limit(RunState& run);

// What answering needs for the current page: the profile (the settings and the derived values),
// the model when AI is on, and the run's open questions.
answers::form::Context answer_context(RunState& run, const store::answer_memory::JobRef& job = {});

// The derived profile values for these settings values.
Derived derive_profile(std::string_view first, std::string_view middle, std::string_view last,
                       long long desired_salary, long long current_ctc, long long notice_days);

// A number rounded to two decimals, written as the shortest text that reads back to it, with at
// least one digit after the point: 15.0, 12.35, 0.0.
std::string two_decimals(double value);

}  // namespace corvane::bot
