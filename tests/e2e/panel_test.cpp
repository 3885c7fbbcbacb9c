// The control panel as a person's browser meets it: the real executable on a temporary data
// folder, talked to over loopback, starting the real bot against the fake LinkedIn site.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "fixtures/browser_harness.h"
#include "fixtures/fake_linkedin.h"
#include "fixtures/fake_model_server.h"
#include "fixtures/fake_service.h"
#include "fixtures/loopback_server.h"
#include "fixtures/other_account.h"
#include "fixtures/panel_process.h"
#include "fixtures/private_bus.h"
#include "fixtures/scenario.h"
#include "fixtures/virtual_display.h"
#include "platform/process.h"
#include "platform/sockets.h"
#include "store/history.h"
#include "support/json_file.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using fixtures::eventually;
using fixtures::exited;
using fixtures::PanelProcess;
using fixtures::processes_in;
using fixtures::raw_request;
using fixtures::RawReply;
using fixtures::request_text;
using testing::HasSubstr;
using testing::Not;
using testing_support::read_text;
using testing_support::ScopedEnv;
using testing_support::write_text;

class Panel : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixtures::browser_available())
        << "Chromium and ChromeDriver are missing: scripts/install-deps.sh installs them";
  }

  // The site of a scenario, and its user_config with everything the panel's set-up check asks
  // for: a résumé file, a place to search.
  void start_site(std::string_view scenario_file, const Json& settings = Json::object()) {
    const auto scenario = fixtures::load_scenario(fixtures::scenario_dir() / scenario_file);
    Json config = scenario.user_config ? Json::parse(scenario.user_config->dump()) : Json::object();
    write_text(dir_ / "resume.pdf", "%PDF-1.4\n% a test resume\n");
    config["questions"]["default_resume_path"] = "resume.pdf";
    config["search"]["search_location"] = "Dubai";
    for (const auto& [key, value] : settings.items()) config["settings"][key] = value;
    write_text(dir_ / "user_config.json", config.dump(2));
    site_ = std::make_unique<fixtures::FakeLinkedIn>(scenario.site);
  }

  std::unique_ptr<PanelProcess> start_panel(std::optional<std::string> server_url = std::nullopt) {
    auto panel = std::make_unique<PanelProcess>(
        dir_.path(), platform::process::free_loopback_port(),
        site_ ? site_->url() : "http://127.0.0.1:9", CORVANE_BINARY, std::nullopt, server_url);
    EXPECT_TRUE(panel->wait_ready()) << read_text(dir_ / "panel.out");
    return panel;
  }

  // Starts a run through the panel and tells whether it reaches its wait for the person to sign
  // in (a scenario without a saved account), where it stays until stopped.
  bool run_waits_for_sign_in(const PanelProcess& panel) const {
    return Json::parse(panel.post("/api/run").body)["running"] == true && waits_for_sign_in();
  }

  // Whether the run reaches its wait for the person to sign in (a scenario without a saved
  // account), where it stays until stopped, within two minutes.
  bool waits_for_sign_in() const {
    return eventually(
        [&] {
          return read_text(dir_ / ".bot_run.log").find("Please log into LinkedIn") !=
                 std::string::npos;
        },
        120s, 200ms);
  }

  testing_support::TempDir dir_;
  std::unique_ptr<fixtures::FakeLinkedIn> site_;
};

// LinkedIn checks it's the person after the password and again on the second results page. The
// test plays the person at a visible window (Xvfb, no window manager, so the window cannot be
// maximised either): the bot waits without touching the check, the panel says why, and the run
// then does everything it does without the checks.
TEST_F(Panel, SecurityChecksWaitForThePersonAndTheRunGoesOnWhereItWas) {
  fixtures::VirtualDisplay display;
  ASSERT_TRUE(display.started());
  const testing_support::ScopedEnv args("CORVANE_CHROME_ARGS", fixtures::visible_chrome_args());
  start_site("two_pages_screened.json", Json{{"run_in_background", false}});
  const auto jobs =
      fixtures::load_scenario(fixtures::scenario_dir() / "two_pages_screened.json").site.jobs;
  site_->configure([](fixtures::FakeLinkedInOptions& o) {
    o.check_after_password = true;
    o.check_on_results_page = 2;
  });
  auto panel = start_panel();
  ASSERT_EQ(Json::parse(panel->post("/api/run").body)["running"], true);

  for (const std::string id : {"c1", "c2"}) {
    SCOPED_TRACE(id);
    Json waiting;
    ASSERT_TRUE(eventually(
        [&] {
          waiting = panel->get_json("/api/status")["waiting"];
          return waiting.is_object();
        },
        150s, 500ms))
        << read_text(dir_ / ".bot_run.log");
    EXPECT_EQ(waiting["reason"], "verification");
    EXPECT_GT(waiting["since"].get<double>(), 1.7e9);
    ASSERT_EQ(site_->checks().back().id, id);
    std::this_thread::sleep_for(3s);  // the person reads the e-mail and types the code
    site_->finish_check(id);
    EXPECT_TRUE(
        eventually([&] { return panel->get_json("/api/status")["waiting"].is_null(); }, 30s, 300ms))
        << read_text(dir_ / ".bot_run.log");
  }
  ASSERT_TRUE(
      eventually([&] { return panel->get_json("/api/status")["running"] == false; }, 240s, 500ms))
      << read_text(dir_ / ".bot_run.log");

  const std::string log = read_text(dir_ / ".bot_run.log");
  const std::string waiting_line =
      "LinkedIn wants to confirm it's you. Finish the check in the Chrome window; the bot goes on "
      "by itself.";
  std::size_t said = 0;
  for (auto at = log.find(waiting_line); at != std::string::npos;
       at = log.find(waiting_line, at + 1)) {
    ++said;
  }
  EXPECT_EQ(said, 2u) << log;
  EXPECT_THAT(log, HasSubstr("Couldn't maximise the Chrome window"));
  EXPECT_THAT(log, HasSubstr("LinkedIn's check is done; the bot goes on where it was."));
  EXPECT_THAT(log, HasSubstr(">-> Now on Page 2"));
  // Nothing typed, clicked, reloaded or opened on the checks.
  EXPECT_TRUE(site_->events("check_touched").empty());
  for (const auto& check : site_->checks()) EXPECT_EQ(check.served, 1) << check.id;
  ASSERT_EQ(site_->checks().size(), 2u);

  // Both pages were worked as without the checks: two links collected and one Easy Apply.
  const auto applied =
      store::history::read_rows(dir_ / "all excels/all_applied_applications_history.csv").rows;
  ASSERT_EQ(applied.size(), 4u) << log;
  EXPECT_EQ(applied[1][0], jobs[0].id);
  EXPECT_EQ(applied[2][0], jobs[6].id);
  EXPECT_EQ(applied[3][0], jobs[7].id);
  EXPECT_TRUE(site_->application(jobs[7].id).has_value());
}

// A person doing something else hears from the bot when it needs them and when the run ends,
// through the desktop's notification service on a private session bus; a click opens the panel.
// With the setting off, nothing.
class PanelNotifications : public Panel, public testing::WithParamInterface<bool> {};

TEST_P(PanelNotifications, ATestModeWaitAndTheEndOfTheRunEachSendOne) {
  const bool on = GetParam();
  testing_support::TempDir bus_dir;
  fixtures::PrivateBus bus(bus_dir.path());
  fixtures::FakeNotifications server(bus.address());
  const ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address());
  // What the panel asks the desktop to open, instead of a browser.
  write_text(bus_dir / "xdg-open",
             "#!/bin/sh\necho \"$1\" >> '" + (bus_dir / "opened").string() + "'\n");
  fs::permissions(bus_dir / "xdg-open", fs::perms::owner_all);
  const ScopedEnv path("PATH", bus_dir.path().string() + ":" + std::getenv("PATH"));
  start_site("profile_answers.json", Json{{"ask_before_submit", true},
                                          {"pause_after_applications", 0},
                                          {"desktop_notifications", on}});
  auto panel = start_panel();
  ASSERT_EQ(Json::parse(panel->post("/api/run").body)["running"], true);

  Json ask;
  ASSERT_TRUE(eventually(
      [&] {
        ask = panel->get_json("/api/status")["ask"];
        return ask.is_object();
      },
      150s, 500ms))
      << read_text(dir_ / ".bot_run.log");
  if (on) {
    ASSERT_TRUE(eventually([&] { return !server.received().empty(); }, 10s));
    const auto waiting = server.received().at(0);
    EXPECT_EQ(waiting.app_name, "Corvane");
    EXPECT_EQ(waiting.summary, "An application is waiting for you");
    EXPECT_THAT(waiting.body, HasSubstr(ask["title"].get<std::string>() + " at " +
                                        ask["company"].get<std::string>() +
                                        ": send it or skip it on the dashboard."));
    EXPECT_EQ(waiting.actions, (std::vector<std::string>{"default", "Open Corvane"}));

    // The person clicks it: the panel opens in the browser.
    const std::string panel_url = "http://127.0.0.1:" + std::to_string(panel->port());
    ASSERT_TRUE(eventually([&] { return read_text(bus_dir / "opened") == panel_url + "\n"; }, 10s))
        << "the panel opens itself once at start";
    server.click(waiting.id);
    EXPECT_TRUE(eventually(
        [&] { return read_text(bus_dir / "opened") == panel_url + "\n" + panel_url + "\n"; }, 10s))
        << read_text(bus_dir / "opened");
  }
  const Json answer{{"id", ask["id"]}, {"decision", "submit"}};
  ASSERT_EQ(Json::parse(panel->post("/api/ask", answer.dump()).body), (Json{{"ok", true}}));
  ASSERT_TRUE(
      eventually([&] { return panel->get_json("/api/status")["running"] == false; }, 120s, 500ms))
      << read_text(dir_ / ".bot_run.log");

  if (on) {
    ASSERT_TRUE(eventually([&] { return server.received().size() >= 2; }, 10s));
    std::this_thread::sleep_for(2s);  // nothing more comes
    const auto received = server.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].summary, "The run finished");
    EXPECT_EQ(received[1].body, "It applied to 1 job.");
    EXPECT_EQ(received[1].actions, (std::vector<std::string>{"default", "Open Corvane"}));
  } else {
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(server.received().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Setting, PanelNotifications, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                           return param.param ? std::string("On") : std::string("Off");
                         });

TEST_F(Panel, RunHeldForTheDecisionSubmittedThroughThePanelAndItsEndNoticed) {
  start_site("profile_answers.json",
             Json{{"ask_before_submit", true}, {"pause_after_applications", 1}});
  const auto jobs =
      fixtures::load_scenario(fixtures::scenario_dir() / "profile_answers.json").site.jobs;
  auto panel = start_panel();

  const Json started = Json::parse(panel->post("/api/run").body);
  ASSERT_EQ(started["running"], true) << started.dump();
  const pid_t bot = started["pid"].get<pid_t>();
  EXPECT_EQ(read_text(dir_ / ".bot_run.pid"), std::to_string(bot));
  const Json again = Json::parse(panel->post("/api/run").body);
  EXPECT_EQ(again,
            (Json{{"running", true}, {"pid", bot}, {"message", "The tool is already running."}}));

  // The log is streamed by offset while the bot runs, until it holds the application.
  std::string streamed;
  long long offset = 0;
  Json ask;
  ASSERT_TRUE(eventually(
      [&] {
        const Json part = panel->get_json("/api/logs?offset=" + std::to_string(offset));
        streamed += part["content"].get<std::string>();
        EXPECT_GE(part["next_offset"].get<long long>(), offset);
        offset = part["next_offset"].get<long long>();
        const Json status = panel->get_json("/api/status");
        ask = status["ask"];
        return status["running"] == true && ask.is_object();
      },
      150s, 500ms))
      << read_text(dir_ / ".bot_run.log");
  EXPECT_THAT(streamed, HasSubstr("Test mode: waiting for you on the dashboard"));
  EXPECT_EQ(read_text(dir_ / ".bot_run.log").substr(0, streamed.size()), streamed);

  const Json answer{{"id", ask["id"]}, {"decision", "submit"}};
  EXPECT_EQ(Json::parse(panel->post("/api/ask", answer.dump()).body), (Json{{"ok", true}}));
  // The bot pauses itself after this one application and ends; the panel notices.
  ASSERT_TRUE(
      eventually([&] { return panel->get_json("/api/status")["running"] == false; }, 120s, 500ms))
      << read_text(dir_ / ".bot_run.log");
  const Json status = panel->get_json("/api/status");
  EXPECT_TRUE(status["pid"].is_null());
  EXPECT_TRUE(status["ask"].is_null());
  EXPECT_EQ(status["paused"]["reason"], "speed") << status.dump();
  EXPECT_FALSE(fs::exists(dir_ / ".bot_run.pid"));
  EXPECT_TRUE(site_->application(jobs[0].id).has_value()) << read_text(dir_ / ".bot_run.log");
  EXPECT_TRUE(eventually([&] { return processes_in(dir_.path(), panel->pid()).empty(); }, 10s));
}

// The page check through the panel: it runs alone (no run starts beside it, nor a second check),
// and its result names what the bot can no longer find.
TEST_F(Panel, PageCheckRunsAloneAndReportsWhatIsMissing) {
  start_site("easy_apply_lost_its_words.json");
  auto panel = start_panel();
  EXPECT_EQ(panel->get_json("/api/page-check"),
            (Json{{"running", false}, {"checked_at", nullptr}, {"items", Json::array()}}));

  const RawReply started = panel->post("/api/page-check");
  ASSERT_EQ(started.status, 200) << started.body;
  EXPECT_EQ(panel->get_json("/api/page-check")["running"], true);
  const RawReply again = panel->post("/api/page-check");
  EXPECT_EQ(again.status, 409);
  EXPECT_THAT(again.body, HasSubstr("already running"));
  const RawReply run = panel->post("/api/run");
  EXPECT_EQ(run.status, 409);
  EXPECT_THAT(run.body, HasSubstr("being checked"));

  ASSERT_TRUE(eventually([&] { return panel->get_json("/api/page-check")["running"] == false; },
                         150s, 500ms))
      << read_text(dir_ / ".bot_run.log");
  const Json result = panel->get_json("/api/page-check");
  EXPECT_FALSE(result["checked_at"].is_null()) << result.dump(2);
  std::vector<std::string> missing;
  for (const Json& item : result["items"]) {
    if (item["found"] == "missing") missing.push_back(item["thing"].get<std::string>());
  }
  EXPECT_EQ(missing, std::vector<std::string>{"the Easy Apply button"}) << result.dump(2);
  EXPECT_TRUE(site_->applications().empty());
  EXPECT_THAT(read_text(dir_ / ".bot_run.log"), HasSubstr("Nothing is sent, followed or uploaded"));
}

TEST_F(Panel, StopEndsTheBotChromeDriverAndChromeWithinSixSeconds) {
  start_site("no_saved_account.json");
  auto panel = start_panel();
  const Json started = Json::parse(panel->post("/api/run").body);
  ASSERT_EQ(started["running"], true) << started.dump();
  // Without an account the bot waits for the person in Chrome: stop it in that wait.
  ASSERT_TRUE(waits_for_sign_in()) << read_text(dir_ / ".bot_run.log");
  ASSERT_GE(processes_in(dir_.path(), panel->pid()).size(), 3u);  // bot, driver, Chrome

  const auto stopped_at = std::chrono::steady_clock::now();
  EXPECT_EQ(Json::parse(panel->post("/api/stop").body), (Json{{"running", false}}));
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      stopped_at + 6s - std::chrono::steady_clock::now());
  EXPECT_TRUE(eventually([&] { return processes_in(dir_.path(), panel->pid()).empty(); },
                         std::max(left, 0ms), 50ms))
      << testing::PrintToString(processes_in(dir_.path(), panel->pid()));
  EXPECT_FALSE(fs::exists(dir_ / ".bot_run.pid"));
  EXPECT_EQ(panel->get_json("/api/status")["running"], false);
}

// The bots among the processes working in `dir`.
std::vector<pid_t> bots_in(const fs::path& dir) {
  std::vector<pid_t> bots;
  for (const pid_t pid : processes_in(dir)) {
    if (read_text("/proc/" + std::to_string(pid) + "/cmdline").find("--run-bot") !=
        std::string::npos) {
      bots.push_back(pid);
    }
  }
  return bots;
}

// The panel is killed while the bot waits for the person: a new panel shows the run (its pid and
// log), refuses to start a second bot on the same folder, and its Stop ends the run with its
// driver and Chrome.
TEST_F(Panel, ANewPanelLooksAfterTheRunOfAKilledOneAndStartsNoSecondBot) {
  start_site("no_saved_account.json");
  auto first = start_panel();
  ASSERT_TRUE(run_waits_for_sign_in(*first)) << read_text(dir_ / ".bot_run.log");
  const Json before = first->get_json("/api/status");
  ASSERT_EQ(before["running"], true);
  kill(first->pid(), SIGKILL);
  ASSERT_TRUE(eventually([&] { return exited(first->pid()); }, 5s));

  auto second = start_panel();
  const Json status = second->get_json("/api/status");
  EXPECT_EQ(status["running"], true);
  EXPECT_EQ(status["pid"], before["pid"]);
  EXPECT_THAT(second->get_json("/api/logs?offset=0")["content"].get<std::string>(),
              HasSubstr("Please log into LinkedIn"));
  const Json again = Json::parse(second->post("/api/run").body);
  EXPECT_EQ(again["running"], true);
  EXPECT_EQ(again["pid"], before["pid"]);
  EXPECT_EQ(bots_in(dir_.path()).size(), 1u);

  EXPECT_EQ(Json::parse(second->post("/api/stop").body), (Json{{"running", false}}));
  EXPECT_TRUE(eventually([&] { return processes_in(dir_.path(), second->pid()).empty(); }, 15s))
      << testing::PrintToString(processes_in(dir_.path(), second->pid()));
  EXPECT_EQ(second->get_json("/api/status")["running"], false);
}

// The bot is killed outright (a crash): ChromeDriver and Chrome end with it within a few
// seconds, and the next run opens Chrome on the same profile as if nothing had happened.
TEST_F(Panel, AKilledBotTakesItsDriverAndChromeAlongAndTheNextRunStartsCleanly) {
  start_site("no_saved_account.json");
  auto panel = start_panel();
  ASSERT_TRUE(run_waits_for_sign_in(*panel)) << read_text(dir_ / ".bot_run.log");
  ASSERT_GE(processes_in(dir_.path(), panel->pid()).size(), 3u);  // bot, driver, Chrome
  const auto bots = bots_in(dir_.path());
  ASSERT_EQ(bots.size(), 1u);
  kill(bots[0], SIGKILL);
  EXPECT_TRUE(eventually([&] { return processes_in(dir_.path(), panel->pid()).empty(); }, 5s))
      << testing::PrintToString(processes_in(dir_.path(), panel->pid()));
  EXPECT_TRUE(eventually([&] { return panel->get_json("/api/status")["running"] == false; }, 5s));

  ASSERT_TRUE(run_waits_for_sign_in(*panel)) << read_text(dir_ / ".bot_run.log");
  EXPECT_EQ(bots_in(dir_.path()).size(), 1u);
  panel->post("/api/stop");
}

// Every TCP socket listening on this computer, from the kernel's tables.
std::vector<platform::sockets::Entry> listening_sockets() {
  std::vector<platform::sockets::Entry> found;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::istringstream lines(read_text(table));
    for (std::string line; std::getline(lines, line);) {
      const auto entry = platform::sockets::parse_line(line);
      if (entry && entry->state == platform::sockets::kListening) found.push_back(*entry);
    }
  }
  return found;
}

std::string proc_text(pid_t pid, const char* what) {
  return read_text("/proc/" + std::to_string(pid) + "/" + what);
}

std::string network_of(pid_t pid) {
  std::error_code ec;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/ns/net", ec).string();
}

// While a run goes on, another account on the computer reaches nothing of it: Chrome opens no
// port (ChromeDriver talks to it over a pipe), ChromeDriver listens only inside a network of its
// own, and the local sockets that lead to it lie in a folder only the user can open.
TEST_F(Panel, AnotherAccountReachesNoPortOfARun) {
  start_site("no_saved_account.json");
  auto panel = start_panel();
  ASSERT_TRUE(run_waits_for_sign_in(*panel)) << read_text(dir_ / ".bot_run.log");
  const auto run = processes_in(dir_.path(), panel->pid());
  pid_t driver = 0, jail = 0;
  for (const pid_t pid : run) {
    const std::string name = proc_text(pid, "comm");
    if (name.rfind("chromedriver", 0) == 0) driver = pid;
    if (proc_text(pid, "cmdline").find(std::string("--browser-jail") + '\0') != std::string::npos)
      jail = pid;
  }
  EXPECT_EQ(panel->get_json("/api/ready")["warnings"], Json::array());
  ASSERT_NE(driver, 0) << "ChromeDriver is not running";
  ASSERT_NE(jail, 0) << "ChromeDriver was not started in its jail";
  EXPECT_NE(network_of(driver), network_of(getpid()));

  const auto sockets = listening_sockets();
  for (const pid_t pid : run) {
    for (const auto& entry : sockets) {
      EXPECT_FALSE(platform::sockets::holds_socket(pid, entry))
          << proc_text(pid, "comm") << " listens on port " << entry.local.port;
    }
  }
  // The driver's port inside its network, tried from this one.
  std::string reply;
  try {
    reply = fixtures::request_as_other_account(
        9515, "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  } catch (const std::runtime_error&) {
    // nothing listens there: the answer this test wants
  }
  EXPECT_THAT(reply, Not(HasSubstr("ready")));

  std::istringstream arguments(proc_text(jail, "cmdline"));
  std::string folder;
  for (int i = 0; i < 3; ++i) std::getline(arguments, folder, '\0');
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
  EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  EXPECT_EQ(info.st_uid, geteuid());
  for (const char* socket_name : {"webdriver.sock", "handoff.sock"}) {
    const std::string path = folder + "/" + socket_name;
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_FALSE(fixtures::local_socket_reachable_as_other_account(path)) << path;
  }
  panel->post("/api/stop");
}

// Where the computer lets no program make a network of its own (here the panel runs in a user
// namespace that may make no more, as a security module's policy refuses them), the run goes on
// with ChromeDriver on a port of this network, and says so in its log and the readiness list.
TEST_F(Panel, WithoutAPrivateNetworkTheRunGoesOnAndSaysWhoCouldReachIt) {
  start_site("no_saved_account.json");
  testing_support::TempDir bin;
  const fs::path refusing = bin / "corvane";
  testing_support::write_text(
      refusing,
      "#!/bin/sh\nexec unshare --user --map-root-user sh -c "
      "'echo 0 > /proc/sys/user/max_user_namespaces && exec \"$0\"' " CORVANE_BINARY "\n");
  fs::permissions(refusing, fs::perms::owner_all);
  PanelProcess panel(dir_.path(), platform::process::free_loopback_port(), site_->url(), refusing);
  ASSERT_TRUE(panel.wait_ready()) << read_text(dir_ / "panel.out");
  const Json warnings = panel.get_json("/api/ready")["warnings"];
  ASSERT_EQ(warnings.size(), 1u) << warnings.dump();
  const std::string warning = warnings[0].get<std::string>();
  EXPECT_THAT(warning, HasSubstr("On this computer Corvane can't keep ChromeDriver"));
  // The kernel's words ("No space left on device" here) would only mislead the person.
  EXPECT_THAT(warning, Not(HasSubstr("space")));
  EXPECT_THAT(warning, HasSubstr("could reach it, and through it your LinkedIn session"));
  ASSERT_TRUE(run_waits_for_sign_in(panel)) << read_text(dir_ / ".bot_run.log");
  EXPECT_THAT(read_text(dir_ / ".bot_run.log"), HasSubstr(warning));
  EXPECT_THAT(read_text(dir_ / ".bot_run.log"),
              HasSubstr("(For a technician: a private network namespace was refused: No space "
                        "left on device.)"));
  panel.post("/api/stop");
}

TEST_F(Panel, QuitWithABotRunningAnswersThenEndsEverything) {
  start_site("no_saved_account.json");
  auto panel = start_panel();
  ASSERT_TRUE(run_waits_for_sign_in(*panel)) << read_text(dir_ / ".bot_run.log");
  EXPECT_EQ(Json::parse(panel->post("/api/quit").body), (Json{{"ok", true}}));
  EXPECT_TRUE(eventually([&] { return processes_in(dir_.path()).empty(); }, 10s))
      << testing::PrintToString(processes_in(dir_.path()));
  // Its working folder goes early in its exit; it can be reaped a moment later.
  EXPECT_TRUE(eventually([&] { return exited(panel->pid()); }, 5s));
  EXPECT_FALSE(fs::exists(dir_ / ".bot_run.pid"));
}

TEST_F(Panel, AnIdlePanelEndsOneWithARunningBotDoesNot) {
  start_site("no_saved_account.json");
  {
    PanelProcess idle(dir_.path(), platform::process::free_loopback_port(), site_->url(),
                      CORVANE_BINARY, "2");
    ASSERT_TRUE(idle.wait_ready());
    EXPECT_TRUE(eventually([&] { return exited(idle.pid()); }, 15s));
  }
  PanelProcess busy(dir_.path(), platform::process::free_loopback_port(), site_->url(),
                    CORVANE_BINARY, "2");
  ASSERT_TRUE(busy.wait_ready());
  ASSERT_EQ(Json::parse(busy.post("/api/run").body)["running"], true);
  std::this_thread::sleep_for(8s);  // four idle limits without a request
  EXPECT_FALSE(exited(busy.pid()));
  EXPECT_EQ(busy.get_json("/api/status")["running"], true);
  busy.post("/api/stop");
}

// A slow route (here the location check waiting on LinkedIn) holds its own thread only: the
// polls the page makes meanwhile answer at once.
TEST_F(Panel, ASlowRequestNeverHoldsUpThePolls) {
  auto slow = std::make_unique<httplib::Server>();
  slow->Get("/jobs/search", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(4s);
    res.set_content("<title>Jobs in Dubai</title>", "text/html");
  });
  fixtures::LoopbackServer linkedin(std::move(slow));
  PanelProcess panel(dir_.path(), platform::process::free_loopback_port(), linkedin.url(),
                     CORVANE_BINARY);
  ASSERT_TRUE(panel.wait_ready());
  std::thread check([&] { (void)panel.get("/api/location/check?q=Dubai"); });
  std::this_thread::sleep_for(500ms);  // the check is waiting on LinkedIn now
  for (const char* path : {"/api/ping", "/api/status", "/api/logs?offset=0"}) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(panel.get(path).status, 200) << path;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << path;
  }
  check.join();
}

// Replies cross only the loopback: compressing them, whatever the browser accepts, would only
// cost time (brotli at its highest quality took 15 to 35 ms a reply).
TEST_F(Panel, RepliesGoOutUncompressed) {
  auto panel = start_panel();
  const std::string host = "127.0.0.1:" + std::to_string(panel->port());
  for (const char* path : {"/static/panel.js", "/api/schema", "/"}) {
    const RawReply reply = raw_request(
        panel->port(),
        request_text("GET", path, host, "Accept-Encoding: gzip, deflate, br, zstd\r\n"));
    EXPECT_EQ(reply.status, 200) << path;
    EXPECT_THAT(reply.head, testing::Not(HasSubstr("Content-Encoding"))) << path;
    EXPECT_GT(reply.body.size(), 1000u) << path;
    EXPECT_TRUE(reply.body.find_first_of('\0') == std::string::npos) << path;
  }
}

// Every refused request: the status and body it gets, and both headers on every reply.
TEST_F(Panel, HostileRequestsAreRefusedAndChangeNothing) {
  write_text(dir_ / "user_config.json", R"({"search": {"switch_number": 7}})");
  auto panel = start_panel();
  const std::string before = read_text(dir_ / "user_config.json");
  const std::string host = "127.0.0.1:" + std::to_string(panel->port());
  const std::string token = "X-App-Token: " + panel->token() + "\r\n";
  const std::string forbidden = "Forbidden";
  const std::string out_of_date =
      R"({"error":"This page is out of date. Reload it and try again."})";
  const std::string change = R"({"search": {"switch_number": 1}})";
  const std::string big(15 * 1024 * 1024 + 1, 'x');

  struct Row {
    const char* name;
    std::string request;
    int status;
    std::string body;  // exact, or "" to check the status only
  };
  const std::vector<Row> rows = {
      {"NoHost", request_text("GET", "/api/hello", std::nullopt), 403, forbidden},
      {"EvilHost", request_text("GET", "/api/hello", "evil.example"), 403, forbidden},
      {"SuffixHost", request_text("GET", "/api/hello", "127.0.0.1.evil.example"), 403, forbidden},
      {"TrailingDot", request_text("GET", "/api/hello", "localhost."), 403, forbidden},
      {"Ipv6Loopback", request_text("GET", "/api/hello", "[::1]:" + std::to_string(panel->port())),
       403, forbidden},
      {"HexLoopback", request_text("GET", "/api/hello", "0x7f.1"), 403, forbidden},
      {"UpperCase", request_text("GET", "/api/hello", "LOCALHOST"), 403, forbidden},
      {"EvilHostWithToken", request_text("POST", "/api/config", "evil.example", token, change), 403,
       forbidden},
      {"PostNoToken", request_text("POST", "/api/config", host, "", change), 403, out_of_date},
      {"PostWrongToken", request_text("POST", "/api/config", host, "X-App-Token: nope\r\n", change),
       403, out_of_date},
      {"PostOtherPanelsToken",
       request_text("POST", "/api/config", host, "X-App-Token: " + std::string(43, 'A') + "\r\n",
                    change),
       403, out_of_date},
      {"PutKnownPrefixNoToken", request_text("PUT", "/applied-jobs/1", host, "", "{}"), 403,
       out_of_date},
      {"PostUnknownNoToken", request_text("POST", "/api/nothing", host, "", "{}"), 403,
       out_of_date},
      {"PostUnknownWithToken", request_text("POST", "/api/nothing", host, token, "{}"), 404, ""},
      {"PutKnownPathWithToken", request_text("PUT", "/api/config", host, token, change), 405, ""},
      {"DeleteWithToken", request_text("DELETE", "/api/config", host, token), 405, ""},
      {"TooLargeWithLength", request_text("POST", "/api/config", host, token, big), 413, ""},
      {"TooLargeChunked", request_text("POST", "/api/config", host, token, big, true), 413, ""},
      {"BrokenJsonConfig", request_text("POST", "/api/config", host, token, "{\"search\":"), 400,
       R"({"error":"Expected a JSON object of {section: {key: value}}"})"},
      {"BrokenJsonAsk", request_text("POST", "/api/ask", host, token, "{\"id\":"), 409,
       R"({"error":"That application isn't waiting any more."})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const RawReply reply = raw_request(panel->port(), row.request);
    EXPECT_EQ(reply.status, row.status) << reply.head << "\n" << reply.body;
    if (!row.body.empty()) {
      EXPECT_EQ(reply.body, row.body);
    }
    EXPECT_THAT(reply.head, HasSubstr("Cache-Control: no-store"));
    EXPECT_THAT(reply.head, HasSubstr("X-Frame-Options: DENY"));
    EXPECT_THAT(reply.head, HasSubstr("Content-Security-Policy: frame-ancestors 'none'"));
    EXPECT_THAT(reply.head, HasSubstr("X-Content-Type-Options: nosniff"));
    EXPECT_THAT(reply.head, HasSubstr("Referrer-Policy: no-referrer"));
    EXPECT_THAT(reply.head, testing::Not(HasSubstr("Access-Control-")));
  }

  // A page of another origin in real Chromium: its requests read nothing and change nothing.
  fixtures::PageServer evil(
      std::map<std::string, std::string>{{"/", "<html><body>hello</body></html>"}});
  auto browser = fixtures::start_test_browser();
  browser::webdriver::navigate(*browser->session, evil.url("/"));
  const std::string base = "http://127.0.0.1:" + std::to_string(panel->port());
  const Json outcome = browser::webdriver::execute_script(
      *browser->session,
      "const out = {};"
      "const tries = [['read', fetch(arguments[0] + '/api/config')],"
      "  ['save', fetch(arguments[0] + '/api/config', {method: 'POST', body: arguments[1],"
      "     headers: {'Content-Type': 'text/plain'}})],"
      "  ['quiet', fetch(arguments[0] + '/api/stop', {method: 'POST', mode: 'no-cors'})]];"
      "return Promise.all(tries.map(([name, p]) => p.then(r => r.text().then(t => out[name] = "
      "  'read ' + r.status + ' ' + t), e => out[name] = 'blocked'))).then(() => out);",
      {base, change});
  EXPECT_EQ(outcome["read"], "blocked") << outcome.dump();
  EXPECT_EQ(outcome["save"], "blocked") << outcome.dump();
  EXPECT_EQ(outcome["quiet"], "read 0 ") << outcome.dump();  // opaque: nothing to read

  EXPECT_EQ(read_text(dir_ / "user_config.json"), before);
  EXPECT_FALSE(fs::exists(dir_ / "all excels"));
  EXPECT_EQ(panel->get_json("/api/config")["search"]["switch_number"], 7);
  EXPECT_FALSE(exited(panel->pid()));
}

// A small stand-in for whatever else may listen on the port a stale .panel_port names.
std::unique_ptr<fixtures::LoopbackServer> hello_listener(Json reply, int& hellos) {
  auto server = std::make_unique<httplib::Server>();
  server->Get("/api/hello", [reply, &hellos](const httplib::Request&, httplib::Response& res) {
    ++hellos;
    res.set_content(reply.dump(), "application/json");
  });
  return std::make_unique<fixtures::LoopbackServer>(std::move(server));
}

TEST_F(Panel, SecondStartOfTheSameVersionHandsOverAnotherVersionTakesOver) {
  auto first = start_panel();
  const pid_t first_pid = first->pid();
  const std::string first_token = first->token();

  // The same version: the second process opens the running panel and ends.
  PanelProcess second(dir_.path(), platform::process::free_loopback_port(), "http://127.0.0.1:9",
                      CORVANE_BINARY);
  EXPECT_TRUE(eventually([&] { return exited(second.pid()); }, 20s));
  EXPECT_FALSE(exited(first_pid));
  EXPECT_TRUE(first->wait_ready());
  EXPECT_EQ(first->token(), first_token);

  // Another version, from a copied resource folder: the old panel is ended, the new one serves.
  const fs::path other = dir_ / "other-version";
  fs::create_directories(other / "resources" / "templates");
  fs::copy_file(CORVANE_BINARY, other / "corvane");
  fs::copy(CORVANE_SOURCE_DIR "/templates", other / "resources" / "templates");
  write_text(other / "resources" / "product.json",
             R"({"app_name": "Corvane", "version": "99.0.0"})");
  write_text(other / "corvane-source-tree", (other / "resources").string() + "\n");
  PanelProcess newer(dir_.path(), first->port(), "http://127.0.0.1:9", other / "corvane");
  EXPECT_TRUE(eventually([&] { return exited(first_pid); }, 20s));
  ASSERT_TRUE(newer.wait_ready()) << read_text(dir_ / "panel.out");
  EXPECT_EQ(newer.get_json("/api/hello")["version"], "99.0.0");
}

TEST_F(Panel, ForeignListenersOnTheRecordedPortAreLeftAlone) {
  // Something that answers without "app" is not a panel.
  int hellos = 0;
  auto not_a_panel = hello_listener(Json{{"name", "something else"}}, hellos);
  write_text(dir_ / ".panel_port", std::to_string(not_a_panel->port()));
  {
    auto panel = start_panel();
    EXPECT_EQ(hellos, 1);
    EXPECT_EQ(panel->get_json("/api/hello")["app"], "Corvane");
  }
  // Something that claims to be a panel of another version and names a process that is not one
  // of our panels: the process is never signalled.
  const pid_t bystander = platform::process::spawn({"sleep", "60"});
  int claims = 0;
  auto impostor = hello_listener(
      Json{{"app", "Corvane"}, {"version", "0.0.0-other"}, {"pid", bystander}}, claims);
  write_text(dir_ / ".panel_port", std::to_string(impostor->port()));
  auto panel = start_panel();
  EXPECT_GE(claims, 1);
  EXPECT_FALSE(exited(bystander));
  platform::process::stop_group(bystander, 1s);
}

// The résumé files a user might pick, made by real PDF producers (see their README).
std::string resume_fixture(const char* name) {
  return read_text(fs::path(CORVANE_SOURCE_DIR) / "tests/fixtures/resumes" / name);
}

// A chat-completions answer carrying a profile, as the hosted model gives it.
const Json kProfile = Json::parse(R"({"first_name": "Zoë", "last_name": "Ångström-Núñez",
  "phone_number": "+46 (0)70-123 45 67", "country": "Sweden", "current_city": "Malmö",
  "years_of_experience": 9.5, "search_terms": ["Data Engineer", "Analytics Engineer"],
  "has_masters": true, "headline": "Data engineer"})");

// No file but the two a saved résumé leaves: the résumé itself and the settings.
std::vector<std::string> upload_leftovers(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (name.find(".upload") != std::string::npos || name.find(".tmp") != std::string::npos) {
      names.push_back(name);
    }
  }
  return names;
}

TEST_F(Panel, AnUploadedResumeIsSavedCheckedAndFillsInTheProfile) {
  fixtures::FakeService service;
  service.script(
      "/v1/chat/completions",
      {.body =
           Json{{"choices", {{{"message", {{"content", "Here:\n" + kProfile.dump()}}}}}}}.dump()});
  write_text(dir_ / "user_config.json", R"({"search": {"search_location": "Oslo"}})");
  auto panel = start_panel(service.url());

  const std::string resume = resume_fixture("resume-two-pages.pdf");
  RawReply reply = panel->upload("/api/resume", "resume", "Zoë Résumé.PDF", resume);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(Json::parse(reply.body),
            (Json{{"ok", true},
                  {"autofilled", true},
                  {"message",
                   "Resume saved and your profile was filled in. Check the Profile and "
                   "Search tabs."}}));
  EXPECT_EQ(read_text(dir_ / "resume.pdf"), resume);
  const Json config = Json::parse(read_text(dir_ / "user_config.json"));
  EXPECT_EQ(config["questions"]["default_resume_path"], (dir_ / "resume.pdf").string());
  EXPECT_EQ(config["personals"]["first_name"], "Zoë");
  EXPECT_EQ(config["personals"]["last_name"], "Ångström-Núñez");
  EXPECT_EQ(config["personals"]["phone_number"],
            "46070123456"
            "7");
  EXPECT_EQ(config["questions"]["years_of_experience"], "9");
  EXPECT_EQ(config["search"]["search_terms"], (Json{"Data Engineer", "Analytics Engineer"}));
  EXPECT_EQ(config["search"]["search_location"], "Oslo") << "the user's own place is kept";
  EXPECT_EQ(config["search"]["did_masters"], true);
  // The model was given the PDF's real text, both pages of it, non-ASCII names intact.
  const std::string sent = Json::parse(service.requests().back().body)["messages"][0]["content"];
  EXPECT_THAT(sent, HasSubstr("Zoë"));
  EXPECT_THAT(sent, HasSubstr("Malmö"));
  EXPECT_THAT(sent, HasSubstr("Master"));
  EXPECT_THAT(upload_leftovers(dir_.path()), testing::IsEmpty());

  // A PDF with bytes before its marker, inside the first 2048, is a PDF.
  reply =
      panel->upload("/api/resume", "resume", "cv.pdf", resume_fixture("junk-before-header.pdf"));
  EXPECT_EQ(Json::parse(reply.body)["autofilled"], true) << reply.body;

  // A scan is saved, with the advice to fill in the profile by hand.
  const std::string scan = resume_fixture("scanned.pdf");
  reply = panel->upload("/api/resume", "resume", "scan.pdf", scan);
  EXPECT_EQ(Json::parse(reply.body),
            (Json{{"ok", true},
                  {"autofilled", false},
                  {"message",
                   "Resume saved: it will be attached to your applications. We couldn't "
                   "read its text (scanned or locked PDF), so fill in the Profile tab by "
                   "hand."}}));
  EXPECT_EQ(read_text(dir_ / "resume.pdf"), scan);

  // A locked PDF is saved the same way, and the log says why its text was not read.
  reply = panel->upload("/api/resume", "resume", "locked.pdf", resume_fixture("encrypted.pdf"));
  EXPECT_EQ(Json::parse(reply.body)["autofilled"], false) << reply.body;
  EXPECT_THAT(read_text(dir_ / "panel.out"),
              HasSubstr("Resume text could not be read: PDF error: the PDF is locked with a "
                        "password"));
  const std::string saved = read_text(dir_ / "resume.pdf");

  // What is no PDF is refused with what it most likely is, and nothing of it stays behind.
  const struct {
    const char* file;
    const char* kind;
  } refused[] = {
      {"word-renamed.pdf", "a Word or Pages file that was renamed to .pdf"},
      {"webpage-renamed.pdf", "a web page that was saved with a .pdf name"},
      {"photo-renamed.pdf", "a photo, not a PDF"},
      {"photo-jpeg-renamed.pdf", "a photo, not a PDF"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.file);
    reply = panel->upload("/api/resume", "resume", "resume.pdf", resume_fixture(r.file));
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(Json::parse(reply.body)["error"],
              std::string("That file is ") + r.kind +
                  ". Open your resume and use File > Save as / Download as PDF, then upload that.");
    EXPECT_EQ(read_text(dir_ / "resume.pdf"), saved);
    EXPECT_THAT(upload_leftovers(dir_.path()), testing::IsEmpty());
  }
  // Refused by name or for want of a file, before anything is written.
  reply = panel->upload("/api/resume", "resume", "résumé.docx", resume);
  EXPECT_EQ(
      Json::parse(reply.body)["error"],
      "Your resume needs to be a PDF. In Word or Google Docs use File > Download/Save as PDF.");
  reply = panel->upload("/api/resume", "resume", "", resume);
  EXPECT_EQ(Json::parse(reply.body)["error"], "Choose your resume PDF first.");
  reply = panel->upload("/api/resume", "other_field", "a.pdf", resume);
  EXPECT_EQ(Json::parse(reply.body)["error"], "Choose your resume PDF first.");
  EXPECT_EQ(read_text(dir_ / "resume.pdf"), saved);
  EXPECT_THAT(upload_leftovers(dir_.path()), testing::IsEmpty());
}

TEST_F(Panel, WithoutAServiceTheUsersOwnModelFillsInTheProfileAndWithNeitherThePageIsTold) {
  fixtures::FakeModelServer model;
  model.push(model.text(kProfile.dump()));
  write_text(dir_ / "user_config.json", Json{{"secrets",
                                              {{"use_AI", true},
                                               {"llm_api_url", model.url() + "/v1"},
                                               {"llm_model", "local-model"},
                                               {"llm_api_key", "sk-local"}}}}
                                            .dump());
  auto panel = start_panel();
  const std::string resume = resume_fixture("resume-two-pages.pdf");
  RawReply reply = panel->upload("/api/resume", "resume", "cv.pdf", resume);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(Json::parse(reply.body)["autofilled"], true) << reply.body;
  const auto requests = model.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].json["model"], "local-model");
  EXPECT_THAT(requests[0].prompt(), HasSubstr("Malmö"));
  EXPECT_EQ(Json::parse(read_text(dir_ / "user_config.json"))["personals"]["first_name"], "Zoë");

  write_text(dir_ / "user_config.json", "{}");
  fs::remove(dir_ / "resume.pdf");
  reply = panel->upload("/api/resume", "resume", "cv.pdf", resume);
  EXPECT_EQ(Json::parse(reply.body),
            (Json{{"ok", true},
                  {"autofilled", false},
                  {"message",
                   "Resume saved, but auto-fill failed: This copy of the app isn't "
                   "configured with a server address. You can fill in the Profile tab "
                   "by hand."}}));
  EXPECT_EQ(read_text(dir_ / "resume.pdf"), resume);
  const Json config = Json::parse(read_text(dir_ / "user_config.json"));
  EXPECT_EQ(config,
            (Json{{"questions", {{"default_resume_path", (dir_ / "resume.pdf").string()}}}}));
  EXPECT_EQ(model.requests().size(), 1u);
}

}  // namespace
}  // namespace corvane
