// Keeping Windows awake: the calling thread's execution state asks that the system not sleep
// while it is set. The state belongs to that thread, and Windows drops it when the thread (or
// the process) ends, much as logind's lock ends with its descriptor.
#include <windows.h>

#include "platform/keep_awake.h"

namespace corvane::platform::keep_awake {
namespace {

bool g_held = false;

}  // namespace

// SetThreadExecutionState takes no name or reason, so `who` and `why` have nowhere to go. Only
// sleep is held back: the display may still turn off, which the bot does not need.
std::optional<std::string> hold(const std::string& /*who*/, const std::string& /*why*/) {
  if (g_held) return std::nullopt;
  if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) {
    return std::string("Windows refused the request to keep the computer awake");
  }
  g_held = true;
  return std::nullopt;
}

// From the thread that held it: the execution state of another thread cannot be changed.
void release() {
  if (!g_held) return;
  SetThreadExecutionState(ES_CONTINUOUS);
  g_held = false;
}

bool is_held() { return g_held; }

}  // namespace corvane::platform::keep_awake
