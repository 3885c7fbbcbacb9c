// The HTTP client against a real server on loopback.
#include "support/http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/error.h"
#include "fixtures/loopback_server.h"
#include "fixtures/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Sends real requests through support::http to an httplib server on loopback and checks what comes
// back. The fixture gives the server one route per behaviour, such as a large body, a redirect, a
// slow answer or an echo of what was received, so tests judge the client by what reached the other
// side. Single requests go through the free function request, and a Connection object is used
// where the socket must be kept. The link check at the end needs no server.
class Http : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::use_data_dir(dir_.path());
    auto s = std::make_unique<httplib::Server>();
    // Far larger than the 4096-byte cap used below, so a capped read has to stop in the middle of
    // the body.
    s->Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(300'000, 'b'), "text/plain");
    });
    s->Get("/echo-agent", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("User-Agent"), "text/plain");
    });
    s->Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
    });
    s->Put("/method", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + "|" + req.body, "text/plain");
    });
    // set_redirect answers with 302 unless told otherwise, which is the status seen when the
    // client does not follow.
    s->Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/echo-agent");
    });
    s->Get("/busy", [](const httplib::Request&, httplib::Response& res) {
      res.status = 429;
      res.set_header("Retry-After", "3");
      res.set_content(R"({"error": "slow down"})", "application/json");
    });
    // Sleeps well past the client's 300 ms time-out and also past the 1500 ms bound, so a client
    // that waited for the answer would fail the test.
    s->Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(2s);
      res.set_content("late", "text/plain");
    });
    // Returns the client's port as the server sees it. Requests over one socket share that port,
    // which makes connection reuse visible in the body.
    s->Get("/peer", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::to_string(req.remote_port), "text/plain");
    });
    // The reuse test sends six requests over one socket; a lower limit could let the server close
    // it part-way and change the port.
    s->set_keep_alive_max_count(100);
    // The routes are registered first because the server is moved into LoopbackServer here,
    // leaving s empty.
    server_ = std::make_unique<fixtures::LoopbackServer>(std::move(s));
  }
  std::string url(const char* path) const { return server_->url() + path; }

  // Declared before server_, so it is destroyed after it: the folder outlives the server.
  testing_support::TempDir dir_;
  std::unique_ptr<fixtures::LoopbackServer> server_;
};

// Reaching the cap is not an error: the status is still 200, the body has exactly max_bytes bytes
// and truncated is set. Without max_bytes all 300,000 bytes arrive and the flag stays false.
TEST_F(Http, CapStopsReadingAtTheLimit) {
  const auto capped = support::http::request({.url = url("/big"), .max_bytes = 4096});
  EXPECT_EQ(capped.status, 200);
  EXPECT_EQ(capped.body.size(), 4096u);
  EXPECT_TRUE(capped.truncated);
  const auto whole = support::http::request({.url = url("/big")});
  EXPECT_EQ(whole.body.size(), 300'000u);
  EXPECT_FALSE(whole.truncated);
}

TEST_F(Http, ProductUserAgentUnlessTheCallerSetsOne) {
  EXPECT_EQ(support::http::request({.url = url("/echo-agent")}).body, "CorvaneTest/9.9.9");
  EXPECT_EQ(support::http::request({.url = url("/echo-agent"), .user_agent = "Browser/1"}).body,
            "Browser/1");
}

TEST_F(Http, BodiesAndMethods) {
  // Headers are passed as whole "Name: value" strings. The route joins the received type and body
  // with "|", so both are checked at once.
  EXPECT_EQ(support::http::request({.method = "POST",
                                    .url = url("/echo"),
                                    .headers = {"Content-Type: application/json"},
                                    .body = R"({"type": "applied"})"})
                .body,
            R"(application/json|{"type": "applied"})");
  EXPECT_EQ(support::http::request({.method = "PUT", .url = url("/method"), .body = "x"}).body,
            "PUT|x");
}

TEST_F(Http, RedirectsAreFollowedUnlessTurnedOff) {
  const auto followed = support::http::request({.url = url("/moved")});
  EXPECT_EQ(followed.status, 200);
  // effective_url names the address that finally answered, not the one asked for.
  EXPECT_EQ(followed.effective_url, url("/echo-agent"));
  EXPECT_EQ(support::http::request({.url = url("/moved"), .follow_redirects = false}).status, 302);
}

// A 429 is returned like any other response, so callers must look at status themselves. Header
// names are looked up in any letter case, and a missing header gives nullopt rather than an empty
// string.
TEST_F(Http, ErrorStatusIsAnAnswerWithItsHeaders) {
  const auto busy = support::http::request({.url = url("/busy")});
  EXPECT_EQ(busy.status, 429);
  EXPECT_EQ(busy.header("retry-after"), "3");
  EXPECT_EQ(busy.header("RETRY-AFTER"), "3");
  EXPECT_EQ(busy.header("X-None"), std::nullopt);
}

TEST_F(Http, TimeoutAndRefusedConnectionThrowNetworkErrors) {
  const auto started = std::chrono::steady_clock::now();
  // A try block instead of EXPECT_THROW, because the kind and the message are inspected too; the
  // message has to name the address.
  try {
    (void)support::http::request({.url = url("/slow"), .timeout = 300ms});
    FAIL() << "expected a time-out";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind, ErrorKind::kNetwork);
    EXPECT_THAT(e.what(), testing::HasSubstr("/slow"));
  }
  // Lies between the 300 ms time-out and the 2 s the route sleeps, with room for a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  EXPECT_THROW((void)support::http::request({.url = "http://127.0.0.1:1/"}), Error);
  // Schemes other than the web ones are refused with an Error, so a local file cannot be read
  // through this client.
  EXPECT_THROW((void)support::http::request({.url = "file:///etc/passwd"}), Error);
}

TEST_F(Http, ConnectionKeepsOneSocketAcrossRequests) {
  support::http::Connection connection;
  const std::string first = connection.perform({.url = url("/peer")}).body;
  // Five more requests must report the port of the first; a new connection would normally come
  // from another one.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(connection.perform({.url = url("/peer")}).body, first);
}

TEST(WebLink, OnlyWebAddressesBecomeLinks) {
  for (const auto& [link, web] : std::initializer_list<std::pair<const char*, bool>>{
           {"https://corvane.example/download", true},
           {"HTTP://127.0.0.1:5000/x?y=1", true},
           {"https://www.linkedin.com/jobs/view/4100000001/", true},
           {"javascript:alert(1)", false},
           {"JavaScript:fetch('/api/config')", false},
           {"data:text/html,<script>1</script>", false},
           {"file:///etc/passwd", false},
           {"//evil.example/x", false},
           {"https://", false},
           {"https://x.example/a b", false},
           {"https://x.example/\nnext", false},
           {" https://x.example/", false},
           {"", false},
       }) {
    SCOPED_TRACE(link);
    EXPECT_EQ(support::http::is_web_link(link), web);
  }
}

}  // namespace
}  // namespace corvane
