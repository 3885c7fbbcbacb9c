#pragma once
// panel/fit_scores.h: the fit scores the bot gave jobs, as the history listing joins them to its
// rows. The scores file is read again only when it changed (its identity, size or time of last
// change), so a long history costs one look at the file per request.
// State: the scores last read and what the file was then, behind a lock of their own.
// Threads: any.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "store/job_fit.h"

namespace corvane::panel::fit_scores {

// By job id.
using Scores = std::map<std::string, store::job_fit::Score>;

// Runs `use` under the scores' lock with the latest score of every job and a number that changes
// whenever the scores were read again: an order derived from them under the same number still
// holds. No file, and a file that cannot be read, are no scores. Never throws but what `use`
// throws.
void with_scores(const std::function<void(const Scores&, std::uint64_t generation)>& use);

}  // namespace corvane::panel::fit_scores
