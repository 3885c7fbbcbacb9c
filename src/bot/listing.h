#pragma once
// bot/listing.h: the heart of a search. For each job title it opens the search, walks the
// results page by page and card by card, screens each job, applies or collects the external
// link, records the outcome and keeps the run's counters.
// State: the run state handed in; per call the applied, rejected and blacklisted sets. Threads: the
// bot's main thread.

#include <string>
#include <vector>

#include "bot/run_state.h"

namespace corvane::bot::listing {

// Passes on errors raised while opening a search and errors meaning Chrome is gone; handles
// every other error itself.
void apply_to_jobs(bot::RunState& run, std::vector<std::string> search_terms);

}  // namespace corvane::bot::listing
