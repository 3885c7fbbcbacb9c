// The Windows program's whole run, under Wine: corvane.exe --run-bot signs in to the fake site,
// walks the Easy Apply dialog, uploads the résumé and records the application, through the host's
// Chromium. A program under Wine can start a host program but not watch or end it, so the test
// starts the host's ChromeDriver and hands the bot its address (CORVANE_CHROMEDRIVER_URL). Run
// by scripts/test.sh's Windows phase, which names the program (CORVANE_WINDOWS_BINARY) and the
// Wine prefix.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "bot_run_fixture.h"
#include "store/history.h"
#include "support/http.h"
#include "support/text.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::read_text;
using testing_support::ScopedEnv;

class WindowsBotRun : public BotRun {
 protected:
  void SetUp() override {
    BotRun::SetUp();
    const char* program = std::getenv("CORVANE_WINDOWS_BINARY");
    ASSERT_TRUE(program && fs::exists(program))
        << "CORVANE_WINDOWS_BINARY must name the Windows build's corvane.exe (scripts/test.sh "
           "sets it)";
    ASSERT_TRUE(std::getenv("WINEPREFIX")) << "WINEPREFIX must name the Windows build's prefix";
    program_ = program;
  }

  void TearDown() override {
    if (driver_ > 0) platform::process::stop_group(driver_, 2s);
  }

  // The host's ChromeDriver on a port of its own; its address once it answers.
  std::string start_host_driver() {
    const int port = platform::process::free_loopback_port();
    fs::create_directories(dir_ / "driver");
    driver_ = platform::process::spawn(
        {"chromedriver", "--port=" + std::to_string(port)},
        {.working_dir = dir_ / "driver", .output = dir_ / "driver.log", .die_with_parent = true});
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    for (int i = 0; i < 100; ++i) {
      try {
        if (support::http::request({.url = url + "/status", .timeout = 1s}).status == 200) {
          return url;
        }
      } catch (const Error&) {
        // not listening yet
      }
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "the host's ChromeDriver did not answer: " << read_text(dir_ / "driver.log");
    return url;
  }

  // The data folder as the Windows program names it (Z:\...).
  std::string windows_path(const fs::path& path) {
    const auto named = platform::process::output_of({"winepath", "-w", path.string()}, 30s);
    return named ? std::string(support::text::trim(*named)) : "";
  }

  std::vector<store::history::Row> applied() {
    const fs::path path = dir_ / "all excels/all_applied_applications_history.csv";
    return fs::exists(path) ? store::history::read_rows(path).rows
                            : std::vector<store::history::Row>{};
  }

  std::string program_;
  platform::process::Id driver_ = 0;
};

TEST_F(WindowsBotRun, TheWindowsProgramAppliesWithTheResumeThroughTheFakeSite) {
  const auto jobs = start_scenario("dialog_corrections.json").jobs;
  const fs::path resume =
      fixtures::scenario_dir().parent_path() / "resumes" / "resume-two-pages.pdf";
  fs::create_directories(dir_ / "all resumes/default");
  fs::copy_file(resume, dir_ / "all resumes/default/resume.pdf");
  const std::string driver_url = start_host_driver();
  const std::string data = windows_path(dir_.path());
  ASSERT_FALSE(data.empty()) << "winepath named no Windows path for " << dir_.path();

  pid_t bot = 0;
  {
    const ScopedEnv data_dir("CORVANE_DATA_DIR", data);
    const ScopedEnv linkedin("CORVANE_LINKEDIN_URL", site_->url());
    const ScopedEnv args("CORVANE_CHROME_ARGS", fixtures::sandbox_chrome_args());
    const ScopedEnv server("CORVANE_SERVER_URL", std::nullopt);
    const ScopedEnv driver("CORVANE_CHROMEDRIVER_URL", driver_url);
    const ScopedEnv chrome("CORVANE_CHROME_BINARY", "/usr/bin/chromium");
    bot = static_cast<pid_t>(
        platform::process::spawn({"/usr/lib/wine/wine64", program_, "--run-bot"},
                                 {.working_dir = dir_.path(), .output = dir_ / "out.log"}));
  }
  const auto run = wait_for(bot, 360s);
  ASSERT_EQ(run.exit_code, 0) << run.output;

  // The dialog's answers and the résumé, read by the host's Chrome from the Windows path.
  const auto sent = site_->application(jobs[0].id);
  ASSERT_TRUE(sent.has_value()) << run.output;
  EXPECT_EQ(sent->resume, "resume.pdf") << run.output;
  EXPECT_EQ(sent->resume_bytes, fs::file_size(resume));
  EXPECT_TRUE(sent->resume_is_pdf);
  EXPECT_EQ(sent->answer("Expected salary"), "60000");
  EXPECT_EQ(sent->answer("How many years of experience do you have?"), "5");
  // Recorded in the history the Windows program wrote.
  const auto rows = applied();
  ASSERT_EQ(rows.size(), 2u) << run.output;
  EXPECT_EQ(rows[1][0], jobs[0].id);
}

}  // namespace
}  // namespace corvane
