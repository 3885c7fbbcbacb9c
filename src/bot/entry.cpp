#include "bot/entry.h"

#include <unistd.h>

#include <cstdio>
#include <exception>

#include "bot/cycles.h"
#include "bot/run_state.h"
#include "browser/clickers_and_finders.h"
#include "browser/open_chrome.h"
#include "platform/dialogs.h"
#include "settings/sections.h"
#include "support/helpers.h"

namespace corvane::bot {

int run_bot() {
  // The panel tails our output from a file: line buffering keeps its live view current.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::setvbuf(stderr, nullptr, _IOLBF, 0);
  // First of all, so no thread started later can take the stop signal's default action.
  install_stop_watcher();
  helpers::setup_logging();
  auto session = open_chrome::open_or_exit();
  const bool interactive =
      !settings::boolean("settings", "run_in_background") && isatty(STDOUT_FILENO) != 0;
  dialogs::set_interactive(interactive);
  try {
    init_run_state(interactive);
  } catch (const std::exception& e) {
    // The derived values need whole numbers before the settings check has run.
    helpers::critical_error_log("In Applier Main", std::current_exception());
    dialogs::alert(e.what(), "Error Occurred. Closing Browser!");
    webdriver::quit(*session.driver);
    return 0;
  }
  clickers_and_finders::configure(static_cast<double>(settings::integer("settings", "click_gap")),
                                  settings::boolean("settings", "smooth_scroll"));
  RunState& s = state();
  s.driver = session.driver.get();
  s.actions = &session.actions;
  main_run();
  s.driver = nullptr;
  s.actions = nullptr;
  return 0;
}

}  // namespace corvane::bot
