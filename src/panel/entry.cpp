/*
 * Starts the control panel and settles whether a new one is needed. run_panel first follows
 * .panel_port to a panel that may still be answering: one of the same version gets the browser and
 * this process ends, while one of another version is asked to end and the start goes on. It then
 * sets the session token, picks and records a port, and starts the browser thread, notifier and
 * watchdog before server::serve, which keeps the calling thread until serving stops. The port file
 * is the state that links one start to the next.
 */
#include "panel/entry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "panel/guard.h"
#include "panel/lifecycle.h"
#include "panel/notifier.h"
#include "panel/server.h"
#include "panel/settings_api.h"
#include "panel/supervision.h"
#include "platform/file.h"
#include "platform/open_url.h"
#include "platform/process.h"
#include "platform/sockets.h"
#include "support/files.h"
#include "support/http.h"
#include "support/json_input.h"
#include "support/product.h"
#include "support/text.h"

namespace corvane::panel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string address(int port) { return "http://127.0.0.1:" + std::to_string(port); }

fs::path port_file() { return support::product::current().DATA_DIR / ".panel_port"; }

// A refused connection, a timeout, a status other than 200 and a body that is not a JSON object
// all come back as nullopt, so callers have one test for "no panel answers here". Redirects are
// not followed, which keeps the reply that of the port asked.
std::optional<Json> hello(const std::string& base, std::chrono::milliseconds timeout) {
  try {
    const auto r = support::http::request({.url = base + "/api/hello",
                                           .timeout = timeout,
                                           .connect_timeout = timeout,
                                           .follow_redirects = false});
    if (r.status != 200) return std::nullopt;
    Json body = support::json_input::parse<Json>(r.body);
    if (body.is_discarded() || !body.is_object()) return std::nullopt;
    return body;
  } catch (...) {
    return std::nullopt;
  }
}

// Only this product's panel of this very user is ever signalled: a pid that some other
// listener names is not ours to end.
bool is_our_panel(platform::process::Id pid) {
  const auto exe = platform::process::executable_of(pid);
  // stem() drops the extension, so "corvane" and "corvane.exe" both match.
  if (!exe || exe->stem() != "corvane") return false;
  return platform::process::owner_of(pid) == platform::process::this_user();
}

// Waits for the old panel to stop answering, but not without limit: 20 rounds of 250 ms make about
// 5 s of sleep, plus the time the probes take. It returns nothing about the outcome, and it polls
// even when the reply held no pid that may be signalled.
void stop_old_panel(const std::string& base, const Json& reply) {
  const auto pid = reply.find("pid");
  if (pid != reply.end() && pid->is_number_integer()) {
    const auto value = pid->get<long long>();
    // Without the comparison with the current id, a reply naming this process would make it end
    // itself.
    if (value > 0 && value != platform::process::current_id() && is_our_panel(value)) {
      platform::process::ask_to_end(value);
    }
  }
  for (int i = 0; i < 20; ++i) {
    if (!hello(base, std::chrono::seconds(1))) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

// The delay lets the caller go on to server::serve, which blocks, so the page is asked for once
// the port should be listening. The thread is detached and outlives this call, hence the copy of
// the url.
void open_browser_later(const std::string& url, std::chrono::milliseconds delay) {
  std::thread([url, delay] {
    std::this_thread::sleep_for(delay);
    (void)platform::open_url(url);
  }).detach();
}

// The idle time can be shortened for tests; the product always waits 180 s.
std::chrono::seconds idle_limit() {
  const char* value = std::getenv("CORVANE_PANEL_IDLE_SECONDS");
  if (value) {
    char* end = nullptr;
    const long seconds = std::strtol(value, &end, 10);
    // strtol stops at the first character it cannot use, so "30s" leaves end at the "s" and falls
    // back to 180, as do text without digits, zero and negative numbers.
    if (end != value && *end == '\0' && seconds > 0) return std::chrono::seconds(seconds);
  }
  return std::chrono::seconds(180);
}

}  // namespace

int resolve_port(int preferred) {
  if (const char* env = std::getenv("PORT")) {
    const std::string_view port = support::text::trim(env);
    // At most five digits keeps std::stoi far from overflow, so the conversion cannot throw.
    if (!port.empty() && port.size() <= 5 &&
        port.find_first_not_of("0123456789") == std::string_view::npos) {
      return std::stoi(std::string(port));
    }
  }
  if (platform::sockets::loopback_port_free(preferred)) return preferred;
  return platform::process::free_loopback_port();
}

// The checks run from cheap to costly: the file's text, the owners of the listeners, then an HTTP
// request. An empty result tells run_panel to go on and start a panel itself.
std::string existing_panel_url() {
  const auto text = support::files::read_file(port_file());
  if (!text) return "";
  const std::string_view trimmed = support::text::trim(*text);
  if (trimmed.empty() || trimmed.size() > 5 ||
      trimmed.find_first_not_of("0123456789") != std::string_view::npos) {
    return "";
  }
  const int port = std::stoi(std::string(trimmed));
  // Only a listener of this very user may be a panel of ours: another account's listener on a
  // stale port would be handed the browser, or a pid to signal.
  const auto listeners = platform::sockets::listeners_reached_from_loopback(port);
  // One listener of another account is enough to refuse the port, even beside one of ours.
  if (listeners.empty() || std::ranges::any_of(listeners, [](const auto& listener) {
        return listener.owner != platform::process::this_user();
      })) {
    return "";
  }
  std::string base = address(port);
  const auto reply = hello(base, std::chrono::seconds(2));
  if (!reply) return "";
  const auto app = reply->find("app");
  if (app == reply->end() || app->is_null() ||
      (app->is_string() && app->get<std::string>().empty())) {
    return "";  // not a panel: leave it alone
  }
  const auto version = reply->find("version");
  // A missing version, or one that is not a string, counts as another version and leads to
  // stop_old_panel.
  if (version != reply->end() && version->is_string() &&
      version->get<std::string>() == support::product::current().VERSION) {
    return base;
  }
  stop_old_panel(base, *reply);
  return "";
}

int run_panel() {
  platform::process::send_missing_output_to(support::product::current().DATA_DIR / "app.log");
  if (const std::string running = existing_panel_url(); !running.empty()) {
    (void)platform::open_url(running);
    std::printf("The control panel is already open at %s\n", running.c_str());
    return 0;
  }
  const auto& info = support::product::current();
  server::set_session_token(guard::make_session_token());
  (void)settings_api::form_defaults();
  const int port = resolve_port(5000);
  lifecycle::end_on_signals();
  try {
    // The port is recorded before serving starts, so a later start can find this panel. A failed
    // write is reported but does not stop the panel, and own_port_file is then skipped.
    support::files::write_file_atomic(port_file(), std::to_string(port));
    lifecycle::own_port_file(port_file(), port);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  const std::string url = address(port);
  std::printf("%s %s control panel at %s (data: %s)\n", info.APP_NAME.c_str(), info.VERSION.c_str(),
              url.c_str(), platform::file::utf8(info.DATA_DIR).c_str());
  // serve blocks next, so a buffered start-up line could otherwise stay unseen while the panel
  // runs.
  std::fflush(stdout);
  open_browser_later(url, std::chrono::milliseconds(1000));
  notifier::start(url);
  const auto idle = idle_limit();
  // The second value is capped by the limit itself: 180 s gives 15 s, a limit of 5 s gives 5 s.
  lifecycle::start_idle_watchdog(idle, std::min(std::chrono::seconds(15), idle));
  // What the first request does not need waits until the panel can answer.
  supervision::sync_autostart_soon();
  if (!server::serve(port)) {
    lifecycle::release_port_file();
    std::fprintf(stderr, "The control panel could not listen on %s.\n", url.c_str());
    return 1;
  }
  lifecycle::release_port_file();
  return 0;
}

int run_panel_standalone() {
  server::set_session_token(guard::make_session_token());
  (void)settings_api::form_defaults();
  const int port = resolve_port(5000);
  const std::string url = address(port);
  std::printf(
      "\n  Control panel ready at:  %s\n  Keep this window open while you use the tool; "
      "close it to stop.\n\n",
      url.c_str());
  std::fflush(stdout);
  const char* open = std::getenv("PANEL_OPEN_BROWSER");
  const std::string wanted(open ? support::text::trim(open) : "");
  // Unset, blank, "0", "false" and "False" leave the browser closed; other text, such as "1",
  // opens it.
  if (!wanted.empty() && wanted != "0" && wanted != "false" && wanted != "False") {
    open_browser_later(url, std::chrono::milliseconds(1500));
  }
  if (!server::serve(port)) {
    std::fprintf(stderr, "The control panel could not listen on %s.\n", url.c_str());
    return 1;
  }
  return 0;
}

}  // namespace corvane::panel
