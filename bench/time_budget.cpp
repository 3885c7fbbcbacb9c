// Where one whole bot run's time goes: the real executable with --run-bot against the fake
// LinkedIn site on 127.0.0.1, real headless Chromium, click_gap 0. The run books its time by kind
// (CORVANE_TIME_LEDGER); this prints the split and the figure that matters to a user: wall time
// per submitted application divided by the deliberate pauses per application, which a perfect
// run would bring to 1.
//   time_budget [runs] [scenario file] [executable]
// (default: 3 runs of time_budget.json with this build's executable; another executable, such
// as a copy of an earlier build, measures a change in the same sitting)
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures/browser_harness.h"
#include "fixtures/fake_linkedin.h"
#include "fixtures/scenario.h"
#include "fixtures/test_support.h"
#include "platform/process.h"
#include "support/json_file.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Each run gets its own temporary folder and its own fake site. run_once starts the bot as a child
// process, waits for it and hands back the exit code, the number of applications the site received
// and the ledger's JSON. main adds the ledgers' top-level numbers by name and their nested tallies
// by kind and label, then prints totals over all runs and, below them, tally rows averaged per
// run. One failed run ends the program with 1 before any table appears. The string here must match
// the ledger's own key, since it is looked up in the sums by that name.
constexpr const char* kPause = "deliberate pauses";

// Until run_once fills it, ledger is a JSON null, for which empty() is true; that is how a run
// that wrote no ledger file is told apart.
struct Run {
  int exit_code = -1;
  std::size_t submitted = 0;
  nlohmann::json ledger;
};

// Returns the child's exit status, or 128 plus the signal number as a shell would: a child killed
// by signal 9 gives 137. When the limit passes first, the bot's process group is stopped and the
// result is -1, which callers treat like any other non-zero code.
int wait_for_exit(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    // WNOHANG makes waitpid return 0 at once while the child still runs, so the loop can watch the
    // deadline; a blocking wait could not enforce the limit.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  platform::process::stop_group(pid, std::chrono::seconds(1));
  return -1;
}

Run run_once(const fixtures::Scenario& scenario, const std::string& binary) {
  testing_support::TempDir dir;
  if (scenario.user_config) {
    testing_support::write_text(dir.path() / "user_config.json", scenario.user_config->dump(2));
  }
  fixtures::FakeLinkedIn site(scenario.site);
  const fs::path ledger_file = dir.path() / "time_ledger.json";
  Run run;
  {
    using testing_support::ScopedEnv;
    // These must be set before the spawn and stay in scope until the wait below is over, hence the
    // enclosing block.
    const ScopedEnv data("CORVANE_DATA_DIR", dir.path().string());
    const ScopedEnv linkedin("CORVANE_LINKEDIN_URL", site.url());
    const ScopedEnv args("CORVANE_CHROME_ARGS", fixtures::sandbox_chrome_args());
    const ScopedEnv server("CORVANE_SERVER_URL", std::nullopt);
    const ScopedEnv ledger("CORVANE_TIME_LEDGER", ledger_file.string());
    const pid_t bot = platform::process::spawn(
        {binary, "--run-bot"}, {.working_dir = dir.path(), .output = dir.path() / "out.log"});
    run.exit_code = wait_for_exit(bot, std::chrono::seconds(600));
  }
  // Counted from what the site received, not from what the bot reports.
  run.submitted = site.applications().size();
  if (fs::exists(ledger_file)) run.ledger = support::json_file::read_object(ledger_file);
  // A clean exit without a submission fails too, because the figures per application need at least
  // one. The log lies in this run's folder, so it is printed here while dir is still in scope.
  if (run.exit_code != 0 || run.ledger.empty() || run.submitted == 0) {
    std::fprintf(stderr, "The run failed (exit %d, %zu submitted). Its output:\n%s\n",
                 run.exit_code, run.submitted,
                 testing_support::read_text(dir.path() / "out.log").c_str());
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  const fs::path file =
      argc > 2 ? fs::path(argv[2]) : fixtures::scenario_dir() / "time_budget.json";
  const std::string binary = argc > 3 ? argv[3] : CORVANE_BINARY;
  if (!fixtures::browser_available()) {
    std::fprintf(stderr, "Chromium and ChromeDriver are missing: run scripts/install-deps.sh\n");
    return 1;
  }
  const auto scenario = fixtures::load_scenario(file);

  std::map<std::string, double> sums;
  // Kind, then label, then the count and the seconds summed over all runs.
  std::map<std::string, std::map<std::string, std::pair<long long, double>>> tallies;
  std::size_t submitted = 0;
  for (int i = 0; i < runs; ++i) {
    const Run run = run_once(scenario, binary);
    if (run.exit_code != 0 || run.ledger.empty() || run.submitted == 0) return 1;
    submitted += run.submitted;
    for (const auto& [kind, value] : run.ledger.items()) {
      // Skips the nested "tallies" object, which is added up separately below; "wall" is a number
      // and lands in sums with the kinds.
      if (value.is_number()) sums[kind] += value.get<double>();
    }
    const nlohmann::json run_tallies = run.ledger.value("tallies", nlohmann::json::object());
    for (const auto& [kind, labels] : run_tallies.items()) {
      for (const auto& [label, tally] : labels.items()) {
        // operator[] creates a missing pair as zeros, and the binding refers to the stored pair,
        // so the additions below change the map itself.
        auto& [count, seconds] = tallies[kind][label];
        count += tally.value("count", 0LL);
        seconds += tally.value("seconds", 0.0);
      }
    }
    std::printf("run %d: %.1f s, %zu applications submitted\n", i + 1,
                run.ledger["wall"].get<double>(), run.submitted);
  }

  const double wall = sums["wall"];
  double booked = 0;
  std::printf("\n%d runs of %s, %zu applications submitted\n", runs, file.filename().c_str(),
              submitted);
  std::printf("%-36s %9s %7s %14s\n", "", "seconds", "share", "per application");
  for (const auto& [kind, seconds] : sums) {
    // Wall time is the whole that the kinds divide up; booking it as well would count everything
    // twice. With 300 s of wall time and 280 s booked, the rest is 20 s, or 6.7%.
    if (kind == "wall") continue;
    booked += seconds;
    std::printf("%-36s %9.1f %6.1f%% %14.2f\n", kind.c_str(), seconds, 100 * seconds / wall,
                seconds / static_cast<double>(submitted));
  }
  const double rest = wall - booked;
  std::printf("%-36s %9.1f %6.1f%% %14.2f\n", "the rest", rest, 100 * rest / wall,
              rest / static_cast<double>(submitted));
  std::printf("%-36s %9.1f %6.1f%% %14.2f\n", "wall", wall, 100.0,
              wall / static_cast<double>(submitted));
  // The number of applications cancels out of both sides, so the totals suffice: 300 s of wall
  // time over 240 s of pauses gives 1.25.
  std::printf("\nwall time per application / deliberate pauses per application: %.2f\n",
              wall / sums[kPause]);

  // What the time-outs waited for and which commands were sent, the costliest first.
  for (const auto& [kind, labels] : tallies) {
    // The map is ordered by label, so its entries are copied into a vector that can be sorted by
    // seconds.
    std::vector<std::pair<std::string, std::pair<long long, double>>> rows(labels.begin(),
                                                                           labels.end());
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.second.second > b.second.second; });
    std::printf("\n%s (whole time of each, per run):\n", kind.c_str());
    for (std::size_t i = 0; i < rows.size() && i < 15; ++i) {
      // Averages can be fractions: a label counted 7 times in 3 runs shows as 2.3 x.
      std::printf("  %7.2f s %6.1f x  %s\n", rows[i].second.second / runs,
                  static_cast<double>(rows[i].second.first) / runs, rows[i].first.c_str());
    }
  }
  return 0;
}
