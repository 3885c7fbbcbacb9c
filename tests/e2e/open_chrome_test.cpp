// Opening the bot's Chrome for real: folders, profile, managed driver, one maximised window, and
// what happens when Chrome or its driver will not start.
#include "browser/open_chrome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include "browser/driver_manager.h"
#include "fixtures/browser_harness.h"
#include "platform/dialogs.h"
#include "settings/sections.h"
#include "support/logger.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing_support::ScopedEnv;

class OpenChrome : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixtures::browser_available())
        << "Chromium and ChromeDriver are missing: scripts/install-deps.sh installs them";
    testing_support::use_data_dir(dir_.path());
    support::logger::setup_logging((dir_ / "logs/log.txt").string(),
                                   support::logger::LevelSpec{"INFO"});
    // As the bot does at its start: a suppressed dialog's line goes to its log too.
    platform::dialogs::set_reporter([](std::string_view line) { support::logger::log_each(line); });
  }
  void TearDown() override { platform::dialogs::set_reporter(nullptr); }
  std::string log() { return testing_support::read_text(dir_ / "logs/log.txt"); }

  testing_support::TempDir dir_;
  ScopedEnv args_{"CORVANE_CHROME_ARGS", fixtures::sandbox_chrome_args()};
  ScopedEnv data_{"CORVANE_DATA_DIR", dir_.path().string()};
  testing_support::ScopedCwd cwd_{dir_.path()};
};

TEST_F(OpenChrome, OpensWithTheDataFolderProfileAndThePatchedDriver) {
  testing::internal::CaptureStdout();
  auto session = browser::open_chrome::create_chrome_session(settings::read_snapshot());
  const std::string console = testing::internal::GetCapturedStdout();
  for (const char* folder : {"all excels", "logs/screenshots", "all resumes/default",
                             "all resumes/temp", "chrome-profile", "driver"}) {
    EXPECT_TRUE(fs::is_directory(dir_ / folder)) << folder;
  }
  const std::string driver = testing_support::read_text(dir_ / "driver/chromedriver");
  EXPECT_EQ(driver.find("cdc_adoQpoasnfa76pfcZLmcfl"), std::string::npos);
  EXPECT_THAT(session.options.args,
              testing::Contains("--user-data-dir=" + (dir_ / "chrome-profile").string()));
  EXPECT_THAT(console, HasSubstr("IF YOU HAVE MORE THAN 10 TABS OPENED"));
  EXPECT_THAT(console, HasSubstr("Setting up the matching Chrome driver..."));
  EXPECT_EQ(browser::webdriver::window_handles(*session.driver).size(), 1u);
  const auto width =
      browser::webdriver::execute_script(*session.driver, "return window.outerWidth;");
  EXPECT_EQ(width.get<int>(), 1920);  // maximised (the sandbox reports a 1920x1080 screen)
  // The page sees no automation marker of the driver.
  browser::webdriver::navigate(*session.driver, "about:blank");
  const auto marker = browser::webdriver::execute_script(
      *session.driver, "return Object.keys(window).filter(k => k.startsWith('cdc_')).length;");
  EXPECT_EQ(marker.get<int>(), 0);

  const pid_t driver_pid = session.driver->driver_pid;
  browser::webdriver::quit(*session.driver);
  EXPECT_NE(kill(driver_pid, 0), 0);  // the driver process is gone with the session
}

// Here Chrome is not there at all: ChromeDriver refuses the session at once, where a Chrome that
// starts and ends at once costs ChromeDriver's whole minute of waiting, twice.
TEST_F(OpenChrome, ChromeThatWillNotStartIsRetriedOnceWithoutAProfile) {
  ScopedEnv chrome("CORVANE_CHROME_BINARY", (dir_ / "no-chrome-here").string());
  testing::internal::CaptureStdout();
  try {
    (void)browser::open_chrome::open_or_exit(settings::read_snapshot());
    FAIL() << "a Chrome that cannot start opened a session";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind, ErrorKind::kSessionNotCreated);
  }
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_THAT(console, HasSubstr("Failed to create Chrome Session, retrying with guest profile"));
  EXPECT_THAT(console, HasSubstr("Will login with a guest profile, browsing history will not be "
                                 "saved in the browser!"));
}

TEST_F(OpenChrome, OtherFailuresAreExplainedAndEndTheProcess) {
  ScopedEnv driver("CORVANE_CHROMEDRIVER", (dir_ / "no-such-driver").string());
  EXPECT_EXIT((void)browser::open_chrome::open_or_exit(settings::read_snapshot()),
              testing::ExitedWithCode(1), "");
  EXPECT_THAT(log(), HasSubstr("ERROR     Couldn't open Google Chrome. Make sure Chrome is "
                               "installed and up to date"));
  EXPECT_THAT(log(), HasSubstr("In Opening Chrome"));
  EXPECT_THAT(log(), HasSubstr("[Dialog suppressed, non-interactive run] Error in opening chrome"));
}

}  // namespace
}  // namespace corvane
