// Searches through the listing loop against builds of the fake site that another LinkedIn build
// might serve: a page bar of another kind, an apply control that reads only "Apply", and
// messages a field names through aria-describedby, placed after the form. Each search runs in
// this process on a fresh site, data folder and browser.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bot/listing.h"
#include "bot/run_state.h"
#include "browser/clickers_and_finders.h"
#include "fixtures/browser_harness.h"
#include "fixtures/fake_linkedin.h"
#include "fixtures/test_support.h"
#include "settings/sections.h"
#include "store/history.h"
#include "store/runctl.h"
#include "support/logger.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
namespace wd = browser::webdriver;
using fixtures::ApplyKind;
using fixtures::FieldKind;
using fixtures::PageBarKind;
using testing::HasSubstr;

constexpr const char* kSettings = R"({
  "personals": {"first_name": "Alex", "last_name": "Morgan", "phone_number": "5550100200",
                "current_city": "Austin", "country": "United States"},
  "questions": {"years_of_experience": "5", "notice_period": 45},
  "search": {"search_terms": ["Data Engineer"], "search_location": "", "date_posted": "",
             "expand_search": false, "easy_apply_only": false},
  "settings": {"click_gap": 0, "pause_after_applications": 0}
})";

// A one-page application: a question the profile answers with a fraction (45 days of notice
// are 6.5 weeks) that LinkedIn wants whole, beside one it takes as it is.
std::vector<fixtures::FormPage> notice_form() {
  return {{.title = "Additional questions",
           .fields = {{.kind = FieldKind::kText,
                       .label = "Mobile phone number",
                       .required = true,
                       .prefilled = "5550100200"},
                      {.kind = FieldKind::kText,
                       .label = "Notice period in weeks",
                       .required = true,
                       .whole_up_to = 99}}}};
}

struct Searched {
  std::vector<int> pages;  // the results pages the search went through, in order
  std::vector<fixtures::Application> applications;
  std::vector<store::history::Row> applied;  // the applied history's rows, header left out
  std::string log;
  std::optional<store::runctl::Pause> pause;  // what the run left for the dashboard
};

class MarkupRuns : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixtures::browser_available())
        << "Chromium and ChromeDriver are missing: scripts/install-deps.sh installs them";
  }

  // One search for "Data Engineer" through the listing loop, as a run makes it.
  static Searched search(fixtures::FakeLinkedInOptions options) {
    options.already_signed_in = true;
    const fixtures::FakeLinkedIn site(options);
    testing_support::TempDir dir;
    testing_support::use_data_dir(dir.path());
    const testing_support::ScopedEnv linkedin("CORVANE_LINKEDIN_URL", site.url());
    testing_support::write_text(dir / "user_config.json", kSettings);
    support::logger::setup_logging((dir / "log.txt").string(), support::logger::LevelSpec{"INFO"});
    const auto browser = fixtures::start_test_browser();
    wd::navigate(*browser->session, site.url("/feed/"));
    auto actions = wd::make_actions(*browser->session);
    bot::RunState run;
    bot::init_run_state(run, settings::read_snapshot(), /*interactive_session=*/false);
    browser::clickers_and_finders::configure(0, false);
    run.driver = browser->session.get();
    run.actions = &actions;
    run.linkedin_tab = wd::current_window(*browser->session);
    // The history's file names are relative to the folder the bot runs in: its data folder.
    const fs::path started_in = fs::current_path();
    fs::current_path(dir.path());
    try {
      bot::listing::apply_to_jobs(run, {"Data Engineer"});
    } catch (...) {
      fs::current_path(started_in);
      throw;
    }
    fs::current_path(started_in);
    Searched searched;
    // The filters' show-results loads the first page again: a page once per stay.
    for (const auto& visit : site.searches()) {
      if (searched.pages.empty() || searched.pages.back() != visit.page) {
        searched.pages.push_back(visit.page);
      }
    }
    searched.applications = site.applications();
    const fs::path applied = dir / "all excels" / "all_applied_applications_history.csv";
    if (fs::exists(applied)) {
      for (auto& row : store::history::read_rows(applied).rows) {
        if (!row.empty() && row[0] != "Job ID") searched.applied.push_back(std::move(row));
      }
    }
    searched.log = testing_support::read_text(dir / "log.txt");
    searched.pause = store::runctl::paused();
    wd::quit(*browser->session);
    return searched;
  }
};

// Every kind of page bar is followed page by page to the last one, and the search ends there.
TEST_F(MarkupRuns, EachKindOfPageBarIsFollowedToTheLastPage) {
  // Five jobs over three pages, each already marked applied on its card, so the walk only pages.
  auto jobs = fixtures::sample_jobs(5);
  for (auto& job : jobs) job.applied_mark = true;
  for (const PageBarKind kind : {PageBarKind::kButtons, PageBarKind::kLinks, PageBarKind::kSteps}) {
    SCOPED_TRACE("page bar kind " + std::to_string(static_cast<int>(kind)));
    const Searched searched = search({.jobs = jobs, .jobs_per_page = 2, .page_bar_kind = kind});
    EXPECT_THAT(searched.pages, testing::ElementsAre(1, 2, 3));
    EXPECT_THAT(searched.log, HasSubstr("Now on Page 3"));
    EXPECT_THAT(searched.log,
                HasSubstr("Didn't find Page 4. Probably at the end page of results!"));
    EXPECT_THAT(searched.log, Not(HasSubstr("Failed to find Pagination element")));
  }
}

// An "Apply" that says it opens a dialog is Easy Apply; an "Apply" link to the employer's page is
// collected as a link. Nothing is pressed to tell them apart.
// The employer's own application is collected as a link whether the Apply opens it at once or
// LinkedIn first asks to continue to the employer's site.
TEST_F(MarkupRuns, AnApplyThatOpensADialogIsEasyApplyAndAnApplyLinkIsCollected) {
  auto jobs = fixtures::sample_jobs(3);
  jobs[0].apply = ApplyKind::kApplyOpensDialog;
  jobs[0].form = notice_form();
  jobs[1].apply = ApplyKind::kExternalLink;
  jobs[2].apply = ApplyKind::kExternalAfterPrompt;
  const Searched searched = search({.jobs = jobs});
  ASSERT_EQ(searched.applications.size(), 1u) << searched.log;
  EXPECT_EQ(searched.applications[0].job_id, jobs[0].id);
  ASSERT_EQ(searched.applied.size(), 3u) << searched.log;
  for (const auto& row : searched.applied) {
    ASSERT_GT(row.size(), 15u);
    if (row[0] == jobs[0].id) {
      EXPECT_EQ(row[15], "Easy Applied");
    } else {
      EXPECT_THAT(row[15], HasSubstr("/external/apply/" + row[0]));
    }
  }
}

// LinkedIn's message about a field, named by the field and shown after the form rather than
// beside it, is read: the fraction is typed again as the whole number it asks for, and the
// application goes out.
TEST_F(MarkupRuns, AMessageTheFieldNamesGetsTheNumberTypedAgainWhole) {
  auto jobs = fixtures::sample_jobs(1);
  jobs[0].form = notice_form();
  const Searched searched = search({.jobs = jobs, .messages_named_by_field = true});
  ASSERT_EQ(searched.applications.size(), 1u) << searched.log;
  EXPECT_EQ(searched.applications[0].answer("Notice period in weeks"), "7");
  EXPECT_THAT(searched.log, HasSubstr("LinkedIn wants a whole number for \"Notice period in "
                                      "weeks\" (\"Enter a whole number between 0 and 99\")"));
}

// A generated build keeps what a person reads of a job and changes how it is built, or the runs
// against it would show nothing today's build does not.
TEST_F(MarkupRuns, AGeneratedBuildKeepsTheWordsAndChangesTheStructure) {
  fixtures::FakeLinkedIn site({.already_signed_in = true, .jobs = fixtures::sample_jobs(2)});
  const auto browser = fixtures::start_test_browser();
  // What the details pane reads, and its elements with their roles, in order.
  const auto pane = [&](unsigned build) {
    site.configure([&](fixtures::FakeLinkedInOptions& o) {
      o.build = build;
      o.redesign = build != 0;
    });
    wd::navigate(*browser->session, site.url("/jobs/search/?keywords=Data%20Engineer"));
    return wd::execute_script(*browser->session, R"(
      const pane = [...document.querySelectorAll('[data-job-id]')].find(e => e.querySelector('h1'));
      if (!pane) return null;
      const shape = [...pane.querySelectorAll('*')]
          .map(e => e.tagName + (e.getAttribute('role') ? '/' + e.getAttribute('role') : ''));
      return [pane.innerText.replace(/\s+/g, ' ').trim(), shape.join(' ')];)");
  };
  const nlohmann::json today = pane(0);
  ASSERT_TRUE(today.is_array()) << "the pane did not show";
  for (const unsigned build : {5u, 7u, 10u, 20821u}) {
    const nlohmann::json generated = pane(build);
    ASSERT_TRUE(generated.is_array()) << "build " << build;
    EXPECT_EQ(generated[0], today[0]) << "build " << build << " changed the words";
    EXPECT_NE(generated[1], today[1]) << "build " << build << " kept today's structure";
  }
}

// LinkedIn in another language is said at once, with how to switch it, before anything is sent;
// it does not fail job after job as a changed page.
TEST_F(MarkupRuns, ALinkedInInAnotherLanguageStopsTheRunBeforeAnythingIsSent) {
  const Searched searched = search({.jobs = fixtures::sample_jobs(3), .language = "de"});
  EXPECT_TRUE(searched.applications.empty());
  EXPECT_TRUE(searched.applied.empty());
  EXPECT_THAT(searched.log, HasSubstr("LinkedIn shows its pages in German, and the bot reads "
                                      "LinkedIn only in English, so it stopped before sending "
                                      "anything."));
  EXPECT_THAT(searched.log, Not(HasSubstr("Trying to Apply")));
  ASSERT_TRUE(searched.pause.has_value());
  EXPECT_EQ(searched.pause->reason, store::runctl::PauseReason::kLanguage);
  EXPECT_EQ(searched.pause->detail, "German");
}

}  // namespace
}  // namespace corvane
