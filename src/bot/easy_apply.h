#pragma once
// bot/easy_apply.h: opening a job's application, telling LinkedIn's in-site Easy Apply dialog
// apart from an application on the employer's site, and leaving no dialog open afterwards.
// State: none of its own (the run state's window and counters). Threads: the bot's main thread.

#include <optional>
#include <set>
#include <string>

#include "bot/records.h"
#include "browser/webdriver.h"

namespace corvane::easy_apply {

// Clicks the first apply control found; true when an Easy Apply dialog opened. A click that
// opened a new window has been dealt with, and Chrome is back on the working window.
bool open_application(webdriver::Session& driver);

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
Outcome apply(webdriver::Session& driver, history::AppliedJob& job,
              const std::string& work_location, const std::string& description,
              std::string& screenshot_name);

// Any displayed element with the dialog class; errors count as no.
bool easy_apply_modal_is_open(webdriver::Session& driver);

// Closes the dialog and discards the draft; never fails (logs when the dialog stays open).
void discard_job(webdriver::Session& driver);

// Whether the page's visible text carries one of LinkedIn's daily-limit phrases.
bool linkedin_limit_shown(webdriver::Session& driver);

// Sets the follow checkbox to the follow_companies setting; never fails.
void follow_company(const webdriver::Element& dialog);

// True when `unanswered` is not empty and equals `previous`.
bool questions_are_stalled(const std::set<std::string>& unanswered,
                           const std::optional<std::set<std::string>>& previous);

}  // namespace corvane::easy_apply
