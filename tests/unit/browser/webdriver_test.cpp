// Our WebDriver client against a scripted peer: what goes on the wire and how errors are typed.
#include "browser/webdriver.h"

#include <gtest/gtest.h>

#include <atomic>

#include "fixtures/fake_webdriver.h"
#include "fixtures/test_support.h"

namespace corvane {
namespace {

using fixtures::FakeWebDriver;
using fixtures::RecordedCommand;
using json = nlohmann::json;

std::pair<int, json> w3c_error(int status, const char* code, const char* message) {
  return {status, {{"value", {{"error", code}, {"message", message}, {"stacktrace", ""}}}}};
}

TEST(WebDriverClient, ErrorsComeBackAsTheirKinds) {
  struct Case {
    int status;
    const char* code;
    const char* message;
    ErrorKind kind;
  };
  const Case cases[] = {
      {404, "no such element", "Unable to locate element", ErrorKind::kNoSuchElement},
      {404, "stale element reference", "stale", ErrorKind::kStaleElement},
      {400, "element click intercepted", "Other element would receive the click",
       ErrorKind::kClickIntercepted},
      {404, "no such window", "target window already closed", ErrorKind::kNoSuchWindow},
      {404, "invalid session id", "session deleted", ErrorKind::kChromeGone},
      {500, "unknown error", "chrome not reachable", ErrorKind::kChromeGone},
      {500, "session not created", "Chrome failed to start", ErrorKind::kSessionNotCreated},
      {500, "timeout", "timed out", ErrorKind::kTimeout},
      {500, "script timeout", "script", ErrorKind::kTimeout},
      {400, "invalid selector", "bad xpath", ErrorKind::kWebDriver},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    FakeWebDriver fake(
        [&](const RecordedCommand&) { return w3c_error(c.status, c.code, c.message); });
    auto session = fake.session();
    try {
      (void)browser::webdriver::title(*session);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind, c.kind);
      EXPECT_EQ(std::string(e.what()), std::string(c.code) + ": " + c.message);
    }
    session->id.clear();  // nothing to delete on the fake
  }
}

TEST(WebDriverClient, DriverThatStopsAnsweringMeansTheBrowserIsGone) {
  auto session = browser::webdriver::attach("http://127.0.0.1:1", "gone");
  try {
    browser::webdriver::navigate(*session, "about:blank");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind, ErrorKind::kChromeGone);
  }
  session->id.clear();
}

TEST(WebDriverClient, LocatorsAndElementReferences) {
  FakeWebDriver fake([](const RecordedCommand& c) -> std::pair<int, json> {
    if (c.path.ends_with("/elements")) {
      return {200,
              {{"value", json::array({{{"element-6066-11e4-a52e-4f735466cecf", "e1"}},
                                      {{"element-6066-11e4-a52e-4f735466cecf", "e2"}}})}}};
    }
    return {200, {{"value", {{"element-6066-11e4-a52e-4f735466cecf", "e9"}}}}};
  });
  auto session = fake.session();
  const auto found =
      browser::webdriver::find_elements(*session, browser::webdriver::By::kClassName, "a b");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].id, "e2");
  const auto inner =
      browser::webdriver::find_element(found[0], browser::webdriver::By::kName, "q\"x");
  EXPECT_EQ(inner.id, "e9");
  (void)browser::webdriver::find_element(*session, browser::webdriver::By::kLinkText, "Jobs");
  const auto commands = fake.commands();
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].path, "/session/fake-session/elements");
  EXPECT_EQ(commands[0].body, json({{"using", "css selector"}, {"value", ".a\\ b"}}));
  EXPECT_EQ(commands[1].path, "/session/fake-session/element/e1/element");
  EXPECT_EQ(commands[1].body, json({{"using", "css selector"}, {"value", "[name=\"q\\\"x\"]"}}));
  EXPECT_EQ(commands[2].body, json({{"using", "link text"}, {"value", "Jobs"}}));
  session->id.clear();
}

TEST(WebDriverClient, EachPerformSendsOnlyWhatWasQueuedSinceTheLast) {
  FakeWebDriver fake;
  auto session = fake.session();
  auto actions = browser::webdriver::make_actions(*session);
  const browser::webdriver::Element box{.session = session.get(), .id = "box"};
  actions.send_keys("a").perform();
  actions.move_to_element(box).click().key_down(browser::webdriver::keys::kControl).send_keys("v");
  actions.key_up(browser::webdriver::keys::kControl);
  actions.perform();
  actions.perform();  // nothing queued: nothing sent
  const auto commands = fake.commands();
  ASSERT_EQ(commands.size(), 2u);
  // Keys alone go without a pointer that would only wait beside them.
  const json& first = commands[0].body["actions"];
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]["type"], "key");
  EXPECT_EQ(first[0]["actions"],
            json({{{"type", "keyDown"}, {"value", "a"}}, {{"type", "keyUp"}, {"value", "a"}}}));
  // With both at work, each source has one action per tick, so their order is kept: the move
  // and click first, while the keyboard waits, then the chord while the pointer waits.
  const json& second = commands[1].body["actions"];
  ASSERT_EQ(second.size(), 2u);
  const json& pointer = second[0]["actions"];
  const json& keys = second[1]["actions"];
  ASSERT_EQ(pointer.size(), 7u);
  ASSERT_EQ(keys.size(), 7u);
  EXPECT_EQ(pointer[0]["type"], "pointerMove");
  EXPECT_EQ(keys[0]["type"], "pause");
  EXPECT_EQ(keys[3]["value"], std::string(browser::webdriver::keys::kControl));
  EXPECT_EQ(pointer[3]["type"], "pause");
  EXPECT_EQ(keys[6]["type"], "keyUp");
  session->id.clear();
}

TEST(WebDriverClient, ScreenshotIsDecodedFromBase64) {
  struct Case {
    std::string sent;
    std::optional<std::string> bytes;  // nullopt: refused as no base64
  };
  const Case cases[] = {
      {"iVBORw0KGgo=", std::string("\x89PNG\r\n\x1a\n", 8)},  // the 8-byte PNG signature
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"", ""},
      {"TWF", std::nullopt},       // cut short
      {"TW!u", std::nullopt},      // not of the alphabet
      {"T===", std::nullopt},      // more padding than a group holds
      {"TQ==TWFu", std::nullopt},  // data after the padding
  };
  // One fake for every case: the case it answers with is read on its server's thread.
  std::atomic<const Case*> sending = nullptr;
  FakeWebDriver fake([&sending](const RecordedCommand&) -> std::pair<int, json> {
    return {200, {{"value", sending.load()->sent}}};
  });
  auto session = fake.session();
  for (const Case& c : cases) {
    sending = &c;
    if (c.bytes) {
      EXPECT_EQ(browser::webdriver::screenshot_png(*session), *c.bytes) << c.sent;
    } else {
      EXPECT_THROW(browser::webdriver::screenshot_png(*session), Error) << c.sent;
    }
  }
  session->id.clear();
}

TEST(WebDriverClient, WaitUntilPollsTreatsMissingAsNotYetAndTimesOut) {
  int calls = 0;
  const auto found = browser::webdriver::wait_until(
      [&]() -> std::optional<int> {
        if (++calls < 3) fail(ErrorKind::kNoSuchElement, "not yet");
        return 7;
      },
      std::chrono::seconds(5), "seven", std::chrono::milliseconds(1));
  EXPECT_EQ(found, 7);
  EXPECT_EQ(calls, 3);
  try {
    (void)browser::webdriver::wait_until([]() -> std::optional<int> { return std::nullopt; },
                                         std::chrono::milliseconds(30), "nothing",
                                         std::chrono::milliseconds(5));
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind, ErrorKind::kTimeout);
  }
  EXPECT_THROW((void)browser::webdriver::wait_until(
                   []() -> std::optional<int> { fail(ErrorKind::kStaleElement, "stale"); },
                   std::chrono::seconds(1), "x", std::chrono::milliseconds(1)),
               Error);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// A driver already running (the Windows program's runs under Wine) is taken only at this
// computer's own address and only when what listens there is this user's; the session then goes
// to it and nothing is started.
TEST(WebDriverClient, ARunningDriverIsTakenOnlyOnThisComputerAndOnlyWhenItIsThisUsers) {
  FakeWebDriver fake([](const RecordedCommand& c) -> std::pair<int, json> {
    if (c.path == "/status") return {200, {{"value", {{"ready", true}}}}};
    if (c.path == "/session") return {200, {{"value", {{"sessionId", "attached"}}}}};
    return {200, {{"value", nullptr}}};
  });
  const std::string url = fake.session()->base_url;
  {
    const testing_support::ScopedEnv running("CORVANE_CHROMEDRIVER_URL", url);
    auto session = browser::webdriver::start({}, {.driver = "no-driver-is-started"});
    EXPECT_EQ(session->base_url, url);
    EXPECT_EQ(session->id, "attached");
    EXPECT_EQ(session->driver_pid, 0);
    session->id.clear();
  }
  for (const std::string refused :
       {"http://192.168.1.20:9515", "http://localhost:9515", "http://127.0.0.1:", "file:///tmp/x",
        "http://127.0.0.1:1"}) {  // the last: nothing of this user's listens there
    const testing_support::ScopedEnv running("CORVANE_CHROMEDRIVER_URL", refused);
    try {
      (void)browser::webdriver::start({}, {.driver = "no-driver-is-started"});
      ADD_FAILURE() << refused << " was taken";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind, ErrorKind::kSessionNotCreated) << refused << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace corvane
