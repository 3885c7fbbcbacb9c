// WebDriver command latency against a real ChromeDriver and headless Chromium: a trivial
// command (GET title) over our keep-alive connection, and the same exchange over a fresh
// connection per command; and one typed character into a focused field, by the element's own
// command, by a key action with an idle pointer beside it, and by a key action alone. Reports
// the median and 95th percentile of 200 calls each. Also what finding one control by its role and
// name costs: by an XPath, by Chrome's computed role and label, and by its accessibility tree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "browser/driver_manager.h"
#include "browser/webdriver.h"
#include "platform/browser_jail.h"
#include "platform/process.h"
#include "support/http.h"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;

std::unique_ptr<browser::webdriver::Session> g_session;
std::string g_profile;

browser::webdriver::Session& session() {
  if (!g_session) {
    char dir[] = "/tmp/corvane-bench-XXXXXX";
    g_profile = mkdtemp(dir);
    browser::webdriver::ChromeOptions options{.binary = browser::driver_manager::find_chrome()};
    const char* set = std::getenv("CORVANE_CHROME_ARGS");
    std::istringstream args(set && *set ? set
                                        : "--headless=new --no-sandbox --disable-gpu "
                                          "--disable-dev-shm-usage --no-first-run "
                                          "--disable-background-networking "
                                          "--disable-component-update --disable-sync");
    for (std::string arg; args >> arg;) options.args.push_back(arg);
    options.args.push_back("--user-data-dir=" + g_profile);
    // On a port of its own rather than in its private network: the raw-transport cases below
    // speak to ChromeDriver's port directly.
    g_session =
        browser::webdriver::start(options, {.driver = browser::driver_manager::resolve_driver(),
                                            .port = platform::process::free_loopback_port()});
    browser::webdriver::navigate(*g_session, "data:text/html,<title>bench</title>");
    // The first commands of a new session are slow while Chrome settles; keep them out.
    for (int i = 0; i < 100; ++i) (void)browser::webdriver::title(*g_session);
  }
  return *g_session;
}

void report(benchmark::State& state, std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p95_us"] = micros[micros.size() * 95 / 100];
}

// Times `call` once per iteration and reports the spread.
void measure(benchmark::State& state, const std::function<void()>& call) {
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = Clock::now();
    call();
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  report(state, std::move(micros));
}

void BM_TitleKeepAlive(benchmark::State& state) {
  auto& s = session();
  measure(state, [&] { benchmark::DoNotOptimize(browser::webdriver::title(s)); });
}

void BM_TitleFreshConnection(benchmark::State& state) {
  auto& s = session();
  const std::string url = s.base_url + "/session/" + s.id + "/title";
  measure(state, [&] {
    support::http::Connection fresh;  // a new handle, so a new TCP connection for this one command
    benchmark::DoNotOptimize(fresh.perform({.url = url}));
  });
}

// /status is answered by ChromeDriver alone, so it shows the transport's own share.
void BM_StatusKeepAlive(benchmark::State& state) {
  auto& s = session();
  support::http::Connection kept;
  measure(state, [&] { benchmark::DoNotOptimize(kept.perform({.url = s.base_url + "/status"})); });
}

void BM_StatusFreshConnection(benchmark::State& state) {
  auto& s = session();
  measure(state, [&] {
    support::http::Connection fresh;
    benchmark::DoNotOptimize(fresh.perform({.url = s.base_url + "/status"}));
  });
}

// A field with the keyboard, as typing finds it after its first character.
browser::webdriver::Element typing_field() {
  auto& s = session();
  browser::webdriver::navigate(s, "data:text/html,<input id=field>");
  auto field = browser::webdriver::find_element(s, browser::webdriver::By::kId, "field");
  browser::webdriver::click(field);
  return field;
}

void BM_TypeElementCommand(benchmark::State& state) {
  const auto field = typing_field();
  measure(state, [&] { browser::webdriver::send_keys(field, "x"); });
}

// The raw action request, so the two shapes of sequence can be told apart.
void post_actions(const nlohmann::json& sources) {
  auto& s = session();
  static support::http::Connection kept;
  kept.perform({.method = "POST",
                .url = s.base_url + "/session/" + s.id + "/actions",
                .headers = {"Content-Type: application/json"},
                .body = nlohmann::json{{"actions", sources}}.dump()});
}

nlohmann::json key_source() {
  return {
      {"type", "key"},
      {"id", "keyboard"},
      {"actions", {{{"type", "keyDown"}, {"value", "x"}}, {{"type", "keyUp"}, {"value", "x"}}}}};
}

void BM_TypeKeyActionWithIdlePointer(benchmark::State& state) {
  (void)typing_field();
  const nlohmann::json pointer{
      {"type", "pointer"},
      {"id", "mouse"},
      {"parameters", {{"pointerType", "mouse"}}},
      {"actions", {{{"type", "pause"}, {"duration", 0}}, {{"type", "pause"}, {"duration", 0}}}}};
  measure(state, [&] { post_actions({pointer, key_source()}); });
}

void BM_TypeKeyActionAlone(benchmark::State& state) {
  (void)typing_field();
  measure(state, [&] { post_actions({key_source()}); });
}

// A click on a plain button that does nothing heavy, so the cost is WebDriver's own: Element
// Click (scroll into view, the driver's hit test, its wait for a navigation the click may start)
// against one pointer sequence of move, down and up over the element.
browser::webdriver::Element plain_button() {
  auto& s = session();
  browser::webdriver::navigate(
      s, "data:text/html,<button id=b onclick='this.dataset.n=(+this.dataset.n||0)+1'>Go</button>");
  return browser::webdriver::find_element(s, browser::webdriver::By::kId, "b");
}

void BM_ClickElementCommand(benchmark::State& state) {
  const auto button = plain_button();
  measure(state, [&] { browser::webdriver::click(button); });
}

void BM_ClickPointerActions(benchmark::State& state) {
  const auto button = plain_button();
  const nlohmann::json origin = browser::webdriver::element_arg(button);
  const nlohmann::json pointer{
      {"type", "pointer"},
      {"id", "mouse"},
      {"parameters", {{"pointerType", "mouse"}}},
      {"actions",
       {{{"type", "pointerMove"}, {"duration", 0}, {"origin", origin}, {"x", 0}, {"y", 0}},
        {{"type", "pointerDown"}, {"button", 0}},
        {{"type", "pointerUp"}, {"button", 0}}}}};
  measure(state, [&] { post_actions({pointer}); });
}

// What finding one thing costs by each way a screen reader's view can be asked for: an XPath of
// roles, names and native elements (the page map's forms), Chrome's computed role and label of
// an element (WebDriver), and Chrome's accessibility tree (CDP), on a dialog of forty controls.
browser::webdriver::Session& page_of_controls() {
  auto& s = session();
  std::string body = "<div role=dialog aria-label='Apply to Acme'>";
  for (int i = 0; i < 40; ++i) {
    body += i % 2 ? "<button aria-label='Choice " + std::to_string(i) + "'>" + std::to_string(i) +
                        "</button>"
                  : "<div role=button tabindex=0>Option " + std::to_string(i) + "</div>";
  }
  body += "<a href='next' role=button aria-label='Continue to next step'>Next</a></div>";
  browser::webdriver::navigate(s, "data:text/html," + body);
  return s;
}

constexpr const char* kControlByName =
    "//*[self::button or self::a or @role='button' or @role='link'][@aria-label='Continue to "
    "next step' or normalize-space(.)='Next']";

void BM_FindByRoleAndNameXPath(benchmark::State& state) {
  auto& s = page_of_controls();
  measure(state, [&] {
    benchmark::DoNotOptimize(
        browser::webdriver::find_elements(s, browser::webdriver::By::kXPath, kControlByName));
  });
}

void BM_ComputedRoleAndLabel(benchmark::State& state) {
  auto& s = page_of_controls();
  const auto next =
      browser::webdriver::find_element(s, browser::webdriver::By::kXPath, kControlByName);
  measure(state, [&] {
    benchmark::DoNotOptimize(browser::webdriver::computed_role(next));
    benchmark::DoNotOptimize(browser::webdriver::computed_label(next));
  });
}

void BM_AccessibilityTreeQuery(benchmark::State& state) {
  auto& s = page_of_controls();
  measure(state, [&] {
    const auto document = browser::webdriver::cdp(s, "DOM.getDocument", {{"depth", 0}});
    benchmark::DoNotOptimize(browser::webdriver::cdp(s, "Accessibility.queryAXTree",
                                                     {{"nodeId", document.at("root").at("nodeId")},
                                                      {"accessibleName", "Continue to next step"},
                                                      {"role", "button"}}));
  });
}

BENCHMARK(BM_FindByRoleAndNameXPath)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputedRoleAndLabel)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccessibilityTreeQuery)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClickElementCommand)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClickPointerActions)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeElementCommand)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeKeyActionWithIdlePointer)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeKeyActionAlone)->Iterations(200)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_StatusKeepAlive)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatusFreshConnection)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TitleKeepAlive)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TitleFreshConnection)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The session's ChromeDriver runs in a jail that starts this program again.
  if (const auto helper = platform::browser_jail::run_helper(argc, argv)) return *helper;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_session) browser::webdriver::quit(*g_session);
  return 0;
}
