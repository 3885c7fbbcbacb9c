// The session's switches, its profile folder and the profile and driver files it prepares.
#include "browser/open_chrome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "browser/driver_manager.h"
#include "fixtures/test_support.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

TEST(ChromeSwitches, InOrderWithProfileThenExtraArgs) {
  EXPECT_THAT(browser::open_chrome::chrome_switches({}),
              ElementsAre("--remote-debugging-pipe", "--disable-session-crashed-bubble",
                          "--hide-crash-restore-bubble", "--no-default-browser-check"));
  EXPECT_THAT(browser::open_chrome::chrome_switches({.run_in_background = true,
                                                     .recorder_on = true,
                                                     .disable_extensions = true,
                                                     .profile_dir = fs::path("/p"),
                                                     .extra_args = "  --no-sandbox\t--x=1 "}),
              ElementsAre("--remote-debugging-pipe", "--headless=new", "--window-size=1440,900",
                          "--disable-session-crashed-bubble", "--hide-crash-restore-bubble",
                          "--no-default-browser-check", "--disable-extensions",
                          "--user-data-dir=/p", "--no-sandbox", "--x=1"));
}

TEST(ChromeProfile, ChoiceTable) {
  const fs::path data = "/data/chrome-profile", own = "/home/u/.config/google-chrome",
                 guest = "/home/u/.plumvex-profile";
  const std::string guest_message =
      "Logging in with a guest profile, Web history will not be saved!";
  const std::string retry_message =
      "Will login with a guest profile, browsing history will not be saved in the browser!";
  struct Case {
    const char* name;
    browser::open_chrome::ProfileInputs in;
    std::optional<fs::path> folder;
    std::string message;
  };
  const Case cases[] = {
      {"packaged first attempt", {.frozen = true}, data, ""},
      {"data folder overridden", {.data_dir_overridden = true, .own_profile = own}, data, ""},
      {"packaged retry", {.frozen = true, .is_retry = true}, std::nullopt, retry_message},
      {"own profile, safe mode off", {.safe_mode = false, .own_profile = own}, own, ""},
      {"own profile, safe mode on", {.safe_mode = true, .own_profile = own}, guest, guest_message},
      {"no own profile", {.safe_mode = false}, guest, guest_message},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    c.in.chrome_profile_dir = data;
    c.in.guest_profile = guest;
    const auto choice = browser::open_chrome::choose_profile(c.in);
    EXPECT_EQ(choice.folder, c.folder);
    EXPECT_EQ(choice.message, c.message);
  }
}

TEST(ChromeProfile, UserFoldersByPlatform) {
  TempDir home;
  EXPECT_EQ(browser::open_chrome::find_default_profile_directory(support::product::Platform::kLinux,
                                                                 home.path()),
            std::nullopt);
  fs::create_directories(home / ".var/app/com.google.Chrome/data/.config/google-chrome");
  EXPECT_EQ(browser::open_chrome::find_default_profile_directory(support::product::Platform::kLinux,
                                                                 home.path()),
            home / ".var/app/com.google.Chrome/data/.config/google-chrome");
  fs::create_directories(home / ".config/google-chrome");
  EXPECT_EQ(browser::open_chrome::find_default_profile_directory(support::product::Platform::kLinux,
                                                                 home.path()),
            home / ".config/google-chrome");
  fs::create_directories(home / "Library/Application Support/Google/Chrome/Default");
  EXPECT_EQ(browser::open_chrome::find_default_profile_directory(support::product::Platform::kMacOS,
                                                                 home.path()),
            std::nullopt);

  EXPECT_EQ(browser::open_chrome::get_default_temp_profile(support::product::Platform::kLinux,
                                                           home.path()),
            home / ".plumvex-profile");
  EXPECT_FALSE(fs::exists(home / ".plumvex-profile")) << "made only when chosen";
  EXPECT_EQ(browser::open_chrome::get_default_temp_profile(support::product::Platform::kMacOS,
                                                           home.path()),
            home / "Library/Application Support/Google/Chrome/plumvex-profile");
}

TEST(ChromeProfile, AChosenProfileFolderIsMadeOrTheFailureReported) {
  TempDir home;
  write_text(home / ".plumvex-profile", "a file in the way");
  testing::internal::CaptureStdout();
  browser::open_chrome::create_profile_folder(home / ".plumvex-profile/x/.plumvex-profile");
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::StartsWith("Could not create the Chrome profile directory \""));
  browser::open_chrome::create_profile_folder(home / "guest");
  EXPECT_TRUE(fs::is_directory(home / "guest"));
}

TEST(ChromeProfile, MarkCleanRewritesOnlyAProfileThatDidNotExitNormally) {
  struct Case {
    const char* preferences;
    bool rewritten;
  };
  const Case cases[] = {
      {R"({"a": 1, "profile": {"exit_type": "Crashed", "exited_cleanly": false, "name": "P"}})",
       true},
      {R"({"profile": {"exit_type": "Normal", "exited_cleanly": false}})", true},
      {R"({"profile": {"exit_type": "Normal", "exited_cleanly": 1}})", true},
      {R"({"zeta": 2})", true},
      {R"({"profile": {"exit_type": "Normal", "exited_cleanly": true}, "x": [1]})", false},
      {R"({"profile": )", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preferences);
    TempDir dir;
    const fs::path prefs = dir / "Default/Preferences";
    write_text(prefs, c.preferences);
    browser::open_chrome::mark_profile_clean(dir.path());
    const std::string after = read_text(prefs);
    EXPECT_EQ(after != c.preferences, c.rewritten);
    if (!c.rewritten) continue;
    const auto before = nlohmann::ordered_json::parse(c.preferences);
    auto doc = nlohmann::ordered_json::parse(after);
    EXPECT_EQ(doc["profile"]["exit_type"], "Normal");
    EXPECT_EQ(doc["profile"]["exited_cleanly"], true);
    for (const auto& [key, value] : before.items()) {
      if (key != "profile") {
        EXPECT_EQ(doc[key], value) << key;  // everything else is kept
      }
    }
    if (before.contains("profile") && before["profile"].contains("name")) {
      EXPECT_EQ(doc["profile"]["name"], "P");
    }
  }
  TempDir empty;
  browser::open_chrome::mark_profile_clean(empty.path());  // no Preferences yet: nothing happens
  EXPECT_FALSE(fs::exists(empty / "Default"));
}

TEST(ManagedDriver, PatchRenamesTheAutomationMarkerToARandomNameOfTheSameLength) {
  TempDir dir;
  const std::string marker = "cdc_adoQpoasnfa76pfcZLmcfl";
  const std::string binary = std::string(
                                 "\x7f"
                                 "ELF\0\0",
                                 6) +
                             "var " + marker + "_Array; " + marker + "_Promise; cdc_short; " +
                             std::string(3, '\0');
  // Windows reads a file's right to run from its name.
  const fs::path driver =
      dir / (support::product::kThisPlatform == support::product::Platform::kWindows
                 ? "chromedriver.exe"
                 : "chromedriver");
  write_text(driver, binary);
  fs::permissions(driver, fs::perms::owner_all);
  EXPECT_EQ(browser::driver_manager::patch_driver(driver), 2u);
  const std::string patched = read_text(driver);
  EXPECT_EQ(patched.size(), binary.size());
  EXPECT_EQ(patched.find(marker), std::string::npos);
  EXPECT_NE(patched.find("cdc_short"), std::string::npos);
  const std::string replacement = patched.substr(binary.find(marker), marker.size());
  EXPECT_NE(patched.find(replacement + "_Promise"), std::string::npos);  // one name for all
  EXPECT_EQ(fs::status(driver).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(browser::driver_manager::patch_driver(driver),
            0u);  // nothing left to rename
}

TEST(OpenFailure, MessagesForTimeoutAndEverythingElse) {
  EXPECT_EQ(browser::open_chrome::open_failure_message(ErrorKind::kTimeout, "help@x.example"),
            "Couldn't download Chrome-driver. Set auto_manage_driver = False in config!");
  const std::string plain =
      "Couldn't open Google Chrome. Make sure Chrome is installed and up to date (Chrome menu > "
      "Help > About Google Chrome), close any Chrome windows the app opened earlier, and press "
      "Start again.";
  EXPECT_EQ(browser::open_chrome::open_failure_message(ErrorKind::kChromeGone, ""), plain);
  EXPECT_EQ(browser::open_chrome::open_failure_message(ErrorKind::kIo, "help@x.example"),
            plain + " Still stuck? Email help@x.example");
}

}  // namespace
}  // namespace corvane
