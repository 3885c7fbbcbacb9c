#pragma once
// bot/outcome.h: how a step of one job ended the job, as a value. The listing loop turns it into
// the history row, the counters and, for LinkedIn's limit or a changed page, the run's pause;
// the steps themselves only read and act on the page. Faults (Chrome gone, files, the stop
// signal) stay exceptions.
// State: none. Threads: any.

#include <string>
#include <utility>

namespace corvane::bot {

struct Outcome {
  enum class Kind {
    kApplied,      // the application went out, or the employer's link was collected
    kSkipped,      // not a job for the user: screened out, or questions left open
    kStopped,      // filled in but not sent: a dry run, or Skip in test mode
    kFailed,       // an attempt that went wrong
    kDailyLimit,   // LinkedIn's daily limit: the run pauses
    kPageChanged,  // LinkedIn's page lacks something the bot needs
  };
  Kind kind = Kind::kApplied;
  std::string reason;      // the history row's reason; a skip without one leaves no row
  std::string detail;      // the row's longer text: the error, or what the screening found
  std::string screenshot;  // the screenshot's file name; empty when none was taken

  static Outcome applied() { return {}; }
  static Outcome skipped(std::string reason = {}, std::string detail = {}) {
    return {Kind::kSkipped, std::move(reason), std::move(detail), {}};
  }
  static Outcome stopped() { return {Kind::kStopped, {}, {}, {}}; }
  static Outcome failed(std::string reason, std::string detail, std::string screenshot = {}) {
    return {Kind::kFailed, std::move(reason), std::move(detail), std::move(screenshot)};
  }
  // `said`: the log's line on where LinkedIn showed its limit.
  static Outcome daily_limit(std::string said) {
    return {Kind::kDailyLimit, {}, std::move(said), {}};
  }
  static Outcome page_changed(std::string sentence) {
    return {Kind::kPageChanged, sentence, sentence, {}};
  }
};

}  // namespace corvane::bot
