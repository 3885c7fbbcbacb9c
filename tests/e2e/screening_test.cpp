// The bot's card and pane steps on the fake LinkedIn site in real headless Chromium, for the
// moments a whole run rarely reaches on its own.
#include "bot/screening.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bot/run_state.h"
#include "browser/clickers_and_finders.h"
#include "browser/page_map.h"
#include "fixtures/browser_harness.h"
#include "fixtures/fake_linkedin.h"
#include "fixtures/test_support.h"
#include "settings/sections.h"

namespace corvane {
namespace {

using browser::webdriver::By;
using testing::Contains;
using testing::ElementsAre;

class Screening : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixtures::browser_available())
        << "Chromium and ChromeDriver are missing: scripts/install-deps.sh installs them";
    testing_support::use_data_dir(dir_.path());
    testing_support::write_text(dir_ / "user_config.json", R"({"settings": {"click_gap": 0}})");
    bot::init_run_state(run_, settings::read_snapshot(), /*interactive_session=*/false);
    browser::clickers_and_finders::configure(0, false);
    site_ = std::make_unique<fixtures::FakeLinkedIn>(fixtures::FakeLinkedInOptions{.jobs = jobs_});
    browser_ = fixtures::start_test_browser();
  }
  browser::webdriver::Session& s() { return *browser_->session; }
  browser::webdriver::Element card(const std::string& id) {
    return browser::webdriver::find_element(s(), By::kXPath,
                                            "//li[@data-occludable-job-id='" + id + "']");
  }

  const std::vector<fixtures::FakeJob> jobs_ = fixtures::sample_jobs(3);
  testing_support::TempDir dir_;
  bot::RunState run_;
  std::unique_ptr<fixtures::FakeLinkedIn> site_;
  std::unique_ptr<fixtures::TestBrowser> browser_;
};

// An Easy Apply dialog left open lies over the list and swallows the next card's click. The retry
// discards it the way every job's end does; a bare Escape would only bring up the "Discard?"
// confirmation, which swallows the retry as well.
TEST_F(Screening, ACardClickSwallowedByALeftoverDialogIsRetriedAfterDiscardingIt) {
  const auto& jobs = jobs_;
  browser::webdriver::navigate(s(), site_->url("/jobs/search/?keywords=Engineer"));
  browser::webdriver::click(
      *browser::page_map::find(s(), browser::page_map::Thing::kEasyApplyButton));
  ASSERT_FALSE(site_->events("dialog_opened").empty());

  const auto element = card(jobs[1].id);
  const auto details = bot::screening::read_card(element);
  EXPECT_EQ(details.job_id, jobs[1].id);
  EXPECT_FALSE(details.says_applied);
  bot::screening::open_card(element, details);
  std::vector<std::string> discarded;
  for (const auto& e : site_->events("discarded")) discarded.push_back(e.job_id);
  EXPECT_THAT(discarded, ElementsAre(jobs[0].id));
  std::vector<std::string> opened;
  for (const auto& e : site_->events("job_opened")) opened.push_back(e.job_id);
  EXPECT_THAT(opened, Contains(jobs[1].id));
}

}  // namespace
}  // namespace corvane
