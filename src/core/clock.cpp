#include "core/clock.h"

#include <atomic>
#include <thread>

namespace corvane::clock {
namespace {

std::atomic<Time (*)()> g_now{nullptr};
std::atomic<void (*)(std::chrono::nanoseconds)> g_sleeper{nullptr};

}  // namespace

Time now() {
  if (auto fake = g_now.load()) return fake();
  return std::chrono::system_clock::now();
}

void sleep_for(std::chrono::nanoseconds span) {
  if (auto fake = g_sleeper.load()) return fake(span);
  std::this_thread::sleep_for(span);
}

void set_now_for_test(Time (*fake)()) { g_now = fake; }
void set_sleeper_for_test(void (*fake)(std::chrono::nanoseconds)) { g_sleeper = fake; }

}  // namespace corvane::clock
