// The panel's two pages in real headless Chromium, driven as a job seeker would drive them:
// the real panel executable on a temporary data folder, the fake service and the fake LinkedIn
// site behind it. Screenshots of every state go to the build tree (page-shots/).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "browser/webdriver.h"
#include "core/error.h"
#include "fixtures/browser_harness.h"
#include "fixtures/fake_linkedin.h"
#include "fixtures/fake_service.h"
#include "fixtures/panel_process.h"
#include "fixtures/scenario.h"
#include "platform/process.h"
#include "store/answer_memory.h"
#include "store/history.h"
#include "store/job_fit.h"
#include "store/run_lock.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
namespace wd = browser::webdriver;
using namespace std::chrono_literals;
using fixtures::eventually;
using fixtures::PanelProcess;
using Json = nlohmann::ordered_json;
using testing::HasSubstr;
using testing_support::read_text;
using testing_support::write_text;

const fs::path kShots = CORVANE_SHOTS_DIR;
const fs::path kResumes = fs::path(CORVANE_SOURCE_DIR) / "tests/fixtures/resumes";

// The profile the fake service's model reads out of the résumé.
const Json kProfile = Json::parse(R"({"first_name": "Zoë", "last_name": "Ångström-Núñez",
  "phone_number": "+46 (0)70-123 45 67", "country": "Sweden", "current_city": "Malmö",
  "years_of_experience": 9, "search_terms": ["Data Engineer"], "has_masters": true,
  "about": "Data engineer: Python, SQL, Airflow, dbt. MSc Computer Science 2014."})");

std::string chat_reply(const Json& content) {
  return Json{{"choices", {{{"message", {{"role", "assistant"}, {"content", content.dump()}}}}}}}
      .dump();
}

class Pages : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixtures::browser_available())
        << "Chromium and ChromeDriver are missing: scripts/install-deps.sh installs them";
    ASSERT_TRUE(fs::exists(CORVANE_AXE_JS))
        << "axe-core is missing: scripts/test.sh installs it (npm ci --prefix tests/a11y)";
    fs::create_directories(kShots);
    browser_ = fixtures::start_test_browser();
    wd::set_window_size(session(), 1280, 800);
  }
  void TearDown() override {
    if (browser_) wd::quit(*browser_->session);
  }

  wd::Session& session() { return *browser_->session; }

  void start_site(std::string_view scenario_file) {
    scenario_ = fixtures::load_scenario(fixtures::scenario_dir() / scenario_file);
    site_ = std::make_unique<fixtures::FakeLinkedIn>(scenario_.site);
  }
  // The scenario's settings with what the set-up check asks for, as a returning user has them.
  void write_returning_user() {
    Json config = scenario_.user_config ? Json::parse(scenario_.user_config->dump()) : Json{};
    fs::copy_file(kResumes / "resume-two-pages.pdf", dir_ / "resume.pdf");
    config["questions"]["default_resume_path"] = "resume.pdf";
    config["search"]["search_location"] = "Dubai";
    write_text(dir_ / "user_config.json", config.dump(2));
  }
  void start_panel(const std::optional<std::string>& server_url = std::nullopt, int port = 0) {
    panel_ = std::make_unique<PanelProcess>(
        dir_.path(), port ? port : platform::process::free_loopback_port(),
        site_ ? site_->url() : "http://127.0.0.1:9", CORVANE_BINARY, std::nullopt, server_url);
    ASSERT_TRUE(panel_->wait_ready()) << read_text(dir_ / "panel.out");
  }
  void open(const std::string& path) {
    wd::navigate(session(), "http://127.0.0.1:" + std::to_string(panel_->port()) + path);
  }

  // A poll's look at the page, where the page may re-render the element between finding it and
  // reading it: a replaced element means "not yet", and the next poll finds the new one.
  template <typename Look>
  bool unless_replaced(Look&& look) {
    try {
      return look();
    } catch (const Error& e) {
      if (e.kind != ErrorKind::kStaleElement) throw;
      return false;
    }
  }

  // The first element matching `css` that is displayed; throws after `limit` without one.
  wd::Element visible(const std::string& css, std::chrono::milliseconds limit = 20s) {
    std::optional<wd::Element> found;
    const bool seen = eventually(
        [&] {
          return unless_replaced([&] {
            for (const wd::Element& e : wd::find_elements(session(), wd::By::kCss, css)) {
              if (wd::is_displayed(e)) {
                found = e;
                return true;
              }
            }
            return false;
          });
        },
        limit, 100ms);
    if (!seen) throw std::runtime_error("nothing visible matches " + css);
    return *found;
  }
  bool shown(const std::string& css) {
    for (const wd::Element& e : wd::find_elements(session(), wd::By::kCss, css)) {
      if (wd::is_displayed(e)) return true;
    }
    return false;
  }
  // Waits until the element's text holds `part`; returns the text.
  std::string text_with(const std::string& css, const std::string& part,
                        std::chrono::milliseconds limit = 30s) {
    std::string text;
    eventually(
        [&] {
          return unless_replaced([&] {
            const auto e = wd::find_optional(session(), wd::By::kCss, css);
            text = e ? wd::text(*e) : "";
            return text.find(part) != std::string::npos;
          });
        },
        limit, 200ms);
    return text;
  }

  // Does `act` to what `css` finds, again to the new copy when the page replaced the element
  // between finding and acting (the pages re-render parts of themselves as they poll).
  template <class Find, class Act>
  void act_on(Find&& find, Act&& act) {
    const bool done = eventually(
        [&] {
          return unless_replaced([&] {
            act(find());
            return true;
          });
        },
        20s, 100ms);
    if (!done) throw std::runtime_error("The page kept replacing the element to act on.");
  }
  // What `read` gives of the element `css` names, read again from a new copy the same way.
  template <class Read>
  auto read_on(const std::string& css, Read&& read) {
    decltype(read(std::declval<const wd::Element&>())) out{};
    act_on([&] { return visible(css); }, [&](const wd::Element& e) { out = read(e); });
    return out;
  }
  std::string value_of(const std::string& css) {
    return read_on(
        css, [](const wd::Element& e) { return wd::property(e, "value").get<std::string>(); });
  }
  std::string text_of(const std::string& css) {
    return read_on(css, [](const wd::Element& e) { return wd::text(e); });
  }
  std::optional<std::string> attribute_of(const std::string& css, const std::string& name) {
    return read_on(css, [&](const wd::Element& e) { return wd::attribute(e, name); });
  }
  // Clicks what the XPath `where` names, again on a new copy when the page replaced it.
  void click_at(const std::string& where) {
    act_on([&] { return wd::find_element(session(), wd::By::kXPath, where); },
           [](const wd::Element& e) { wd::click(e); });
  }
  void type_into(const std::string& css, const std::string& text) {
    act_on([&] { return visible(css); },
           [&](const wd::Element& e) {
             wd::clear(e);
             wd::send_keys(e, text);
           });
  }
  void click_on(const std::string& css) {
    act_on([&] { return visible(css); }, [](const wd::Element& e) { wd::click(e); });
  }
  // The file box of `css` (hidden behind its button) given the file at `path`.
  void choose_file(const std::string& css, const fs::path& path) {
    act_on([&] { return wd::find_element(session(), wd::By::kCss, css); },
           [&](const wd::Element& e) { wd::send_keys(e, path.string()); });
  }
  Json script(const std::string& js) { return wd::execute_script(session(), js); }

  // The page as it looks on a laptop and on a phone, from its top or from the element `from`.
  void shot(const std::string& name, const std::string& from = "") {
    for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{390, 844}}) {
      wd::set_window_size(session(), width, height);
      script("window.scrollTo(0, 0); return true;");
      if (!from.empty()) {
        act_on([&] { return visible(from); },
               [&](const wd::Element& e) {
                 wd::execute_script(session(), "arguments[0].scrollIntoView(); return true;",
                                    {wd::element_arg(e)});
               });
      }
      std::this_thread::sleep_for(300ms);
      wd::save_screenshot(session(), kShots / (name + "-" + std::to_string(width) + "x" +
                                               std::to_string(height) + ".png"));
      // Nothing may make a phone scroll sideways.
      EXPECT_EQ(
          script("const d = document.documentElement; return d.scrollWidth <= d.clientWidth;"),
          true)
          << name << " at " << width << " px is wider than the screen";
    }
    wd::set_window_size(session(), 1280, 800);
  }

  // The serious and critical findings of axe-core on the page as it stands.
  std::vector<std::string> accessibility_findings() {
    script(read_text(CORVANE_AXE_JS) + "\nreturn true;");
    const Json found = script(
        "return axe.run(document, {resultTypes: ['violations']}).then(r => r.violations"
        ".filter(v => v.impact === 'serious' || v.impact === 'critical')"
        ".map(v => v.id + ': ' + v.help + ' at ' + v.nodes.map(n => n.target.join(' '))"
        ".join(', ')));");
    return found.get<std::vector<std::string>>();
  }

  // Milliseconds from the start of navigation to the load event, the page loaded warm.
  double load_milliseconds(const std::string& path) {
    open(path);
    visible("main");
    open(path);
    visible("main");
    eventually([&] { return script("return document.readyState") == "complete"; }, 5s);
    std::this_thread::sleep_for(100ms);
    return script(
               "const n = performance.getEntriesByType('navigation')[0];"
               "return n.loadEventEnd - n.startTime;")
        .get<double>();
  }

  testing_support::TempDir dir_;
  std::unique_ptr<fixtures::TestBrowser> browser_;
  fixtures::Scenario scenario_;
  std::unique_ptr<fixtures::FakeLinkedIn> site_;
  std::unique_ptr<PanelProcess> panel_;
};

TEST_F(Pages, AFirstRunFromAnEmptyFolderEndsInASubmittedApplication) {
  fixtures::FakeService service;
  service.script("/v1/chat/completions", {.body = chat_reply(kProfile)});
  start_site("first_run.json");
  start_panel(service.url());

  // An empty folder opens on the guided first run.
  open("/");
  visible("#view-start");
  text_with("#ready-list", "Upload your resume");
  shot("1-first-run-empty");
  EXPECT_THAT(accessibility_findings(), testing::IsEmpty());

  // Step 1: the résumé, chosen in the file box; the profile fills itself in.
  choose_file("#resume-file", kResumes / "resume-two-pages.pdf");
  EXPECT_THAT(text_with("#resume-message", "filled in", 60s),
              HasSubstr("Resume saved and your profile was filled in."));
  EXPECT_EQ(value_of("[id='input-personals.first_name']"), "Zoë");
  EXPECT_EQ(value_of("[id='input-personals.phone_number']"), "460701234567");
  EXPECT_EQ(value_of("[id='input-search.search_terms']"), "Data Engineer");
  shot("2-profile-filled");

  // A file that is no PDF is explained, and the saved résumé stays.
  choose_file("#resume-file", kResumes / "photo-renamed.pdf");
  EXPECT_THAT(text_with("#resume-message", "photo, not"),
              HasSubstr("That file is a photo, not a PDF."))
      << read_text(dir_ / "panel.out")
      << script(
             "return performance.getEntriesByType('resource').map(e => e.name + ' ' + "
             "e.responseStatus + ' ' + Math.round(e.duration)).slice(-8);")
             .dump();
  EXPECT_EQ(read_text(dir_ / "resume.pdf"), read_text(kResumes / "resume-two-pages.pdf"));

  // Step 3: the place, checked with LinkedIn before it is saved.
  type_into("[id='input-search.search_location']", "Dubai");
  click_on("#location-check");
  const std::string checked = text_with("#location-result", "Dubai");
  EXPECT_THAT(checked, testing::Not(HasSubstr("Asking")));
  click_on("#search-form button[type='submit']");
  text_with("#search-form > .message", "Saved.");
  EXPECT_THAT(read_text(dir_ / "user_config.json"), HasSubstr("Dubai"));
  // Work-authorization answers depend on it: Get started asks for the country lived in.
  EXPECT_EQ(value_of("[id='input-personals.country']"), "Sweden");
  shot("12-get-started-profile", "#step-profile");

  // Settings: a bad number is shown beside its field; the corrected one saves. Test mode on.
  open("/#settings");
  click_on("#settings-tabs button:nth-child(5)");
  click_on("[role='tabpanel']:not([hidden]) details.advanced summary");
  type_into("[id='set-input-settings.click_gap']", "soon");
  click_on("[role='tabpanel']:not([hidden]) button[type='submit']");
  EXPECT_THAT(text_with("[id='set-error-settings.click_gap']", "number"),
              HasSubstr("This value is not right"));
  EXPECT_THAT(text_with("[role='tabpanel']:not([hidden]) > .message", "Not saved"),
              HasSubstr("correct the field marked in red"));
  // A number the bot would refuse at its start is refused here, its rule said in plain words.
  type_into("[id='set-input-settings.click_gap']", "1.5");
  click_on("[role='tabpanel']:not([hidden]) button[type='submit']");
  EXPECT_EQ(text_with("[id='set-error-settings.click_gap']", "whole number"),
            "Use a whole number of 0 or more, without a decimal point.");
  shot("13-settings-refused-value", "[id='set-field-settings.click_gap']");
  type_into("[id='set-input-settings.click_gap']", "0");
  const wd::Element test_mode = visible("[id='set-input-settings.ask_before_submit']");
  if (!wd::is_selected(test_mode)) wd::click(test_mode);
  click_on("[role='tabpanel']:not([hidden]) button[type='submit']");
  text_with("[role='tabpanel']:not([hidden]) > .message", "Saved.");
  const Json saved = Json::parse(read_text(dir_ / "user_config.json"));
  EXPECT_EQ(saved["settings"]["click_gap"], 0);
  EXPECT_EQ(saved["settings"]["ask_before_submit"], true);
  // The limits on applying again sit with the search's advanced settings, in plain words.
  click_on("#settings-tabs button:nth-child(3)");
  click_on("[role='tabpanel']:not([hidden]) details.advanced summary");
  EXPECT_THAT(text_with("[id='set-field-search.company_application_limit']", "company"),
              HasSubstr("Most applications to one company"));
  EXPECT_TRUE(read_on("[id='set-input-search.skip_reposts']",
                      [](const wd::Element& e) { return wd::is_selected(e); }));
  shot("15-search-applying-again", "[id='set-field-search.company_application_limit']");

  // Step 5: nothing missing, Start.
  open("/#start");
  EXPECT_THAT(text_with("#ready-intro", "Everything is set"), HasSubstr("Press Start"));
  click_on("#start-first");
  visible("#view-dashboard");
  text_with("#bot-state", "Running");

  // The log streams while the bot works, up to the test-mode question.
  const std::string log = text_with("#log", "waiting for you on the dashboard", 150s);
  EXPECT_THAT(log, HasSubstr("Test mode"));
  shot("3-bot-running-with-log");
  const std::string first_job = text_with("#ask-job", " at ", 30s);
  shot("4-test-mode-question");
  EXPECT_THAT(accessibility_findings(), testing::IsEmpty());
  click_on("#ask-submit");
  ASSERT_TRUE(eventually([&] { return site_->applications().size() == 1; }, 60s, 500ms))
      << read_text(dir_ / ".bot_run.log");
  const std::string sent_id = site_->applications().front().job_id;
  for (const auto& job : scenario_.site.jobs) {
    if (job.id == sent_id) {
      EXPECT_THAT(first_job, HasSubstr(job.title));
    }
  }

  // The second job is skipped from the card: nothing is sent for it.
  ASSERT_TRUE(eventually(
      [&] {
        return shown("#ask-card") &&
               read_on("#ask-job", [](const wd::Element& e) { return wd::text(e); }) != first_job;
      },
      120s, 500ms))
      << read_text(dir_ / ".bot_run.log");
  click_on("#ask-skip");
  text_with("#ask-message", "Skipped");
  EXPECT_TRUE(eventually([&] { return !shown("#ask-card"); }, 30s, 500ms));
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(site_->applications().size(), 1u);

  click_on("#run-stop");
  text_with("#bot-state", "Not running", 20s);
  EXPECT_TRUE(
      eventually([&] { return fixtures::processes_in(dir_.path(), panel_->pid()).empty(); }, 20s));
}

TEST_F(Pages, APauseIsExplainedAndRestartNowStartsAgain) {
  start_site("pause_after_two.json");
  write_returning_user();
  start_panel();
  open("/");
  visible("#view-dashboard");
  click_on("#run-start");
  const std::string paused = text_with("#pause-text", "after 2 applications", 180s);
  EXPECT_THAT(paused, HasSubstr("human pace"));
  EXPECT_THAT(text_of("#bot-state"), HasSubstr("Paused"));
  shot("5-paused");
  click_on("#pause-restart");
  text_with("#bot-state", "Running", 20s);
  EXPECT_FALSE(shown("#pause-card"));
  click_on("#run-stop");
  text_with("#bot-state", "Not running", 20s);
}

// LinkedIn's security check: the dashboard says what the person has to do, and the tab's title
// calls them while they are elsewhere; both go once the check is done.
TEST_F(Pages, ALinkedInCheckIsExplainedOnTheDashboardAndInTheTitle) {
  start_site("pause_after_two.json");
  site_->configure([](fixtures::FakeLinkedInOptions& o) { o.check_on_results_page = 1; });
  write_returning_user();
  start_panel();
  open("/");
  visible("#view-dashboard");
  const std::string plain_title = wd::title(session());
  click_on("#run-start");
  const std::string said = text_with("#wait-text", "Finish it in the Chrome window", 150s);
  EXPECT_THAT(said, HasSubstr("the bot goes on by itself"));
  EXPECT_THAT(said, HasSubstr("It started waiting just now."));
  EXPECT_EQ(text_of("#wait-title"), "LinkedIn wants to confirm it's you");
  EXPECT_EQ(wd::title(session()), "(1) Corvane \u2013 waiting for you");
  shot("14-waiting-for-linkedin-check");
  site_->finish_check("c1");
  EXPECT_TRUE(eventually([&] { return !shown("#wait-card"); }, 20s));
  EXPECT_EQ(wd::title(session()), plain_title);
  click_on("#run-stop");
  text_with("#bot-state", "Not running", 20s);
}

// A LinkedIn build the bot cannot read: the run stops and says why in plain words, and the page
// check names what is missing and what it means for a run.
TEST_F(Pages, AChangedLinkedInPageIsExplainedAndThePageCheckNamesWhatIsMissing) {
  start_site("easy_apply_lost_its_words.json");
  write_returning_user();
  start_panel();
  open("/");
  visible("#view-dashboard");
  click_on("#run-start");
  const std::string paused = text_with("#pause-text", "3 jobs in a row", 180s);
  EXPECT_THAT(paused, HasSubstr("couldn't find the Easy Apply button"));
  EXPECT_THAT(paused, HasSubstr("Check LinkedIn's pages"));
  EXPECT_FALSE(shown("#pause-restart"));  // a restart would only stop the same way
  shot("10-paused-page-changed");

  click_on("#check-start");
  const std::string said = text_with("#check-message", "can no longer find 1 thing", 150s);
  EXPECT_THAT(said, HasSubstr("Wait for an update"));
  EXPECT_THAT(text_of("#check-items"),
              HasSubstr("LinkedIn's page changed: couldn't find the Easy Apply button. The bot "
                        "can't start any application."));
  EXPECT_TRUE(site_->applications().empty());
  shot("11-page-check-result", "#check-card");
  EXPECT_THAT(accessibility_findings(), testing::IsEmpty());
}

// LinkedIn in another language is said on the dashboard and by the page check, with where to
// switch it, and nothing is sent.
TEST_F(Pages, ALinkedInInAnotherLanguageIsExplainedWithHowToSwitchIt) {
  start_site("linkedin_in_german.json");
  write_returning_user();
  start_panel();
  open("/");
  visible("#view-dashboard");
  click_on("#run-start");
  const std::string paused = text_with("#pause-text", "in German", 180s);
  EXPECT_THAT(paused, HasSubstr("stopped before sending anything"));
  EXPECT_THAT(paused, HasSubstr("Settings & Privacy, then Account preferences, Display, Language"));
  EXPECT_EQ(text_of("#pause-title"), "The bot stopped: LinkedIn is not in English");
  EXPECT_FALSE(shown("#pause-restart"));
  shot("19-paused-linkedin-not-in-english");

  click_on("#check-start");
  const std::string said = text_with("#check-message", "in German", 150s);
  EXPECT_THAT(said, HasSubstr("a run would stop before sending anything"));
  EXPECT_THAT(said, HasSubstr("choose English. Then check again."));
  EXPECT_TRUE(wd::find_elements(session(), wd::By::kCss, "#check-items li").empty());
  EXPECT_TRUE(site_->applications().empty());
  shot("20-page-check-linkedin-not-in-english", "#check-card");
  EXPECT_THAT(accessibility_findings(), testing::IsEmpty());
}

TEST_F(Pages, APageLeftOpenWhileThePanelRestartsAsksForAReload) {
  start_panel();
  const int port = panel_->port();
  open("/#settings");
  visible("#settings-tabs button");
  EXPECT_FALSE(shown("#reload-banner"));
  panel_.reset();  // quits the way the page does
  start_panel(std::nullopt, port);
  // The page notices the new panel by itself, within one keep-alive round.
  visible("#reload-banner", 25s);
  // A save made meanwhile is refused and says why.
  click_on("#settings-tabs button:nth-child(1)");
  type_into("[id='set-input-secrets.username']", "zoe@example.org");
  click_on("[role='tabpanel']:not([hidden]) button[type='submit']");
  EXPECT_THAT(text_with("[role='tabpanel']:not([hidden]) > .message", "out of date"),
              HasSubstr("Reload"));
  click_on("#reload-button");
  visible("#settings-tabs button");
  EXPECT_FALSE(shown("#reload-banner"));
}

// Two tabs of the settings: each saves only what the person changed in it, so one tab never puts
// its old values over the other's save; a change to a field the other tab saved meanwhile is
// refused, said in plain words beside the save button, until the page is reloaded.
TEST_F(Pages, TwoTabsSaveTheirOwnChangesAndAStaleOneIsToldToReload) {
  write_text(dir_ / "user_config.json",
             R"({"personals": {"first_name": "Zoë", "current_city": "Malmö"}})");
  start_panel();
  const std::string profile_tab = "#settings-tabs button:nth-child(2)";
  const std::string save = "[role='tabpanel']:not([hidden]) button[type='submit']";
  const std::string message = "[role='tabpanel']:not([hidden]) > .message";
  const std::string first_name = "[id='set-input-personals.first_name']";
  const std::string city = "[id='set-input-personals.current_city']";
  const auto stored = [&](const char* key) {
    return Json::parse(read_text(dir_ / "user_config.json"))["personals"].value(key, "");
  };

  open("/#settings");
  click_on(profile_tab);
  const std::string tab_a = wd::current_window(session());
  script("window.open(location.href, '_blank'); return true;");
  ASSERT_TRUE(eventually([&] { return wd::window_handles(session()).size() == 2; }, 10s));
  std::string tab_b;
  for (const std::string& handle : wd::window_handles(session())) {
    if (handle != tab_a) tab_b = handle;
  }
  const auto go_to = [&](const std::string& tab) {
    wd::switch_to_window(session(), tab);
    click_on(profile_tab);
  };

  // Tab B renames; tab A, loaded before that, moves city, and leaves B's name as it is.
  go_to(tab_b);
  type_into(first_name, "Ingrid");
  click_on(save);
  text_with(message, "Saved.");
  go_to(tab_a);
  EXPECT_EQ(value_of(first_name), "Zoë");
  type_into(city, "Lund");
  click_on(save);
  text_with(message, "Saved.");
  EXPECT_EQ(stored("first_name"), "Ingrid");
  EXPECT_EQ(stored("current_city"), "Lund");
  // The name A had not touched now shows B's.
  EXPECT_EQ(value_of(first_name), "Ingrid");

  // Tab B still shows the old city: its change to it is refused, and the file keeps A's.
  go_to(tab_b);
  EXPECT_EQ(value_of(city), "Malmö");
  type_into(city, "Uppsala");
  click_on(save);
  EXPECT_EQ(text_with(message, "another tab"),
            "These settings were changed in another tab or window since this page loaded. "
            "Reload the page to see them, then make your change again. Reload the page");
  EXPECT_EQ(text_with("[id='set-error-personals.current_city']", "another"),
            "This was changed in another tab or window.");
  EXPECT_EQ(stored("current_city"), "Lund");
  // As the person sees it after pressing Save: the sentence and its button beside the button.
  shot("17-settings-changed-in-another-tab", "[id='set-field-questions.website']");
  EXPECT_THAT(accessibility_findings(), testing::IsEmpty());

  // Reloaded, the tab shows the city A saved, and takes a new change.
  script("window.beforeReload = true; return true;");
  click_on(message + " button");
  ASSERT_TRUE(
      eventually([&] { return script("return window.beforeReload === undefined;") == true; }, 20s));
  click_on(profile_tab);
  EXPECT_EQ(value_of(city), "Lund");
  type_into(city, "Uppsala");
  click_on(save);
  text_with(message, "Saved.");
  EXPECT_EQ(stored("current_city"), "Uppsala");

  // A one-line box takes no more than its limit; a text past its limit is refused beside it,
  // with both figures.
  EXPECT_EQ(read_on(first_name, [](const wd::Element& e) { return wd::property(e, "maxLength"); }),
            200);
  act_on([&] { return visible("[id='set-input-questions.user_information_all']"); },
         [&](const wd::Element& e) {
           wd::execute_script(session(), "arguments[0].value = 'é'.repeat(10001); return true;",
                              {wd::element_arg(e)});
         });
  click_on(save);
  EXPECT_EQ(text_with("[id='set-error-questions.user_information_all']", "too long"),
            "This is too long: at most 10,000 characters (you have 10,001).");
  shot("18-settings-text-too-long", "[id='set-field-questions.user_information_all']");
  EXPECT_EQ(Json::parse(read_text(dir_ / "user_config.json"))["questions"], nullptr);
}

// "YYYY-MM-DD" of the local day `back` days before today.
std::string days_ago(int back) {
  const std::time_t then = std::time(nullptr) - static_cast<std::time_t>(back) * 86400;
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", std::localtime(&then));
  return day;
}

// 60 applications over the 14 days before today, a fifth of them on company sites (two of those
// links collected but not applied to yet), and a few skipped jobs.
void write_history(const fs::path& dir) {
  fs::create_directories(dir / "all excels");
  std::string applied = store::history::csv_row(store::history::applied_header());
  for (int i = 0; i < 60; ++i) {
    char time[16];
    std::snprintf(time, sizeof time, " %02d:%02d:00", 9 + i % 8, i % 60);
    store::history::AppliedJob job{
        .job_id = std::to_string(4100000000LL + i),
        .title = i % 2 ? "Data Engineer" : "Analytics Engineer",
        .company = "Company " + std::string(1, static_cast<char>('A' + i % 20)),
        .work_location = "Dubai, United Arab Emirates",
        .work_style = "Hybrid",
        .description = "A job.",
        .date_applied = i == 5 || i == 15 ? "Pending" : days_ago(1 + i % 14) + time,
        .job_link = "https://www.linkedin.com/jobs/view/" + std::to_string(4100000000LL + i),
        .application_link =
            i % 5 == 0 ? "https://careers.example/jobs/" + std::to_string(i) : "Easy Applied"};
    applied += store::history::csv_row(store::history::applied_row(job));
  }
  write_text(dir / "all excels" / "all_applied_applications_history.csv", applied);
  std::string failed = store::history::csv_row(store::history::failed_header());
  const char* reasons[] = {"Found a Bad Word in About Job", "Required experience is high",
                           "Found a Bad Word in About Job", "Questions left unanswered"};
  for (int i = 0; i < 12; ++i) {
    store::history::FailedJob job{.job_id = std::to_string(4200000000LL + i),
                                  .date_tried = days_ago(1 + i % 9) + " 10:00:00",
                                  .reason = reasons[i % 4]};
    failed += store::history::csv_row(store::history::failed_row(job));
  }
  write_text(dir / "all excels" / "all_failed_applications_history.csv", failed);
}

TEST_F(Pages, TheHistoryShowsEveryApplicationSortsSearchesStampsAndCharts) {
  write_history(dir_.path());
  start_panel();
  open("/history");
  const auto rows = [&] { return wd::find_elements(session(), wd::By::kCss, "#jobs tbody tr"); };
  ASSERT_TRUE(eventually([&] { return rows().size() == 60; }, 20s));
  EXPECT_THAT(text_with("#summary-line", "60 applications"),
              HasSubstr("48 through Easy Apply, 12 on company sites"));
  EXPECT_EQ(text_with("#table-count", "Showing all"), "Showing all 60 applications.");
  // The chart has every one of the last 90 days, the quiet ones at zero, split by how the
  // application went out, and the skipped jobs; links not applied to yet have no day.
  const std::string chart_sums =
      "const c = window.Chart && Chart.getChart('per-day'); return c ? [c.data.labels.length, "
      "c.data.datasets.map(d => d.data.reduce((a, b) => a + b, 0))] : null;";
  ASSERT_TRUE(eventually([&] { return !script(chart_sums).is_null(); }, 20s));
  EXPECT_EQ(script(chart_sums), Json::parse("[90, [48, 10, 12]]"));
  EXPECT_EQ(text_with("#skipped-line", "12 jobs skipped"),
            "12 jobs skipped over 9 days. The most common reasons:");
  EXPECT_THAT(text_of("#skipped-table tbody tr:first-child"),
              HasSubstr("Found a Bad Word in About Job 6"));
  shot("6-history-60-rows");
  EXPECT_THAT(accessibility_findings(), testing::IsEmpty());

  // Newest first, and above them the two links not applied to yet, the only rows with the
  // button that marks them.
  EXPECT_THAT(text_of("#jobs tbody tr:nth-child(1)"), HasSubstr("Not yet"));
  EXPECT_THAT(text_of("#jobs tbody tr:nth-child(3)"), HasSubstr(days_ago(1)));
  const auto buttons = wd::find_elements(session(), wd::By::kCss, "#jobs tbody button");
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(wd::text(buttons[0]), "Mark as applied today");
  // A heading sorts; the search box narrows the rows and says how many matched.
  click_on("#jobs th:nth-child(3) button");
  EXPECT_TRUE(eventually(
      [&] { return attribute_of("#jobs th:nth-child(3)", "aria-sort") == "ascending"; }, 5s));
  EXPECT_THAT(text_with("#jobs tbody tr:first-child", "Company A"), HasSubstr("Company A"));
  type_into("#filter", "company t");
  EXPECT_TRUE(eventually([&] { return rows().size() == 3; }, 5s));
  EXPECT_EQ(text_with("#table-count", "match"), "3 applications match \"company t\".");
  type_into("#filter", "company zz");
  EXPECT_THAT(text_with("#table-count", "No application"),
              HasSubstr("clear the search box to see them all"));

  // Marking a link as applied writes today's date into the file; the row shows it and its
  // button is gone.
  type_into("#filter", "company f");
  EXPECT_TRUE(eventually([&] { return rows().size() == 3; }, 5s));
  click_on("#jobs tbody button");
  text_with("#table-message", "marked as applied today");
  const std::string file = read_text(dir_ / "all excels" / "all_applied_applications_history.csv");
  EXPECT_THAT(file, HasSubstr(days_ago(0)));
  EXPECT_TRUE(eventually(
      [&] { return wd::find_elements(session(), wd::By::kCss, "#jobs tbody button").empty(); },
      5s));
  EXPECT_THAT(text_with("#jobs tbody", days_ago(0)), HasSubstr(days_ago(0)));

  // Everything: the 14 days before today and today, with today's new application.
  const std::string everything =
      "const s = document.getElementById('chart-span'); s.value = 'all';"
      "s.dispatchEvent(new Event('change')); return true;";
  script(everything);
  EXPECT_TRUE(
      eventually([&] { return script(chart_sums) == Json::parse("[15, [48, 11, 12]]"); }, 10s))
      << script(chart_sums).dump();
}

// A long history shows its first hundred rows at once and the rest as the person scrolls down
// or asks for more; the search still finds rows not shown yet.
TEST_F(Pages, ALongHistoryComesAHundredRowsAtATime) {
  fs::create_directories(dir_ / "all excels");
  std::string applied = store::history::csv_row(store::history::applied_header());
  for (int i = 0; i < 1050; ++i) {
    applied += store::history::csv_row(
        store::history::applied_row({.job_id = std::to_string(5000 + i),
                                     .title = "Engineer " + std::to_string(i),
                                     .company = "Company " + std::to_string(i % 7),
                                     .date_applied = days_ago(i / 10) + " 10:00:00",
                                     .application_link = "Easy Applied"}));
  }
  write_text(dir_ / "all excels" / "all_applied_applications_history.csv", applied);
  start_panel();
  open("/history");
  const auto count = [&] {
    return wd::find_elements(session(), wd::By::kCss, "#jobs tbody tr").size();
  };
  EXPECT_EQ(text_with("#table-count", "Showing"),
            "Showing 100 of 1,050. More come as you scroll down.");
  EXPECT_EQ(count(), 100u);
  // Ten rows share today; the last written of them comes first.
  EXPECT_THAT(text_of("#jobs tbody tr:first-child"), HasSubstr("Engineer 9"));
  // Scrolling to the end of the table brings the next hundred by itself.
  const auto settled = [&] {
    return eventually([&] { return attribute_of("#jobs", "aria-busy").value_or("") == "false"; },
                      10s);
  };
  script("window.scrollTo(0, document.body.scrollHeight); return true;");
  EXPECT_TRUE(eventually([&] { return count() >= 200; }, 10s)) << count();
  // One hundred for each time the person reaches the end, not the whole history in a chain.
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(settled());
  EXPECT_EQ(count(), 200u);
  // The button does the same. Pressed by the page's script: a driver's click first scrolls it
  // into view, which brings the next hundred by itself.
  script("window.scrollTo(0, 0); return true;");
  const std::size_t before = count();
  EXPECT_EQ(text_with("#more-rows", "Show"), "Show 100 more");
  script("document.getElementById('more-rows').click(); return true;");
  EXPECT_TRUE(eventually([&] { return count() == before + 100; }, 10s)) << count();
  ASSERT_TRUE(settled());
  EXPECT_THAT(text_with("#table-count", "Showing " + std::to_string(count())),
              HasSubstr("of 1,050"));
  shot("16-history-long", "#table-count");
  // The search runs over every row, shown or not.
  type_into("#filter", "engineer 1049");
  EXPECT_TRUE(eventually([&] { return count() == 1; }, 10s));
  EXPECT_THAT(text_of("#jobs tbody tr:first-child"), HasSubstr("Engineer 1049"));
}

TEST_F(Pages, TheDashboardRewritesAsksForAReviewAndAnnouncesAnUpdate) {
  fixtures::FakeService service;
  service.script("/version",
                 {.body = R"({"version": "99.1", "download_url": "https://example.org/get"})"});
  service.script("/api/reviews", {.body = R"({"ok": true})"});
  service.script("/v1/chat/completions",
                 {.body = chat_reply(Json{{"score", 72},
                                          {"summary", "Results lack numbers."},
                                          {"fixes", {"Led with impact", "Cut filler"}},
                                          {"resume", "ZOË ÅNGSTRÖM-NÚÑEZ\nData engineer"}})});
  write_history(dir_.path());  // 48 Easy Apply applications: past the review threshold
  fs::copy_file(kResumes / "resume-two-pages.pdf", dir_ / "resume.pdf");
  write_text(
      dir_ / "user_config.json",
      R"({"questions": {"default_resume_path": "resume.pdf"}, "personals": {"first_name": "Zoë"}})");
  start_panel(service.url());
  open("/#dashboard");

  // A newer release is announced with its download link.
  EXPECT_THAT(text_with("#update-text", "99.1"), HasSubstr("Version 99.1 is available"));
  EXPECT_EQ(attribute_of("#update-link", "href"), "https://example.org/get");

  // The résumé rewrite shows its result and the uses left.
  EXPECT_THAT(text_with("#left-resume", "rewrites left"), HasSubstr("10 of 10"));
  click_on("#rewrite-resume");
  EXPECT_EQ(text_with("#resume-score", "72"), "72");
  EXPECT_EQ(value_of("#resume-text"), "ZOË ÅNGSTRÖM-NÚÑEZ\nData engineer");
  EXPECT_THAT(text_with("#left-resume", "9 of 10"), HasSubstr("rewrites left today"));

  // The review prompt after 20 applications, sent with the person's words.
  EXPECT_THAT(text_with("#review-count", "48"), HasSubstr("48"));
  type_into("#review-name", "Zoë");
  type_into("#review-body", "Found me two interviews.");
  click_on("#review-consent");
  click_on("#review-form button[type='submit']");
  text_with("#review-form .message", "Thank you");
  const auto requests = service.requests();
  const auto review = std::find_if(requests.begin(), requests.end(),
                                   [](const auto& r) { return r.path == "/api/reviews"; });
  ASSERT_NE(review, requests.end());
  const Json sent = Json::parse(review->body);
  EXPECT_EQ(sent["name"], "Zoë");
  EXPECT_EQ(sent["consent"], true);
  EXPECT_EQ(sent["applied"], 48);
  shot("7-dashboard-rewrite-review-update");
  EXPECT_THAT(accessibility_findings(), testing::IsEmpty());
}

TEST_F(Pages, QuestionsTheBotCouldNotAnswerAreAnsweredOnceAndEdited) {
  testing_support::use_data_dir(dir_.path());
  store::answer_memory::note_open_question(
      {.label = "Will you relocate to Dubai?",
       .kind = "radio",
       .options = {"Yes", "No"},
       .job = {"Data Engineer", "Acme Robotics", "https://www.linkedin.com/jobs/view/1"}},
      "2026-12-14 10:00:00");
  for (int i = 0; i < 2; ++i) {
    store::answer_memory::note_open_question({.label = "Notice period in days", .kind = "text"},
                                             "2026-12-14 11:00:00");
  }
  // A saved answer whose question lost its wording, as a hand edit may leave it.
  const std::string wordless = "0000000000000000";
  write_text(dir_ / "saved_answers.json",
             Json{{wordless, {{"label", 7}, {"kind", "text"}, {"answer", "x"}}}}.dump());
  // The last run skipped two jobs for these questions and ended at LinkedIn's daily limit on a
  // day the history holds three Easy Apply applications.
  write_history(dir_.path());
  const std::string limit_day = days_ago(14);
  write_text(dir_ / "last_run.json", Json{{"started", limit_day + " 09:00:00.000000"},
                                          {"skipped_for_questions", 2},
                                          {"daily_limit_at", limit_day + " 18:30:00.000000"}}
                                         .dump());
  start_panel();
  open("/#dashboard");
  EXPECT_EQ(text_with("#questions-count", "2"), "2");
  EXPECT_THAT(text_with("#meter-today", "sent today"),
              testing::StartsWith("Easy Apply applications sent today: "));
  EXPECT_THAT(text_with("#meter-limit", "daily limit"), HasSubstr("after 3 applications that day"));
  EXPECT_THAT(text_with("#meter-skipped", "skipped"),
              HasSubstr("The last run skipped 2 jobs because of questions it could not answer."));
  EXPECT_THAT(attribute_of("#meter-skipped a", "href").value_or(""),
              testing::EndsWith("#questions-card"));
  // The question that held up more jobs comes first.
  EXPECT_THAT(text_of("#questions-waiting form:first-child h3"), HasSubstr("Notice period"));
  EXPECT_THAT(text_of("#questions-waiting form:nth-child(2)"),
              HasSubstr("Last seen on \"Data Engineer\" at Acme Robotics"));
  shot("8-questions-waiting");
  EXPECT_THAT(accessibility_findings(), testing::IsEmpty());

  // A choice is one press; the question moves to the saved answers.
  click_at("//div[@id='questions-waiting']//button[normalize-space()='No']");
  text_with("#questions-message", "Saved");
  EXPECT_EQ(text_with("#questions-count", "1"), "1");
  EXPECT_THAT(text_of("#questions-waiting"), testing::Not(HasSubstr("relocate")));
  type_into("#questions-waiting input[type='text']", "30");
  click_on("#questions-waiting button[type='submit']");
  text_with("#questions-waiting", "Nothing waiting");
  EXPECT_THAT(text_with("#meter-skipped", "answered since"),
              HasSubstr("questions you have answered since. The next run applies to them."));
  Json saved = store::answer_memory::read_saved();
  ASSERT_EQ(saved.size(), 3u);

  // Editing a saved answer. The wordless one offers nothing to answer, only a way to clear it.
  click_on("#questions-saved-box summary");
  const std::string wordless_card = "#questions-saved form:first-child";
  EXPECT_THAT(text_with(wordless_card, "without its wording"),
              HasSubstr("stored without its question, so the bot cannot use it."));
  EXPECT_FALSE(shown(wordless_card + " input"));
  shot("9-questions-saved", "#questions-saved-box");
  // The notice period's own card: the saved answers need not come in the order they were saved.
  const std::string notice_card =
      "//div[@id='questions-saved']/form[contains(., 'Notice period in days')]";
  act_on(
      [&] {
        return wd::find_element(session(), wd::By::kXPath, notice_card + "//input[@type='text']");
      },
      [](const wd::Element& field) {
        wd::clear(field);
        wd::send_keys(field, "45");
      });
  click_at(notice_card + "//button[@type='submit']");
  // The message still reads "Saved" from the answer before, so the file itself is watched.
  const std::string notice = store::answer_memory::question_id(
      store::answer_memory::question_key("Notice period in days", "text"));
  EXPECT_TRUE(eventually(
      [&] {
        return store::answer_memory::read_saved()
                   .value(notice, Json::object())
                   .value("answer", "") == "45";
      },
      10s))
      << store::answer_memory::read_saved().dump();

  click_at("//div[@id='questions-saved']/form[1]//button[normalize-space()='Forget this answer']");
  EXPECT_TRUE(
      eventually([&] { return !store::answer_memory::read_saved().contains(wordless); }, 10s))
      << store::answer_memory::read_saved().dump();
  // The file changes before the reply reaches the page, so the list is watched too.
  EXPECT_TRUE(eventually(
      [&] { return text_of("#questions-saved").find("without its") == std::string::npos; }, 10s))
      << text_of("#questions-saved");
}

TEST_F(Pages, BothPagesLoadQuicklyAndPassTheAccessibilityScan) {
  write_history(dir_.path());
  start_panel();
  for (const char* path : {"/", "/history"}) {
    const double ms = load_milliseconds(path);
    std::printf("[ page load ] %s: %.0f ms warm\n", path, ms);
    RecordProperty(std::string("load_ms") + path, static_cast<int>(ms));
    EXPECT_THAT(accessibility_findings(), testing::IsEmpty()) << path;
  }
  // The settings as a keyboard user meets them.
  open("/#settings");
  visible("#settings-tabs button");
  EXPECT_THAT(accessibility_findings(), testing::IsEmpty());
  open("/#ai");
  visible("#ai-form");
  EXPECT_THAT(accessibility_findings(), testing::IsEmpty());
}

// A bot as the panel finds one that runs: a process of its own session holding the data
// folder's run lock, as a run does, so the dashboard shows a run without a browser run of its
// own. Ended (and reaped, so no zombie still counts as running) when it goes out of scope.
class HeldRun {
 public:
  explicit HeldRun(const fs::path& data) {
    testing_support::use_data_dir(data);
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      close(ready[0]);
      setsid();  // a stop from the panel ends this process's group, never the test's
      const bool taken = !store::run_lock::take(store::run_lock::Kind::kRun).has_value();
      (void)!write(ready[1], taken ? "Y" : "N", 1);
      for (;;) pause();
    }
    close(ready[1]);
    char answer = 0;
    const bool told = read(ready[0], &answer, 1) == 1;
    close(ready[0]);
    if (!told || answer != 'Y') throw std::runtime_error("the stand-in run did not take the lock");
  }
  ~HeldRun() { end(); }
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;
  void end() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
};

// What the bot found of each job, as a run that reads the postings first publishes it.
const std::vector<store::job_fit::QueuedJob> kNextJobs = {
    {.job_id = "4100000101",
     .title = "Senior Data Engineer",
     .company = "Careem",
     .score = 91,
     .reason = "Title matches \"Data Engineer\"; you have all 5 skills it names; Hybrid"},
    {.job_id = "4100000102",
     .title = "Data Engineer",
     .company = "Noon",
     .score = 84,
     .reason = "Title matches \"Data Engineer\"; you have 3 of 4 skills it names (not Looker)"},
    {.job_id = "4100000103",
     .title = "Analytics Engineer",
     .company = "Talabat",
     .score = 67,
     .reason = "Title is close to \"Data Engineer\"; you have 2 of 3 skills it names (not Looker)"},
    {.job_id = "4100000104",
     .title = "Data Platform Engineer (Streaming, Kafka and Flink) \u2013 Hybrid",
     .company = "Emirates NBD Technology and Operations",
     .score = 45,
     .reason = "Asks 12 years, you have 9; asks years of Flink, which your profile doesn't name"},
    {.job_id = "4100000105",
     .title = "Machine Learning Engineer",
     .company = "Property Finder",
     .score = 38,
     .reason = "Title is unlike your searches; your profile names none of its skills (PyTorch, "
               "TensorFlow)"},
};

TEST_F(Pages, TheDashboardShowsWhichJobsARunAppliesToNextAndWhy) {
  start_panel();
  HeldRun run(dir_.path());
  // While the postings are read, the card says so and counts them.
  store::job_fit::publish_queue(
      {.updated = "2026-12-14 09:00:00", .stage = "collecting", .read = 23, .waiting = 0});
  open("/#dashboard");
  text_with("#bot-state", "Running");
  EXPECT_EQ(text_with("#queue-read", "23"),
            "Reading job postings to rank them: 23 postings read so far.");
  EXPECT_THAT(text_of("#queue-card"), HasSubstr("applies to the best-fitting jobs first"));
  EXPECT_FALSE(shown("#queue-list li"));
  shot("21-dashboard-reading-postings", "#queue-card");

  // Once the order stands: the next jobs best first, each with its score in words, its reason
  // and its link; the rest counted.
  store::job_fit::publish_queue({.updated = "2026-12-14 09:04:00",
                                 .stage = "applying",
                                 .read = 61,
                                 .waiting = 12,
                                 .next = kNextJobs});
  visible("#queue-list li");
  EXPECT_FALSE(shown("#queue-read"));
  const auto items = wd::find_elements(session(), wd::By::kCss, "#queue-list li");
  ASSERT_EQ(items.size(), kNextJobs.size());
  const char* badges[] = {"91 \u00b7 strong fit", "84 \u00b7 strong fit", "67 \u00b7 fair fit",
                          "45 \u00b7 fair fit", "38 \u00b7 weak fit"};
  const char* bands[] = {"strong", "strong", "fair", "fair", "weak"};
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(kNextJobs[i].title);
    const std::string seen = wd::text(items[i]);
    EXPECT_THAT(seen, HasSubstr(badges[i]));
    EXPECT_THAT(seen, HasSubstr(kNextJobs[i].title + " at " + kNextJobs[i].company));
    EXPECT_THAT(seen, HasSubstr(kNextJobs[i].reason));
    const wd::Element badge = wd::find_element(items[i], wd::By::kCss, ".fit");
    EXPECT_EQ(wd::attribute(badge, "class"), std::string("fit ") + bands[i]);
    EXPECT_EQ(wd::attribute(wd::find_element(items[i], wd::By::kCss, "a"), "href"),
              "http://127.0.0.1:9/jobs/view/" + kNextJobs[i].job_id);
  }
  EXPECT_EQ(text_of("#queue-more"), "\u2026and 7 more jobs waiting.");
  shot("22-dashboard-next-jobs", "#queue-card");
  EXPECT_THAT(accessibility_findings(), testing::IsEmpty());

  // A run that ends takes its queue along: the card goes. A file a crashed run left behind is
  // not shown once nothing runs.
  store::job_fit::clear_queue();
  EXPECT_TRUE(eventually([&] { return !shown("#queue-card"); }, 10s));
  store::job_fit::publish_queue({.stage = "applying", .waiting = 5, .next = kNextJobs});
  visible("#queue-list li");
  run.end();
  text_with("#bot-state", "Not running", 20s);
  EXPECT_TRUE(eventually([&] { return !shown("#queue-card"); }, 10s));
}

// Each application with the fit the bot gave its job, the reason in words beside the score on
// a laptop and on a phone; sorting by fit puts the best first and the unscored last.
TEST_F(Pages, TheHistoryShowsEachJobsFitAndSortsByIt) {
  write_history(dir_.path());
  testing_support::use_data_dir(dir_.path());
  // Reasons as the bot words them, each fitting its score's band.
  const auto reason_for = [](int score) -> std::string {
    if (score >= 75) return "You have all 4 skills it names; asks 3 years, you have 6";
    if (score >= 45)
      return "Asks 8 years, you have 6; you have 2 of 3 skills it names (not Looker)";
    return "Asks years of Salesforce, which your profile doesn't name; asks 10 years, you have 6";
  };
  // 24 of the 60 jobs were scored, each to another number (37 has an inverse modulo 101); one
  // was scored twice, and its later score counts.
  std::vector<std::pair<int, std::string>> scored;
  store::job_fit::record({.job_id = "4100000003", .score = 99, .reason = "Before a change."});
  for (int i = 0; i < 24; ++i) {
    const int score = (i * 37) % 101;
    store::job_fit::record(
        {.job_id = std::to_string(4100000000LL + i), .score = score, .reason = reason_for(score)});
    scored.emplace_back(score, reason_for(score));
  }
  // Each cell as the person reads it: the score, its band in words, the reason; a dash named
  // "not scored" for the others.
  const auto shown_as = [](const std::pair<int, std::string>& fit) {
    const char* band = fit.first >= 75 ? "strong" : fit.first >= 45 ? "fair" : "weak";
    return std::to_string(fit.first) + " \u00b7 " + band + " fit | " + fit.second;
  };
  const std::string dash = "not scored \u2014";
  const auto expected = [&](bool best_first) {
    auto order = scored;
    std::sort(order.begin(), order.end());
    if (best_first) std::reverse(order.begin(), order.end());
    std::vector<std::string> cells;
    for (const auto& fit : order) cells.push_back(shown_as(fit));
    cells.resize(60, dash);
    return cells;
  };
  const std::string fit_cells =
      "return [...document.querySelectorAll('#jobs tbody td.fit-cell')].map(td => {"
      "  const badge = td.querySelector('.fit');"
      "  const none = td.querySelector('[role=img]');"
      "  return badge ? badge.textContent + ' | ' + td.querySelector('.fit-reason').textContent"
      "              : none.getAttribute('aria-label') + ' ' + none.textContent; });";
  std::vector<std::string> cells;
  const auto cells_become = [&](std::vector<std::string> wanted, bool in_order) {
    return eventually(
        [&] {
          cells = script(fit_cells).get<std::vector<std::string>>();
          if (!in_order) std::sort(cells.begin(), cells.end());
          return cells == wanted;
        },
        10s);
  };

  start_panel();
  open("/history");
  EXPECT_THAT(text_with("#fit-help", "Fit:"),
              HasSubstr("how well the job matched your profile, from 0 to 100"));
  // Newest first, as ever: each row carries its own job's fit.
  std::vector<std::string> every = expected(true);
  std::sort(every.begin(), every.end());
  EXPECT_TRUE(cells_become(every, false)) << testing::PrintToString(cells);
  shot("23-history-fit-scores", "#table-count");

  // Best first, every scored job before every unscored one.
  click_on("#jobs th:nth-child(4) button");
  EXPECT_TRUE(eventually(
      [&] { return attribute_of("#jobs th:nth-child(4)", "aria-sort") == "descending"; }, 5s));
  EXPECT_TRUE(cells_become(expected(true), true)) << testing::PrintToString(cells);
  const std::string best = expected(true).front();
  EXPECT_THAT(text_of("#jobs tbody tr:first-child"), HasSubstr(best.substr(0, best.find(" | "))));
  shot("24-history-sorted-by-fit", "#table-count");
  EXPECT_THAT(accessibility_findings(), testing::IsEmpty());

  // Weakest first, the unscored still last.
  click_on("#jobs th:nth-child(4) button");
  EXPECT_TRUE(cells_become(expected(false), true)) << testing::PrintToString(cells);

  // On a phone each application is a block, the job first and the reason in full: nothing to
  // scroll sideways inside the table either.
  wd::set_window_size(session(), 390, 844);
  EXPECT_EQ(script("const w = document.querySelector('#jobs').parentElement;"
                   "return w.scrollWidth <= w.clientWidth;"),
            true);
  EXPECT_EQ(script("const r = document.querySelector('#jobs tbody tr');"
                   "return [...r.children].filter(td => td.offsetParent)"
                   ".sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)"
                   "[0].className;"),
            "job-cell");
  // Laid out as blocks, the rows are still a table's to a screen reader.
  EXPECT_THAT(accessibility_findings(), testing::IsEmpty());
  EXPECT_EQ(wd::computed_role(visible("#jobs tbody td.fit-cell")), "cell");
  wd::set_window_size(session(), 1280, 800);
}

// The settings of a run that picks its jobs: the links to apply to first, and the lowest fit
// to apply to, as the person finds, fills in and saves them.
TEST_F(Pages, TheSettingsForJobsToApplyToFirstAndTheLowestFitReadAndSave) {
  start_panel();
  open("/#settings");
  click_at("//div[@id='settings-tabs']/button[normalize-space()='Search']");
  EXPECT_THAT(text_of("[id='set-field-search.job_links']"), HasSubstr("Jobs to apply to first"));
  type_into("[id='set-input-search.job_links']",
            "https://www.linkedin.com/jobs/view/4012345678/\n4012345679");
  EXPECT_THAT(text_of("[id='set-field-search.best_jobs_first']"),
              HasSubstr("Apply to the best-fitting jobs first"));
  const wd::Element best_first = visible("[id='set-input-search.best_jobs_first']");
  if (!wd::is_selected(best_first)) wd::click(best_first);
  click_on("[role='tabpanel']:not([hidden]) button[type='submit']");
  text_with("[role='tabpanel']:not([hidden]) > .message", "Saved.");
  shot("25-search-jobs-to-apply-first", "[id='set-field-search.job_links']");

  click_at("//div[@id='settings-tabs']/button[normalize-space()='Filters']");
  EXPECT_THAT(text_of("[id='set-field-search.min_fit_score']"), HasSubstr("Minimum fit score"));
  type_into("[id='set-input-search.min_fit_score']", "60");
  click_on("[role='tabpanel']:not([hidden]) button[type='submit']");
  text_with("[role='tabpanel']:not([hidden]) > .message", "Saved.");
  shot("26-filters-lowest-fit", "[id='set-field-search.min_fit_score']");
  EXPECT_THAT(accessibility_findings(), testing::IsEmpty());

  const Json saved = Json::parse(read_text(dir_ / "user_config.json"))["search"];
  EXPECT_EQ(saved["min_fit_score"], 60);
  EXPECT_EQ(saved["best_jobs_first"], true);
  EXPECT_EQ(saved["job_links"],
            Json::parse(R"(["https://www.linkedin.com/jobs/view/4012345678/", "4012345679"])"));
}

}  // namespace
}  // namespace corvane
