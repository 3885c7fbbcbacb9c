#pragma once
// store/run_lock.h: one bot per data folder. A bot (a run or the page check) holds an exclusive
// advisory lock on .bot.lock in the data folder for its whole life, and the file names its pid
// and kind, so a panel started while it runs (the last one was killed, or closed) finds it and
// looks after it as its own, and a second bot on the same folder never starts.
// State: the lock's open file, held until the process ends. Threads: any.

#include <chrono>
#include <optional>

#include "platform/process.h"

namespace corvane::store::run_lock {

enum class Kind { kRun, kPageCheck };

struct Holder {
  platform::process::Id pid = 0;  // 0 when the file does not name it (yet)
  Kind kind = Kind::kRun;
  bool operator==(const Holder&) const = default;
};

// Takes the lock for this process until it ends; children it starts do not inherit it. When
// another process holds it, waits up to `patience` (a panel's look holds it for a moment) and
// then returns that holder instead. Throws Error(kIo) when the lock file cannot be opened.
std::optional<Holder> take(Kind kind, std::chrono::milliseconds patience = std::chrono::seconds(1));

// The process that holds the lock now; nullopt when none does.
std::optional<Holder> holder();

}  // namespace corvane::store::run_lock
