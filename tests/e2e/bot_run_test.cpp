// Whole bot runs: the real executable with --run-bot, real headless Chromium, the fake LinkedIn
// site on 127.0.0.1. What the bot did is read from its history files, its output and the site.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "fixtures/browser_harness.h"
#include "fixtures/fake_linkedin.h"
#include "platform/process.h"
#include "support/history.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;
using testing_support::read_text;
using testing_support::ScopedEnv;
using testing_support::write_text;

struct Finished {
  int exit_code = -1;
  std::string output;
};

class BotRun : public testing::Test {
 protected:
  void SetUp() override {
    if (!fixtures::browser_available()) GTEST_SKIP() << "Chromium and ChromeDriver are missing";
  }

  void start_site(fixtures::FakeLinkedInOptions options) {
    site_ = std::make_unique<fixtures::FakeLinkedIn>(std::move(options));
  }

  void write_config(const std::string& secrets, const std::string& search_extra) {
    write_text(dir_ / "user_config.json", R"({
      "secrets": )" + secrets + R"(,
      "personals": {"first_name": "Alex", "last_name": "Morgan", "phone_number": "5550100200"},
      "search": {"search_terms": ["Data Engineer"], "search_location": "", "date_posted": "",
                 "expand_search": false, "switch_number": 30 )" +
                                              search_extra + R"(},
      "settings": {"click_gap": 0, "pause_after_applications": 0}
    })");
  }

  pid_t spawn_bot() {
    const ScopedEnv data("CORVANE_DATA_DIR", dir_.path().string());
    const ScopedEnv linkedin("CORVANE_LINKEDIN_URL", site_->url());
    const ScopedEnv args("CORVANE_CHROME_ARGS", fixtures::sandbox_chrome_args());
    const ScopedEnv server("CORVANE_SERVER_URL", std::nullopt);
    return platform::process::spawn({CORVANE_BINARY, "--run-bot"},
                                    {.working_dir = dir_.path(), .output = dir_ / "out.log"});
  }

  Finished wait_for(pid_t pid, std::chrono::seconds limit) {
    Finished f;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        f.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      std::this_thread::sleep_for(100ms);
    }
    if (f.exit_code < 0) platform::process::stop_group(pid, 1s);
    f.output = read_text(dir_ / "out.log");
    return f;
  }

  // Nothing of this run may outlive it: no Chrome and no driver with its profile folder.
  bool processes_of_the_run_left() {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string cmdline = read_text(entry.path() / "cmdline");
      if (cmdline.find(dir_.path().string()) != std::string::npos) return true;
    }
    return false;
  }

  testing_support::TempDir dir_;
  std::unique_ptr<fixtures::FakeLinkedIn> site_;
};

TEST_F(BotRun, SignsInScreensRecordsAndSummarises) {
  auto jobs = fixtures::sample_jobs(4);
  jobs[0].apply = fixtures::ApplyKind::kExternal;
  jobs[1].description = "You will maintain PHP, Laravel services. 2+ years of experience.";
  jobs[2].apply = fixtures::ApplyKind::kEasyApply;
  jobs[3].applied_before = true;
  start_site({.jobs = jobs});
  write_config(R"({"username": "seeker@example.org", "password": "correct-horse-42"})",
               R"(, "bad_words": ["PHP"], "easy_apply_only": false)");

  const auto run = wait_for(spawn_bot(), 240s);
  ASSERT_EQ(run.exit_code, 0) << run.output;

  // Signed in through the visible fields only.
  const auto sign_ins = site_->sign_ins();
  ASSERT_EQ(sign_ins.size(), 1u) << run.output;
  EXPECT_TRUE(sign_ins[0].succeeded);
  EXPECT_TRUE(sign_ins[0].hidden_copies_empty);
  EXPECT_THAT(run.output, HasSubstr("Login successful!"));

  // The external job is recorded with its link; the others are not applied rows.
  const auto applied = history::read_rows(dir_ / "all excels/all_applied_applications_history.csv");
  ASSERT_EQ(applied.size(), 2u) << run.output;
  EXPECT_EQ(applied[1][0], jobs[0].id);
  EXPECT_EQ(applied[1][13], "Pending");
  EXPECT_THAT(applied[1][15], HasSubstr("127.0.0.1"));
  EXPECT_THAT(applied[1][14], testing::EndsWith("/jobs/view/" + jobs[0].id));

  // The bad word skip and the Easy Apply attempt are in the failed file.
  const auto failed = history::read_rows(dir_ / "all excels/all_failed_applications_history.csv");
  ASSERT_EQ(failed.size(), 3u) << run.output;
  EXPECT_EQ(failed[1][0], jobs[1].id);
  EXPECT_EQ(failed[1][5], "Found a Bad Word in About Job");
  EXPECT_EQ(failed[1][7], "Skipped");
  EXPECT_EQ(failed[2][0], jobs[2].id);
  EXPECT_EQ(failed[2][5], "Problem in Easy Applying");
  EXPECT_THAT(run.output, HasSubstr("Easy Apply detected (apply button id)."));

  EXPECT_THAT(run.output, HasSubstr("Already applied to \"" + jobs[3].title));
  // The counter moves on after each completed cycle and is printed as it stands.
  EXPECT_THAT(run.output, HasSubstr("Total runs: 2\nJobs Easy Applied: 0\nExternal job links "
                                    "collected: 1\nTotal applied or collected: 1\nFailed jobs: "
                                    "1\nIrrelevant jobs skipped: 1\n"));
  EXPECT_THAT(run.output, HasSubstr("In this run you saved about 2 minutes."));
  EXPECT_THAT(run.output, HasSubstr("[Dialog suppressed, non-interactive run] Exiting..:"));
  EXPECT_THAT(read_text(dir_ / "logs/log.txt"), HasSubstr("INFO      Login successful!"));
  EXPECT_FALSE(processes_of_the_run_left());
}

TEST_F(BotRun, BadSettingsEndTheRunWithTheMessageAndTheSummary) {
  start_site({.already_signed_in = true});
  write_config(R"({})", R"(, "on_site": ["Remote", "remote"])");
  const auto run = wait_for(spawn_bot(), 120s);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("In Applier Main"));
  EXPECT_THAT(run.output, HasSubstr("This \"remote\" is NOT in options!"));
  EXPECT_THAT(run.output, HasSubstr("Total runs: 1\nJobs Easy Applied: 0"));
  EXPECT_TRUE(site_->sign_ins().empty());
  EXPECT_FALSE(processes_of_the_run_left());
}

TEST_F(BotRun, StopSignalEndsTheRunAtOnceEvenWhileWaitingForASignIn) {
  start_site({});
  write_config(R"({"username": "", "password": ""})", "");
  const pid_t bot = spawn_bot();
  // Without an account the bot waits for the person; stop it in that wait.
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < deadline &&
         read_text(dir_ / "out.log").find("Waiting for you to log into LinkedIn") ==
             std::string::npos) {
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_THAT(read_text(dir_ / "out.log"),
              HasSubstr(">>> Please log into LinkedIn in the Chrome window that just opened. <<<"));
  const auto stopped_at = std::chrono::steady_clock::now();
  kill(bot, SIGTERM);
  const auto run = wait_for(bot, 30s);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 15s);
  EXPECT_THAT(run.output, HasSubstr("Stop requested. Closing Chrome..."));
  EXPECT_THAT(run.output, Not(HasSubstr("Total runs:")));
  EXPECT_FALSE(processes_of_the_run_left());
}

}  // namespace
}  // namespace corvane
