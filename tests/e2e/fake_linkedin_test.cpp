// The fake LinkedIn site in real headless Chromium, driven by our WebDriver client the way the
// bot drives the real site: every locator the bot relies on is there, and what the browser sent
// back is on the site's record.
#include "fixtures/fake_linkedin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "browser/clickers_and_finders.h"
#include "fixtures/browser_harness.h"
#include "support/logger.h"

namespace corvane {
namespace {

namespace cf = browser::clickers_and_finders;
namespace keys = browser::webdriver::keys;
using namespace std::chrono_literals;
using browser::webdriver::By;
using browser::webdriver::Element;
using fixtures::FakeLinkedIn;
using fixtures::FakeLinkedInOptions;
using fixtures::FieldKind;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

// The site's markup as the real site spells it today, class names included: this file checks
// the fixture, not the bot.
namespace {
// Sign-in page.
inline constexpr const char* kSignInButton = "//button[normalize-space(.)=\"Sign in\"]";

// Search box and filter panel.
inline constexpr const char* kLocationBox =
    ".//input[@aria-label='City, state, or zip code'and not(@disabled)]";
// The test compares the whole class attribute, so the label must carry exactly these two classes
// in this order; one more class on it and nothing matches. Clicking this label is how the search
// box is entered when the location box takes no input.
inline constexpr const char* kKeywordsLabel =
    ".//label[@class='jobs-search-box__input-icon jobs-search-box__keywords-label']";
// XPath 1.0 has no lower-case function, so translate maps A to Z onto a to z before the
// comparison. A label such as "Apply current filters to show 12 results" matches whatever its
// capitals, and leaving the end of the phrase out keeps the number of results free.
inline constexpr const char* kShowResults =
    "//button[contains(translate(@aria-label, \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\", "
    "\"abcdefghijklmnopqrstuvwxyz\"), \"apply current filters to show\")]";

// A result card and the details pane.
inline constexpr const char* kCardTitle =
    ".//div[contains(@class,'artdeco-entity-lockup__title')]//a";
inline constexpr const char* kCardCompany =
    ".//div[contains(@class,'artdeco-entity-lockup__subtitle')]";
// The leading dot keeps the search inside the element it is called on. Without it, every card
// would yield the place of the first card on the page.
inline constexpr const char* kCardPlace =
    ".//ul[contains(@class,'job-card-container__metadata-wrapper')]//span[@dir='ltr']";
// The space before "ago" is part of the match: "3 days ago" qualifies, a place like "Chicago" does
// not. The text of nested elements counts too, so an outer span around the date would match before
// the inner one.
inline constexpr const char* kPostedSpan = ".//span[contains(normalize-space(), \" ago\")]";
// This accepts the button by id or by class and says nothing about the kind of application, so it
// matches an external Apply button as well as an Easy Apply one. Jobs whose apply control is a
// link have no match here, which the pane test uses as its absent case.
inline constexpr const char* kApplyButton =
    ".//button[@id='jobs-apply-button-id' or contains(@class,'jobs-apply-button')]";
// The label is what separates Easy Apply from an external application, since both are buttons. The
// comparison is case-sensitive.
inline constexpr const char* kEasyApplyByLabel =
    ".//button[contains(@class,'jobs-apply-button') and contains(@aria-label, 'Easy Apply')]";

// The Easy Apply dialog.
inline constexpr const char* kNextButton =
    ".//button[@aria-label=\"Continue to next step\" or contains(normalize-space(.), \"Next\")]";
// Unlike the Next locator, the visible text has to equal "Review" after trimming; a longer text
// matches through the aria-label alone. Looser matching on the text could pick up some other
// button that merely mentions a review.
inline constexpr const char* kReviewButton =
    ".//button[@aria-label=\"Review your application\" or normalize-space(.)=\"Review\"]";
inline constexpr const char* kSubmitButton =
    ".//button[@aria-label=\"Submit application\" or normalize-space(.)=\"Submit application\"]";
inline constexpr const char* kCloseButton = ".//button[@data-test-modal-close-btn]";
// Either the control name or the visible word is enough. The word is matched with its capital D,
// as a substring of the button's whole text.
inline constexpr const char* kDiscardButton =
    ".//button[@data-control-name='discard_application_confirm_btn' or "
    "contains(normalize-space(.), 'Discard')]";
inline constexpr const char* kFollowBox =
    ".//input[@id='follow-company-checkbox' and @type='checkbox']";
}  // namespace

// The tests share one pattern: start() brings up a site and a browser, open() and the element
// calls drive the page, then the site's own record is compared with what was done. Nothing but
// start() fills the two pointers, so s(), open() and every look at site_ must come after it.
class FakeLinkedInSite : public testing::Test {
 protected:
  // A fatal failure in SetUp keeps gtest from running the test body, so a machine without the
  // browser reports this message as a failure instead of dereferencing a browser that was never
  // started.
  void SetUp() override {
    ASSERT_TRUE(fixtures::browser_available())
        << "Chromium and ChromeDriver are missing: scripts/install-deps.sh installs them";
  }
  // The options are taken by value, so a test can go on comparing the page with its own copy after
  // the call. Calling it again replaces both the site and the browser; the tests that loop over
  // cases rely on this to compare the complete list of visits or sign-ins for one case. Any
  // element or session reference from before the second call is then dead.
  void start(FakeLinkedInOptions options = {}) {
    site_ = std::make_unique<FakeLinkedIn>(std::move(options));
    browser_ = fixtures::start_test_browser();
  }
  browser::webdriver::Session& s() { return *browser_->session; }
  void open(const std::string& path) { browser::webdriver::navigate(s(), site_->url(path)); }

  // The first displayed match, waited for as the bot waits.
  Element visible(const browser::webdriver::Context& context, const std::string& xpath,
                  std::chrono::milliseconds timeout = 5s) {
    // The search is repeated from scratch on each try, 50 ms apart, so elements the page adds or
    // replaces in the meantime are found. Matches are tried in document order and the undisplayed
    // ones passed over, which is how the zero-size copies of the sign-in fields are skipped.
    // Callers that drop the result use it just as a wait.
    return browser::webdriver::wait_until(
        [&]() -> std::optional<Element> {
          for (const Element& e : browser::webdriver::find_elements(context, By::kXPath, xpath)) {
            if (browser::webdriver::is_displayed(e)) return e;
          }
          return std::nullopt;
        },
        timeout, xpath, 50ms);
  }
  // This looks once, without waiting, and counts elements that are in the page but not displayed.
  // To assert that something is absent it is the stricter question; to assert that something has
  // appeared, wait with visible() first.
  bool present(const browser::webdriver::Context& context, const std::string& xpath) {
    return !browser::webdriver::find_elements(context, By::kXPath, xpath).empty();
  }
  // The part may stand anywhere in the address, and an address that already contains it ends the
  // wait at once. Pass something the previous address lacks, such as "start=2" after a search
  // without a start, or the next read may still see the old page.
  void wait_for_url(const std::string& part) {
    (void)browser::webdriver::wait_until(
        [&]() -> std::optional<bool> {
          // wait_until goes on while it gets nullopt, so the wrapped true is only the signal to
          // stop; its value is thrown away by the cast above.
          if (browser::webdriver::current_url(s()).find(part) != std::string::npos) return true;
          return std::nullopt;
        },
        5s, "an address with " + part, 50ms);
  }
  // The tests keep this element while they go from page to page and look up buttons and fields
  // below it, so the dialog's outer node must survive a page change.
  Element dialog() { return visible(s(), "//div[contains(@class,'jobs-easy-apply-modal')]"); }
  // The order is that of the page, which the page bar test compares with the order of the jobs. A
  // card without a value would still add an empty entry, so the size stays the number of cards.
  std::vector<std::string> card_ids() {
    std::vector<std::string> ids;
    for (const Element& card :
         browser::webdriver::find_elements(s(), By::kXPath, "//li[@data-occludable-job-id]")) {
      ids.push_back(browser::webdriver::attribute(card, "data-occludable-job-id").value_or(""));
    }
    return ids;
  }
  // Both halves are always written, so an empty one is visible: "|Dubai" is an event without a
  // job, and an id followed by a bare "|" one without a detail. As the site's order is kept,
  // ElementsAre on the result also proves that no further event of that kind happened.
  std::vector<std::string> event_details(std::string_view kind) {
    std::vector<std::string> out;
    for (const auto& e : site_->events(kind)) out.push_back(e.job_id + "|" + e.detail);
    return out;
  }

  // Members are destroyed in reverse order of declaration, so the browser goes first and the site
  // it has open is still there until then. Swapping the two lines would turn that round.
  std::unique_ptr<FakeLinkedIn> site_;
  std::unique_ptr<fixtures::TestBrowser> browser_;
};

// ---------------------------------------------------------------------------------- sign-in

struct SignInCase {
  // gtest builds the test's name from this, so it must be unique among the cases and consist of
  // letters, digits or underscores.
  const char* name;
  bool remembered;       // the login page offers the remembered account only
  const char* password;  // typed into the form; nullptr: the remembered account is clicked
  // Compared as the end of the address, because the site's host and port come before it.
  const char* lands_on;  // the address the window ends on
  // Chooses how the test waits and which of the two follow-up checks it makes, and is itself
  // compared with the site's record.
  bool succeeded;
  std::vector<std::string> visits;  // pages served, the checks after the sign-in included
};

// Named in the test list by its name: gtest would otherwise print the record's bytes, addresses
// included, and the test's name would change from one build to the next.
void PrintTo(const SignInCase& c, std::ostream* out) { *out << c.name; }

// The browser fixture derives from plain testing::Test, so the parameter comes in through the
// separate interface, which supplies GetParam().
class FakeLinkedInSignIn : public FakeLinkedInSite,
                           public testing::WithParamInterface<SignInCase> {};

// The sign-in is checked from three sides: the address the window lands on, the attempt as the
// site recorded it, and a second page load that shows whether a session exists. The list of visits
// at the end covers all these steps, so adding a navigation here means changing the lists in the
// cases below.
TEST_P(FakeLinkedInSignIn, LandsWhereTheRealSiteWould) {
  const SignInCase& c = GetParam();
  start({.remembered_account = c.remembered});
  open("/login");
  if (c.password) {
    // The zero-size copies come first; only the visible fields may receive the text.
    const auto emails = browser::webdriver::find_elements(s(), By::kCss, "input[type='email']");
    // Fatal, because the next line indexes the list. Two matches are the hidden copy and the field
    // a person sees.
    ASSERT_EQ(emails.size(), 2u);
    EXPECT_FALSE(browser::webdriver::is_displayed(emails[0]));
    (void)browser::webdriver::find_element(s(), By::kLinkText, "Forgot password?");
    browser::webdriver::send_keys(visible(s(), "//input[@type='email']"), "seeker@example.org");
    browser::webdriver::send_keys(visible(s(), "//input[@type='password']"), c.password);
    browser::webdriver::click(visible(s(), kSignInButton));
  } else {
    // The remembered account's page has no password form, so the missing link tells it apart from
    // the form page before anything is clicked.
    EXPECT_TRUE(browser::webdriver::find_elements(s(), By::kLinkText, "Forgot password?").empty());
    browser::webdriver::click(
        browser::webdriver::find_element(s(), By::kClassName, "profile__details"));
  }
  // The two outcomes need different waits. After a wrong password the address is still the login
  // page's, so waiting for an address would end before the answer came; the alert is the thing
  // that is new.
  if (c.succeeded) {
    wait_for_url("/feed");
  } else {
    (void)visible(s(), "//*[@role='alert']");
  }
  EXPECT_THAT(browser::webdriver::current_url(s()), EndsWith(c.lands_on));

  const auto attempts = site_->sign_ins();
  // Fatal, because the checks below read the first entry. It also proves that one click led to one
  // attempt.
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].via, c.password ? "form" : "remembered account");
  EXPECT_EQ(attempts[0].email, "seeker@example.org");
  // The remembered account sends no password; its null pointer is turned into an empty string
  // here, since a null cannot be compared as text.
  EXPECT_EQ(attempts[0].password, c.password ? c.password : "");
  // This is the site's side of the check above: the typed text reached the visible fields and left
  // the zero-size copies blank.
  EXPECT_TRUE(attempts[0].hidden_copies_empty);
  EXPECT_EQ(attempts[0].succeeded, c.succeeded);

  if (c.succeeded) {
    EXPECT_EQ(browser::webdriver::title(s()), "Feed | LinkedIn");
    EXPECT_TRUE(browser::webdriver::find_elements(s(), By::kLinkText, "Sign in").empty());
    open("/login");  // the session cookie makes the login page send the window to the feed
    EXPECT_THAT(browser::webdriver::current_url(s()), EndsWith("/feed/"));
  } else {
    EXPECT_THAT(
        browser::webdriver::text(browser::webdriver::find_element(s(), By::kCss, "[role='alert']")),
        HasSubstr("Wrong email or password"));
    (void)browser::webdriver::find_element(s(), By::kLinkText, "Join now");
    (void)browser::webdriver::find_element(s(), By::kXPath, kSignInButton);
    open("/feed/");  // no session: the feed sends the window back to sign in
    EXPECT_THAT(browser::webdriver::current_url(s()), EndsWith("/login"));
  }
  // Redirects count as visits of their own. With the right password the pages are the login, the
  // feed, then the login again with the feed it passes on to, four in all. With the wrong one they
  // are the login, then the feed and the login it sends back to; the failed attempt itself serves
  // no page.
  EXPECT_EQ(site_->visits(), c.visits);
}

INSTANTIATE_TEST_SUITE_P(FakeLinkedIn, FakeLinkedInSignIn,
                         testing::Values(SignInCase{"RightPassword",
                                                    false,
                                                    "correct-horse-42",
                                                    "/feed/",
                                                    true,
                                                    {"/login", "/feed/", "/login", "/feed/"}},
                                         SignInCase{"WrongPassword",
                                                    false,
                                                    "wrong-password",
                                                    "/login",
                                                    false,
                                                    {"/login", "/feed/", "/login"}},
                                         SignInCase{"RememberedAccount",
                                                    true,
                                                    nullptr,
                                                    "/feed/",
                                                    true,
                                                    {"/login", "/feed/", "/login", "/feed/"}}),
                         [](const testing::TestParamInfo<SignInCase>& param) {
                           // Without this function the tests would be numbered 0, 1 and 2; with it
                           // a single case can be picked by name, for example WrongPassword.
                           return param.param.name;
                         });

// The person at the Chrome window signs in with the site's account: the page open at the time
// acts (the one after a wrong password included, so no new sign-in page is served), and the
// remembered account's page goes to the form first.
TEST_F(FakeLinkedInSite, SigningInByHandLandsOnTheFeedAsItsOwnAttempt) {
  // The two cases differ in what is open when the person steps in: a form that has just refused a
  // password, or the remembered account's page. Both must end on the feed with the same last
  // attempt.
  struct ByHandCase {
    const char* name;
    bool remembered;
    const char* first_password;  // typed before the person steps in; nullptr: none
    std::vector<std::string> vias;
    std::vector<std::string> visits;
  };
  const ByHandCase cases[] = {
      {"after a wrong password",
       false,
       "wrong-password",
       {"form", "by hand"},
       {"/login", "/feed/"}},
      {"remembered account", true, nullptr, {"by hand"}, {"/login", "/login?another=1", "/feed/"}},
  };
  for (const ByHandCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new site and browser for each case, so the attempts and visits below belong to this case
    // alone and no session carries over.
    start({.remembered_account = c.remembered});
    open("/login");
    if (c.first_password) {
      browser::webdriver::send_keys(visible(s(), "//input[@type='email']"), "seeker@example.org");
      browser::webdriver::send_keys(visible(s(), "//input[@type='password']"), c.first_password);
      browser::webdriver::click(visible(s(), kSignInButton));
      (void)visible(s(), "//*[@role='alert']");
    }
    site_->sign_in_by_hand();
    wait_for_url("/feed/");
    EXPECT_EQ(browser::webdriver::title(s()), "Feed | LinkedIn");

    const auto attempts = site_->sign_ins();
    std::vector<std::string> vias;
    // Only the way of each attempt is collected, in order, so the first case shows the refused
    // form attempt still on record before the one made by hand.
    for (const auto& a : attempts) vias.push_back(a.via);
    EXPECT_EQ(vias, c.vias);
    // back() on an empty vector is undefined, so the test has to stop here if nothing was
    // recorded.
    ASSERT_FALSE(attempts.empty());
    EXPECT_EQ(attempts.back().email, "seeker@example.org");
    EXPECT_EQ(attempts.back().password, "correct-horse-42");
    EXPECT_TRUE(attempts.back().hidden_copies_empty);
    EXPECT_TRUE(attempts.back().succeeded);
    // One event although the first case has two attempts: a refused attempt is recorded as an
    // attempt, not as a sign-in.
    EXPECT_EQ(site_->events("signed_in").size(), 1u);
    EXPECT_EQ(site_->visits(), c.visits);
  }
}

// ---------------------------------------------------------------------------------- search

// What a redesigned build changes and what it keeps, read from the live page: the names left
// unrenamed (classes and ids without the build's prefix, data-test attributes), the page's text,
// and the layout the style sheet gives (the sign-in page's zero-size copies stay zero-size).
TEST_F(FakeLinkedInSite, ARedesignedBuildRenamesEveryNameAndKeepsEveryWord) {
  // The script walks every element of the live page, displayed or not, and gathers each class, id
  // and data-test attribute that lacks the build's "_rd" prefix. Repeats stay in the list, which
  // does no harm, as the test asks just whether it is empty or contains a given name.
  constexpr const char* kUnrenamed = R"(
    const names = [];
    for (const e of document.querySelectorAll('*')) {
      for (const c of e.classList) if (!c.startsWith('_rd')) names.push('class ' + c);
      if (e.id && !e.id.startsWith('_rd')) names.push('id ' + e.id);
      for (const a of e.getAttributeNames()) if (a.startsWith('data-test')) names.push(a);
    }
    return names;)";
  // Runs the same steps on a site of either build and returns what it saw. The texts have three
  // entries: the login page's text, whether the hidden email copy is displayed, and the text of
  // the search page with its dialog open. Both runs must take the same steps, or the lists could
  // not be compared entry by entry.
  const auto read = [&](bool redesign) {
    start({.jobs = fixtures::sample_jobs(2), .redesign = redesign});
    std::vector<std::string> texts;
    std::vector<std::string> unrenamed;
    // innerText is the text as rendered, so it depends on the style sheet as well as on the
    // markup. If renaming a class lost the rule that hides something, the texts of the two builds
    // would differ.
    const auto look = [&] {
      texts.push_back(browser::webdriver::execute_script(s(), "return document.body.innerText;")
                          .get<std::string>());
      for (const auto& name : browser::webdriver::execute_script(s(), kUnrenamed)) {
        unrenamed.push_back(name.get<std::string>());
      }
    };
    open("/login");
    look();
    // The bool is promoted to int, so this entry is "0" or "1". The field is found by its name
    // attribute, because its classes and ids change with the build.
    texts.push_back(std::to_string(browser::webdriver::is_displayed(
        browser::webdriver::find_element(s(), By::kName, "hidden_session_key"))));
    open("/jobs/search/?keywords=Engineer");
    // The label and the role are used as locators here since they have to work on both builds; an
    // id or class would find the button on the old one only.
    browser::webdriver::click(visible(s(), "//button[contains(@aria-label, 'Easy Apply')]"));
    (void)visible(s(), "//*[@role='dialog']");
    look();
    return std::pair{texts, unrenamed};
  };
  const auto [old_texts, old_names] = read(false);
  const auto [new_texts, new_names] = read(true);
  EXPECT_THAT(old_names, testing::Contains("id jobs-apply-button-id"));  // the check can see them
  EXPECT_THAT(old_names, testing::Contains("data-test-form-element"));
  // Empty over both looks, so neither the login page nor the search page with its dialog may keep
  // a single old name.
  EXPECT_THAT(new_names, testing::IsEmpty());
  EXPECT_EQ(new_texts, old_texts);
  EXPECT_EQ(new_texts[1], "0");  // the hidden copy of the email field is still not shown
}

// Three jobs are set up so that each special trait sits on one card: the second has the applied
// mark, the third is verified, the first is plain. The checks in the loop depend on these
// positions.
TEST_F(FakeLinkedInSite, SearchPageShowsCardsWithEveryLocator) {
  FakeLinkedInOptions options;
  options.jobs = fixtures::sample_jobs(3);
  options.jobs[1].applied_mark = true;
  options.jobs[2].verified = true;
  options.already_signed_in = true;
  start(options);
  open("/jobs/search/?keywords=Python%20Developer&location=Dubai");

  EXPECT_EQ(browser::webdriver::title(s()),
            "Python Developer jobs in Dubai, United Arab Emirates | LinkedIn");
  // In this setup the first match has to be a displayed box. The test of the dropped location
  // turns on an option under which the same locator finds a box that refuses input.
  EXPECT_TRUE(browser::webdriver::is_displayed(
      browser::webdriver::find_element(s(), By::kXPath, kLocationBox)));
  (void)browser::webdriver::find_element(s(), By::kXPath, kKeywordsLabel);
  (void)browser::webdriver::find_element(s(), By::kXPath, ".//button[@aria-label='Cancel']");
  (void)visible(s(), "//button[normalize-space()=\"All filters\"]");

  const auto cards =
      browser::webdriver::find_elements(s(), By::kXPath, "//li[@data-occludable-job-id]");
  ASSERT_EQ(cards.size(), 3u);
  // The expected labels are spelled out because they are not always the bare job title: the
  // verified job's label ends in "with verification".
  const std::string titles[] = {"Software Engineer", "Senior Python Developer",
                                "Data Analyst with verification"};
  for (std::size_t i = 0; i < cards.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& job = options.jobs[i];
    // The attribute comes back as an optional, so a card that lacks it compares unequal instead of
    // passing as an empty text.
    EXPECT_EQ(browser::webdriver::attribute(cards[i], "data-occludable-job-id"), job.id);
    EXPECT_EQ(browser::webdriver::attribute(
                  browser::webdriver::find_element(cards[i], By::kXPath, kCardTitle), "aria-label"),
              titles[i]);
    EXPECT_EQ(browser::webdriver::text(
                  browser::webdriver::find_element(cards[i], By::kXPath, kCardCompany)),
              job.company);
    EXPECT_EQ(browser::webdriver::text(
                  browser::webdriver::find_element(cards[i], By::kXPath, kCardPlace)),
              job.place);
    const auto marks = browser::webdriver::find_elements(cards[i], By::kClassName,
                                                         "job-card-container__footer-job-state");
    // The third argument of the check is 1 for the second card and 0 for the others, so a mark
    // that spills over to a neighbouring card fails as well as one that is missing.
    EXPECT_EQ(marks.size(), i == 1 ? 1u : 0u);
    if (!marks.empty()) {
      EXPECT_EQ(browser::webdriver::text(marks[0]), "Applied");
    }
  }
  // The record shows both what the address said and what the site made of it: "Python%20Developer"
  // is decoded, "Dubai" is kept as asked and resolved to a full place, and an address without a
  // start counts as page 1.
  const auto searches = site_->searches();
  ASSERT_EQ(searches.size(), 1u);
  EXPECT_EQ(searches[0].keywords, "Python Developer");
  EXPECT_EQ(searches[0].location, "Dubai");
  EXPECT_EQ(searches[0].place, "Dubai, United Arab Emirates");
  EXPECT_EQ(searches[0].page, 1);
  // A member who is signed in already sees no sign-in links, and the login page passes on.
  EXPECT_TRUE(browser::webdriver::find_elements(s(), By::kLinkText, "Sign in").empty());
  open("/login");
  EXPECT_THAT(browser::webdriver::current_url(s()), EndsWith("/feed/"));
}

TEST_F(FakeLinkedInSite, OpeningACardShowsThePaneOfThatJob) {
  using fixtures::ApplyKind;
  FakeLinkedInOptions options;
  // Four jobs for the four forms of the apply area. The first keeps its default, an Easy Apply
  // button; the others become an external button, an already applied job and an Easy Apply link.
  options.jobs = fixtures::sample_jobs(4);
  options.jobs[1].apply = ApplyKind::kExternal;
  options.jobs[2].applied_before = true;
  options.jobs[3].apply = ApplyKind::kEasyApplyLink;
  start(options);
  open("/jobs/search/?keywords=Engineer");

  // One entry per job, at the same index as in options.jobs. Each pairs a locator that must match
  // with one that would match if the pane showed the wrong kind of job.
  struct PaneCase {
    const char* present;  // the apply area this job shows
    const char* absent;
  };
  const PaneCase cases[] = {
      {".//button[@id='jobs-apply-button-id' and contains(@aria-label, 'Easy Apply')]"
       "[.//span[normalize-space(.)='Easy Apply']]",
       ".//a[contains(@class,'jobs-s-apply__application-link')]"},
      {".//button[@id='jobs-apply-button-id' and not(contains(@aria-label, 'Easy Apply'))]",
       kEasyApplyByLabel},
      {".//a[contains(@class,'jobs-s-apply__application-link')]", kApplyButton},
      {".//a[contains(@href, 'openSDUIApplyFlow=true')]", kApplyButton},
  };
  // Backwards, so each click changes what the pane shows.
  for (int i = 3; i >= 0; --i) {
    // The index counts down to 0 and ends at -1, which is why it is signed; with an unsigned type
    // the condition would hold for ever.
    SCOPED_TRACE(i);
    const auto& job = options.jobs[i];
    const Element card = browser::webdriver::find_element(
        s(), By::kXPath, "//li[@data-occludable-job-id='" + job.id + "']");
    browser::webdriver::click(browser::webdriver::find_element(card, By::kXPath, kCardTitle));

    // The whole pane is compared with this job's data, not just the apply button, so a part left
    // over from the previously opened job would show up wherever the two jobs differ.
    const Element top = browser::webdriver::find_element(
        s(), By::kClassName, "job-details-jobs-unified-top-card__primary-description-container");
    EXPECT_EQ(
        browser::webdriver::text(browser::webdriver::find_element(top, By::kXPath, kPostedSpan)),
        job.posted);
    EXPECT_THAT(browser::webdriver::text(
                    browser::webdriver::find_element(s(), By::kClassName, "jobs-company__box")),
                HasSubstr(job.about_company));
    EXPECT_EQ(browser::webdriver::text(
                  browser::webdriver::find_element(s(), By::kClassName, "jobs-box__html-content")),
              job.description);
    const auto hirers =
        browser::webdriver::find_elements(s(), By::kClassName, "hirer-card__hirer-information");
    // A job without a hirer must show no card at all rather than an empty one. With no hirer the
    // details below are skipped.
    ASSERT_EQ(hirers.size(), job.hirer_name.empty() ? 0u : 1u);
    if (!hirers.empty()) {
      EXPECT_EQ(browser::webdriver::text(
                    browser::webdriver::find_element(hirers[0], By::kTagName, "span")),
                job.hirer_name);
      // The property gives the address as the browser resolved it, so it is compared with a full
      // address. The expected path has two values, one for the first job and one for any other; a
      // sample job with a third hirer would need a change here.
      EXPECT_EQ(browser::webdriver::property(
                    browser::webdriver::find_element(hirers[0], By::kTagName, "a"), "href"),
                site_->url("/in/" + std::string(i == 0 ? "jordan-lee" : "priya-nair") + "/"));
    }
    EXPECT_TRUE(present(s(), cases[i].present));
    EXPECT_FALSE(present(s(), cases[i].absent));
  }
  // Four clicks, four events: loading the search page adds none.
  EXPECT_EQ(site_->events("job_opened").size(), 4u);

  // The job's own address shows the same pane.
  open("/jobs/view/" + options.jobs[0].id + "/");
  EXPECT_EQ(browser::webdriver::title(s()), "Software Engineer | Acme Robotics | LinkedIn");
  EXPECT_TRUE(present(s(), cases[0].present));

  // Once the daily limit is reached, an Easy Apply job shows LinkedIn's feedback instead.
  site_->configure([](FakeLinkedInOptions& o) { o.daily_limit_after = 0; });
  // The option is changed on the running site, so the page is loaded again to be built with it. A
  // limit of 0 counts as reached before any application has been sent.
  open("/jobs/search/?keywords=Engineer");
  EXPECT_FALSE(present(s(), kApplyButton));
  EXPECT_THAT(browser::webdriver::text(browser::webdriver::find_element(
                  s(), By::kClassName, "artdeco-inline-feedback__message")),
              HasSubstr("exceeded the daily application limit"));
}

TEST_F(FakeLinkedInSite, DroppedLocationComesBackThroughTheSearchBox) {
  // The first option makes the site strip the location from the address it was given, the second
  // makes the location box refuse direct input. Together they leave the keyboard as the way to put
  // the place back.
  start({.drop_location = true, .location_box_refuses_input = true});
  open("/jobs/search/?keywords=Data%20Analyst&location=Dubai");
  EXPECT_THAT(browser::webdriver::current_url(s()), Not(HasSubstr("location=")));
  EXPECT_EQ(browser::webdriver::title(s()), "Data Analyst jobs in United States | LinkedIn");

  // The first location box is a zero-size copy that takes no input...
  EXPECT_THROW(
      browser::webdriver::clear(browser::webdriver::find_element(s(), By::kXPath, kLocationBox)),
      Error);
  // ...so the way in is the keywords label, two Tabs and typing over the selection.
  browser::webdriver::click(browser::webdriver::find_element(s(), By::kXPath, kKeywordsLabel));
  // These keys go to whatever has the focus, not to a named element, so the click on the label
  // just above has to come first and the number of Tabs has to fit the order of the fields.
  auto actions = browser::webdriver::make_actions(s());
  actions.send_keys(keys::kTab).send_keys(keys::kTab).perform();
  // Selecting everything makes the next text replace the old one instead of being added to it.
  // Control has to be released before typing, or the letters would be taken as shortcuts.
  actions.key_down(keys::kControl).send_keys("a").key_up(keys::kControl).perform();
  actions.send_keys("Dubai").send_keys(keys::kEnter).perform();
  wait_for_url("location=Dubai");
  EXPECT_EQ(browser::webdriver::title(s()),
            "Data Analyst jobs in Dubai, United Arab Emirates | LinkedIn");
  EXPECT_THAT(event_details("location_typed"), ElementsAre("|Dubai"));
  browser::webdriver::click(
      browser::webdriver::find_element(s(), By::kXPath, ".//button[@aria-label='Cancel']"));
}

TEST_F(FakeLinkedInSite, FilterPanelRecordsWhatTheBotsPrimitivesSelected) {
  testing_support::TempDir dir;
  // The data folder is set before the log is opened, and both lie in a temporary folder, so the
  // log read at the end holds this run's lines.
  testing_support::use_data_dir(dir.path());
  support::logger::setup_logging((dir / "log.txt").string(), support::logger::LevelSpec{"INFO"});
  cf::configure(0, false);
  start();
  open("/jobs/search/?keywords=Engineer&location=London");

  // These steps are fatal on failure because each needs the one before: without the open panel
  // there is nothing to select, and the later checks would only repeat the same fault.
  ASSERT_TRUE(cf::wait_xp_click(s(), "//button[normalize-space()=\"All filters\"]").has_value());
  ASSERT_TRUE(cf::wait_span_click(s(), "Most recent").has_value());
  ASSERT_TRUE(cf::wait_span_click(s(), "Past week").has_value());
  cf::multi_select(s(), {"Mid-Senior level", "Director"});
  auto actions = browser::webdriver::make_actions(s());
  // The actions object is handed over so that the company missing from the list can be typed in.
  // The other calls do without it, since their choices are on the panel already.
  cf::multi_select(s(), {"Globex Systems", "Contoso"}, &actions);  // Contoso is not offered
  cf::multi_select(s(), {"Full-time"});
  cf::multi_select(s(), {"Remote"});
  cf::boolean_button_click(s(), actions, "Easy Apply");
  cf::boolean_button_click(s(), actions, "Under 10 applicants");
  ASSERT_TRUE(cf::wait_span_click(s(), "$100,000+").has_value());
  ASSERT_TRUE(cf::wait_xp_click(s(), kShowResults).has_value());
  wait_for_url("f_AL=true");

  const auto filters = site_->filters();
  ASSERT_EQ(filters.size(), 1u);
  // A reference into the local copy of the records, so it stays valid to the end of the test.
  // Looking a section up with at() throws if the panel did not report it, which fails the test by
  // itself.
  const auto& chosen = filters[0].chosen;
  using List = std::vector<std::string>;
  EXPECT_EQ(chosen.at("Sort by"), List{"Most recent"});
  EXPECT_EQ(chosen.at("Date posted"), List{"Past week"});
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // comma in the list would split the macro's arguments.
  EXPECT_EQ(chosen.at("Experience level"), (List{"Mid-Senior level", "Director"}));
  EXPECT_EQ(chosen.at("Company"), (List{"Globex Systems", "Contoso"}));
  EXPECT_EQ(chosen.at("Job type"), List{"Full-time"});
  EXPECT_EQ(chosen.at("On-site/remote"), List{"Remote"});
  EXPECT_EQ(chosen.at("Salary"), List{"$100,000+"});
  // A section nobody touched is still reported, with an empty list.
  EXPECT_EQ(chosen.at("Benefits"), List{});
  // The map is compared whole, so the two switches left alone must be reported as off, and a click
  // that landed on the wrong switch would be seen.
  EXPECT_EQ(filters[0].switches, (std::map<std::string, bool>{{"Easy Apply", true},
                                                              {"Fair Chance Employer", false},
                                                              {"In your network", false},
                                                              {"Under 10 applicants", true}}));
  EXPECT_THAT(event_details("company_added"), ElementsAre("|Contoso"));
  EXPECT_TRUE(site_->searches().back().easy_apply_only);
  // The log is kept at INFO, which lets warnings through, so this fails if any step above got by
  // with just a warning.
  EXPECT_THAT(testing_support::read_text(dir / "log.txt"), Not(HasSubstr("WARNING")));
}

TEST_F(FakeLinkedInSite, PageBarMovesAndCanBeAbsent) {
  FakeLinkedInOptions options;
  options.jobs = fixtures::sample_jobs(5);
  // Five jobs at two a page make three pages, the last with one job; the count of page buttons
  // below follows from this.
  options.jobs_per_page = 2;
  start(options);
  open("/jobs/search/?keywords=Engineer");
  // The bar is looked up anew on each call, since going to another page leaves the elements of the
  // old one stale. The variable called bar further down is for that reason not used after the
  // click on page 2.
  const auto active = [&] {
    const Element bar =
        browser::webdriver::find_element(s(), By::kClassName, "jobs-search-pagination__pages");
    return browser::webdriver::text(
        browser::webdriver::find_element(bar, By::kXPath, ".//button[contains(@class, 'active')]"));
  };
  EXPECT_EQ(active(), "1");
  EXPECT_THAT(card_ids(), ElementsAre(options.jobs[0].id, options.jobs[1].id));

  const Element bar =
      browser::webdriver::find_element(s(), By::kClassName, "jobs-search-pagination__pages");
  EXPECT_EQ(browser::webdriver::find_elements(bar, By::kXPath,
                                              ".//button[starts-with(@aria-label, 'Page ')]")
                .size(),
            3u);
  browser::webdriver::click(
      browser::webdriver::find_element(bar, By::kXPath, ".//button[@aria-label='Page 2']"));
  // The start value is the number of jobs skipped, not the page: 2 skipped at two a page is page
  // 2, with the third and fourth job.
  wait_for_url("start=2");
  EXPECT_EQ(active(), "2");
  EXPECT_THAT(card_ids(), ElementsAre(options.jobs[2].id, options.jobs[3].id));
  const auto searches = site_->searches();
  ASSERT_EQ(searches.size(), 2u);
  EXPECT_EQ(searches[1].page, 2);

  site_->configure([](FakeLinkedInOptions& o) { o.page_bar = false; });
  // The changed option shows in a page built after the change, hence the fresh load.
  open("/jobs/search/?keywords=Engineer");
  for (const char* bar_class :
       {"jobs-search-pagination__pages", "artdeco-pagination", "artdeco-pagination__pages"}) {
    EXPECT_TRUE(browser::webdriver::find_elements(s(), By::kClassName, bar_class).empty())
        << bar_class;
  }
  // Without the bar the page still holds two jobs, so its absence says nothing about whether more
  // results exist.
  EXPECT_EQ(card_ids().size(), 2u);
}

// ---------------------------------------------------------------------------------- Easy Apply

std::vector<fixtures::FormPage> every_kind_form() {
  using K = FieldKind;
  // Two pages that use every kind of field between them. The test that fills them finds the fields
  // by position, so the order matters: inserting one shifts the indices there. Within a field the
  // named members must follow the order of the struct's declaration, or it does not compile.
  return {
      {.title = "Screening",
       .fields = {{.kind = K::kSelect,
                   .label = "What is your level of proficiency in English?",
                   .options = {"Conversational", "Professional working proficiency"},
                   .required = true},
                  {.kind = K::kRadio,
                   .label = "Are you legally authorized to work in the United States?",
                   .options = {"Yes", "No"},
                   .required = true},
                  {.kind = K::kText,
                   .label = "How many years of work experience do you have?",
                   .required = true,
                   .numeric = true},
                  {.kind = K::kCity, .label = "City", .required = true},
                  {.kind = K::kText, .label = "First name", .prefilled = "Alex"}}},
      {.title = "More about you",
       .fields = {{.kind = K::kTextarea, .label = "Cover letter"},
                  {.kind = K::kCheckboxGroup,
                   .label = "Which of these languages do you speak?",
                   .options = {"English", "Arabic", "Hindi"}},
                  {.kind = K::kCheckbox, .label = "Terms", .options = {"I agree to the terms"}},
                  {.kind = K::kDate, .label = "Earliest start date", .required = true},
                  {.kind = K::kResume, .label = "Resume", .prefilled = "Old.pdf"}}},
  };
}

TEST_F(FakeLinkedInSite, EasyApplyDialogIsFilledAndSubmittedWithPlainWebDriver) {
  FakeLinkedInOptions options;
  options.jobs = fixtures::sample_jobs(1);
  options.jobs[0].form = every_kind_form();
  start(options);
  const std::string id = options.jobs[0].id;
  testing_support::TempDir dir;
  // The browser uploads from disk, so the file has to exist. This test compares the name alone;
  // the bytes have a test of their own.
  testing_support::write_text(dir / "Alex_CV.pdf", "%PDF-1.4 fake");
  open("/jobs/search/?keywords=Engineer");
  browser::webdriver::click(browser::webdriver::find_element(s(), By::kXPath, kEasyApplyByLabel));
  const Element modal = dialog();  // one element from the first page to the end

  // Page 1: each container holds its field, labelled the way the form filler reads it.
  auto fields =
      browser::webdriver::find_elements(modal, By::kXPath, ".//div[@data-test-form-element]");
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(browser::webdriver::text(
                browser::webdriver::find_element(fields[0], By::kXPath, ".//label//span")),
            "What is your level of proficiency in English?");
  // The value property is the live state of the control, and here it is the placeholder: the field
  // is required and starts out unanswered.
  EXPECT_EQ(browser::webdriver::property(
                browser::webdriver::find_element(fields[0], By::kXPath, ".//select"), "value"),
            "Select an option");
  EXPECT_EQ(browser::webdriver::text(browser::webdriver::find_element(
                fields[1], By::kXPath,
                ".//span[@data-test-form-builder-radio-button-form-component__title]"
                "//*[contains(@class,'visually-hidden')]")),
            "Are you legally authorized to work in the United States?");
  EXPECT_EQ(browser::webdriver::text(
                browser::webdriver::find_element(fields[2], By::kXPath, ".//label[@for]")),
            "How many years of work experience do you have?");
  EXPECT_EQ(browser::webdriver::property(
                browser::webdriver::find_element(fields[4], By::kXPath, ".//input[@type='text']"),
                "value"),
            "Alex");
  // Clicking the option element itself selects it; the list does not have to be opened first.
  browser::webdriver::click(browser::webdriver::find_element(
      fields[0], By::kXPath, ".//option[normalize-space(.)='Professional working proficiency']"));
  browser::webdriver::click(
      browser::webdriver::find_element(fields[1], By::kXPath, ".//label[normalize-space()='Yes']"));
  browser::webdriver::send_keys(
      browser::webdriver::find_element(fields[2], By::kXPath, ".//input[@type='text']"), "5");
  // The city field offers suggestions while one types. The wait for an option has to come before
  // the Down key, because until then there is nothing to move to; Enter then takes the first one,
  // and "Dub" becomes the full name of the place.
  const Element city =
      browser::webdriver::find_element(fields[3], By::kXPath, ".//input[@type='text']");
  browser::webdriver::send_keys(city, "Dub");
  (void)visible(fields[3], ".//*[@role='option']");
  auto actions = browser::webdriver::make_actions(s());
  actions.send_keys(keys::kDown).perform();
  actions.send_keys(keys::kEnter).perform();
  EXPECT_EQ(browser::webdriver::property(city, "value"), "Dubai, Dubai, United Arab Emirates");
  // Review belongs to the last question page, so it must not be there while a page is still to
  // come.
  EXPECT_FALSE(present(modal, kReviewButton));
  browser::webdriver::click(browser::webdriver::find_element(modal, By::kXPath, kNextButton));

  // Page 2.
  fields = browser::webdriver::find_elements(modal, By::kXPath, ".//div[@data-test-form-element]");
  // The form defines five fields for this page, one of them the résumé, which leaves four
  // containers. The elements of page 1 are not reused; the list was fetched again below the same
  // dialog.
  ASSERT_EQ(fields.size(), 4u);  // the résumé section is not a field container
  browser::webdriver::send_keys(
      browser::webdriver::find_element(fields[0], By::kXPath, ".//textarea"), "I build things.");
  EXPECT_EQ(browser::webdriver::text(
                browser::webdriver::find_element(fields[1], By::kXPath, ".//legend")),
            "Which of these languages do you speak?");
  // Arabic is clicked before English, yet the recorded answer below reads "English, Arabic": the
  // site lists the ticked boxes in the form's order, not in the order of the clicks.
  browser::webdriver::click(browser::webdriver::find_element(
      fields[1], By::kXPath, ".//label[normalize-space()='Arabic']"));
  browser::webdriver::click(browser::webdriver::find_element(
      fields[1], By::kXPath, ".//label[normalize-space()='English']"));
  EXPECT_EQ(browser::webdriver::text(browser::webdriver::find_element(
                fields[2], By::kXPath, ".//span[@class='visually-hidden']")),
            "Terms");
  browser::webdriver::click(
      browser::webdriver::find_element(fields[2], By::kXPath, ".//label[@for]"));
  // Picks the current day, so the value differs from one day to the next. That is why the date is
  // later checked by its pattern and kept out of the exact list.
  browser::webdriver::click(browser::webdriver::find_element(
      modal, By::kXPath, ".//button[contains(@aria-label, 'This is today')]"));
  // Sending a path to a file input makes the browser choose that file. No system dialog opens,
  // which is what makes this work without a screen.
  browser::webdriver::send_keys(browser::webdriver::find_element(modal, By::kName, "file"),
                                (dir / "Alex_CV.pdf").string());
  EXPECT_FALSE(present(modal, kSubmitButton));
  browser::webdriver::click(browser::webdriver::find_element(modal, By::kXPath, kReviewButton));

  // Review: no Next or Review any more; follow-company is ticked until its label is clicked.
  EXPECT_FALSE(present(modal, kNextButton));
  EXPECT_FALSE(present(modal, kReviewButton));
  EXPECT_TRUE(browser::webdriver::is_selected(
      browser::webdriver::find_element(modal, By::kXPath, kFollowBox)));
  // The click goes to the label and not to the box, and as the box starts out ticked, one click
  // unticks it. A second one would tick it again.
  browser::webdriver::click(browser::webdriver::find_element(
      modal, By::kXPath, ".//label[@for='follow-company-checkbox']"));
  EXPECT_FALSE(browser::webdriver::is_selected(
      browser::webdriver::find_element(modal, By::kXPath, kFollowBox)));
  browser::webdriver::click(browser::webdriver::find_element(modal, By::kXPath, kSubmitButton));
  // Waiting for this button is also waiting for the submission to be shown as finished, so the
  // record can be read afterwards.
  browser::webdriver::click(visible(s(), "//span[contains(normalize-space(.), 'Done')]"));
  EXPECT_TRUE(
      browser::webdriver::find_elements(s(), By::kClassName, "jobs-easy-apply-modal").empty());

  const auto app = site_->application(id);
  ASSERT_TRUE(app.has_value());
  std::vector<std::string> answers;
  for (const auto& a : app->answers) {
    // One line per answer: page, kind, label and value, for example "0 city City = ...". Pages are
    // counted from 0.
    answers.push_back(std::to_string(a.page) + " " +
                      std::string(fixtures::field_kind_name(a.kind)) + " " + a.label + " = " +
                      a.value);
  }
  // Five answers from the first page and four from the second; the résumé is recorded separately.
  // It is fatal because the next line takes the first eight by iterator, which would run past the
  // end of a shorter list.
  ASSERT_EQ(answers.size(), 9u);
  EXPECT_THAT(std::vector<std::string>(answers.begin(), answers.begin() + 8),
              ElementsAre("0 select What is your level of proficiency in English? = "
                          "Professional working proficiency",
                          "0 radio Are you legally authorized to work in the United States? = Yes",
                          "0 text How many years of work experience do you have? = 5",
                          "0 city City = Dubai, Dubai, United Arab Emirates",
                          "0 text First name = Alex", "1 textarea Cover letter = I build things.",
                          "1 checkbox group Which of these languages do you speak? = English, "
                          "Arabic",
                          "1 checkbox Terms = true"));
  EXPECT_THAT(app->answer("Earliest start date").value_or(""),
              testing::MatchesRegex("[0-9]{2}/[0-9]{2}/[0-9]{4}"));
  EXPECT_EQ(app->resume, "Alex_CV.pdf");
  EXPECT_FALSE(app->follow_company);
  // The detail is the page that was reached, counted from 0, so the opening page leaves no event:
  // moving to the second page gives 1, and the last step gives "review".
  EXPECT_THAT(event_details("dialog_page"), ElementsAre(id + "|1", id + "|review"));
  // The site now shows the job as applied to, on its card and in its pane.
  EXPECT_EQ(browser::webdriver::text(browser::webdriver::find_element(
                s(), By::kClassName, "job-card-container__footer-job-state")),
            "Applied");
  EXPECT_TRUE(present(s(), "//a[contains(@class,'jobs-s-apply__application-link')]"));
}

TEST_F(FakeLinkedInSite, EmptyRequiredFieldsKeepTheDialogOnItsPage) {
  start();
  open("/jobs/search/?keywords=Engineer");
  browser::webdriver::click(browser::webdriver::find_element(s(), By::kXPath, kEasyApplyByLabel));
  const Element modal = dialog();
  // Pressed with nothing filled in. Of the six fields on this page two are required and blank, and
  // these two give the two errors and the two labels in the blocked event.
  browser::webdriver::click(browser::webdriver::find_element(modal, By::kXPath, kNextButton));

  EXPECT_EQ(browser::webdriver::text(browser::webdriver::find_element(modal, By::kTagName, "h3")),
            "Contact info");
  std::vector<std::string> errors;
  for (const Element& e : browser::webdriver::find_elements(modal, By::kClassName,
                                                            "artdeco-inline-feedback__message")) {
    errors.push_back(browser::webdriver::text(e));
  }
  EXPECT_THAT(errors, ElementsAre("Please enter a valid answer", "Please enter a valid answer"));
  // The job's id is taken from the record, as this test uses the site's default jobs. at() throws
  // if the dialog never opened.
  const std::string id = site_->events("dialog_opened").at(0).job_id;
  EXPECT_THAT(event_details("dialog_blocked"), ElementsAre(id + "|Mobile phone number; City"));

  const auto fields =
      browser::webdriver::find_elements(modal, By::kXPath, ".//div[@data-test-form-element]");
  ASSERT_EQ(fields.size(), 6u);
  // Positions 4 and 5 are the two fields that were refused. The city passes here as typed text,
  // without picking a suggestion.
  browser::webdriver::send_keys(
      browser::webdriver::find_element(fields[4], By::kXPath, ".//input[@type='text']"),
      "5551234567");
  browser::webdriver::send_keys(
      browser::webdriver::find_element(fields[5], By::kXPath, ".//input[@type='text']"), "Dubai");
  browser::webdriver::click(browser::webdriver::find_element(modal, By::kXPath, kNextButton));
  EXPECT_EQ(browser::webdriver::text(browser::webdriver::find_element(modal, By::kTagName, "h3")),
            "Resume");
  // A single entry: the refused press of Next does not count as reaching a page.
  EXPECT_THAT(event_details("dialog_page"), ElementsAre(id + "|1"));
}

TEST_F(FakeLinkedInSite, WholeNumberFieldsRefuseAnyOtherValue) {
  const std::string days = "How many days a week can you work from the office?";
  FakeLinkedInOptions options;
  options.jobs = fixtures::sample_jobs(1);
  // The first field is required and takes whole numbers from 0 to 7, the second is optional with
  // its own limit. The second page exists so that a successful Next has somewhere to go.
  options.jobs[0].form = std::vector<fixtures::FormPage>{
      {.title = "Work style",
       .fields = {{.kind = FieldKind::kText, .label = days, .required = true, .whole_up_to = 7},
                  {.kind = FieldKind::kText,
                   .label = "How many years of management experience do you have?",
                   .whole_up_to = 99}}},
      {.title = "Contact info",
       .fields = {{.kind = FieldKind::kText, .label = "First name", .prefilled = "Alex"}}}};
  start(options);
  const std::string id = options.jobs[0].id;
  open("/jobs/search/?keywords=Engineer");
  browser::webdriver::click(browser::webdriver::find_element(s(), By::kXPath, kEasyApplyByLabel));
  const Element modal = dialog();
  const auto fields =
      browser::webdriver::find_elements(modal, By::kXPath, ".//div[@data-test-form-element]");
  ASSERT_EQ(fields.size(), 2u);
  // Looks below the given field, so an error is tied to the question it belongs to and not merely
  // found somewhere in the dialog.
  const auto errors = [&](const Element& field) {
    std::vector<std::string> out;
    for (const Element& e : browser::webdriver::find_elements(field, By::kClassName,
                                                              "artdeco-inline-feedback__message")) {
      out.push_back(browser::webdriver::text(e));
    }
    return out;
  };
  const auto heading = [&] {
    return browser::webdriver::text(browser::webdriver::find_element(modal, By::kTagName, "h3"));
  };
  // The same element is used in every round, which works because a refused Next leaves the page's
  // fields in place.
  const Element input =
      browser::webdriver::find_element(fields[0], By::kXPath, ".//input[@type='text']");

  // The two values fail for different reasons: 6.4 lies in the range but is not whole, 8 is whole
  // but above 7.
  for (const char* typed : {"6.4", "8"}) {
    SCOPED_TRACE(typed);
    // Typing adds to what is there, so without clearing, the second round would enter "6.48" and
    // test the wrong thing.
    browser::webdriver::clear(input);
    browser::webdriver::send_keys(input, typed);
    browser::webdriver::click(browser::webdriver::find_element(modal, By::kXPath, kNextButton));
    EXPECT_EQ(heading(), "Work style");
    EXPECT_THAT(errors(fields[0]), ElementsAre("Enter a whole number between 0 and 7"));
    EXPECT_THAT(errors(fields[1]), testing::IsEmpty());  // left empty, and not required
  }
  EXPECT_THAT(event_details("dialog_blocked"), ElementsAre(id + "|" + days, id + "|" + days));

  browser::webdriver::clear(input);
  // The limit itself is accepted. Together with the refused 8 this pins the upper end of the range
  // exactly.
  browser::webdriver::send_keys(input, "7");
  browser::webdriver::click(browser::webdriver::find_element(modal, By::kXPath, kNextButton));
  EXPECT_EQ(heading(), "Contact info");
  EXPECT_THAT(event_details("dialog_page"), ElementsAre(id + "|1"));
  // Still the two refusals from the loop, so the accepted value added none.
  EXPECT_EQ(site_->events("dialog_blocked").size(), 2u);
}

TEST_F(FakeLinkedInSite, ALastStepWithoutSubmitLeavesOnlyTheWayOut) {
  FakeLinkedInOptions options{.discard_delay = 100ms};
  options.jobs = fixtures::sample_jobs(2);
  for (auto& job : options.jobs) {
    job.submit_missing = true;
    job.form = std::vector<fixtures::FormPage>{
        {.title = "Contact info",
         .fields = {{.kind = FieldKind::kText, .label = "First name", .prefilled = "Alex"}}}};
  }
  // The two jobs end in different places: the first on the review step, the second on its only
  // page of questions. Neither offers Submit there.
  options.jobs[1].review_step = false;
  start(options);
  open("/jobs/search/?keywords=Engineer");

  for (const auto& job : options.jobs) {
    SCOPED_TRACE(job.review_step ? "on the review" : "on the last question page");
    const Element card = browser::webdriver::find_element(
        s(), By::kXPath, "//li[@data-occludable-job-id='" + job.id + "']");
    browser::webdriver::click(browser::webdriver::find_element(card, By::kXPath, kCardTitle));
    browser::webdriver::click(visible(s(), kEasyApplyByLabel));
    const Element modal = dialog();
    // The job without a review step is on its last page already, so there is nothing to press.
    if (job.review_step) {
      browser::webdriver::click(browser::webdriver::find_element(modal, By::kXPath, kReviewButton));
    }
    EXPECT_EQ(browser::webdriver::text(browser::webdriver::find_element(modal, By::kTagName, "h3")),
              job.review_step ? "Review your application" : "Contact info");
    // All three are checked, as any one of them would let a caller go on instead of giving up.
    for (const char* way_forward : {kNextButton, kReviewButton, kSubmitButton}) {
      EXPECT_FALSE(present(modal, way_forward)) << way_forward;
    }
    browser::webdriver::click(browser::webdriver::find_element(modal, By::kXPath, kCloseButton));
    // The button appears after the delay set above, so it is waited for rather than looked up
    // once.
    browser::webdriver::click(visible(s(), kDiscardButton));
    EXPECT_TRUE(
        browser::webdriver::find_elements(s(), By::kClassName, "jobs-easy-apply-modal").empty());
  }
  // One event for two jobs, since the second never leaves its first page.
  EXPECT_THAT(event_details("dialog_page"), ElementsAre(options.jobs[0].id + "|review"));
  EXPECT_THAT(event_details("discarded"),
              ElementsAre(options.jobs[0].id + "|", options.jobs[1].id + "|"));
  EXPECT_TRUE(site_->applications().empty());
}

// The page reads the chosen file itself, so the record tells a real upload from a name alone.
TEST_F(FakeLinkedInSite, TheChosenResumesBytesArriveWithTheApplication) {
  struct UploadCase {
    const char* file;
    bool pdf;
  };
  // Both names end in .pdf, and the second file is expected not to count as a PDF. A check by file
  // name alone would fail on it.
  const UploadCase cases[] = {{"resume-two-pages.pdf", true}, {"word-renamed.pdf", false}};
  FakeLinkedInOptions options;
  // One job per file, paired by index, so each upload has an application of its own to look up.
  options.jobs = fixtures::sample_jobs(std::size(cases));
  for (auto& job : options.jobs) {
    // With one page and no review, Submit is there as soon as the dialog opens.
    job.review_step = false;
    job.form = std::vector<fixtures::FormPage>{
        {.title = "Resume",
         .fields = {{.kind = FieldKind::kResume, .label = "Resume", .required = true}}}};
  }
  start(options);
  open("/jobs/search/?keywords=Engineer");

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const UploadCase& c = cases[i];
    SCOPED_TRACE(c.file);
    const auto path = std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/fixtures/resumes" / c.file;
    const std::string& id = options.jobs[i].id;
    const Element card = browser::webdriver::find_element(
        s(), By::kXPath, "//li[@data-occludable-job-id='" + id + "']");
    browser::webdriver::click(browser::webdriver::find_element(card, By::kXPath, kCardTitle));
    browser::webdriver::click(visible(s(), kEasyApplyByLabel));
    const Element modal = dialog();
    browser::webdriver::send_keys(browser::webdriver::find_element(modal, By::kName, "file"),
                                  path.string());
    browser::webdriver::click(browser::webdriver::find_element(modal, By::kXPath, kSubmitButton));
    browser::webdriver::click(visible(s(), "//span[contains(normalize-space(.), 'Done')]"));

    const auto app = site_->application(id);
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->resume, c.file);
    // Compared with the size on disk, so an empty or cut-off upload fails even when the name is
    // right.
    EXPECT_EQ(app->resume_bytes, std::filesystem::file_size(path));
    EXPECT_EQ(app->resume_is_pdf, c.pdf);
  }
}

TEST_F(FakeLinkedInSite, DiscardShowsAfterTheAnimationAndClosesTheDialog) {
  start({.discard_delay = 800ms});
  open("/jobs/search/?keywords=Engineer");
  const std::string id = card_ids().at(0);

  // By the close button: no Discard until the animation is over.
  browser::webdriver::click(browser::webdriver::find_element(s(), By::kXPath, kEasyApplyByLabel));
  (void)dialog();
  // Taken before the click, so the measured span covers the whole animation. Read after the click,
  // it would miss the time the click itself took.
  const auto closed_at = std::chrono::steady_clock::now();
  browser::webdriver::click(browser::webdriver::find_element(s(), By::kXPath, kCloseButton));
  EXPECT_FALSE(present(s(), kDiscardButton));
  browser::webdriver::click(visible(s(), kDiscardButton));
  // The bound is 100 ms below the configured 800, which leaves room for small timing differences
  // while still ruling out a button that appears at once.
  EXPECT_GE(std::chrono::steady_clock::now() - closed_at, 700ms);
  EXPECT_TRUE(
      browser::webdriver::find_elements(s(), By::kClassName, "jobs-easy-apply-modal").empty());

  // By Escape, this time keeping the draft.
  browser::webdriver::click(browser::webdriver::find_element(s(), By::kXPath, kEasyApplyByLabel));
  (void)dialog();
  browser::webdriver::make_actions(s()).send_keys(keys::kEscape).perform();
  // Escape leads to the same question as the close button, and this answers it the other way.
  // Hence one discarded event and one saved draft at the end, not two of either.
  browser::webdriver::click(visible(s(), "//button[@data-control-name='save_application_btn']"));
  EXPECT_TRUE(
      browser::webdriver::find_elements(s(), By::kClassName, "jobs-easy-apply-modal").empty());

  EXPECT_THAT(event_details("discarded"), ElementsAre(id + "|"));
  EXPECT_THAT(event_details("draft_saved"), ElementsAre(id + "|"));
  EXPECT_TRUE(site_->applications().empty());
}

TEST_F(FakeLinkedInSite, DailyLimitTakesThePlaceOfSubmit) {
  // With this setting the notice appears inside the dialog, so the apply button is still there to
  // be clicked. In the pane test, which sets just the limit, the button itself is gone.
  FakeLinkedInOptions options{.daily_limit_after = 0,
                              .limit_shows = fixtures::LimitShows::kInDialog};
  options.jobs = fixtures::sample_jobs(1);
  options.jobs[0].review_step = false;
  options.jobs[0].form = std::vector<fixtures::FormPage>{
      {.title = "Contact info",
       .fields = {{.kind = FieldKind::kText, .label = "First name", .prefilled = "Alex"}}}};
  start(options);
  open("/jobs/search/?keywords=Engineer");
  browser::webdriver::click(browser::webdriver::find_element(s(), By::kXPath, kEasyApplyByLabel));
  const Element modal = dialog();

  // This is the only page and there is no review step, so Submit would be expected here; the
  // notice has taken its place and no other way forward may remain.
  for (const char* button : {kNextButton, kReviewButton, kSubmitButton}) {
    EXPECT_FALSE(present(modal, button)) << button;
  }
  // Reads the text of the whole page as rendered, and an empty text if the document has no body
  // yet, instead of a script error.
  const std::string page_text =
      browser::webdriver::execute_script(s(), "return document.body ? document.body.innerText : ''")
          .get<std::string>();
  EXPECT_THAT(page_text, HasSubstr("Come back tomorrow"));
  EXPECT_THAT(page_text, HasSubstr("Easy Apply application limit"));
}

TEST_F(FakeLinkedInSite, ExternalApplyOpensTheEmployersPageInASecondWindow) {
  using fixtures::ApplyKind;
  FakeLinkedInOptions options;
  options.jobs = fixtures::sample_jobs(2);
  options.jobs[0].apply = ApplyKind::kExternal;
  options.jobs[1].apply = ApplyKind::kExternalAfterPrompt;
  start(options);
  open("/jobs/search/?keywords=Engineer");
  // Kept so that the new window can be told apart from this one and so that there is a way back.
  const std::string linkedin_tab = browser::webdriver::current_window(s());
  const auto other_window = [&] {
    return browser::webdriver::wait_until(
        [&]() -> std::optional<std::string> {
          for (const auto& handle : browser::webdriver::window_handles(s())) {
            // Any window other than the first will do, which is right only while there are at most
            // two. The loop below therefore closes each employer's window before it opens the
            // next.
            if (handle != linkedin_tab) return handle;
          }
          return std::nullopt;
        },
        5s, "a second window", 50ms);
  };

  for (const auto& job : options.jobs) {
    SCOPED_TRACE(job.id);
    const Element card = browser::webdriver::find_element(
        s(), By::kXPath, "//li[@data-occludable-job-id='" + job.id + "']");
    browser::webdriver::click(browser::webdriver::find_element(card, By::kXPath, kCardTitle));
    browser::webdriver::click(visible(s(), kApplyButton));
    if (job.apply == ApplyKind::kExternalAfterPrompt) {
      // Nothing may open before the prompt is answered; the window comes with the click on
      // Continue.
      EXPECT_EQ(browser::webdriver::window_handles(s()).size(), 1u);
      browser::webdriver::click(
          visible(s(), "//span[contains(normalize-space(.), 'Continue')]", 1s));
    }
    // A new window does not become the session's current one by itself. Until the switch, the
    // address and title would still be those of the search page.
    browser::webdriver::switch_to_window(s(), other_window());
    EXPECT_EQ(browser::webdriver::current_url(s()), site_->url("/external/apply/" + job.id));
    EXPECT_THAT(browser::webdriver::title(s()), HasSubstr(job.company));
    browser::webdriver::close_window(s());
    // Closing the current window leaves the session without one, and commands fail until another
    // is chosen, so this has to follow directly.
    browser::webdriver::switch_to_window(s(), linkedin_tab);
  }
  // The prompt is recorded for the second job alone, while the event for the employer's page is
  // there for both.
  EXPECT_THAT(event_details("external_prompt"), ElementsAre(options.jobs[1].id + "|"));
  EXPECT_THAT(event_details("external_opened"),
              ElementsAre(options.jobs[0].id + "|", options.jobs[1].id + "|"));
}

}  // namespace
}  // namespace corvane
