// The panel's requests to the service: what a user reads for each way a request can go wrong.
#include "panel/service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "fixtures/fake_service.h"
#include "fixtures/test_support.h"
#include "platform/process.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Scripts one reply at a time on a fake service, sends a request and compares the text of the
// Error that comes out. failure_of turns the exception into a string, and a call that succeeds
// into a fixed marker, so one comparison covers both. After the table come a successful exchange
// and then two changes of the configured address, to a closed port and to none; these come last
// because the fake service is no longer addressed afterwards.
std::string failure_of(const std::string& path, std::chrono::seconds timeout = 5s) {
  try {
    (void)panel::service::server_request(path, Json{{"a", 1}}, timeout);
  } catch (const Error& e) {
    return e.what();
  }
  return "(no failure)";
}

TEST(ServerRequest, EveryFailureReadsAsAPlainMessage) {
  testing_support::TempDir dir;
  fixtures::FakeService service;
  testing_support::use_data_dir(dir.path(), service.url());
  struct Case {
    const char* name;
    fixtures::ScriptedReply reply;
    std::string message;  // the whole message, or its start when it ends in "..."
  };
  // The message comes from the most specific source there is: a text under error, then the message
  // inside an error object, then that object dumped, or the whole body when error is empty. A
  // failure whose body is no JSON object leaves only the status.
  const Case cases[] = {
      {"ErrorText",
       {.status = 429, .body = R"({"error": "Too many requests today."})"},
       "Too many requests today."},
      {"ErrorObjectMessage",
       {.status = 400, .body = R"({"error": {"message": "Bad PDF."}})"},
       "Bad PDF."},
      {"ErrorObjectWithout", {.status = 400, .body = R"({"error": {"code": 7}})"}, R"({"code":7})"},
      {"EmptyErrorGivesTheObject",
       {.status = 500, .body = R"({"error": "", "detail": "x"})"},
       R"({"error":"","detail":"x"})"},
      {"NotJson",
       {.status = 502, .body = "<html>Bad gateway</html>", .content_type = "text/html"},
       "The server answered 502."},
      {"JsonButNoObject", {.status = 503, .body = R"(["down"])"}, "The server answered 503."},
      {"UnreadableSuccess",
       {.status = 200, .body = "not json", .content_type = "text/plain"},
       "The server sent an unreadable reply. Try again in a minute."},
      {"Slow",
       {.status = 200, .body = "{}", .delay = 2500ms},
       "Couldn't reach the server. Check your internet connection. (..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.script("/x", c.reply);
    // The Slow reply is held back for 2.5 seconds, so a limit of 1 second must run out first.
    const std::string got = failure_of("/x", c.name == std::string("Slow") ? 1s : 5s);
    // The three dots are cut off and the rest is matched as a start, because the detail in the
    // brackets is not fixed by the table.
    if (c.message.ends_with("...")) {
      EXPECT_THAT(got, testing::StartsWith(c.message.substr(0, c.message.size() - 3)));
    } else {
      EXPECT_EQ(got, c.message);
    }
  }
  service.script("/ok", {.body = R"({"fine": true})"});
  EXPECT_EQ(panel::service::server_request("/ok", Json{{"a", 1}}), (Json{{"fine", true}}));
  const auto last = service.requests().back();
  EXPECT_EQ(last.body, R"({"a":1})");
  EXPECT_EQ(last.user_agent, "CorvaneTest/9.9.9");
  EXPECT_EQ(last.content_type, "application/json");

  testing_support::use_data_dir(
      dir.path(), "http://127.0.0.1:" + std::to_string(platform::process::free_loopback_port()));
  EXPECT_THAT(failure_of("/x"),
              testing::StartsWith("Couldn't reach the server. Check your internet connection. ("));
  // A missing address gets its own sentence, since checking the connection would not help here.
  testing_support::use_data_dir(dir.path());
  EXPECT_EQ(failure_of("/x"), "This copy of the app isn't configured with a server address.");
}

}  // namespace
}  // namespace corvane
