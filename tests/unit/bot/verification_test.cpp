// LinkedIn's security check: which pages are one, and the wait for the person against a scripted
// WebDriver peer with a fake clock (half an hour passes in a moment).
#include "bot/verification.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "core/clock.h"
#include "fixtures/fake_webdriver.h"
#include "fixtures/test_support.h"
#include "settings/sections.h"
#include "settings/table.h"
#include "store/runctl.h"
#include "support/logger.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using fixtures::RecordedCommand;
using nlohmann::json;
using testing_support::ScopedEnv;

TEST(SecurityCheck, IsTheChallengeTheWallOrTheTitleButNotThePasswordReset) {
  struct Case {
    const char* url;
    const char* title;
    bool check;
  };
  // The path decides, whatever the host: a marker in the query does not count, and /authwallet is
  // not /authwall. The title has to match as a whole, so the one with " | x" after it is no check.
  // The password reset also lies under /checkpoint/ but is a page of its own.
  const Case cases[] = {
      {"https://www.linkedin.com/checkpoint/challenge/AgH3x?ut=1", "", true},
      {"https://www.linkedin.com/checkpoint/lg/login-submit", "", true},
      {"https://www.linkedin.com/authwall?trk=x", "", true},
      {"http://127.0.0.1:4000/authwall/", "", true},
      {"https://www.linkedin.com/feed/", "Security Verification", true},
      {"https://www.linkedin.com/checkpoint/rp/request-password-reset", "", false},
      {"https://www.linkedin.com/feed/?q=/checkpoint/challenge", "", false},
      {"https://www.linkedin.com/jobs/search/?keywords=checkpoint", "Security Verification | x",
       false},
      {"https://www.linkedin.com/authwallet", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bot::verification::is_security_check(c.url, c.title), c.check) << c.url;
  }
}

// The fake clock: every sleep moves it on at once, by at least g_step seconds (a test of the
// half hour need not read the address 1800 times).
std::atomic<long long> g_seconds{1'800'000'000};
// At 0 a sleep moves the clock by its own length; a test that raises it makes each sleep count for
// at least that many seconds.
std::atomic<long long> g_step{0};
// Nothing sets the time back between tests, so a test takes its own reading first and compares
// with that.
clock::Time fake_now() { return clock::Time(std::chrono::seconds(g_seconds.load())); }
void fake_sleep(std::chrono::nanoseconds span) {
  // The cast drops fractions: with g_step at 0 a sleep of 900 ms adds nothing, and a loop of such
  // sleeps would never reach a deadline.
  g_seconds += std::max(
      g_step.load(),
      static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(span).count()));
}

// Runs the wait against scripted addresses. SetUp puts in the fake clock and sleeper, and start()
// then builds the driver, the session and the run's settings, so a test calls start() before it
// touches run_.
class CheckWait : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::use_data_dir(dir_.path());
    support::logger::setup_logging((dir_ / "log.txt").string(), support::logger::LevelSpec{"INFO"});
    clock::set_now_for_test(&fake_now);
    clock::set_sleeper_for_test(&fake_sleep);
  }
  void TearDown() override {
    // These are globals: left as they are, the longer step or the fake clock would leak into the
    // next test.
    g_step = 0;
    clock::set_now_for_test(nullptr);
    clock::set_sleeper_for_test(nullptr);
  }

  // A run whose window shows `urls` one after another (the last one stays), reading the title
  // as `title`.
  void start(std::vector<std::string> urls, bool background = false, std::string title = "") {
    // The list must not be empty: the handler takes size() - 1 as its last index, which would wrap
    // round to a huge number.
    urls_ = std::move(urls);
    // The handler runs after start() has returned, so it holds its own copy of the title and
    // reaches the addresses through the fixture.
    driver_ = std::make_unique<fixtures::FakeWebDriver>(
        [this, title](const RecordedCommand& c) -> std::pair<int, json> {
          if (c.path.ends_with("/url") && c.method == "GET") {
            // Each read moves one address on and then stays at the end: with four addresses the
            // fourth and the tenth read both get index 3.
            const std::size_t at = std::min(url_reads_++, urls_.size() - 1);
            return {200, json{{"value", urls_[at]}}};
          }
          if (c.path.ends_with("/title")) return {200, json{{"value", title}}};
          return {200, json{{"value", nullptr}}};
        });
    session_ = driver_->session();
    // The settings file has to be written before the snapshot below is taken, or the run would not
    // see the background choice.
    testing_support::write_text(dir_ / "user_config.json",
                                json{{"settings", {{"run_in_background", background}}}}.dump());
    run_.config = settings::read_snapshot();
    run_.driver = session_.get();
  }

  // Everything but reading the address and the title touches the page.
  std::vector<std::string> touches() {
    std::vector<std::string> out;
    for (const auto& c : driver_->commands()) {
      // A navigation also ends in /url but is a POST, so the method is checked too and navigations
      // stay in the list.
      if (c.method == "GET" && (c.path.ends_with("/url") || c.path.ends_with("/title"))) continue;
      out.push_back(c.method + " " + c.path);
    }
    return out;
  }

  // The order of the members matters, as they are destroyed from the last to the first: the run
  // goes before the session it points to, the session before the driver it talks to, and the
  // driver before the addresses its handler reads.
  testing_support::TempDir dir_;
  std::vector<std::string> urls_;
  std::size_t url_reads_ = 0;
  std::unique_ptr<fixtures::FakeWebDriver> driver_;
  std::unique_ptr<browser::webdriver::Session> session_;
  bot::RunState run_;
};

constexpr const char* kCheck = "http://127.0.0.1:1/checkpoint/challenge/c1";
constexpr const char* kResults = "http://127.0.0.1:1/jobs/search/?keywords=x";

TEST_F(CheckWait, NoCheckCostsOneLookAndChangesNothing) {
  start({kResults});
  EXPECT_TRUE(bot::verification::wait_if_checked(run_, /*read_title=*/false));
  // The one command is the read of the address; with read_title off the title is not asked for.
  EXPECT_EQ(driver_->commands().size(), 1u);
  EXPECT_FALSE(run_.stop_now);
}

TEST_F(CheckWait, TheRunWaitsTouchingNothingAndGoesBackWhereItWas) {
  testing::internal::CaptureStdout();
  // The first read finds the check and the fourth finds it gone, so the wait is about three sleeps
  // of a second, within the bound of 5 below.
  start({kCheck, kCheck, kCheck, "http://127.0.0.1:1/feed/"});
  const auto since = fake_now();
  EXPECT_TRUE(bot::verification::wait_if_checked(run_, true, kResults));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, testing::HasSubstr(std::string(bot::verification::kWaitingLine)));
  EXPECT_THAT(out, testing::HasSubstr("LinkedIn's check is done; the bot goes on where it was."));
  EXPECT_LE(fake_now() - since, std::chrono::seconds(5)) << "about once a second";
  // Only the way back after the check is a navigation.
  EXPECT_THAT(touches(), testing::ElementsAre(testing::EndsWith("/url")));
  EXPECT_EQ(driver_->commands().back().body["url"], kResults);
  EXPECT_EQ(store::runctl::waiting(), std::nullopt) << "the panel no longer shows the wait";
  EXPECT_FALSE(run_.stop_now);
}

TEST_F(CheckWait, HalfAnHourWithoutThePersonEndsTheRun) {
  testing::internal::CaptureStdout();
  start({kCheck});
  // Each sleep now counts as a minute, so 30 of them cover the half hour. The wait may overshoot
  // its limit by one such step, which is why the upper bound below adds 60 seconds.
  g_step = 60;
  const auto since = fake_now();
  EXPECT_FALSE(bot::verification::wait_if_checked(run_));
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::HasSubstr("wasn't finished within 30 minutes, so the run has ended"));
  EXPECT_GE(fake_now() - since, bot::verification::kSecurityCheckPatience);
  EXPECT_LE(fake_now() - since,
            bot::verification::kSecurityCheckPatience + std::chrono::seconds(60));
  EXPECT_TRUE(run_.stop_now);
  EXPECT_TRUE(touches().empty());
}

TEST_F(CheckWait, ACheckByTitleEndsWhenTheAddressChanges) {
  // This address is not a check by itself; the title makes it one. The fake goes on giving the
  // same title on the feed page, so the wait can end only by the change of address. No return
  // address is passed, hence no navigation.
  start({"http://127.0.0.1:1/uas/verify", "http://127.0.0.1:1/uas/verify",
         "http://127.0.0.1:1/feed/"},
        false, "Security Verification");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(bot::verification::wait_if_checked(run_));
  (void)testing::internal::GetCapturedStdout();
  EXPECT_TRUE(touches().empty());
}

TEST_F(CheckWait, ABackgroundWindowWithoutADisplayEndsTheRunAtOnce) {
  // Both variables are removed, because a desktop that runs the tests would have at least one of
  // them set.
  const ScopedEnv x11("DISPLAY", std::nullopt), wayland("WAYLAND_DISPLAY", std::nullopt);
  start({kCheck}, /*background=*/true);
  bool asked_for_window = false;
  run_.show_window = [&](const std::string&) { return asked_for_window = true; };
  testing::internal::CaptureStdout();
  const auto since = fake_now();
  EXPECT_FALSE(bot::verification::wait_if_checked(run_));
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::HasSubstr(std::string(bot::verification::kNobodyCanSeeLine)));
  // Not one sleep: with nobody able to see the window, waiting would be pointless.
  EXPECT_EQ(fake_now(), since);
  EXPECT_FALSE(asked_for_window);
  EXPECT_TRUE(run_.stop_now);
  EXPECT_TRUE(touches().empty());
  // The sentence says what the check is, and names the setting as the form shows it.
  const std::string_view line = bot::verification::kNobodyCanSeeLine;
  EXPECT_TRUE(line.starts_with("LinkedIn wants to confirm it's you"));
  // The label and the tab come from the settings table, so renaming either there without changing
  // the sentence fails this test.
  const settings::Setting* setting = settings::find("settings", "run_in_background");
  ASSERT_NE(setting, nullptr);
  EXPECT_NE(line.find("\"" + std::string(setting->label) + "\" on the " +
                      std::string(setting->tab) + " tab"),
            std::string_view::npos);
}

TEST_F(CheckWait, ABackgroundWindowOnADesktopIsShownForThePerson) {
  // The display need not exist, since the callback below stands in for opening a window and
  // returns true as if one had opened.
  const ScopedEnv x11("DISPLAY", ":5");
  start({kCheck, kCheck, "http://127.0.0.1:1/feed/"}, /*background=*/true);
  std::string shown_at;
  run_.show_window = [&](const std::string& url) {
    shown_at = url;
    return true;
  };
  testing::internal::CaptureStdout();
  EXPECT_TRUE(bot::verification::wait_if_checked(run_));
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::HasSubstr("Opened a Chrome window for LinkedIn's check."));
  EXPECT_EQ(shown_at, kCheck);
}

}  // namespace
}  // namespace corvane
