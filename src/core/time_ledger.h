#pragma once
// core/time_ledger.h: where a bot run's time goes, for the time-budget benchmark. Off unless a
// run turns it on; then every Frame opened on the thread that turned it on books its time to one
// kind. Frames nest: a frame books only the time its inner frames did not book, except an
// absorbing frame, which books all of its time, inner frames included, to its own kind (a wait
// that ran to its time-out owns the commands and polls it made meanwhile).
// State: the totals and the open frames of the recording thread. Threads: frames opened on any
// other thread book nothing.

#include <array>
#include <chrono>
#include <map>
#include <string>
#include <string_view>

namespace corvane::time_ledger {

enum class Kind {
  kPause,            // a deliberate pause: the click and typing pauses and fixed waits we ask for
  kTimedOutWait,     // a wait that ran to its time-out because the element never came
  kFoundWait,        // polling in a wait whose element came
  kWebDriver,        // WebDriver commands: the round trip and what the browser did for it
  kChromeStartStop,  // starting Chrome and ChromeDriver, and stopping them
  kCount
};

std::string_view name(Kind kind);

using Totals = std::array<std::chrono::nanoseconds, static_cast<std::size_t>(Kind::kCount)>;

// Starts recording on this thread, from zero.
void start();
bool recording();
// What the frames of the recording thread booked so far, and the time since start().
Totals totals();
std::chrono::nanoseconds elapsed();

// Labelled frames, each with its whole time whatever booked it: what the time-outs waited for,
// which commands were sent. Key: kind name, then label.
struct Tally {
  long long count = 0;
  std::chrono::nanoseconds time{0};
};
std::map<std::string, std::map<std::string, Tally>> tallies();

class Frame {
 public:
  explicit Frame(Kind kind, bool absorbing = false, std::string_view label = {});
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Books the frame as `kind`, absorbing, and tallies it under `label`; for a wait that learns
  // only at its end how it went.
  void absorb_as(Kind kind, std::string_view label = {});

 private:
  Kind kind_;
  bool absorbing_;
  std::string label_;
  bool active_;
  std::chrono::steady_clock::time_point started_;
  Totals inner_{};
  Frame* outer_ = nullptr;
};

}  // namespace corvane::time_ledger
