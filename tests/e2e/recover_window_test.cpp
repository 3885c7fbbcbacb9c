// A working tab closed under the bot: the next search term goes on in the last open window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bot/signin.h"
#include "fixtures/browser_harness.h"
#include "support/logger.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Drives a real Chromium over two small served pages, calling recover_window once while the
// working tab is alive and once after it is closed. The first call must return nothing and leave
// the current window alone. The second must return the last listed handle, switch the session to
// it and log a warning.
TEST(RecoverWindow, MovesToTheLastOpenWindowWhenTheWorkingTabIsGone) {
  ASSERT_TRUE(fixtures::browser_available())
      << "Chromium and ChromeDriver are missing: scripts/install-deps.sh installs them";
  testing_support::TempDir dir;
  testing_support::use_data_dir(dir.path());
  support::logger::setup_logging((dir / "log.txt").string(), support::logger::LevelSpec{"INFO"});
  fixtures::PageServer pages(
      {{"/a", "<title>a</title><p>first</p>"}, {"/b", "<title>b</title><p>second</p>"}});
  const auto browser = fixtures::start_test_browser();
  browser::webdriver::Session& s = *browser->session;
  browser::webdriver::navigate(s, pages.url("/a"));
  const std::string working = browser::webdriver::current_window(s);
  browser::webdriver::execute_script(s, "window.open(arguments[0]);",
                                     {nlohmann::json(pages.url("/b"))});
  // window.open can return before the new window is listed, so the handles are polled until there
  // are two; the last one is the window expected below.
  const auto handles = browser::webdriver::wait_until(
      [&]() -> std::optional<std::vector<std::string>> {
        auto h = browser::webdriver::window_handles(s);
        if (h.size() == 2) return h;
        return std::nullopt;
      },
      5s, "the second window", 100ms);
  // A live window: nothing happens.
  EXPECT_EQ(bot::signin::recover_window(s), std::nullopt);
  EXPECT_EQ(browser::webdriver::current_window(s), working);
  browser::webdriver::close_window(s);  // the working tab goes away under the bot
  // After a close, WebDriver keeps pointing at the gone window until a switch, so returning the
  // handle without switching would fail the next two checks.
  EXPECT_EQ(bot::signin::recover_window(s), handles.back());
  EXPECT_EQ(browser::webdriver::current_window(s), handles.back());
  EXPECT_EQ(browser::webdriver::title(s), "b");
  EXPECT_THAT(testing_support::read_text(dir / "log.txt"),
              testing::HasSubstr("WARNING   The working tab was closed; continuing in another "
                                 "Chrome tab."));
}

}  // namespace
}  // namespace corvane
