/*
 * Tracks when the panel was last used and ends its process on a quit request, after idle time or
 * on an end signal. The first two go through the full shutdown, which also stops a running bot; a
 * signal only has the port file removed before the exit. The port file's path and number share one
 * lock, as the threads that end the panel may meet there. A separate diagnosis reports the
 * certificates and probes the product's servers.
 */
#include "panel/lifecycle.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "panel/supervision.h"
#include "platform/process.h"
#include "support/certs.h"
#include "support/files.h"
#include "support/http.h"
#include "support/product.h"
#include "support/text.h"

namespace corvane::panel::lifecycle {
namespace {

using Json = nlohmann::ordered_json;

// Stays at the epoch until the first note_request, so a watchdog check before that, with no bot
// running, finds the idle time long over.
std::atomic<double> g_last_seen{0};

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// "ok 200", or "failed: " and why (an HTTP error status included).
std::string probe(const std::string& base) {
  try {
    const auto& info = support::product::current();
    const support::http::Response r =
        support::http::request({.url = base + "/version",
                                .timeout = std::chrono::seconds(10),
                                .user_agent = info.APP_NAME + "/" + info.VERSION});
    if (r.status >= 400) return "failed: HTTP status " + std::to_string(r.status);
    return "ok " + std::to_string(r.status);
  } catch (const std::exception& e) {
    return std::string("failed: ") + e.what();
  }
}

}  // namespace

void note_request() { g_last_seen.store(now_seconds()); }

Reply diag_https() {
  const auto& info = support::product::current();
  Json reply{{"version", info.VERSION}, {"certs", support::certs::info()}};
  if (!info.SERVER_URL.empty()) reply["server"] = probe(info.SERVER_URL);
  // Trailing slashes go because probe appends "/version" to the address.
  std::string real;
  if (const auto it = info.PRODUCT.find("server_url"); it != info.PRODUCT.end()) real = it->second;
  while (!real.empty() && real.back() == '/') real.pop_back();
  if (!real.empty()) reply["real_server"] = probe(real);
  return json_reply(200, reply);
}

Reply quit() {
  // The delay gives the reply time to go out, since shutdown ends the process without waiting for
  // open connections.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    shutdown();
  }).detach();
  return json_reply(200, Json{{"ok", true}});
}

namespace {

std::mutex g_port_file_lock;
std::filesystem::path g_port_file;
int g_port = 0;

}  // namespace

void own_port_file(std::filesystem::path file, int port) {
  const std::lock_guard lock(g_port_file_lock);
  g_port_file = std::move(file);
  g_port = port;
}

void release_port_file() {
  const std::lock_guard lock(g_port_file_lock);
  if (g_port_file.empty()) return;
  const auto text = support::files::read_file(g_port_file);
  // Trimmed so that a line end in the file does not spoil the comparison.
  if (text && support::text::trim(*text) == std::to_string(g_port)) {
    std::error_code ignored;
    std::filesystem::remove(g_port_file, ignored);
  }
  // Forgotten even when the file was left in place, so a second call does nothing.
  g_port_file.clear();
}

void end_on_signals() {
  static std::once_flag once;
  std::call_once(once, [] {
    using platform::process::EndRequest;
    platform::process::watch_end_requests(
        {EndRequest::kStop, EndRequest::kInterrupt, EndRequest::kHangUp}, [] {
          release_port_file();
          std::fflush(stdout);
          std::fflush(stderr);
          std::_Exit(0);
        });
  });
}

void shutdown() {
  release_port_file();
  supervision::stop_for_shutdown();
  std::fflush(stdout);
  std::fflush(stderr);
  // _Exit runs no destructors or exit handlers and need not flush streams, hence the flushes
  // before it.
  std::_Exit(0);
}

void start_idle_watchdog(std::chrono::seconds idle, std::chrono::seconds interval) {
  std::thread([idle, interval] {
    while (true) {
      std::this_thread::sleep_for(interval);
      if (supervision::is_running()) {
        // A running bot counts as use, so the idle time starts from the last check that saw it.
        note_request();
      } else if (now_seconds() - g_last_seen.load() > static_cast<double>(idle.count())) {
        shutdown();
      }
    }
  }).detach();
}

}  // namespace corvane::panel::lifecycle
