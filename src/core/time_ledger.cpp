/*
 * Splits a run's time by kind through a chain of open frames: a Frame links itself to the
 * innermost one when built, and when destroyed passes its split to the frame around it or, if
 * outermost, adds it to g_totals. start() clears the books and makes the calling thread the
 * recorded one. The mutex guards totals, tallies and start time; the chain is thread-local and
 * changes without it.
 */
#include "core/time_ledger.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace corvane::time_ledger {
namespace {

std::atomic<bool> g_on{false};
std::thread::id g_thread;
std::mutex g_mutex;
Totals g_totals{};
std::chrono::steady_clock::time_point g_started;
std::map<std::string, std::map<std::string, Tally>> g_tallies;
thread_local Frame* t_innermost = nullptr;

std::size_t index(Kind kind) { return static_cast<std::size_t>(kind); }

}  // namespace

std::string_view name(Kind kind) {
  switch (kind) {
    case Kind::kPause:
      return "deliberate pauses";
    case Kind::kTimedOutWait:
      return "waits that ran to their time-out";
    case Kind::kFoundWait:
      return "waits for elements that came";
    case Kind::kWebDriver:
      return "WebDriver commands";
    case Kind::kChromeStartStop:
      return "Chrome start and stop";
    case Kind::kCount:
      break;
  }
  return "?";
}

void start() {
  const std::lock_guard lock(g_mutex);
  g_totals = {};
  g_tallies.clear();
  g_thread = std::this_thread::get_id();
  g_started = std::chrono::steady_clock::now();
  // Set last, so a frame that reads true also sees g_thread already written.
  g_on = true;
}

bool recording() { return g_on.load(); }

Totals totals() {
  const std::lock_guard lock(g_mutex);
  return g_totals;
}

std::chrono::nanoseconds elapsed() {
  const std::lock_guard lock(g_mutex);
  return std::chrono::steady_clock::now() - g_started;
}

std::map<std::string, std::map<std::string, Tally>> tallies() {
  const std::lock_guard lock(g_mutex);
  return g_tallies;
}

Frame::Frame(Kind kind, bool absorbing, std::string_view label)
    : kind_(kind),
      absorbing_(absorbing),
      active_(g_on.load() && std::this_thread::get_id() == g_thread),
      started_(std::chrono::steady_clock::now()) {
  if (!active_) return;
  label_ = label;
  outer_ = t_innermost;
  t_innermost = this;
}

void Frame::absorb_as(Kind kind, std::string_view label) {
  kind_ = kind;
  absorbing_ = true;
  if (active_ && !label.empty()) label_ = label;
}

Frame::~Frame() {
  if (!active_) return;
  t_innermost = outer_;
  const auto elapsed = std::chrono::steady_clock::now() - started_;
  Totals booked{};
  if (absorbing_) {
    booked[index(kind_)] = elapsed;
  } else {
    booked = inner_;
    std::chrono::nanoseconds inner_sum{0};
    for (const auto span : inner_) inner_sum += span;
    // A 500 ms kFoundWait frame with 200 ms of kWebDriver inside books 200 to kWebDriver and 300
    // to itself; absorbing, it would book all 500. The += matters when an inner frame had the same
    // kind.
    booked[index(kind_)] += elapsed - inner_sum;
  }
  if (!label_.empty()) {
    const std::lock_guard lock(g_mutex);
    Tally& tally = g_tallies[std::string(name(kind_))][label_];
    ++tally.count;
    // The whole time, so nested labelled frames count the same span twice and the tallies may add
    // up to more than the totals.
    tally.time += elapsed;
  }
  // An outer frame decides later what its time was; the outermost books it for good.
  if (outer_) {
    for (std::size_t i = 0; i < booked.size(); ++i) outer_->inner_[i] += booked[i];
    return;
  }
  const std::lock_guard lock(g_mutex);
  for (std::size_t i = 0; i < booked.size(); ++i) g_totals[i] += booked[i];
}

}  // namespace corvane::time_ledger
