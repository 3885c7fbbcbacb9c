// The page map's entries in real headless Chromium against small pages: each thing is found by
// the way a person reads it on a page whose class names mean nothing, and by today's class names
// on an older page that lacks the words; a page with neither lacks the thing.
#include "browser/page_map.h"

#include <gtest/gtest.h>

#include <map>

#include "core/error.h"
#include "fixtures/browser_harness.h"
#include "support/logger.h"

namespace corvane {
namespace {

using browser::page_map::Found;
using browser::page_map::Thing;

struct ThingCase {
  Thing thing;
  const char* redesigned;  // the words, roles and links; class names of a new build
  const char* old;         // today's class names and attributes, without the words
  const char* text;        // what the found element reads, when that matters
};

const ThingCase kCases[] = {
    {Thing::kEasyApplyButton,
     R"(<button class="_x1" aria-label="Easy Apply to Engineer at Acme"></button>)",
     R"(<button id="jobs-apply-button-id" class="jobs-apply-button"><svg></svg></button>)", ""},
    {Thing::kExternalApplyButton,
     R"(<button class="_x1" aria-label="Apply to Engineer on company website">Apply</button>)",
     R"(<button class="jobs-apply-button artdeco-button"><svg></svg></button>)", ""},
    {Thing::kResultCard, R"(<ul><li class="_x2" data-occludable-job-id="41">A job</li></ul>)",
     R"(<ul><li class="scaffold-layout__list-item">A job</li></ul>)", "A job"},
    {Thing::kCardTitleLink, R"(<div class="_x3"><a href="/jobs/view/41/">Engineer</a></div>)",
     R"(<div class="artdeco-entity-lockup__title"><a href="#">Engineer</a></div>)", "Engineer"},
    {Thing::kCardCompany,
     R"(<div class="_x3"><a href="/jobs/view/41/">Engineer</a></div><div class="_x4">Acme</div>)",
     R"(<div class="artdeco-entity-lockup__subtitle"><span>Acme</span></div>)", "Acme"},
    {Thing::kTopCard,
     R"(<main><div class="_x5"><div><a href="/company/acme/">Acme</a></div><h1>Engineer</h1>
        <span>2 days ago</span></div></main>)",
     R"(<div class="job-details-jobs-unified-top-card__primary-description-container">
        <span>2 days ago</span></div>)",
     ""},
    {Thing::kJobTitle,
     R"(<div class="_x5"><a href="/company/acme/">Acme</a><h1>Engineer</h1></div>)",
     R"(<div><span class="job-details-jobs-unified-top-card__job-title">Engineer</span></div>)",
     "Engineer"},
    {Thing::kJobCompany,
     R"(<div class="_x5"><div><a href="/company/acme/">Acme</a></div><h1>Engineer</h1></div>)",
     R"(<div class="job-details-jobs-unified-top-card__company-name"><span>Acme</span></div>)",
     "Acme"},
    {Thing::kAboutCompany,
     R"(<section class="_x6"><h2>About the company</h2><p>Robots</p></section>)",
     R"(<section class="jobs-company__box"><p>Robots</p></section>)", ""},
    {Thing::kDescription, R"(<div class="_x7"><h2>About the job</h2><div>Build robots</div></div>)",
     R"(<div class="jobs-box__html-content">Build robots</div>)", "Build robots"},
    {Thing::kHiringTeam,
     R"(<div><h2>Meet the hiring team</h2><div class="_x8"><a href="/in/jordan/">Jordan</a></div></div>)",
     R"(<div class="hirer-card__hirer-information"><a href="/in/jordan/">Jordan</a></div>)",
     "Jordan"},
    {Thing::kAppliedMark, R"(<a class="_x9" href="/jobs/tracker/applied/">See application</a>)",
     R"(<a class="jobs-s-apply__application-link" href="#">See</a>)", ""},
    {Thing::kDailyLimitMessage,
     R"(<div class="_x1" role="alert">You've exceeded the daily application limit</div>)",
     R"(<span class="artdeco-inline-feedback__message">You've exceeded the daily application limit</span>)",
     "You've exceeded the daily application limit"},
    {Thing::kEasyApplyDialog, R"(<div class="_x1" role="dialog"><h2>Apply to Acme</h2></div>)",
     R"(<div class="jobs-easy-apply-modal"><h2>Acme</h2></div>)", ""},
    {Thing::kNextButton, R"(<button class="_x1" aria-label="Continue to next step">Next</button>)",
     R"(<button data-easy-apply-next-button><svg></svg></button>)", ""},
    {Thing::kCloseButton, R"(<button class="_x1" aria-label="Dismiss">x</button>)",
     R"(<button data-test-modal-close-btn>x</button>)", ""},
    {Thing::kDiscardButton, R"(<button class="_x1">Discard</button>)",
     R"(<button data-control-name="discard_application_confirm_btn"><svg></svg></button>)", ""},
    {Thing::kFollowBox,
     R"(<input type="checkbox" id="_x1"><label for="_x1">Follow Acme to stay up to date</label>)",
     R"(<input type="checkbox" id="follow-company-checkbox"><label for="follow-company-checkbox"></label>)",
     ""},
    {Thing::kPageBar,
     R"(<ul class="_x1"><li><button aria-label="Page 1" aria-current="page">1</button></li></ul>)",
     R"(<ul class="jobs-search-pagination__pages"><li><button class="active">1</button></li></ul>)",
     "1"},
    {Thing::kCurrentPage,
     R"(<ul><li><button aria-label="Page 1">1</button></li><li><button aria-label="Page 2"
        aria-current="page">2</button></li></ul>)",
     R"(<ul><li><button>1</button></li><li><button class="active">2</button></li></ul>)", "2"},
    {Thing::kSignInButton, R"(<button class="_x1" type="submit">Sign in</button>)",
     R"(<button class="btn__primary--large" type="submit"><svg></svg></button>)", ""},
    {Thing::kRememberedAccount,
     R"(<form><div class="_x1" role="button">a****@example.org</div></form>)",
     R"(<div class="profile__details">Alex</div>)", ""},
    {Thing::kLocationBox, R"(<input class="_x1" aria-label="City, state, or zip code">)",
     R"(<input id="jobs-search-box-location-id-ember32">)", ""},
    {Thing::kAllFiltersButton, R"(<button class="_x1">All filters</button>)",
     R"(<button class="search-reusables__all-filters-pill-button"><svg></svg></button>)", ""},
};

std::string page_of(const std::string& body) {
  return "<!doctype html><html><head><meta charset='utf-8'></head><body>" + body + "</body></html>";
}

class PageMap : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixtures::browser_available())
        << "Chromium and ChromeDriver are missing: scripts/install-deps.sh installs them";
    support::logger::setup_logging((dir_ / "log.txt").string(), support::logger::LevelSpec{"INFO"});
    std::map<std::string, std::string> pages = {{"/nothing", page_of("<p>Nothing here</p>")}};
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
      pages["/new/" + std::to_string(i)] = page_of(kCases[i].redesigned);
      pages["/old/" + std::to_string(i)] = page_of(kCases[i].old);
    }
    server_ = std::make_unique<fixtures::PageServer>(std::move(pages));
    browser_ = fixtures::start_test_browser();
    browser::page_map::reset_tally();
  }
  void TearDown() override { browser::page_map::reset_tally(); }
  browser::webdriver::Session& s() { return *browser_->session; }
  void open(const std::string& path) { browser::webdriver::navigate(s(), server_->url(path)); }

  testing_support::TempDir dir_;
  std::unique_ptr<fixtures::PageServer> server_;
  std::unique_ptr<fixtures::TestBrowser> browser_;
};

TEST_F(PageMap, EachThingIsFoundByItsWordsOnANewBuildAndByItsClassesOnAnOldOne) {
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const ThingCase& c = kCases[i];
    SCOPED_TRACE(std::string(browser::page_map::name(c.thing)));
    for (const bool redesigned : {true, false}) {
      SCOPED_TRACE(redesigned ? "new build" : "old build");
      browser::page_map::reset_tally();
      open(std::string(redesigned ? "/new/" : "/old/") + std::to_string(i));
      const auto found = browser::page_map::find(s(), c.thing);
      ASSERT_TRUE(found.has_value());
      if (*c.text) {
        EXPECT_EQ(browser::webdriver::text(*found), c.text);
      }
      const browser::page_map::Tally tally = browser::page_map::tally()[c.thing];
      EXPECT_EQ(browser::page_map::verdict(tally),
                redesigned ? Found::kSemantic : Found::kFallback);
      // The fallback is never tried while the words are there.
      if (redesigned) {
        EXPECT_EQ(tally.fallback, 0);
      }
    }
  }
}

TEST_F(PageMap, APageWithoutTheThingSaysSoInPlainWords) {
  open("/nothing");
  EXPECT_FALSE(browser::page_map::find(s(), Thing::kEasyApplyButton).has_value());
  try {
    (void)browser::page_map::need(s(), Thing::kEasyApplyButton, 0.5);
    FAIL() << "a page without the button needs to say so";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind, ErrorKind::kPageChanged);
    EXPECT_STREQ(e.what(), "LinkedIn's page changed: couldn't find the Easy Apply button");
  }
  EXPECT_EQ(browser::page_map::verdict(browser::page_map::tally()[Thing::kEasyApplyButton]),
            Found::kMissing);
  EXPECT_EQ(browser::page_map::tally()[Thing::kEasyApplyButton].missing, 2);
}

// A run says once, not on every job, that it needed LinkedIn's old class names.
TEST_F(PageMap, AFallbackIsLoggedOncePerThing) {
  open("/old/0");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(browser::page_map::find(s(), Thing::kEasyApplyButton));
  const std::string log = testing_support::read_text(dir_ / "log.txt");
  const std::string said = "the bot found the Easy Apply button only by LinkedIn's old class names";
  ASSERT_NE(log.find(said), std::string::npos) << log;
  EXPECT_EQ(log.find(said, log.find(said) + 1), std::string::npos) << log;
  EXPECT_EQ(browser::page_map::tally()[Thing::kEasyApplyButton].fallback, 3);
}

}  // namespace
}  // namespace corvane
