#pragma once
// platform/keep_awake.h: keeps the computer from sleeping while the bot runs. On Linux a logind
// inhibitor lock over the system bus; the lock is a descriptor, so it also ends with the process.
// State: the held lock. Threads: the bot's main thread.

#include <optional>
#include <string>

namespace corvane::platform::keep_awake {

// Takes a "sleep:idle" block lock for `who` and `why`. Returns nothing when held, else the reason
// in plain words (no logind on this system, the request refused). Holding twice keeps one lock.
std::optional<std::string> hold(const std::string& who, const std::string& why);

// Lets the computer sleep again; nothing when no lock is held.
void release();

bool is_held();

}  // namespace corvane::platform::keep_awake
