/*
 * Sends clock reads and sleeps through two atomic function pointers shared by all threads, where
 * null means the real thing; local_text uses neither.
 */
#include "core/clock.h"

#include <atomic>
#include <thread>

#include "core/time_ledger.h"

namespace corvane::clock {
namespace {

std::atomic<Time (*)()> g_now{nullptr};
std::atomic<void (*)(std::chrono::nanoseconds)> g_sleeper{nullptr};

}  // namespace

Time now() {
  // Loaded once, so a reset to null between the test and the call cannot crash it.
  if (auto fake = g_now.load()) return fake();
  return std::chrono::system_clock::now();
}

void sleep_for(std::chrono::nanoseconds span) {
  // Every sleep of ours is a deliberate pause, unless a wait's poll absorbs it.
  const time_ledger::Frame pause(time_ledger::Kind::kPause);
  if (auto fake = g_sleeper.load()) return fake(span);
  std::this_thread::sleep_for(span);
}

void set_now_for_test(Time (*fake)()) { g_now = fake; }
void set_sleeper_for_test(void (*fake)(std::chrono::nanoseconds)) { g_sleeper = fake; }

std::string local_text(std::time_t seconds, const char* format) {
  std::tm local{};
#ifdef _WIN32
  // Windows takes the destination first, POSIX the source first.
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  char buffer[64];
  // strftime returns 0 when the text and its terminator exceed 64 bytes, so the result is then
  // empty.
  const std::size_t written = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, written);
}

}  // namespace corvane::clock
