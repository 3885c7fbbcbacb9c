#include "panel/lifecycle.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "panel/supervision.h"
#include "support/certs.h"
#include "support/http.h"
#include "support/product.h"

namespace corvane::panel::lifecycle {
namespace {

using Json = nlohmann::ordered_json;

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
  std::string real;
  if (const auto it = info.PRODUCT.find("server_url"); it != info.PRODUCT.end()) real = it->second;
  while (!real.empty() && real.back() == '/') real.pop_back();
  if (!real.empty()) reply["real_server"] = probe(real);
  return json_reply(200, reply);
}

Reply quit() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    shutdown();
  }).detach();
  return json_reply(200, Json{{"ok", true}});
}

void shutdown() {
  supervision::stop_for_shutdown();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(0);
}

void start_idle_watchdog(std::chrono::seconds idle, std::chrono::seconds interval) {
  std::thread([idle, interval] {
    while (true) {
      std::this_thread::sleep_for(interval);
      if (supervision::is_running()) {
        note_request();
      } else if (now_seconds() - g_last_seen.load() > static_cast<double>(idle.count())) {
        shutdown();
      }
    }
  }).detach();
}

}  // namespace corvane::panel::lifecycle
