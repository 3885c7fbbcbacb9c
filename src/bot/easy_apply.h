#pragma once
// bot/easy_apply.h: opening a job's application, telling LinkedIn's in-site Easy Apply dialog
// apart from an application on the employer's site, and leaving no dialog open afterwards.
// State: none of its own (the run state handed in: its window and counters). Threads: the bot's
// main thread.

#include <optional>
#include <set>
#include <string>

#include "bot/outcome.h"
#include "bot/records.h"
#include "bot/run_state.h"
#include "browser/webdriver.h"

namespace corvane::bot::easy_apply {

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
Opening open_application(bot::RunState& run, browser::webdriver::Session& driver);

// Walks the open dialog page by page, then submits, stops for a dry run, asks in test mode, or
// discards. Fills in the job's résumé, question records and date applied. Applied when the
// application went out; every other outcome leaves no dialog open. A page that lacks something
// the bot needs is Error(kPageChanged), left open for the caller's screenshot.
bot::Outcome apply(bot::RunState& run, browser::webdriver::Session& driver, records::Job& job);

// Whether an Easy Apply dialog is displayed; errors count as no.
bool easy_apply_modal_is_open(browser::webdriver::Session& driver);

// Closes the dialog and discards the draft; never fails (logs when the dialog stays open).
void discard_job(browser::webdriver::Session& driver);

// Whether the page's visible text carries one of LinkedIn's daily-limit phrases.
bool linkedin_limit_shown(browser::webdriver::Session& driver);

// Sets the follow checkbox to `follow` (the follow_companies setting); never fails.
void follow_company(const browser::webdriver::Element& dialog, bool follow);

// True when `unanswered` is not empty and equals `previous`.
bool questions_are_stalled(const std::set<std::string>& unanswered,
                           const std::optional<std::set<std::string>>& previous);

}  // namespace corvane::bot::easy_apply
