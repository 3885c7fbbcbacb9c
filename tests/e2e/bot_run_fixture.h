#pragma once
// The fixture of whole bot runs: the real executable with --run-bot, real headless Chromium and
// the fake LinkedIn site on 127.0.0.1, in a data folder of its own.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>

#include "fixtures/browser_harness.h"
#include "fixtures/fake_linkedin.h"
#include "fixtures/fake_model_server.h"
#include "fixtures/scenario.h"
#include "fixtures/test_support.h"
#include "platform/process.h"
#include "support/json_file.h"

namespace corvane {

namespace bot_run_detail {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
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
    ASSERT_TRUE(fixtures::browser_available())
        << "Chromium and ChromeDriver are missing: scripts/install-deps.sh installs them";
  }

  // Starts the site a scenario file describes and writes its user_config into the data folder.
  // Returns the site's options, so a test can name the jobs the file set up.
  fixtures::FakeLinkedInOptions start_scenario(std::string_view file) {
    const auto scenario = fixtures::load_scenario(fixtures::scenario_dir() / file);
    if (scenario.user_config) write_text(dir_ / "user_config.json", scenario.user_config->dump(2));
    site_ = std::make_unique<fixtures::FakeLinkedIn>(scenario.site);
    return scenario.site;
  }

  // Turns AI on in the data folder's user_config.json, with `model` as the OpenAI service.
  void use_model(const fixtures::FakeModelServer& model) {
    auto config = support::json_file::read_object(dir_ / "user_config.json");
    config["secrets"] = {{"use_AI", true},
                         {"ai_provider", "openai"},
                         {"llm_model", "test-model"},
                         {"llm_api_key", "sk-test"},
                         {"llm_api_url", model.url() + "/v1"}};
    write_text(dir_ / "user_config.json", config.dump(2));
  }

  pid_t spawn_bot(const char* mode = "--run-bot") {
    const ScopedEnv data("CORVANE_DATA_DIR", dir_.path().string());
    const ScopedEnv linkedin("CORVANE_LINKEDIN_URL", site_->url());
    const ScopedEnv args("CORVANE_CHROME_ARGS", fixtures::sandbox_chrome_args());
    const ScopedEnv server("CORVANE_SERVER_URL", std::nullopt);
    return platform::process::spawn({CORVANE_BINARY, mode},
                                    {.working_dir = dir_.path(), .output = dir_ / "out.log"});
  }

  // `watch` runs every tenth of a second while the bot runs, to see what it shows meanwhile.
  Finished wait_for(pid_t pid, std::chrono::seconds limit,
                    const std::function<void()>& watch = {}) {
    Finished f;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (watch) watch();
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

}  // namespace bot_run_detail

using bot_run_detail::BotRun;
using bot_run_detail::Finished;

}  // namespace corvane
