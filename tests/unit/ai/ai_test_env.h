#pragma once
// What every AI test starts from: a scratch data folder with its own user_config.json, the
// logger writing there, the alert switch unread, dialogs silent, and waits recorded instead of
// slept.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ai/client.h"
#include "core/clock.h"
#include "fixtures/test_support.h"
#include "platform/dialogs.h"
#include "settings/sections.h"
#include "support/logger.h"

namespace corvane::ai_test {

inline std::vector<std::chrono::nanoseconds>& sleeps() {
  static std::vector<std::chrono::nanoseconds> recorded;
  return recorded;
}

inline void record_sleep(std::chrono::nanoseconds span) { sleeps().push_back(span); }

class AiTest : public testing::Test {
 protected:
  void SetUp() override { start(""); }
  void TearDown() override {
    clock::set_sleeper_for_test(nullptr);
    clock::set_now_for_test(nullptr);
    platform::dialogs::set_streams_for_test(nullptr, nullptr);
    platform::dialogs::set_interactive(false);
    ai::reset_alerts_for_test();
  }

  // Makes the data folder current, with `server_url` as the service base address.
  void start(std::string server_url) {
    testing_support::use_data_dir(dir_.path(), std::move(server_url));
    support::logger::setup_logging((dir_ / "log.txt").string(), support::logger::LevelSpec{"INFO"});
    ai::reset_alerts_for_test();
    sleeps().clear();
    clock::set_sleeper_for_test(&record_sleep);
    platform::dialogs::set_interactive(false);
  }

  // Replaces user_config.json; the next settings read sees it.
  void overlay(std::string_view json_text) {
    testing_support::write_text(dir_ / "user_config.json", json_text);
  }

  // The "secrets" section as the bot would read it now.
  static nlohmann::ordered_json secrets() { return settings::read_snapshot().section("secrets"); }

  // What `action` printed on the console (the logger's bare messages).
  static std::string console(const std::function<void()>& action) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
  }

  testing_support::TempDir dir_;
};

}  // namespace corvane::ai_test
