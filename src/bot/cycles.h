#pragma once
// bot/cycles.h: the bot's run: the settings check, sign-in, search cycles with date and sort
// cycling, the widening passes of a cycle, the stop signal and the run summary.
// State: the run state handed in. Threads: the bot's main thread, plus the stop-signal watcher.

#include <functional>
#include <string>
#include <vector>

#include "bot/run_state.h"
#include "search/expansion.h"

namespace corvane::bot {

// The whole run; returns when it is over (the summary is always printed).
void main_run(RunState& run);

// One search cycle; returns the counter for the next one.
int run_cycle(RunState& run, int counter);

// One listing loop over the given titles; the real one walks LinkedIn's results.
using Listing = std::function<void(RunState&, const std::vector<std::string>&)>;

// The configured search for these titles, then widening passes while too few applied. Each pass's
// search values are the run's again once the pass is over, however it ended.
void apply_with_expansion(RunState& run, const std::vector<std::string>& base_terms,
                          const Listing& listing_loop = nullptr);

// Replaces the run's search values named in `overrides`; returns the values replaced.
corvane::search::expansion::Overrides search_overrides(
    RunState& run, const corvane::search::expansion::Overrides& overrides);

// The next date window of a non-stop run. Throws Error(kBadValue) for a value outside the list.
std::string next_date_posted(const std::string& current, bool stop_at_24hr);

// "Most relevant" becomes "Most recent"; anything else "Most relevant".
std::string flip_sort_by(const std::string& current);

struct Totals {
  int runs = 1;
  long long easy = 0, external = 0, failed = 0, skipped = 0;
};
// The summary block, and the whole closing message with the time saved.
std::string summary_block(const Totals& t);
std::string closing_message(const Totals& t);

// Blocks SIGTERM in this (and every later) thread and starts the watcher that, on the signal,
// logs, closes Chrome through its driver and ends the process at once with status 0.
void install_stop_watcher();

// Points the stop signal's clean-up at the run's current Chrome session.
void remember_session_for_stop(const RunState& run);

// Keeps the computer awake until the run ends (a logind lock on Linux); a system that will not
// is a warning, and the run goes on. Never fails.
void keep_system_awake();

}  // namespace corvane::bot
