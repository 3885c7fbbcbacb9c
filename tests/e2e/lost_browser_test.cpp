// A browser lost at any moment of a search ends the run: no step may take the lost browser for a
// job that failed or was not for the user. Between our client and ChromeDriver stands a relay
// that, at a chosen command, ends the Chrome session for real (its windows closed, or the session
// quit, as the person or a crash would) and lets the command through, so every answer after it
// is ChromeDriver's own.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>

#include "bot/listing.h"
#include "bot/run_state.h"
#include "browser/clickers_and_finders.h"
#include "fixtures/browser_harness.h"
#include "fixtures/fake_linkedin.h"
#include "fixtures/loopback_server.h"
#include "fixtures/test_support.h"
#include "platform/process.h"
#include "settings/sections.h"
#include "store/history.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
namespace wd = browser::webdriver;

enum class Loss { kWindowsClosed, kSessionEnded };

// Relays every WebDriver command to the real driver; at command `cut_at` (1-based, 0: never) it
// first takes the browser away as `loss` says.
class CuttingRelay {
 public:
  CuttingRelay(wd::Session& real, int cut_at, Loss loss)
      : real_(real), cut_at_(cut_at), loss_(loss), driver_(real.base_url) {
    // Commands such as a page load may take their time; the relay must not cut them itself.
    driver_.set_read_timeout(std::chrono::minutes(2));
    driver_.set_keep_alive(true);
    auto server = std::make_unique<httplib::Server>();
    const auto relay = [this](const httplib::Request& req, httplib::Response& res) {
      if (++commands_ == cut_at_) {
        take_the_browser_away();
        cut_command_ = req.method + " " + req.path.substr(req.path.find('/', 9)) + " " +
                       req.body.substr(0, 120);
      }
      if (cut_at_ != 0 && commands_ > cut_at_) ++after_cut_;
      const auto answer = forward(req);
      if (!answer) {
        res.status = 500;
        res.set_content(
            nlohmann::json{{"value",
                            {{"error", "unknown error"},
                             {"message", "relay: " + httplib::to_string(answer.error())}}}}
                .dump(),
            "application/json");
        return;
      }
      if (cut_at_ != 0 && commands_ > cut_at_) {
        after_.push_back(req.method + " " + req.path.substr(req.path.find('/', 9)) + " -> " +
                         std::to_string(answer->status) + " " + answer->body.substr(0, 80));
      }
      res.status = answer->status;
      res.set_content(answer->body, "application/json");
    };
    server->Get(".*", relay);
    server->Post(".*", relay);
    server->Delete(".*", relay);
    server_ = std::make_unique<fixtures::LoopbackServer>(std::move(server));
  }
  std::unique_ptr<wd::Session> session() { return wd::attach(server_->url(), real_.id); }
  int commands() const { return commands_; }
  int commands_after_cut() const { return after_cut_; }
  const std::string& cut_command() const { return cut_command_; }
  std::string after() const {
    std::string all;
    for (const auto& line : after_) all += "\n    " + line;
    return all;
  }

 private:
  httplib::Result forward(const httplib::Request& req) {
    if (req.method == "GET") return driver_.Get(req.path);
    if (req.method == "DELETE") return driver_.Delete(req.path);
    return driver_.Post(req.path, req.body, "application/json");
  }
  // Every window closed (as the person closing Chrome), or the session ended (as a crash).
  void take_the_browser_away() {
    const std::string session = "/session/" + real_.id;
    if (loss_ == Loss::kSessionEnded) {
      (void)driver_.Delete(session);
      return;
    }
    const auto handles = driver_.Get(session + "/window/handles");
    if (!handles) return;
    const auto listed = nlohmann::json::parse(handles->body, nullptr, false);
    for (const auto& handle : listed.value("value", nlohmann::json::array())) {
      (void)driver_.Post(session + "/window", nlohmann::json{{"handle", handle}}.dump(),
                         "application/json");
      (void)driver_.Delete(session + "/window");
    }
  }

  wd::Session& real_;
  int cut_at_;
  Loss loss_;
  httplib::Client driver_;
  std::atomic<int> commands_{0};
  std::atomic<int> after_cut_{0};
  std::string cut_command_;
  std::vector<std::string> after_;
  std::unique_ptr<fixtures::LoopbackServer> server_;
};

// Four jobs over two result pages: one for the employer's site, one the description rules out,
// one already applied to by the card, one through the Easy Apply dialog.
std::vector<fixtures::FakeJob> varied_jobs() {
  auto jobs = fixtures::sample_jobs(4);
  jobs[0].apply = fixtures::ApplyKind::kExternal;
  jobs[1].description = "8+ years of experience building pipelines.";
  jobs[2].applied_mark = true;
  jobs[3].description = "2 years of experience.";
  return jobs;
}

constexpr const char* kSettings = R"({
  "personals": {"first_name": "Alex", "last_name": "Morgan", "phone_number": "5550100200",
                "current_city": "Austin", "country": "United States"},
  "search": {"search_terms": ["Data Engineer"], "search_location": "", "date_posted": "",
             "expand_search": false, "current_experience": 3, "easy_apply_only": false},
  "settings": {"click_gap": 0, "pause_after_applications": 0}
})";

// What a run left in the history: "applied <id>" and "failed <id>: <reason>" entries.
std::set<std::string> history_entries(const fs::path& dir) {
  std::set<std::string> entries;
  const auto read = [&](const char* file, const char* what, std::size_t reason_column) {
    const fs::path path = dir / "all excels" / file;
    if (!fs::exists(path)) return;
    for (const auto& row : store::history::read_rows(path).rows) {
      if (row.empty() || row[0] == "Job ID") continue;
      std::string entry = std::string(what) + " " + row[0];
      if (reason_column && row.size() > reason_column) entry += ": " + row[reason_column];
      entries.insert(entry);
    }
  };
  read("all_applied_applications_history.csv", "applied", 0);
  read("all_failed_applications_history.csv", "failed", 5);
  return entries;
}

struct Ran {
  bool ended_by_lost_browser = false;
  std::string error;
  int commands = 0;
  int commands_after_cut = 0;
  std::string cut_command;
  std::set<std::string> history;
};

// One search in a fresh data folder, browser and site (the site remembers what was sent to it),
// the browser lost at command `cut_at`.
Ran search_losing_the_browser_at(int cut_at, Loss loss) {
  const fixtures::FakeLinkedIn site(
      {.already_signed_in = true, .jobs = varied_jobs(), .jobs_per_page = 2});
  testing_support::TempDir dir;
  testing_support::use_data_dir(dir.path());
  const testing_support::ScopedEnv linkedin("CORVANE_LINKEDIN_URL", site.url());
  testing_support::write_text(dir / "user_config.json", kSettings);
  const auto browser = fixtures::start_test_browser(platform::process::free_loopback_port());
  wd::navigate(*browser->session, site.url("/feed/"));
  CuttingRelay relay(*browser->session, cut_at, loss);
  const auto session = relay.session();
  auto actions = wd::make_actions(*session);
  bot::RunState run;
  bot::init_run_state(run, settings::read_snapshot(), /*interactive_session=*/false);
  browser::clickers_and_finders::configure(0, false);
  run.driver = session.get();
  run.actions = &actions;
  run.linkedin_tab = wd::current_window(*browser->session);  // as a run's start finds it
  Ran ran;
  // The history's file names are relative to the folder the bot runs in: its data folder.
  const fs::path started_in = fs::current_path();
  fs::current_path(dir.path());
  try {
    bot::listing::apply_to_jobs(run, {"Data Engineer"});
  } catch (const Error& e) {
    ran.ended_by_lost_browser = wd::chrome_gone(e);
    ran.error = e.what();
  } catch (const std::exception& e) {
    ran.error = e.what();
  }
  fs::current_path(started_in);
  ran.commands = relay.commands();
  ran.commands_after_cut = relay.commands_after_cut();
  ran.cut_command = relay.cut_command() + relay.after();
  ran.history = history_entries(dir.path());
  wd::quit(*browser->session);
  return ran;
}

TEST(LostBrowser, AtAnyCommandOfASearchItEndsTheRunAndLeavesNoRowOfItsOwn) {
  ASSERT_TRUE(fixtures::browser_available())
      << "Chromium and ChromeDriver are missing: scripts/install-deps.sh installs them";
  const Ran whole = search_losing_the_browser_at(0, Loss::kSessionEnded);
  ASSERT_TRUE(whole.error.empty()) << whole.error;
  // The whole search took every path: the employer's link and the dialog's walk both recorded.
  const auto jobs = varied_jobs();
  ASSERT_TRUE(whole.history.contains("applied " + jobs[0].id)) << whole.commands;
  ASSERT_TRUE(whole.history.contains("applied " + jobs[3].id)) << whole.commands;

  // Cuts spread over the whole search, one in each stretch of it, at a seeded place.
  const unsigned seed = testing_support::test_seed("lost browser");
  std::mt19937 random(seed);
  constexpr int kStretches = 4;
  // Waits poll as often as the page makes them, so a search may take a few commands fewer than
  // the whole one did: the cuts stay within nine tenths of it.
  const int span = whole.commands * 9 / 10;
  int missed = 0;
  for (int stretch = 0; stretch < kStretches; ++stretch) {
    const int from = 1 + span * stretch / kStretches;
    const int to = span * (stretch + 1) / kStretches;
    const int cut = std::uniform_int_distribution<int>(from, to)(random);
    const Loss loss = random() % 2 ? Loss::kWindowsClosed : Loss::kSessionEnded;
    const Ran ran = search_losing_the_browser_at(cut, loss);
    const std::string where =
        "seed " + std::to_string(seed) + ", browser lost at command " + std::to_string(cut) +
        " of " + std::to_string(whole.commands) +
        (loss == Loss::kWindowsClosed ? " (windows closed)" : " (session quit)") + ", " +
        ran.cut_command;
    if (ran.cut_command.empty()) {
      std::printf("[ lost browser ] %s: the search ended after %d commands, before the cut\n",
                  where.c_str(), ran.commands);
      ++missed;
      continue;
    }
    std::printf("[ lost browser ] %s: %d commands after it\n", where.c_str(),
                ran.commands_after_cut);
    EXPECT_TRUE(ran.ended_by_lost_browser)
        << where << ": the search ended with \"" << ran.error << "\"";
    // A step may ask once more before it knows (a check that counts errors as "no"), never
    // walk on through the rest of the search.
    EXPECT_LE(ran.commands_after_cut, 3) << where;
    for (const std::string& entry : ran.history) {
      EXPECT_TRUE(whole.history.contains(entry)) << where << ": a row of its own: " << entry;
    }
  }
  EXPECT_LE(missed, 1) << "seed " << seed << ": too few searches reached their cut";
}

}  // namespace
}  // namespace corvane
