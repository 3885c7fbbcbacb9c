// Another account on the same computer ("nobody", as on a family PC or a lab machine): it can
// reach 127.0.0.1 like any program, and gets nothing of the panel, nothing of a stale port file,
// no WebDriver command, and no file of the user's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "browser/driver_manager.h"
#include "browser/webdriver.h"
#include "core/error.h"
#include "e2e/bot_run_fixture.h"
#include "fixtures/other_account.h"
#include "fixtures/panel_process.h"
#include "panel/server.h"
#include "platform/process.h"
#include "store/history.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using fixtures::PanelProcess;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
using testing_support::read_text;
using testing_support::write_text;

// The user's own data the panel could give away: their name, a history row and the run's log.
void write_personal_data(const fs::path& dir) {
  Json config = Json::object();
  config["personals"] = {
      {"first_name", "Imogen"}, {"last_name", "Quartermaine"}, {"phone_number", "5550199887"}};
  write_text(dir / "user_config.json", config.dump());
  store::history::append_row(dir / "all excels/all_applied_applications_history.csv",
                             store::history::applied_header(),
                             store::history::applied_row({.job_id = "4100000001",
                                                          .title = "Data Engineer",
                                                          .company = "Zephyrine Labs",
                                                          .date_applied = "2026-12-01 09:00:00"}));
  write_text(dir / ".bot_run.log", "Trying to Apply to \"Data Engineer | Zephyrine Labs\"\n");
}

// A request as a browser of that account would send it, the token included for the methods that
// need one: even holding the token it must get nothing.
std::string raw_request(const std::string& method, const std::string& path, int port,
                        const std::string& token) {
  std::string request = method + " " + path +
                        " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nConnection: close\r\n";
  if (method != "GET") {
    request += "X-App-Token: " + token +
               "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
  } else {
    request += "\r\n";
  }
  return request;
}

// A route's path as a request names it: a prefix route takes one segment.
std::string concrete(const std::string& path) {
  if (path == "/static/") return "/static/panel.css";
  if (path == "/applied-jobs/") return "/applied-jobs/4100000001";
  return path;
}

std::string body_of(const std::string& reply) {
  const auto end = reply.find("\r\n\r\n");
  return end == std::string::npos ? reply : reply.substr(end + 4);
}

TEST(OtherAccounts, ThePanelAnswersAnotherAccountWithNothingOnEveryRoute) {
  testing_support::TempDir dir;
  write_personal_data(dir.path());
  PanelProcess panel(dir.path(), platform::process::free_loopback_port(), "http://127.0.0.1:9",
                     CORVANE_BINARY);
  ASSERT_TRUE(panel.wait_ready()) << read_text(dir / "panel.out");
  ASSERT_THAT(panel.get("/").body, HasSubstr(panel.token()));

  const auto routes = panel::server::route_list();
  ASSERT_FALSE(routes.empty());
  for (const auto& [method, path] : routes) {
    const std::string target = concrete(path);
    SCOPED_TRACE(method + " " + target);
    const std::string reply = fixtures::request_as_other_account(
        panel.port(), raw_request(method, target, panel.port(), panel.token()));
    EXPECT_THAT(reply, StartsWith("HTTP/1.1 403"));
    EXPECT_EQ(body_of(reply), "");
    for (const std::string& secret : {panel.token(), std::string("Imogen"),
                                      std::string("Zephyrine"), std::string("5550199887")}) {
      EXPECT_THAT(reply, Not(HasSubstr(secret)));
    }
  }
  // Nothing it sent changed anything, and the panel still serves its own user in full.
  const Json config = panel.get_json("/api/config");
  EXPECT_EQ(config["personals"]["first_name"], "Imogen");
  EXPECT_THAT(panel.get("/applied-jobs").body, HasSubstr("Zephyrine Labs"));
  EXPECT_THAT(panel.get("/api/logs").body, HasSubstr("Zephyrine Labs"));
  Json changed = config;
  changed["personals"]["first_name"] = "Imo";
  EXPECT_EQ(panel.post("/api/config", changed.dump()).status, 200);
  EXPECT_EQ(panel.get_json("/api/config")["personals"]["first_name"], "Imo");
  EXPECT_FALSE(fs::exists(dir / ".bot_run.pid"));  // its POST /api/run started nothing
}

// The resident memory of a process in bytes, from the kernel's own count.
std::size_t resident_bytes(pid_t pid) {
  const std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
  const auto at = status.find("VmRSS:");
  if (at == std::string::npos) return 0;
  return std::stoull(status.substr(at + 6)) * 1024;
}

// How long the owner waits for the status poll, the request a page makes every second.
std::chrono::milliseconds owner_wait(const PanelProcess& panel) {
  const auto began = std::chrono::steady_clock::now();
  const auto reply = panel.get("/api/status");
  EXPECT_EQ(reply.status, 200);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               began);
}

// Another account can neither fill the panel's memory with header lines nor hold its workers
// with connections that never finish their request: it is turned away before a byte is read,
// and the owner's page goes on being answered at once.
TEST(OtherAccounts, FloodsOfAnotherAccountNeitherFillThePanelNorHoldItFromItsOwner) {
  testing_support::TempDir dir;
  PanelProcess panel(dir.path(), platform::process::free_loopback_port(), "http://127.0.0.1:9",
                     CORVANE_BINARY);
  ASSERT_TRUE(panel.wait_ready()) << read_text(dir / "panel.out");
  const std::size_t before = resident_bytes(panel.pid());
  ASSERT_GT(before, 0u);

  const auto flood = fixtures::flood_headers_as_other_account(panel.port(), 300u << 20);
  EXPECT_THAT(flood.reply, StartsWith("HTTP/1.1 403"));
  // The kernel's socket buffers take a few megabytes before the panel closes; no more.
  EXPECT_LT(flood.sent, 32u << 20);
  EXPECT_LT(resident_bytes(panel.pid()), before + (64u << 20));
  EXPECT_LT(owner_wait(panel), 1s);

  fixtures::OtherAccountSlowClients slow(panel.port(), 1100);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT(owner_wait(panel), 1s);
    std::this_thread::sleep_for(200ms);
  }
}

// The owner's own requests are held to a size too: a head of too many lines or bytes is
// refused and its connection ends, and the next request is served as usual.
TEST(OtherAccounts, ARequestHeadOverItsLimitsIsRefusedAndTheConnectionEnds) {
  testing_support::TempDir dir;
  PanelProcess panel(dir.path(), platform::process::free_loopback_port(), "http://127.0.0.1:9",
                     CORVANE_BINARY);
  ASSERT_TRUE(panel.wait_ready()) << read_text(dir / "panel.out");
  std::string many_lines, one_long;
  for (int i = 0; i < 150; ++i) many_lines += "X-Line-" + std::to_string(i) + ": a\r\n";
  for (int i = 0; i < 12; ++i)
    one_long += "X-Long-" + std::to_string(i) + ": " + std::string(7000, 'b') + "\r\n";
  for (const std::string& headers : {many_lines, one_long}) {
    const auto reply = fixtures::raw_request(
        panel.port(), fixtures::request_text("GET", "/api/status",
                                             "127.0.0.1:" + std::to_string(panel.port()), headers));
    EXPECT_EQ(reply.status, 400) << reply.head;
  }
  EXPECT_EQ(panel.get("/api/status").status, 200);
}

// A port file left behind names a port another account now listens on, answering as a panel of
// another version with the pid of a bystander: the new start neither asks it nor signals
// anything, and serves on its own port.
TEST(OtherAccounts, AStalePortFileNamingAnotherAccountsListenerIsIgnored) {
  testing_support::TempDir dir;
  const pid_t bystander = platform::process::spawn({"sleep", "60"});
  const std::string body = Json{
      {"app", "Corvane"},
      {"version", "0.0.0-other"},
      {"pid", static_cast<long long>(
                  bystander)}}.dump();
  fixtures::OtherAccountListener impostor(
      platform::process::free_loopback_port(),
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  write_text(dir / ".panel_port", std::to_string(impostor.port()));

  {
    PanelProcess panel(dir.path(), platform::process::free_loopback_port(), "http://127.0.0.1:9",
                       CORVANE_BINARY);
    ASSERT_TRUE(panel.wait_ready()) << read_text(dir / "panel.out");
    EXPECT_NE(panel.port(), impostor.port());
    EXPECT_EQ(read_text(dir / ".panel_port"), std::to_string(panel.port()));
    EXPECT_EQ(impostor.received(), "");
    EXPECT_EQ(kill(bystander, 0), 0);
    // Ending, the panel takes its port file along: no later start probes a port it left.
    EXPECT_EQ(panel.post("/api/quit").status, 200);
    EXPECT_TRUE(fixtures::eventually([&] { return !fs::exists(dir / ".panel_port"); }, 10s));
  }
  platform::process::stop_group(bystander, 1s);
}

// Another account took the port the driver is started on: the driver's start is refused with
// the reason, and that listener never receives a byte.
TEST(OtherAccounts, ADriverPortTakenByAnotherAccountGetsNoCommand) {
  ASSERT_TRUE(fixtures::browser_available())
      << "Chromium and ChromeDriver are missing: scripts/install-deps.sh installs them";
  fixtures::OtherAccountListener taker(
      platform::process::free_loopback_port(),
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 32\r\n\r\n"
      "{\"value\":{\"ready\":true,\"x\":\"x\"}}");
  testing_support::TempDir profile;
  browser::webdriver::ChromeOptions options{.binary = browser::driver_manager::find_chrome()};
  std::istringstream args(fixtures::sandbox_chrome_args());
  for (std::string arg; args >> arg;) options.args.push_back(arg);
  options.args.push_back("--user-data-dir=" + profile.path().string());
  try {
    (void)browser::webdriver::start(
        options, {.driver = browser::driver_manager::resolve_driver(), .port = taker.port()});
    ADD_FAILURE() << "the driver started on a port another account holds";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("Another program on this computer is listening on port " +
                                    std::to_string(taker.port()) +
                                    ", the one chosen for ChromeDriver, so the bot sends it "
                                    "nothing"));
  }
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(taker.received(), "");
}

// After a whole run and a panel session, the data folder and everything in it is the user's
// alone: folders 0700, files 0600, and 0700 only for the driver program the bot runs.
class OtherAccountsFiles : public BotRun {};

TEST_F(OtherAccountsFiles, EveryFileOfARunAndAPanelSessionIsTheUsersAlone) {
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
  start_scenario("profile_answers.json");
  const auto run = wait_for(spawn_bot(), 240s);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  {
    PanelProcess panel(dir_.path(), platform::process::free_loopback_port(), site_->url(),
                       CORVANE_BINARY);
    ASSERT_TRUE(panel.wait_ready()) << read_text(dir_ / "panel.out");
    Json config = panel.get_json("/api/config");
    config["personals"]["first_name"] = "Alexandra";
    EXPECT_EQ(panel.post("/api/config", config.dump()).status, 200);
    EXPECT_EQ(panel.get("/applied-jobs").status, 200);
  }
  ASSERT_TRUE(fs::exists(dir_ / "all excels/all_applied_applications_history.csv"));
  ASSERT_TRUE(fs::exists(dir_ / "logs"));

  const auto mode_of = [](const fs::path& p) {
    struct stat info {};
    lstat(p.c_str(), &info);
    return info.st_mode;
  };
  EXPECT_EQ(mode_of(dir_.path()) & 0777, 0700u);
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
    const mode_t mode = mode_of(entry.path());
    const std::string name = fs::relative(entry.path(), dir_.path()).string();
    // The test's own captures of the processes' output are not the product's files.
    if (name == "out.log" || name == "panel.out") continue;
    if (S_ISDIR(mode)) {
      EXPECT_EQ(mode & 0777, 0700u) << name;
    } else if (S_ISREG(mode)) {
      ++files;
      const bool program = (mode & S_IXUSR) != 0;
      EXPECT_EQ(mode & 0777, program ? 0700u : 0600u) << name;
    }
  }
  EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace corvane
