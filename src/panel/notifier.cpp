/*
 * Turns the course of the bot's run into desktop notifications. One detached thread looks about
 * once a second for a running bot: while there is one it tells of applications and waits that need
 * a person, and once it is gone it tells how the run ended. What has been told is kept by that
 * thread alone, so it needs no lock, while word that a person stopped the run comes in through an
 * atomic flag.
 */
#include "panel/notifier.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/clock.h"
#include "panel/run_words.h"
#include "panel/settings_api.h"
#include "panel/supervision.h"
#include "platform/notifications.h"
#include "platform/open_url.h"
#include "store/runctl.h"
#include "support/product.h"

namespace corvane::panel::notifier {
namespace {

using Json = nlohmann::ordered_json;

std::atomic<bool> g_started{false};
std::atomic<bool> g_stopped_by_person{false};

// What was told about the current run, so each moment is told once.
struct Told {
  // 0 means that no run is being followed.
  platform::process::Id pid = 0;
  double started = 0;  // when the watch first saw the run, in seconds since the epoch
  std::string ask_id;
  double waiting_since = 0;
};

double seconds_now() {
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

void tell(const std::string& summary, const std::string& body) {
  if (!settings_api::settings_switch("desktop_notifications", true)) return;
  const std::string& app = support::product::current().APP_NAME;
  const auto shown = platform::notifications::show(
      {.app_name = app, .summary = summary, .body = body, .action_label = "Open " + app});
  // A plain static is enough, as only the watch thread calls tell. It limits the message to one
  // for the life of the process.
  static bool said = false;
  if (!shown.id && !said) {
    said = true;
    std::printf(
        "Desktop notifications are not available here (%s); the dashboard shows "
        "everything instead.\n",
        shown.problem.c_str());
    std::fflush(stdout);
  }
}

void while_running(Told& told) {
  if (const auto ask = store::runctl::pending()) {
    const std::string id = ask->value("id", "");
    if (!id.empty() && id != told.ask_id) {
      // Remembered before the notice goes out, so one that is switched off or cannot be shown is
      // not tried again every second.
      told.ask_id = id;
      const std::string title = ask->value("title", "A job");
      const std::string company = ask->value("company", "");
      tell("An application is waiting for you",
           title + (company.empty() ? "" : " at " + company) +
               ": send it or skip it on the dashboard. The bot waits until you decide.");
    }
  }
  // The start time tells one wait from the next: the same wait is passed over, a later one is told
  // anew.
  if (const auto waiting = store::runctl::waiting();
      waiting && waiting->since != told.waiting_since) {
    told.waiting_since = waiting->since;
    const run_words::Words words = run_words::waiting(*waiting);
    tell(words.title, words.notice);
  }
}

void after_run(const Told& told) {
  // The exchange also clears the flag, so a stop by a person silences this one ending and not that
  // of a later run.
  if (g_stopped_by_person.exchange(false)) return;
  // A pause noted before this run began belongs to an earlier one and is passed over.
  if (const auto pause = store::runctl::paused(); pause && pause->at >= told.started) {
    const run_words::Words words = run_words::pause(*pause);
    tell(words.title, words.notice);
    return;
  }
  const auto last = store::runctl::last_run();
  if (last && last->ended == store::runctl::RunEnd::kFinished) {
    const long long applied = last->applied;
    tell("The run finished", applied == 1 ? "It applied to 1 job."
                                          : "It applied to " + std::to_string(applied) + " jobs.");
    return;
  }
  tell("The run stopped because of a problem",
       "Open the dashboard to read what happened in the log, then press Start to try again.");
}

void watch(const std::string& panel_url) {
  Told told;
  while (true) {
    for (const auto id : platform::notifications::chosen_actions()) {
      (void)id;
      (void)platform::open_url(panel_url);
    }
    const auto pid = supervision::running_run_pid();
    if (pid != 0) {
      // The loop may first see a run about a second after it began. Taking off that second keeps a
      // pause noted in the gap from looking older than the run.
      if (pid != told.pid) told = Told{.pid = pid, .started = seconds_now() - 1};
      while_running(told);
    } else if (told.pid != 0) {
      after_run(told);
      told = Told{};
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

}  // namespace

void start(const std::string& panel_url) {
  // Later calls return here, so there is never a second watch thread telling everything twice.
  if (g_started.exchange(true)) return;
  std::thread([panel_url] {
    // An exception leaving a thread would end the whole process; caught here, it ends only the
    // notifications.
    try {
      watch(panel_url);
    } catch (const std::exception& e) {
      std::printf("Desktop notifications stopped: %s\n", e.what());
      std::fflush(stdout);
    }
  }).detach();
}

// Must be called before the watch sees that the run is gone, or the ending is told like any other.
void run_stopped_by_person() { g_stopped_by_person = true; }

}  // namespace corvane::panel::notifier
