// How long the panel's two pages take to show, in a real browser (headless Chromium through
// ChromeDriver) and read from the browser's own timing, with an applied history of 50,000 rows
// (about 90 MB): the first visit after the panel started, then warm visits. For each: the page's
// HTML received, DOMContentLoaded, the load event, the first paint, and the first screen (the
// history's first rows in the table; the control panel's first view filled in), all counted
// from the start of navigation. The history page also reports when its chart was drawn. The first
// visit comes 3 s after the panel started, as a person's would.
//   page_load [warm visits]    (default 5; the warm figures are medians)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "browser/webdriver.h"
#include "fixtures/browser_harness.h"
#include "fixtures/long_history.h"
#include "fixtures/panel_process.h"
#include "fixtures/test_support.h"
#include "platform/process.h"

using namespace corvane;
namespace wd = browser::webdriver;
using Timings = std::map<std::string, double>;

namespace {

constexpr const char* kTimingScript = R"JS(
  const n = performance.getEntriesByType('navigation')[0];
  const at = name => {
    const e = performance.getEntriesByName(name)[0];
    return e ? e.startTime : null;
  };
  return {'1 HTML received': n.responseEnd, '2 DOMContentLoaded': n.domContentLoadedEventEnd,
          '3 load event': n.loadEventEnd, '4 first paint': at('first-contentful-paint'),
          '5 first screen': at(arguments[0]), '6 chart drawn': at('history-complete')};)JS";

// One visit of `path`: navigates, waits for the page's first-screen mark, reads the timings.
Timings visit(wd::Session& session, const std::string& url, const std::string& mark) {
  wd::navigate(session, url);
  const bool done = fixtures::eventually(
      [&] {
        const auto found =
            wd::execute_script(session,
                               "return document.readyState === 'complete' && "
                               "performance.getEntriesByName(arguments[0]).length > 0 && "
                               "(arguments[0] !== 'history-first-rows' || "
                               "performance.getEntriesByName('history-complete').length > 0);",
                               {mark});
        return found.is_boolean() && found.get<bool>();
      },
      std::chrono::seconds(60), std::chrono::milliseconds(20));
  if (!done) {
    std::fprintf(stderr, "%s never showed its first screen\n", url.c_str());
    std::exit(1);
  }
  Timings out;
  const nlohmann::json timings = wd::execute_script(session, kTimingScript, {mark});
  for (const auto& [name, value] : timings.items()) {
    if (value.is_number()) out[name] = value.get<double>();
  }
  return out;
}

void print(const std::string& title, const Timings& t) {
  std::printf("  %s\n", title.c_str());
  for (const auto& [name, ms] : t) std::printf("    %-22s %7.0f ms\n", name.c_str() + 2, ms);
}

}  // namespace

namespace {

int measure(int argc, char** argv) {
  const int warm = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (!fixtures::browser_available()) {
    std::fprintf(stderr, "Chromium and ChromeDriver are missing: run scripts/install-deps.sh\n");
    return 1;
  }
  testing_support::TempDir dir;
  const auto file = fixtures::write_long_history(dir.path(), 50'000);
  std::printf("History: 50,000 rows, %.0f MB\n",
              static_cast<double>(std::filesystem::file_size(file)) / 1e6);
  auto browser = fixtures::start_test_browser();
  wd::set_window_size(*browser->session, 1280, 800);
  for (const auto& [path, mark] :
       {std::pair<std::string, std::string>{"/history", "history-first-rows"},
        {"/", "panel-first-view"}}) {
    // A panel of its own for each page, so its first visit is the panel's first request.
    fixtures::PanelProcess panel(dir.path(), platform::process::free_loopback_port(),
                                 "http://127.0.0.1:9", CORVANE_BINARY);
    if (!panel.wait_ready()) {
      std::fprintf(stderr, "The panel did not start\n");
      return 1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(panel.port()) + path;
    std::printf("\n%s\n", path.c_str());
    // As a person arrives: the panel opened its page in the browser, they click their way over.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    print("first visit, 3 s after the panel started", visit(*browser->session, url, mark));
    std::map<std::string, std::vector<double>> all;
    for (int i = 0; i < warm; ++i) {
      for (const auto& [name, ms] : visit(*browser->session, url, mark)) all[name].push_back(ms);
    }
    Timings medians;
    for (auto& [name, values] : all) {
      std::sort(values.begin(), values.end());
      medians[name] = values[values.size() / 2];
    }
    print("warm, median of " + std::to_string(warm) + " visits", medians);
    // What the last warm visit fetched, and when each answer was in.
    const nlohmann::json fetched = wd::execute_script(
        *browser->session,
        "return performance.getEntriesByType('resource').map(r => [r.name.replace(location.origin, "
        "''), r.startTime, r.responseEnd]);");
    std::printf("    fetched (start, answer in):\n");
    for (const auto& entry : fetched) {
      std::printf("      %6.0f %6.0f ms  %s\n", entry[1].get<double>(), entry[2].get<double>(),
                  entry[0].get<std::string>().c_str());
    }
  }
  wd::quit(*browser->session);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return measure(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "The measurement failed: %s\n", e.what());
    return 1;
  }
}
