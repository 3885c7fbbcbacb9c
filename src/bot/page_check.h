#pragma once
// bot/page_check.h: a read-only look at LinkedIn's pages, for the person to run before a run: it
// signs in, opens the first search, reads the first cards and their details, opens one Easy
// Apply dialog, reads its first page and discards it. It never submits, follows or uploads. The
// result says, thing by thing, whether the bot still finds what it needs, in the file
// store::runctl::page_check_path() names.
// State: the run state handed in (its browser session). Threads: the bot's main thread.

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "bot/run_state.h"

namespace corvane::bot::page_check {

// Runs the check in the run state's Chrome and writes the result; never throws for what the
// pages lack (a failure of the browser itself is noted in the result as well).
void run(bot::RunState& run);

// The sentence for one thing's finding, for the dashboard.
std::string sentence(std::string_view thing_name, std::string_view found,
                     std::string_view missing_sentence, std::string_view impact);

}  // namespace corvane::bot::page_check
