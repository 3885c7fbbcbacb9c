// The panel killed with SIGKILL at random moments while it writes: settings saves, résumé
// autofill merges, rewrites counted in boost.json and test-mode decisions. After every kill each
// shared file is one whole JSON object, the old one or the new one, and no acknowledged save is
// lost.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "fixtures/fake_service.h"
#include "fixtures/panel_process.h"
#include "fixtures/test_support.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fixtures::PanelProcess;
using Json = nlohmann::ordered_json;
using testing_support::read_text;
using testing_support::write_text;

// A file as the other process would read it right now: nullopt when absent, else its JSON value
// (discarded when it is not whole JSON).
std::optional<Json> read_json(const fs::path& file) {
  if (!fs::exists(file)) return std::nullopt;
  return Json::parse(read_text(file), nullptr, false);
}

// The hosted model's one answer, good for both the profile extraction and the résumé rewrite.
std::string model_reply() {
  const Json content = {{"last_name", "Merged"},
                        {"years_of_experience", 5},
                        {"job_titles", {"Data Engineer"}},
                        {"score", 70},
                        {"summary", "Clear."},
                        {"fixes", {"Add numbers"}},
                        {"resume", "Zoë Merged\nData Engineer"}};
  return Json{{"choices", {{{"message", {{"content", content.dump()}}}}}}}.dump();
}

struct Counts {
  int saves = 0, merges = 0, rewrites = 0, decisions = 0, kills = 0;
  std::array<int, 4> cut{};  // requests of each kind the kill cut off before their reply
};

class CrashSafety : public testing::Test {
 protected:
  void SetUp() override {
    service_.script("/v1/chat/completions", {.body = model_reply()});
    write_text(dir_ / "user_config.json", R"({"personals": {"first_name": "Saved 0"}})");
  }

  // What every kill must leave: whole files, and the first name of a save that was at least
  // acknowledged and at most sent.
  void check_files(int acknowledged, int sent) {
    const auto config = read_json(dir_ / "user_config.json");
    ASSERT_TRUE(config.has_value()) << "user_config.json is gone";
    ASSERT_FALSE(config->is_discarded()) << "torn: " << read_text(dir_ / "user_config.json");
    ASSERT_TRUE(config->is_object());
    const std::string name = (*config)["personals"]["first_name"].get<std::string>();
    const int saved = std::stoi(name.substr(std::string("Saved ").size()));
    EXPECT_GE(saved, acknowledged) << "an acknowledged save was lost";
    EXPECT_LE(saved, sent);
    for (const char* shared : {"boost.json", "answer.json", "ask.json"}) {
      const auto value = read_json(dir_ / shared);
      if (value) {
        EXPECT_TRUE(value->is_object()) << shared << ": " << read_text(dir_ / shared);
      }
    }
  }

  testing_support::TempDir dir_;
  fixtures::FakeService service_;
};

TEST_F(CrashSafety, EveryFileIsWholeAfterAKillAtAnyMoment) {
  const std::string resume =
      read_text(fs::path(CORVANE_SOURCE_DIR) / "tests/fixtures/resumes/resume-two-pages.pdf");
  const unsigned seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment_ms(0, 1200);
  Counts counts;
  int sent = 0;
  int acknowledged = 0;

  while (counts.saves < 200 || counts.merges < 200) {
    // What a bot would have left, and a fresh day's rewrite count, while no panel runs.
    write_text(dir_ / "ask.json", R"({"id": "q1", "title": "Data Engineer", "company": "Acme"})");
    write_text(dir_ / "boost.json", "{}");
    PanelProcess panel(dir_.path(), platform::process::free_loopback_port(), "http://127.0.0.1:9",
                       CORVANE_BINARY, std::nullopt, service_.url());
    ASSERT_TRUE(panel.wait_ready()) << read_text(dir_ / "panel.out");
    check_files(acknowledged, sent);

    std::atomic<bool> killed = false;
    std::thread killer([&, wait = std::chrono::milliseconds(moment_ms(random))] {
      std::this_thread::sleep_for(wait);
      kill(panel.pid(), SIGKILL);
      killed = true;
    });
    for (int step = 0; !killed; ++step) {
      int status = 0;
      switch (step % 4) {
        case 0: {
          ++counts.saves;
          const int number = ++sent;
          const Json body = {{"personals", {{"first_name", "Saved " + std::to_string(number)}}}};
          status = panel.post("/api/config", body.dump(), "application/json").status;
          if (status == 200) acknowledged = number;
          break;
        }
        case 1:
          ++counts.merges;
          status = panel.upload("/api/resume", "resume", "cv.pdf", resume).status;
          break;
        case 2:
          ++counts.rewrites;
          status = panel.post("/api/boost/resume").status;
          break;
        default:
          ++counts.decisions;
          status =
              panel.post("/api/ask", R"({"id": "q1", "decision": "submit"})", "application/json")
                  .status;
      }
      if (status == 0 && killed) ++counts.cut[step % 4];
    }
    killer.join();
    ASSERT_TRUE(fixtures::eventually([&] { return fixtures::exited(panel.pid()); }, 5s));
    ++counts.kills;
    check_files(acknowledged, sent);
    if (HasFatalFailure()) return;
  }
  // The merges really wrote: the profile's values are in the settings, beside the saves'.
  const Json config = Json::parse(read_text(dir_ / "user_config.json"));
  EXPECT_EQ(config["personals"]["last_name"], "Merged");
  EXPECT_EQ(config["questions"]["years_of_experience"], "5");
  EXPECT_GT(acknowledged, 100);
  std::printf(
      "%d kills during %d settings saves (%d acknowledged), %d autofill merges, %d "
      "rewrites and %d test-mode decisions; requests cut off by a kill: %d saves, %d "
      "merges, %d rewrites, %d decisions\n",
      counts.kills, counts.saves, acknowledged, counts.merges, counts.rewrites, counts.decisions,
      counts.cut[0], counts.cut[1], counts.cut[2], counts.cut[3]);
}

}  // namespace
}  // namespace corvane
