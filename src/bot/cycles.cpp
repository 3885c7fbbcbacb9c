/*
 * Runs a job search from start to end: it checks the settings, gets the browser signed in, walks
 * the search terms in cycles, then reports totals and closes everything. main_run drives this and
 * passes a RunState down through run_cycles, run_cycle and apply_with_expansion, which read its
 * counters and its stop and daily-limit flags to decide whether to go on. Beside it a stop watcher
 * may end the process at any moment; it shares only the mutex-guarded StopTarget, so
 * remember_session_for_stop has to fill that before a stop can close Chrome. Date and sort order
 * change between cycles, while widened searches change the run's filters only for the length of
 * one pass.
 */
#include "bot/cycles.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "ai/client.h"
#include "ai/related_titles.h"
#include "bot/listing.h"
#include "bot/run_state.h"
#include "bot/signin.h"
#include "bot/verification.h"
#include "browser/clickers_and_finders.h"
#include "core/clock.h"
#include "core/error.h"
#include "platform/dialogs.h"
#include "platform/keep_awake.h"
#include "platform/process.h"
#include "settings/sections.h"
#include "settings/validator.h"
#include "store/history.h"
#include "support/http.h"
#include "support/logger.h"
#include "support/product.h"

namespace corvane::bot {
namespace {

// The order is the rule here: next_date_posted steps one place to the right, from the widest
// window to the narrowest.
constexpr std::array<std::string_view, 4> kDateCycle = {"Any time", "Past month", "Past week",
                                                        "Past 24 hours"};

// Pads the label to 32 characters so the numbers line up in a column; "Total runs:" has 11
// characters and gets 21 spaces. A longer label is kept whole, with the number directly after it.
std::string padded(std::string label, long long value) {
  label.resize(std::max<std::size_t>(label.size(), 32), ' ');
  return label + std::to_string(value);
}

// What the stop watcher needs to close Chrome without touching the main thread's connection.
struct StopTarget {
  std::mutex mutex;
  std::string base_url, session_id;
  // Zero means no process is known, and quit_for_stop then leaves that step out.
  platform::process::Id driver_pid = 0, browser_pid = 0;
};
StopTarget& stop_target() {
  static StopTarget t;
  return t;
}

// Tries the orderly way first, asking the driver to end the session with a 10 second limit, and
// then ends the processes whether or not that worked. The lock is held throughout, so the session
// details cannot change halfway and quit_browser cannot close the same session at the same time.
void quit_for_stop() {
  StopTarget& t = stop_target();
  const std::lock_guard lock(t.mutex);
  if (!t.session_id.empty()) {
    try {
      support::http::Connection
          own;  // the main thread may be mid-command on the session's connection
      (void)own.perform({.method = "DELETE",
                         .url = t.base_url + "/session/" + t.session_id,
                         .timeout = std::chrono::seconds(10)});
    } catch (...) {
      // already gone
    }
  }
  if (t.browser_pid > 0) platform::process::kill_process(t.browser_pid);
  if (t.driver_pid > 0) platform::process::stop_group(t.driver_pid, std::chrono::seconds(2));
}

void print_summary(const RunState& run, int counter) {
  const Totals t{.runs = counter,
                 .easy = run.easy_applied_count,
                 .external = run.external_jobs_count,
                 .failed = run.failed_count,
                 .skipped = run.skip_count};
  support::logger::log_each(summary_block(t));
  support::logger::log_each(
      "", "", padded("Total runs:", t.runs), padded("Jobs Easy Applied:", t.easy),
      padded("External job links collected:", t.external),
      std::string(30, ' ') + std::string(10, '-'),
      padded("Total applied or collected:", t.easy + t.external), "",
      padded("Failed jobs:", t.failed), padded("Irrelevant jobs skipped:", t.skipped), "");
  // The log gets one ('question', 'kind') pair per entry, separated by a semicolon and a line
  // break.
  if (!run.questions.randomly_answered.empty()) {
    std::string list;
    for (const auto& [question, kind] : run.questions.randomly_answered) {
      if (!list.empty()) list += ";\n";
      list += "('" + question + "', '" + kind + "')";
    }
    support::logger::log_each("\n\nQuestions randomly answered:\n  " + list + "  \n\n");
  }
  const std::string message = closing_message(t);
  platform::dialogs::alert(message, "Exiting..");
  support::logger::log_each(message, "Closing the browser...");
  if (run.tabs_count >= 10) {
    const std::string note =
        "NOTE: IF YOU HAVE MORE THAN 10 TABS OPENED, PLEASE CLOSE OR BOOKMARK THEM!\n\nOr it's "
        "highly likely that application will just open browser and not do anything next time!";
    platform::dialogs::alert(note, "Info");
    support::logger::log_each("\n" + note);
  }
}

void close_ai(RunState& run) {
  // A client exists only once the settings check has passed, so the reads below cannot fail.
  if (!run.ai_client || !run.config->secrets.use_AI) return;
  // The exception stops here because main_run still has to quit the browser and release the
  // keep-awake hold afterwards.
  try {
    ai::close_ai_client(run.ai_client);
    support::logger::log_each("Closed " + run.config->secrets.ai_provider + " AI client.");
  } catch (const std::exception& e) {
    support::logger::log_warning("Failed to close AI client: {}", e.what());
  }
}

void quit_browser(RunState& run) {
  if (!run.driver) return;
  try {
    // Guarded on its own: a failure here must not keep anything else from closing.
    const std::lock_guard lock(stop_target().mutex);
    // Cleared under the lock and before quitting, so a stop request that arrives during the quit
    // waits for it and then finds no session left to delete.
    stop_target().session_id.clear();
    browser::webdriver::quit(*run.driver);
  } catch (const Error& e) {
    support::logger::log_each("Browser already closed.", std::string(e.what()));
  } catch (...) {
    support::logger::log_failure("When quitting...", std::current_exception());
  }
}

}  // namespace

// Copies the values instead of keeping a reference, so the watcher never reads RunState while the
// main thread changes it. Without a driver the earlier target stays as it was.
void remember_session_for_stop(const RunState& run) {
  if (!run.driver) return;
  StopTarget& t = stop_target();
  const std::lock_guard lock(t.mutex);
  t.base_url = run.driver->base_url;
  t.session_id = run.driver->id;
  t.driver_pid = run.driver->driver_pid;
  t.browser_pid = run.driver->browser_pid;
}

// Steps to the next narrower window: "Past month" gives "Past week". At "Past 24 hours" it stays
// there when stop_at_24hr is set and otherwise starts over at "Any time". The match is exact,
// including case, and a value outside the cycle is an error.
std::string next_date_posted(const std::string& current, bool stop_at_24hr) {
  for (std::size_t i = 0; i < kDateCycle.size(); ++i) {
    if (kDateCycle[i] != current) continue;
    if (i + 1 < kDateCycle.size()) return std::string(kDateCycle[i + 1]);
    return std::string(stop_at_24hr ? kDateCycle.back() : kDateCycle.front());
  }
  fail(ErrorKind::kBadValue, "\"" + current + "\" is not a date_posted value that can be cycled.");
}

// Everything except "Most relevant", an empty text included, becomes "Most relevant". Two flips
// therefore give back the starting value only for the two known texts.
std::string flip_sort_by(const std::string& current) {
  return current == "Most relevant" ? "Most recent" : "Most relevant";
}

std::string summary_block(const Totals& t) {
  return "Total runs: " + std::to_string(t.runs) +
         "\nJobs Easy Applied: " + std::to_string(t.easy) +
         "\nExternal job links collected: " + std::to_string(t.external) +
         "\nTotal applied or collected: " + std::to_string(t.easy + t.external) +
         "\nFailed jobs: " + std::to_string(t.failed) +
         "\nIrrelevant jobs skipped: " + std::to_string(t.skipped) + "\n";
}

std::string closing_message(const Totals& t) {
  // Weights in seconds: 80 per easy application, 20 per external link, 10 per skipped job; failed
  // jobs add nothing. One further minute is added before rounding. With 2 easy, 1 external and 3
  // skipped that is 210, then 270 / 60 = 4.5, reported as 4 minutes. At zero the sentence is left
  // out.
  const long long saved = 80 * t.easy + 20 * t.external + 10 * t.skipped;
  std::string message;
  if (saved > 0) {
    // Halves round to the even neighbour, as the default floating-point rounding does.
    const auto minutes =
        static_cast<long long>(std::nearbyint(static_cast<double>(saved + 60) / 60.0));
    message = "In this run you saved about " + std::to_string(minutes) + " minutes.\n\n";
  }
  return message + "Summary:\n" + summary_block(t);
}

namespace {

// Puts `wanted` (when set) into `value` and keeps what it replaced in `saved`.
template <class T>
void override_one(T& value, const std::optional<T>& wanted, std::optional<T>& saved) {
  // With nothing wanted, `saved` stays empty too, so a later restore touches only the fields that
  // were really replaced.
  if (!wanted) return;
  saved = value;
  value = *wanted;
}

}  // namespace

// The result has the same type as the argument, so passing it back in undoes the change. If "Past
// week" is replaced by "Past month", the result holds just "Past week" and leaves the other
// filters alone.
corvane::search::expansion::Overrides search_overrides(
    RunState& run, const corvane::search::expansion::Overrides& o) {
  corvane::search::expansion::Overrides saved;
  override_one(run.date_posted, o.date_posted, saved.date_posted);
  override_one(run.search_location, o.search_location, saved.search_location);
  override_one(run.on_site, o.on_site, saved.on_site);
  override_one(run.experience_level, o.experience_level, saved.experience_level);
  return saved;
}

// Walks the base terms first and widens the search only when expand_search is on and this call has
// brought in fewer easy applications than expand_target. An empty `listing_loop` means the real
// listing walk.
void apply_with_expansion(RunState& run, const std::vector<std::string>& base_terms,
                          const Listing& listing_loop) {
  const Listing walk =
      listing_loop ? listing_loop : [](RunState& r, const std::vector<std::string>& terms) {
        listing::apply_to_jobs(r, terms);
      };
  // The target counts from here, not from the start of the run: with 12 applications already made
  // and a target of 5, widening ends at 17 or more. The count is checked between passes, so a
  // single pass can overshoot it.
  const long long start = run.easy_applied_count;
  walk(run, base_terms);
  if (!run.config->search.expand_search || run.stop_now || run.daily_limit_reached) {
    return;
  }
  const long long target = run.config->search.expand_target;
  const auto enough = [&] {
    return run.stop_now || run.daily_limit_reached || run.easy_applied_count - start >= target;
  };
  if (enough()) return;
  // The plan is built from the run's own filters, before any override is in place. Related titles
  // are asked for only at this point, when the base terms have fallen short.
  const auto passes = corvane::search::expansion::plan(
      base_terms, ai::related_search_titles(base_terms, run.config.section("secrets")),
      run.date_posted, run.search_location, run.experience_level, run.on_site);
  for (const auto& pass : passes) {
    if (enough()) break;
    support::logger::log_each(
        "\n>>>> Not enough matching jobs yet, so widening the search: " + pass.label + " <<<<\n");
    const auto saved = search_overrides(run, pass.overrides);
    // The destructor puts the filters back at the end of each pass, also when the walk throws, so
    // passes do not build on one another's overrides. `saved` is declared first and so outlives
    // the reference kept here.
    struct Restore {
      RunState& run;
      const corvane::search::expansion::Overrides& values;
      ~Restore() { search_overrides(run, values); }
    } restore{run, saved};
    walk(run, pass.terms);
  }
  if (!run.stop_now) {
    support::logger::log_each(
        "\nThat's every matching Easy Apply job available right now. Run again later for new "
        "listings.\n");
  }
}

// Does nothing and returns the same number once the daily limit or a stop is set, so callers may
// call it without checking first. Otherwise it returns the number for the next cycle.
int run_cycle(RunState& run, int counter) {
  if (run.daily_limit_reached || run.stop_now) return counter;
  support::logger::log_each("\n" + std::string(120, '#') + "\n",
                            "Date and Time: " + store::history::now_text(),
                            "Cycle number: " + std::to_string(counter),
                            "Currently looking for jobs posted within '" + run.date_posted +
                                "' and sorting them by '" + run.sort_by + "'");
  apply_with_expansion(run, run.config->search.search_terms);
  support::logger::log_each(std::string(120, '#') + "\n");
  // The ten minutes are two waits of 300 seconds with a log line between them. A single run, or
  // one that has just hit the limit or a stop, skips both.
  if (run.runs_non_stop() && !run.daily_limit_reached && !run.stop_now) {
    support::logger::log_each("Sleeping for 10 min...");
    clock::sleep_for(std::chrono::seconds(300));
    support::logger::log_each("Few more min... Gonna start with in next 5 min...");
    clock::sleep_for(std::chrono::seconds(300));
  }
  browser::clickers_and_finders::pause_like_a_person(3);
  return counter + 1;
}

namespace {

// The search cycles of a signed-in run; the next cycle's number.
int run_cycles(RunState& run, int counter) {
  browser::webdriver::Session& driver = *run.driver;  // a window shown for the check is new
  run.linkedin_tab = browser::webdriver::current_window(driver);
  if (run.config->secrets.use_AI)
    run.ai_client = ai::create_ai_client(run.config.section("secrets"));
  browser::webdriver::switch_to_window(driver, *run.linkedin_tab);
  // The first cycle uses the date and sort order as they stand; changes begin with the second.
  counter = run_cycle(run, counter);
  while (run.runs_non_stop() && !run.stop_now) {
    if (run.config->settings.cycle_date_posted) {
      run.date_posted =
          next_date_posted(run.date_posted, run.config->settings.stop_date_cycle_at_24hr);
    }
    // Each date window gets two cycles here, one with the other sort order and one with the usual
    // order, which is restored before the cycle below.
    if (run.config->settings.alternate_sortby) {
      run.sort_by = flip_sort_by(run.sort_by);
      counter = run_cycle(run, counter);
      run.sort_by = flip_sort_by(run.sort_by);
    }
    counter = run_cycle(run, counter);
    if (run.daily_limit_reached) break;
  }
  return counter;
}

}  // namespace

// Everything after the catch blocks runs for finished and failed runs alike: summary, final note,
// then closing the AI client and the browser. The watcher is installed first; a stop that comes
// before the session is remembered finds nothing to close and just ends the process.
void main_run(RunState& run) {
  install_stop_watcher();
  remember_session_for_stop(run);
  keep_system_awake();
  publish_run_note(run);
  int counter = 1;
  try {
    // The settings were read as empty: a run on them would apply as nobody in particular.
    if (const auto problem = settings::user_config_problem()) fail(ErrorKind::kConfig, *problem);
    settings::validator::validate_config(*run.config.sections);
    const std::string resume = run.config->questions.default_resume_path;
    // A missing resume does not end the run; the person is told, and the flag for a new resume is
    // cleared.
    if (!std::filesystem::exists(resume)) {
      platform::dialogs::alert(
          "Your default resume \"" + resume +
              "\" is missing! Please update it's folder path \"default_resume_path\" "
              "in config\n\nOR\n\nAdd a resume with exact name and path (check for "
              "spelling mistakes including cases).\n\n\nFor now the bot will continue "
              "using your previous upload from LinkedIn!",
          "Missing Resume", "OK");
      run.use_new_resume = false;
    }
    // Counted before the first navigation, for the note about many tabs in print_summary.
    run.tabs_count = static_cast<long long>(browser::webdriver::window_handles(*run.driver).size());
    browser::webdriver::navigate(*run.driver, support::product::linkedin_url() + "/login");
    // A remembered session may land on LinkedIn's check, and so may the password.
    if (verification::wait_if_checked(run) && !signin::is_signed_in(*run.driver)) {
      signin::sign_in(run.config, *run.driver);
      (void)verification::wait_if_checked(run);
    }
    // A stop during the check or sign-in skips the cycles but still leads to the summary and
    // closing steps.
    if (!run.stop_now) counter = run_cycles(run, counter);
  } catch (const Error& e) {
    // Set before the report so that the check after the summary does not turn this into a finished
    // run. A vanished browser window is only logged, while other errors also show a dialog.
    run.run_note.ended = store::runctl::RunEnd::kError;
    if (browser::webdriver::chrome_gone(e)) {
      support::logger::log(support::logger::kError,
                           "The browser window was closed or the session became invalid. Exiting.",
                           std::current_exception());
    } else {
      support::logger::log_failure("In Applier Main", std::current_exception());
      platform::dialogs::alert(e.what(), "Error Occurred. Closing Browser!");
    }
  } catch (const std::exception& e) {
    run.run_note.ended = store::runctl::RunEnd::kError;
    support::logger::log_failure("In Applier Main", std::current_exception());
    platform::dialogs::alert(e.what(), "Error Occurred. Closing Browser!");
  }
  print_summary(run, counter);
  // The panel tells the person how the run ended (a notification) from this note.
  if (run.run_note.ended == store::runctl::RunEnd::kRunning) {
    // Only a run still marked as running becomes finished; an ending recorded earlier is kept.
    run.run_note.ended = store::runctl::RunEnd::kFinished;
  }
  // Collected external links count as applied here, matching the combined total in the summary.
  run.run_note.applied = run.easy_applied_count + run.external_jobs_count;
  publish_run_note(run);
  close_ai(run);
  quit_browser(run);
  platform::keep_awake::release();
}

// Later calls have no effect, so a second main_run does not add a second watcher. The handler
// leaves through _Exit because the main thread may still be working, and a normal exit would
// destroy static objects under it.
void install_stop_watcher() {
  static std::once_flag once;
  std::call_once(once, [] {
    platform::process::watch_end_requests({platform::process::EndRequest::kStop}, [] {
      support::logger::log_each("Stop requested. Closing Chrome...");
      quit_for_stop();
      std::_Exit(0);  // at once: no summary, no exit-time clean-up
    });
  });
}

// A failure here is only a warning, since the run can go on without the hold. main_run releases it
// as its last step.
void keep_system_awake() {
  if (const auto problem = platform::keep_awake::hold("Corvane", "Applying to jobs")) {
    support::logger::log_warning(
        "Couldn't keep the computer awake ({}). Set your sleep settings to Never while it runs.",
        *problem);
  }
}

}  // namespace corvane::bot
