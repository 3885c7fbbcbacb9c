// The usage event: what reaches the service, and that nothing waits for it.
#include "support/telemetry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "fixtures/loopback_server.h"
#include "fixtures/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Checks the usage event against a small local service that records each request and then answers
// late and with an error. Received is shared between the server's thread, which appends under the
// mutex and signals, and the test, which waits on the condition variable with the same mutex. A
// test points the product at the service through use_data_dir, sends the event, and then looks at
// the recorded request or at the time taken.
struct Received {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<httplib::Request> requests;
};

// The handler keeps a reference to received, so it must outlive the server. Tests declare it
// before the service, which is therefore destroyed first.
std::unique_ptr<fixtures::LoopbackServer> fake_service(Received& received,
                                                       std::chrono::milliseconds delay) {
  auto s = std::make_unique<httplib::Server>();
  s->Post("/api/event", [&received, delay](const httplib::Request& req, httplib::Response& res) {
    {
      // The inner block releases the lock before the sleep; otherwise a waiting test could not
      // look at the request until the delay was over.
      const std::lock_guard lock(received.mutex);
      received.requests.push_back(req);
    }
    received.arrived.notify_all();
    std::this_thread::sleep_for(delay);
    res.status = 500;  // failures are ignored by the sender
  });
  return std::make_unique<fixtures::LoopbackServer>(std::move(s));
}

TEST(Telemetry, AppliedEventCarriesOnlyItsTypeAndTheProductHeaders) {
  testing_support::TempDir dir;
  Received received;
  const auto service = fake_service(received, 0ms);
  testing_support::use_data_dir(dir.path(), service->url());
  support::telemetry::report_applied();
  std::unique_lock lock(received.mutex);
  // The predicate covers an event that arrived before the wait began. ASSERT stops the test on a
  // time-out, since front() on an empty list is undefined.
  ASSERT_TRUE(received.arrived.wait_for(lock, 10s, [&] { return !received.requests.empty(); }));
  const httplib::Request& req = received.requests.front();
  // Compared as a whole, so any extra field in the event would fail here.
  EXPECT_EQ(req.body, R"({"type": "applied"})");
  EXPECT_EQ(req.get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(req.get_header_value("User-Agent"), "CorvaneTest/9.9.9");
  EXPECT_FALSE(req.has_header("Authorization"));
}

// The service holds its answer for 3 s, yet the call must return within 500 ms, so sending cannot
// take place on the caller's thread. The wait afterwards shows that the event was still sent.
TEST(Telemetry, ReturnsAtOnceWhileTheServiceIsSlow) {
  testing_support::TempDir dir;
  Received received;
  const auto service = fake_service(received, 3s);
  testing_support::use_data_dir(dir.path(), service->url());
  const auto started = std::chrono::steady_clock::now();
  support::telemetry::report_applied();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
  std::unique_lock lock(received.mutex);
  EXPECT_TRUE(received.arrived.wait_for(lock, 10s, [&] { return !received.requests.empty(); }));
}

TEST(Telemetry, GivesUpAfterEightSecondsAndIgnoresTheFailure) {
  testing_support::TempDir dir;
  Received received;
  const auto service = fake_service(received, 9s);
  testing_support::use_data_dir(dir.path(), service->url());
  const auto started = std::chrono::steady_clock::now();
  support::telemetry::send_applied(service->url());  // the sender's own body, waited for here
  const auto took = std::chrono::steady_clock::now() - started;
  // The answer would take 9 s, so the sender gives up first; the 100 ms below eight seconds allow
  // for timer differences. Returning normally also shows that no exception leaves the sender.
  EXPECT_GE(took, 7900ms);
  EXPECT_LT(took, 9500ms);
}

TEST(Telemetry, NothingIsSentWithoutAServiceAddress) {
  testing_support::TempDir dir;
  Received received;
  const auto service = fake_service(received, 0ms);
  testing_support::use_data_dir(dir.path(), "");
  support::telemetry::report_applied();
  std::unique_lock lock(received.mutex);
  // An absence can be shown only by waiting: the half second gives a background sender time to
  // reach the service, which is running although the product was not given its address.
  EXPECT_FALSE(received.arrived.wait_for(lock, 500ms, [&] { return !received.requests.empty(); }));
}

}  // namespace
}  // namespace corvane
