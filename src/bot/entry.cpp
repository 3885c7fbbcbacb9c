#include "bot/entry.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "ai/client.h"
#include "bot/cycles.h"
#include "bot/page_check.h"
#include "bot/run_state.h"
#include "browser/clickers_and_finders.h"
#include "browser/open_chrome.h"
#include "core/time_ledger.h"
#include "platform/dialogs.h"
#include "settings/sections.h"
#include "store/run_lock.h"
#include "support/files.h"
#include "support/logger.h"

namespace corvane::bot {
namespace {

void log_suppressed_dialog(std::string_view line) { support::logger::log_each(line); }

// The time-budget benchmark names a file in CORVANE_TIME_LEDGER; the run then books where its
// time goes and writes the seconds per kind there at its end.
const char* time_ledger_file() { return std::getenv("CORVANE_TIME_LEDGER"); }

void write_time_ledger(const char* file) {
  using Seconds = std::chrono::duration<double>;
  nlohmann::json report = {{"wall", Seconds(time_ledger::elapsed()).count()}};
  const auto totals = time_ledger::totals();
  for (std::size_t i = 0; i < totals.size(); ++i) {
    report[std::string(time_ledger::name(static_cast<time_ledger::Kind>(i)))] =
        Seconds(totals[i]).count();
  }
  for (const auto& [kind, labels] : time_ledger::tallies()) {
    for (const auto& [label, tally] : labels) {
      report["tallies"][kind][label] = {{"count", tally.count},
                                        {"seconds", Seconds(tally.time).count()}};
    }
  }
  support::files::write_file_atomic(file, report.dump(2));
}

// LinkedIn's check in a background run: Chrome lets only one process use a profile, so the
// background one ends and a visible one opens on the same profile, taking over its session object
// so that everything holding the driver now drives the window.
bool show_window(RunState& run, browser::open_chrome::ChromeSession& session,
                 const std::string& url) {
  try {
    auto values = std::make_shared<settings::Values>(*run.config.values);
    values->settings.run_in_background = false;
    settings::Snapshot visible = run.config;
    visible.values = std::move(values);
    browser::webdriver::quit(*session.driver);
    auto fresh = browser::open_chrome::create_chrome_session(visible);
    *session.driver = std::move(*fresh.driver);
    remember_session_for_stop(run);
    browser::webdriver::navigate(*session.driver, url);
    return true;
  } catch (const std::exception& e) {
    support::logger::log_warning("Couldn't open a Chrome window for LinkedIn's check: {}",
                                 e.what());
    return false;
  }
}

// Sets the process up as the bot (output, stop signal, settings, logging, Chrome, run state),
// runs `body` in it and closes it again.
int in_bot_process(void (*body)(RunState&), store::run_lock::Kind kind) {
  // The panel tails our output from a file: line buffering keeps its live view current.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::setvbuf(stderr, nullptr, _IOLBF, 0);
  // Two bots on one data folder would apply twice and write the same files; the second one
  // ends before it touches anything.
  if (const auto other = store::run_lock::take(kind)) {
    std::printf(
        "Another run is already going on with these settings and history (process %ld), "
        "so this one ends without doing anything. Stop that run from the control panel "
        "first.\n",
        static_cast<long>(other->pid));
    return 3;
  }
  // First of all, so no thread started later can take the stop signal's default action.
  install_stop_watcher();
  if (time_ledger_file()) time_ledger::start();
  // Everything read before the settings check reads tolerantly: a value of the wrong kind must
  // reach the check, whose message tells the user what to change, and then the run's summary.
  settings::Snapshot config = settings::read_snapshot();
  support::logger::setup_logging(
      support::logger::get_log_path(config.raw("settings", "logs_folder_path")),
      support::logger::level_from_setting(config.raw("settings", "log_level")));
  platform::dialogs::set_reporter(&log_suppressed_dialog);
  ai::set_alerts(config->settings.showAiErrorAlerts);
  auto session = [&] {
    const time_ledger::Frame starting(time_ledger::Kind::kChromeStartStop, /*absorbing=*/true);
    return browser::open_chrome::open_or_exit(config);
  }();
  const bool interactive = !config->settings.run_in_background && isatty(STDOUT_FILENO) != 0;
  platform::dialogs::set_interactive(interactive);
  browser::clickers_and_finders::configure(static_cast<double>(config->settings.click_gap),
                                           config->settings.smooth_scroll);
  RunState run;
  init_run_state(run, std::move(config), interactive);
  run.driver = session.driver.get();
  run.actions = &session.actions;
  run.show_window = [&run, &session](const std::string& url) {
    return show_window(run, session, url);
  };
  body(run);
  run.driver = nullptr;
  run.actions = nullptr;
  if (const char* file = time_ledger_file()) write_time_ledger(file);
  return 0;
}

}  // namespace

int run_bot() { return in_bot_process(&main_run, store::run_lock::Kind::kRun); }

int check_pages() {
  return in_bot_process(
      [](RunState& run) {
        page_check::run(run);
        try {
          browser::webdriver::quit(*run.driver);
        } catch (const std::exception& e) {
          support::logger::log_warning("Could not close Chrome after the page check: {}", e.what());
        }
      },
      store::run_lock::Kind::kPageCheck);
}

}  // namespace corvane::bot
