#include "bot/entry.h"

#include <cstdio>
#include <exception>

#include "settings/validator.h"
#include "support/helpers.h"

namespace corvane::bot {

int run_bot() {
  // The panel tails our output from a file: line buffering keeps its live view current.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::setvbuf(stderr, nullptr, _IOLBF, 0);
  helpers::setup_logging();
  try {
    validator::validate_config();
  } catch (const std::exception& e) {
    helpers::critical_error_log("In Applier Main", std::current_exception());
    return 1;
  }
  helpers::print_lg(
      "Your settings are complete. Searching and applying arrive in a later version.");
  return 0;
}

}  // namespace corvane::bot
