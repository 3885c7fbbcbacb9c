// Choosing the ChromeDriver for the installed Chrome, with the Chrome for Testing endpoints faked
// on loopback around a real zip of this machine's driver, and the real Chromium as the browser.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "browser/driver_manager.h"
#include "fixtures/fake_driver_downloads.h"
#include "fixtures/test_support.h"
#include "platform/process.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
namespace dm = browser::driver_manager;
using fixtures::DriverDownloads;
using fixtures::FakeDriverDownloads;
using testing::HasSubstr;
using testing::StartsWith;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::use_data_dir;
using testing_support::write_text;

// Checks where choose_driver finds a ChromeDriver: the named one, one on this computer, or a
// download kept in the data directory. SetUp needs a real Chrome and a real driver and puts a
// script that claims version 99 first on PATH. Each test then sets the environment variables for
// its case and reads the chosen driver, the warnings and the problem text. The fake download site
// counts its requests, which shows when something was fetched, reused or refused.
class DriverChoice : public testing::Test {
 protected:
  void SetUp() override {
    const auto chrome = dm::find_chrome();
    ASSERT_TRUE(chrome) << "Chromium is missing: scripts/install-deps.sh installs it";
    const auto version = dm::version_of(*chrome);
    ASSERT_TRUE(version) << *chrome << " printed no version";
    browser_version_ = *version;
    // Looked up before PATH is changed below, or the search would find the fake driver.
    const auto driver = platform::process::find_on_path("chromedriver");
    ASSERT_TRUE(driver) << "ChromeDriver is missing: scripts/install-deps.sh installs it";
    real_driver_ = fs::canonical(*driver);
    use_data_dir(dir_ / "data");
    // The only driver on PATH is one of another major version, which must never be used.
    fs::create_directories(dir_ / "bin");
    // The version is read from what the program prints, so a script with one echo is enough to
    // pass for an old driver.
    write_text(dir_ / "bin" / "chromedriver", "#!/bin/sh\necho 'ChromeDriver 99.0.1.2 (old)'\n");
    // Without the right to execute, it couldn't run and print its version.
    fs::permissions(dir_ / "bin" / "chromedriver", fs::perms::owner_all);
    path_ = std::make_unique<ScopedEnv>(
        "PATH", (dir_ / "bin").string() + ":" + std::string(std::getenv("PATH")));
  }

  std::string major() const { return std::to_string(dm::major_of(browser_version_)); }
  // The folder carries the browser's full version, so a Chrome update leads to another folder and
  // not to the old driver.
  fs::path expected_download() const {
    return dir_ / "data" / "chromedriver" / browser_version_ / "chromedriver";
  }

  TempDir dir_;
  std::string browser_version_;
  fs::path real_driver_;
  // Cleared for every test here, because a driver named on the machine would be used as given and
  // skip the choice under test.
  ScopedEnv no_driver_{"CORVANE_CHROMEDRIVER", std::nullopt};
  // A pointer, because the value depends on dir_ / "bin" being filled first and because one test
  // has to drop it early.
  std::unique_ptr<ScopedEnv> path_;
};

TEST_F(DriverChoice, TheMatchingBuildIsFetchedOnceAndReusedAndTheStaleOneOnPathIsNot) {
  FakeDriverDownloads site(browser_version_, real_driver_);
  // The slash at the end is extra: the other tests pass the address without one, and both forms
  // have to work.
  const ScopedEnv url("CORVANE_DRIVER_DOWNLOADS_URL", site.url() + "/");

  const auto first = dm::choose_driver(true);
  ASSERT_EQ(first.driver, expected_download()) << first.problem;
  EXPECT_THAT(first.warnings,
              testing::ElementsAre(AllOf(HasSubstr((dir_ / "bin" / "chromedriver").string()),
                                         HasSubstr("isn't used"))));
  EXPECT_EQ(dm::version_of(*first.driver), dm::version_of(real_driver_));
  EXPECT_EQ(fs::status(*first.driver).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

  // The second choice must come from the data directory. The counters below stay at 1, so neither
  // the index nor the zip was asked for again.
  const auto again = dm::choose_driver(true);
  EXPECT_EQ(again.driver, first.driver);
  EXPECT_EQ(site.index_requests(), 1);
  EXPECT_EQ(site.zip_requests(), 1);
  // Passing false rules out a download at the start, so only the driver kept on disk can make this
  // ready.
  EXPECT_EQ(dm::readiness_problem(false), std::nullopt) << "a downloaded driver is ready";
}

TEST_F(DriverChoice, EveryFailureIsASentenceSayingWhatToInstall) {
  struct Case {
    const char* name;
    std::optional<DriverDownloads> site;  // none: nothing listens
    bool may_download;
    std::string starts;
  };
  // The rows go from no site at all through bad answers to a good site that may not be used. Each
  // text names the cause, so the user can tell a lost connection from a damaged file.
  const Case cases[] = {
      {"Offline", std::nullopt, true,
       "Couldn't download ChromeDriver " + major() + " for your Chrome " + browser_version_},
      {"UnknownVersion", DriverDownloads::kUnknownBuild, true,
       "There is no ChromeDriver download for Chrome " + browser_version_ + "."},
      {"CorruptZip", DriverDownloads::kCorruptZip, true,
       "The ChromeDriver download for Chrome " + browser_version_ + " was damaged (not a zip"},
      {"ZipWithoutDriver", DriverDownloads::kNoDriverInZip, true,
       "The ChromeDriver download for Chrome " + browser_version_ +
           " was damaged (it holds no chromedriver)"},
      {"DriverTooLarge", DriverDownloads::kHugeDriverInZip, true,
       "The ChromeDriver download for Chrome " + browser_version_ +
           " was damaged (the driver in it is too large: 70 MB, where a driver is at most 64 "
           "MB)"},
      {"ArchiveTooLarge", DriverDownloads::kHugeZip, true,
       "Couldn't download ChromeDriver " + major() + " for your Chrome " + browser_version_ +
           " (the download is too large: a driver's archive is at most 64 MB)"},
      {"AnotherAddress", DriverDownloads::kElsewhere, true,
       "Couldn't download ChromeDriver " + major() + " for your Chrome " + browser_version_ +
           " (the download site named a build at another address, http://127.0.0.2:"},
      {"DownloadingOff", DriverDownloads::kMatching, false,
       "No ChromeDriver " + major() + " for your Chrome " + browser_version_ + " is installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<FakeDriverDownloads> site;
    // A free port that nothing listens on, so the Offline row is refused at once without leaving
    // this computer.
    std::string url = "http://127.0.0.1:" + std::to_string(platform::process::free_loopback_port());
    if (c.site) {
      site = std::make_unique<FakeDriverDownloads>(browser_version_, real_driver_, *c.site);
      url = site->url();
    }
    const ScopedEnv downloads("CORVANE_DRIVER_DOWNLOADS_URL", url);
    const auto choice = dm::choose_driver(c.may_download);
    EXPECT_EQ(choice.driver, std::nullopt);
    EXPECT_THAT(choice.problem, StartsWith(c.starts));
    // Whatever the cause, the text also names the package to install.
    EXPECT_THAT(choice.problem, HasSubstr("chromium-driver"));
    EXPECT_FALSE(fs::exists(expected_download())) << "nothing broken may be kept for reuse";
    if (site && !c.may_download) {
      // With downloading off, even the index must not be asked for.
      EXPECT_EQ(site->index_requests(), 0);
    }
    if (site && c.site == DriverDownloads::kElsewhere) {
      // The index was read, but the address it named is on another host, so the zip must not be
      // requested at all.
      EXPECT_EQ(site->zip_requests(), 0);
    }
  }
  // Still not ready after all the rows, which also shows that none of them left a driver behind.
  EXPECT_THAT(dm::readiness_problem(false).value_or(""),
              StartsWith("Install ChromeDriver " + major() + " for your Chrome"));
  EXPECT_EQ(dm::readiness_problem(true), std::nullopt) << "the start downloads it";
}

TEST_F(DriverChoice, TheNamedDriverIsUsedAsGivenWithAWarningWhenItsVersionDiffers) {
  const ScopedEnv named("CORVANE_CHROMEDRIVER", (dir_ / "bin" / "chromedriver").string());
  const auto choice = dm::choose_driver(true);
  // A named driver is the user's decision: it is used in spite of its version 99, and the warning
  // gives both versions.
  EXPECT_EQ(choice.driver, dir_ / "bin" / "chromedriver");
  EXPECT_THAT(choice.warnings,
              testing::ElementsAre(AllOf(HasSubstr("99.0.1.2"), HasSubstr(browser_version_))));

  const ScopedEnv matching("CORVANE_CHROMEDRIVER", real_driver_.string());
  // No download is allowed here and none is needed, and with matching versions there is nothing to
  // warn about.
  EXPECT_TRUE(dm::choose_driver(false).warnings.empty());
}

TEST_F(DriverChoice, AMatchingDriverOnThisComputerIsUsedWithoutAnyDownload) {
  // Dropped before the new PATH is set, so that its end can't interfere with the value below.
  path_.reset();
  const ScopedEnv path("PATH", real_driver_.parent_path().string() + ":/usr/bin:/bin");
  // A download tried by mistake would go to this loopback port and not to the real site.
  const ScopedEnv downloads("CORVANE_DRIVER_DOWNLOADS_URL", "http://127.0.0.1:9");
  const auto choice = dm::choose_driver(true);
  ASSERT_TRUE(choice.driver) << choice.problem;
  // The entry on PATH may be a symbolic link, so both sides are compared as resolved paths.
  EXPECT_EQ(fs::canonical(*choice.driver), real_driver_);
  EXPECT_TRUE(choice.warnings.empty());
}

TEST(DriverVersions, BuildAndMajorOfAVersion) {
  // The major version is the first number and the build the first three. Text without a number
  // gives 0 and doesn't throw.
  EXPECT_EQ(dm::major_of("156.0.8078.149"), 156);
  EXPECT_EQ(dm::build_of("156.0.8078.149"), "156.0.8078");
  EXPECT_EQ(dm::major_of("x"), 0);
}

}  // namespace
}  // namespace corvane
