#pragma once
// bot/easy_apply.h: opening a job's application, telling LinkedIn's in-site Easy Apply dialog
// apart from an application on the employer's site, and leaving no dialog open afterwards.
// State: none of its own (the run state handed in: its window and counters). Threads: the bot's
// main thread.

#include <optional>
#include <set>
#include <string>

#include "bot/records.h"
#include "bot/run_state.h"
#include "browser/webdriver.h"

namespace corvane::easy_apply {

// What the pane's apply control turned out to be.
enum class Opening {
  kDialog,    // the Easy Apply dialog is open
  kExternal,  // an application on the employer's site; any window it opened is dealt with
  kNoButton,  // the pane shows no apply control the bot knows
  kNoDialog,  // the Easy Apply button was clicked and no dialog came
};

// Finds the pane's apply control by its label first. Clicks an Easy Apply button and waits for
// the dialog; a button for the employer's site is left for the external path. A click that
// opened a new window has been dealt with, and Chrome is back on the working window.
Opening open_application(bot::RunState& run, webdriver::Session& driver);

// How one job's Easy Apply ended.
enum class Outcome {
  kRecord,   // submitted (or left for recording): the listing loop records the job
  kSkipped,  // dry run, test-mode skip or unanswered questions: counted as skipped
  kFailed,   // a failed attempt, written to the failed file
  kLimit,    // LinkedIn's daily limit: the run pauses
};

// Walks the open dialog page by page, then submits, stops for a dry run, asks in test mode, or
// discards. Fills in the job's résumé, question records, date applied and screenshot name.
// Every way out that does not lead to a recorded job leaves no dialog open.
Outcome apply(bot::RunState& run, webdriver::Session& driver, history::AppliedJob& job,
              const std::string& work_location, const std::string& description,
              std::string& screenshot_name);

// Whether an Easy Apply dialog is displayed; errors count as no.
bool easy_apply_modal_is_open(webdriver::Session& driver);

// Closes the dialog and discards the draft; never fails (logs when the dialog stays open).
void discard_job(webdriver::Session& driver);

// Whether the page's visible text carries one of LinkedIn's daily-limit phrases.
bool linkedin_limit_shown(webdriver::Session& driver);

// Sets the follow checkbox to `follow` (the follow_companies setting); never fails.
void follow_company(const webdriver::Element& dialog, bool follow);

// True when `unanswered` is not empty and equals `previous`.
bool questions_are_stalled(const std::set<std::string>& unanswered,
                           const std::optional<std::set<std::string>>& previous);

}  // namespace corvane::easy_apply
