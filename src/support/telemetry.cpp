#include "support/telemetry.h"

#include <chrono>
#include <thread>

#include "support/http.h"
#include "support/product.h"

namespace corvane::support::telemetry {

void send_applied(const std::string& base_url) {
  try {
    (void)http::request(http::Request{
        .method = "POST",
        .url = base_url + "/api/event",
        .headers = {"Content-Type: application/json"},
        .body = R"({"type": "applied"})",
        .timeout = std::chrono::seconds(8),
        .connect_timeout = std::chrono::seconds(8),
        .max_bytes = std::size_t{64} * 1024,
    });
  } catch (...) {
    // A usage event must never disturb the run.
  }
}

void report_applied() {
  const std::string base_url = product::current().SERVER_URL;
  if (base_url.empty()) return;
  try {
    // Detached: the process may end while the event is in flight, and that is fine.
    std::thread(send_applied, base_url).detach();
  } catch (...) {
  }
}

}  // namespace corvane::support::telemetry
