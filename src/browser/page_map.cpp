/*
 * Finds the parts of LinkedIn's pages that the bot works with, and keeps count of how each was
 * found. A table gives every thing an ordered list of expressions: first those based on meaning,
 * such as labels, roles and visible text, then a fallback on class names, ids or similar marks.
 * The lookups run these in order through look() or find_all() and record one result per call with
 * note(), which verdict() later sums up from a Tally. The counts and the list of messages already
 * printed last for the whole process until reset_tally(), and nothing here locks them, so calls
 * must stay on one thread.
 */
#include "browser/page_map.h"

#include <array>
#include <set>

#include "core/error.h"
#include "support/logger.h"

namespace corvane::browser::page_map {
namespace {

using webdriver::By;

// One row of the table. The texts are views, so they must point at storage that outlives the
// table, as string literals do.
struct Entry {
  // The key that entry() searches for. If two rows had the same key, the first would be used and
  // the second ignored.
  Thing thing;
  // A noun phrase with its article, because it is put into the middle of sentences: "the email
  // field" gives "couldn't find the email field".
  std::string_view name;
  // A whole sentence for the user about what stops working when the thing can't be found.
  std::string_view impact;
  // The order matters: look() stops at the first fallback when fallbacks are not wanted, so a
  // semantic form placed after one would be skipped. Narrow forms belong before broad ones too,
  // since the first form with a usable match wins.
  std::vector<Form> forms;  // semantic first, fallbacks last
};

// Names the second value of a Form in the table. Forms written without it keep that member's
// default.
constexpr bool kFallback = true;

// Pieces of the forms below, for what a screen reader treats alike whatever the element.
#define LOWER_LABEL \
  "translate(@aria-label, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')"
// The body of a predicate, with no parentheses around it. In XPath `and` binds tighter than `or`,
// so further conditions go in a bracket of their own, as in [CONTROL][normalize-space(.)='Next'];
// joined with `and` inside the same bracket they would apply to the last alternative only.
#define CONTROL "self::button or self::a or @role='button' or @role='link'"
// Also has bare `or` terms and needs its own bracket. An h5 or h6 matches only when it carries the
// heading role.
#define HEADING "self::h1 or self::h2 or self::h3 or self::h4 or @role='heading'"
// A native dialog element can stay in the page while closed, so it counts only with its `open`
// attribute, unless one of the other marks applies.
#define MODAL \
  "@role='dialog' or @role='alertdialog' or @aria-modal='true' or (self::dialog and @open)"
// not(*) keeps to elements without child elements. In a div around a span that reads "Page 2 of
// 40", both have that text, but only the span matches, which gives the page bar's form a definite
// place to climb from.
#define PAGE_OF_TEXT "not(*) and starts-with(normalize-space(.),'Page ') and contains(., ' of ')"
// The content after a heading that may sit inside wrappers of its own.
#define AFTER_HEADING "ancestor-or-self::*[following-sibling::*][1]/following-sibling::*"

// Forms that start with ".//" search inside the context they are given, which keeps a card's title
// or company within that card. Those that start with "//" search the whole document even when the
// context is an element. The forms of kQuestion and kFieldError are CSS, while matches() runs
// XPath, so those two are to be read through forms() and not looked up with find(), find_all() or
// wait_for().
const std::vector<Entry>& entries() {
  // Built on first use and never changed, so references handed out by entry() and forms() stay
  // valid. About AFTER_HEADING in the rows below: on a backward axis [1] means the nearest, so it
  // climbs from the heading to the first element that has something after it. With an h2 alone in
  // a div and a p after that div, the h2 has no following sibling but the div has, and the p is
  // the content.
  static const std::vector<Entry> k = {
      // ---- Sign-in page
      {Thing::kEmailField,
       "the email field",
       "The bot can't type your email to sign in; you would have to sign in yourself.",
       {{".//input[@type='email']"},
        {".//input[@autocomplete='username']"},
        {".//input[@id='username']", kFallback}}},
      {Thing::kPasswordField,
       "the password field",
       "The bot can't type your password to sign in; you would have to sign in yourself.",
       {{".//input[@type='password']"}, {".//input[@id='password']", kFallback}}},
      {Thing::kSignInButton,
       "the Sign in button",
       "The bot can't sign in by itself; you would have to sign in yourself.",
       {{".//button[normalize-space(.)='Sign in']"},
        {".//button[@type='submit' and @aria-label='Sign in']"},
        {".//button[contains(@class,'btn__primary--large')]", kFallback}}},
      {Thing::kForgotPasswordLink,
       "the sign-in form",
       "The bot can't tell that the sign-in form has loaded.",
       {{".//a[normalize-space(.)='Forgot password?']"},
        {".//a[contains(@class,'forgot-password')]", kFallback}}},
      {Thing::kRememberedAccount,
       "the remembered account",
       "The bot can't pick your remembered account; you would have to sign in yourself.",
       {{".//*[@role='button'][ancestor::form][contains(normalize-space(.),'@')]"},
        {".//*[contains(@class,'profile__details')]", kFallback}}},

      // ---- Search page
      {Thing::kKeywordsBox,
       "the search box",
       "The bot can't reach the location box when it refuses typing.",
       {{".//input[@aria-label='Search by title, skill, or company']"},
        {".//label[contains(@class,'jobs-search-box__keywords-label')]", kFallback}}},
      {Thing::kLocationBox,
       "the location box",
       "The bot can't type the place you search in; searches use LinkedIn's default place.",
       {{".//input[@aria-label='City, state, or zip code' and not(@disabled)]"},
        {".//input[contains(@id,'jobs-search-box-location-id') and not(@disabled)]", kFallback}}},
      {Thing::kAllFiltersButton,
       "the All filters button",
       "The bot can't set your search filters.",
       {{".//button[normalize-space(.)='All filters']"},
        {".//button[contains(@class,'search-reusables__all-filters-pill-button')]", kFallback}}},
      {Thing::kShowResultsButton,
       "the show-results button of the filters",
       "The bot can't apply your search filters.",
       {{".//button[contains(translate(@aria-label, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', "
         "'abcdefghijklmnopqrstuvwxyz'), 'apply current filters to show')]"},
        {".//button[contains(@class,'search-reusables__secondary-filters-show-results-button')]",
         kFallback}}},
      {Thing::kResultCard,
       "the job cards of the search results",
       "The bot can't see any job in the search results.",
       {{"//li[@data-occludable-job-id]"},
        {"//li[contains(@class,'scaffold-layout__list-item')]", kFallback}}},
      {Thing::kCardTitleLink,
       "the job title on a card",
       "The bot can't open a job from the search results.",
       {{".//a[contains(@href,'/jobs/view/')]"},
        {".//div[contains(@class,'artdeco-entity-lockup__title')]//a", kFallback}}},
      {Thing::kCardCompany,
       "the company on a card",
       "The bot can't tell which company posted a job, so it can't skip your blacklisted ones.",
       // The line right under the title's block.
       {{".//a[contains(@href,'/jobs/view/')]/ancestor::div[1]/following-sibling::div[1]"},
        {".//div[contains(@class,'artdeco-entity-lockup__subtitle')]", kFallback}}},
      {Thing::kCardPlace,
       "the place on a card",
       "The history shows no place for the jobs.",
       {{".//li/span[@dir='ltr']"},
        {".//ul[contains(@class,'job-card-container__metadata-wrapper')]//span[@dir='ltr']",
         kFallback}}},
      {Thing::kCardAppliedMark,
       "the Applied mark on a card",
       "The bot opens jobs you applied to already before it notices.",
       {{".//li[normalize-space(.)='Applied']"},
        {".//*[contains(@class,'job-card-container__footer-job-state')]", kFallback}}},
      {Thing::kPageBar,
       "the page bar of the results",
       "The bot reads only the first page of results of each search.",
       // The whole bar, so that a Next button beside the page list is inside it: the row of
       // "Page N" buttons, a navigation landmark named for pages, or the block around a
       // "Page 2 of 40" text.
       {{"//ul[.//button[starts-with(@aria-label,'Page ')]]/.."},
        {"//*[self::nav or @role='navigation'][contains(" LOWER_LABEL ",'pag') or "
         ".//*[starts-with(@aria-label,'Page ')]]"},
        {"//*[(self::ul or self::ol) and .//*[" CONTROL "][starts-with(@aria-label,'Page ')]]/.."},
        {"//*[" PAGE_OF_TEXT "]/ancestor::*[.//*[" CONTROL "]][1]"},
        {"//*[contains(@class,'jobs-search-pagination__pages') or "
         "contains(@class,'artdeco-pagination__pages')]",
         kFallback}}},
      {Thing::kCurrentPage,
       "the current page in the page bar",
       "The bot reads only the first page of results of each search.",
       // Its text or its name holds the number: "2", "Page 2", "Page 2 of 40".
       {{".//*[@aria-current='page' or @aria-current='true']"},
        {".//*[" PAGE_OF_TEXT "]"},
        {".//button[contains(@class,'active')]", kFallback}}},
      {Thing::kNextPageButton,
       "the next-page button of the results",
       "The bot reads only the first page of results of each search.",
       // One that is disabled says the last page is open.
       {{".//*[" CONTROL "][not(@disabled) and not(@aria-disabled='true')][@aria-label='View "
         "next page' or @aria-label='Next page' or @aria-label='Next' or "
         "normalize-space(.)='Next']"},
        {".//button[contains(@class,'pagination__button--next') and not(@disabled)]", kFallback}}},

      // ---- The details pane
      {Thing::kTopCard,
       "the job's top card",
       "The bot can't read the job's details, so it can't screen it.",
       // The nearest block around the job's title that also links to the company.
       {{"//h1/ancestor::div[.//a[contains(@href,'/company/')]][1]"},
        {"//*[contains(@class,'job-details-jobs-unified-top-card__primary-description-container') "
         "or contains(@class,'jobs-unified-top-card__primary-description') or "
         "contains(@class,'jobs-details__main-content')]",
         kFallback}}},
      {Thing::kJobTitle,
       "the job's title",
       "The bot can't open jobs you chose by their link.",
       {{".//h1"}, {".//*[contains(@class,'unified-top-card__job-title')]", kFallback}}},
      {Thing::kJobCompany,
       "the company of the job",
       "The bot can't open jobs you chose by their link.",
       {{".//a[contains(@href,'/company/')]"},
        {".//*[contains(@class,'unified-top-card__company-name')]", kFallback}}},
      {Thing::kPostedTime,
       "the posting time",
       "The history shows no posting date for the jobs.",
       {{".//span[contains(normalize-space(.), ' ago')]"},
        {".//span[contains(@class,'tvm__text--positive')]", kFallback}}},
      {Thing::kHiringTeam,
       "the hiring team",
       "The history shows no hiring person for the jobs.",
       {{"//*[" HEADING "][normalize-space(.)='Meet the hiring team']/" AFTER_HEADING
         "[.//a[contains(@href,'/in/')]][1]"},
        {"//*[contains(@class,'hirer-card__hirer-information')]", kFallback}}},
      {Thing::kDescription,
       "the job description",
       "The bot can't screen jobs by your bad words, experience or sponsorship.",
       {{"//*[" HEADING "][normalize-space(.)='About the job']/" AFTER_HEADING "[1]"},
        {"//*[contains(@class,'jobs-box__html-content')]", kFallback}}},
      {Thing::kAboutCompany,
       "the About the company section",
       "The bot can't check companies against your blacklist words.",
       // The block the heading heads: its nearest ancestor that holds more than the heading.
       {{"//*[" HEADING "][normalize-space(.)='About the company']/ancestor::*[count(*) > 1][1]"},
        {"//*[contains(@class,'jobs-company__box')]", kFallback}}},
      {Thing::kApplyArea,
       "the apply area of the job",
       "The bot can't tell whether you applied to a job already.",
       {{"//*[" CONTROL "][contains(@aria-label,'Apply to') or normalize-space(.)='Apply' or "
         "normalize-space(.)='Easy Apply'] | //a[contains(@href,'/jobs/tracker/applied')] | "
         "//*[@role='alert']"},
        {"//*[contains(@class,'jobs-s-apply')]", kFallback}}},
      {Thing::kAppliedMark,
       "the mark of an application already sent",
       "The bot may try jobs you applied to already.",
       {{"//a[contains(@href,'/jobs/tracker/applied')]"},
        {"//*[contains(@class,'jobs-s-apply__application-link')]", kFallback}}},
      {Thing::kEasyApplyButton,
       "the Easy Apply button",
       "The bot can't start any application.",
       // Its name says Easy Apply; or it reads "Apply" and opens a dialog in the page (what
       // it opens is said by aria-haspopup, so nothing is sent to tell it apart).
       {{"//*[" CONTROL "][contains(@aria-label,'Easy Apply') or normalize-space(.)='Easy Apply']"},
        {"//a[contains(@href,'openSDUIApplyFlow=true')]"},
        {"//*[" CONTROL "][normalize-space(.)='Apply' or starts-with(@aria-label,'Apply')]"
         "[@aria-haspopup='dialog' or @aria-haspopup='true'][not(contains(@aria-label,'company "
         "website'))]"},
        {"//*[@id='jobs-apply-button-id' or contains(@class,'jobs-apply-button')]", kFallback}}},
      {Thing::kExternalApplyButton,
       "the Apply button of jobs on company websites",
       "The bot can't collect the links of jobs that are applied to on company websites.",
       {{"//*[" CONTROL "][contains(@aria-label,'on company website')]"},
        {"//*[" CONTROL "][normalize-space(.)='Apply'][not(@aria-haspopup='dialog' or "
         "@aria-haspopup='true')]"},
        {"//*[@id='jobs-apply-button-id' or contains(@class,'jobs-apply-button')]", kFallback}}},
      {Thing::kDailyLimitMessage,
       "LinkedIn's message about the daily limit",
       "The bot may not notice LinkedIn's daily limit until a job fails.",
       {{"//*[@role='alert']"},
        {"//*[contains(@class,'artdeco-inline-feedback__message')]", kFallback}}},

      // ---- The Easy Apply dialog
      {Thing::kEasyApplyDialog,
       "the Easy Apply dialog",
       "The bot can't fill in any application.",
       // Any kind of modal named "Apply to …" by its label, a heading of any level or the
       // element that labels it (the cheap tests first); the topmost when several are open.
       {{"(//*[" MODAL "][starts-with(normalize-space(@aria-label),'Apply to') or "
         ".//*[" HEADING "][starts-with(normalize-space(.),'Apply to')] or "
         "@aria-labelledby=//*[starts-with(normalize-space(.),'Apply to')]/@id])[last()]"},
        {"//*[contains(@class,'jobs-easy-apply-modal')]", kFallback}}},
      {Thing::kNextButton,
       "the Next button",
       "The bot can't go past the first page of an application.",
       {{".//*[" CONTROL "][@aria-label='Continue to next step' or normalize-space(.)='Next']"},
        {".//button[contains(normalize-space(.),'Next')]"},
        {".//button[@data-easy-apply-next-button]", kFallback}}},
      {Thing::kReviewButton,
       "the Review button",
       "The bot can't reach the Review step of an application.",
       {{".//*[" CONTROL "][@aria-label='Review your application' or normalize-space(.)='Review']"},
        {".//button[@data-live-test-easy-apply-review-button]", kFallback}}},
      {Thing::kSubmitButton,
       "the Submit button",
       "The bot can't send any application.",
       {{".//*[" CONTROL "][@aria-label='Submit application' or "
         "normalize-space(.)='Submit application']"},
        {".//button[@data-live-test-easy-apply-submit-button]", kFallback}}},
      {Thing::kDoneButton,
       "the Done button",
       "The bot closes the confirmation with the Escape key instead.",
       {{".//button[normalize-space(.)='Done']"},
        {".//span[normalize-space(.)='Done']", kFallback}}},
      {Thing::kCloseButton,
       "the close button of the dialog",
       "The bot closes dialogs with the Escape key instead.",
       {{".//*[" CONTROL "][@aria-label='Dismiss' or @aria-label='Close']"},
        {".//button[@data-test-modal-close-btn]", kFallback}}},
      {Thing::kDiscardButton,
       "the Discard button",
       "The bot can't close an application it won't send, and may lose the rest of the search.",
       {{".//*[" CONTROL "][normalize-space(.)='Discard']"},
        {".//button[@data-control-name='discard_application_confirm_btn']", kFallback}}},
      {Thing::kFollowBox,
       "the follow-company box",
       "The bot can't set whether you follow the companies you apply to.",
       {{".//input[@type='checkbox' and @id=//label[starts-with(normalize-space(.),'Follow ')]/"
         "@for]"},
        {".//input[@id='follow-company-checkbox' and @type='checkbox']", kFallback}}},
      {Thing::kFollowLabel,
       "the follow-company label",
       "The bot can't set whether you follow the companies you apply to.",
       {{".//label[starts-with(normalize-space(.),'Follow ')]"},
        {".//label[@for='follow-company-checkbox']", kFallback}}},
      {Thing::kResumeUpload,
       "the résumé upload",
       "The bot sends your previous résumé instead of the one you chose.",
       {{".//input[@type='file']"}, {".//input[@name='file']", kFallback}}},
      {Thing::kTodayButton,
       "the calendar's today button",
       "Date questions keep whatever the field says.",
       {{".//button[contains(@aria-label, 'This is today')]"},
        {".//button[contains(@class,'artdeco-calendar__day--today')]", kFallback}}},
      {Thing::kQuestion,
       "the questions of the application",
       "The bot can't answer the questions of an application.",
       // Each group of choices (a fieldset, or a radiogroup or group of elements with the
       // roles) is one question, as is each select, text field, text area and box with the role
       // outside one; the fallback names the field containers.
       {{"fieldset, [role=\"radiogroup\"], [role=\"group\"], select, textarea, "
         "input[type=\"text\"], [role=\"checkbox\"]"},
        {"div[data-test-form-element]", kFallback}}},
      {Thing::kFieldError,
       "LinkedIn's messages under the questions",
       "The bot can't tell which answer LinkedIn refused, nor retype a number LinkedIn wants "
       "whole.",
       // CSS for the field-discovery script, like the questions' forms.
       {{"[role=\"alert\"]"}, {".artdeco-inline-feedback__message", kFallback}}},
  };
  return k;
}

const Entry& entry(Thing thing) {
  for (const Entry& e : entries()) {
    if (e.thing == thing) return e;
  }
  // Reached when a Thing has been added without a row in the table. Every lookup passes through
  // here, so the gap shows at its first use and is not taken for a change in LinkedIn's page.
  fail(ErrorKind::kBadValue, "The page map has no entry for this thing.");
}

// A thing gets its row when it is first noted, starting from zero, so one that was never looked up
// is absent from the map.
std::map<Thing, Tally>& counts() {
  static std::map<Thing, Tally> k;
  return k;
}

// The things whose fallback message has been printed since the last reset.
std::set<Thing>& told() {
  static std::set<Thing> k;
  return k;
}

// Runs one form and gives its matches, or an empty list when there are none. A context that is no
// longer in the page is treated the same way, so a polling caller simply looks again.
std::vector<Element> matches(const Context& context, const Form& form) {
  try {
    return webdriver::find_elements(context, By::kXPath, std::string(form.expression));
  } catch (const Error& e) {
    // A context that went stale holds nothing any more.
    if (e.kind == ErrorKind::kNoSuchElement || e.kind == ErrorKind::kStaleElement) return {};
    // Other errors, such as a lost window or a malformed expression, must not pass for a missing
    // element, or the tally would blame the page for them.
    throw;
  }
}

// Gives the first element the browser reports as visible. The page can redraw between finding an
// element and asking about it, so one that has vanished is skipped and the next is tried; other
// errors go up.
std::optional<Element> first_displayed(const std::vector<Element>& elements) {
  for (const Element& e : elements) {
    try {
      if (webdriver::is_displayed(e)) return e;
    } catch (const Error& error) {
      if (error.kind != ErrorKind::kStaleElement && error.kind != ErrorKind::kNoSuchElement) {
        throw;
      }
    }
  }
  return std::nullopt;
}

// One pass over the forms; nullopt when none matched.
std::optional<std::pair<Element, Found>> look(const Context& context, Thing thing, bool fallbacks,
                                              bool displayed) {
  // Records nothing itself, so wait_for() can call it on every poll and still count a single
  // result.
  for (const Form& form : entry(thing).forms) {
    if (form.fallback && !fallbacks) break;
    const auto found = matches(context, form);
    if (found.empty()) continue;
    // When a visible element is wanted, a form that matches only hidden ones does not end the
    // search: `pick` stays empty and the next form gets its turn. Otherwise front() is valid
    // because empty lists were passed over above.
    const std::optional<Element> pick = displayed ? first_displayed(found) : found.front();
    if (pick) return std::pair{*pick, form.fallback ? Found::kFallback : Found::kSemantic};
  }
  return std::nullopt;
}

}  // namespace

std::string_view found_name(Found found) {
  switch (found) {
    case Found::kSemantic:
      return "semantic";
    case Found::kFallback:
      return "fallback";
    case Found::kMissing:
      return "missing";
  }
  // Covers a value outside the enumerators, for which the switch returns nothing.
  return "missing";
}

std::string_view name(Thing thing) { return entry(thing).name; }

std::string missing_sentence(Thing thing) {
  // For kEmailField this gives "LinkedIn's page changed: couldn't find the email field", with no
  // full stop, so callers can add to it.
  return "LinkedIn's page changed: couldn't find " + std::string(name(thing));
}

std::string_view impact(Thing thing) { return entry(thing).impact; }

// Hands out the raw expressions without touching the tally. Code that runs them itself has to call
// note() for its results to be counted.
const std::vector<Form>& forms(Thing thing) { return entry(thing).forms; }

// Counts lookups, not elements, and a miss is counted even where the caller expected that the
// thing might be absent.
void note(Thing thing, Found found) {
  Tally& t = counts()[thing];
  switch (found) {
    case Found::kSemantic:
      ++t.semantic;
      return;
    case Found::kMissing:
      ++t.missing;
      return;
    case Found::kFallback:
      ++t.fallback;
      // insert() reports true only for a new element, so the message is printed once per thing
      // until reset_tally(), while the count above rises each time.
      if (told().insert(thing).second) {
        support::logger::log_each("LinkedIn's page has changed a little: the bot found " +
                                  std::string(name(thing)) +
                                  " only by LinkedIn's old class names. It still works for now.");
      }
      return;
  }
}

// Looks once without waiting and accepts hidden elements. With `fallbacks` false, a page where
// only a fallback would match is counted as missing.
std::optional<Element> find(const Context& context, Thing thing, bool fallbacks) {
  if (auto found = look(context, thing, fallbacks, false)) {
    note(thing, found->second);
    return found->first;
  }
  note(thing, Found::kMissing);
  return std::nullopt;
}

// Returns all matches of the first form that has some, hidden ones included, and never mixes
// forms, so an element that fits two of them is not listed twice. One call adds one to the tally:
// 25 result cards count as a single find.
std::vector<Element> find_all(const Context& context, Thing thing) {
  for (const Form& form : entry(thing).forms) {
    auto found = matches(context, form);
    if (found.empty()) continue;
    note(thing, form.fallback ? Found::kFallback : Found::kSemantic);
    return found;
  }
  note(thing, Found::kMissing);
  return {};
}

std::optional<Element> wait_for(const Context& context, Thing thing, double seconds,
                                bool displayed) {
  std::optional<std::pair<Element, Found>> found;
  // Zero or less means one look with no delay and no timeout to handle.
  if (seconds <= 0) {
    found = look(context, thing, true, displayed);
  } else {
    try {
      // Polls every 250 ms, with the time limit turned into milliseconds: 0.5 seconds becomes 500.
      // Fallbacks are allowed from the first poll, so one that matches early is taken even if a
      // semantic form would have matched a moment later.
      found = webdriver::wait_until([&] { return look(context, thing, true, displayed); },
                                    std::chrono::milliseconds(static_cast<long>(seconds * 1000)),
                                    name(thing), std::chrono::milliseconds(250));
    } catch (const Error& e) {
      // Running out of time just means the thing is missing and is noted below. Other errors leave
      // here without a tally entry.
      if (e.kind != ErrorKind::kTimeout) throw;
    }
  }
  if (!found) {
    note(thing, Found::kMissing);
    return std::nullopt;
  }
  note(thing, found->second);
  return found->first;
}

// For things the caller can't go on without: a miss becomes a kPageChanged error instead of
// nullopt. wait_for() has already counted it by then, so it must not be noted again.
Element need(const Context& context, Thing thing, double seconds) {
  if (auto found = wait_for(context, thing, seconds)) return *found;
  fail(ErrorKind::kPageChanged, missing_sentence(thing));
}

// Returns a copy, which later lookups and reset_tally() leave unchanged.
std::map<Thing, Tally> tally() { return counts(); }

// One fallback outweighs any number of semantic finds, since it already shows that a page differed
// from what the semantic forms expect: 40 semantic and 1 fallback give kFallback. Misses count
// only when nothing was found, so 1 semantic and 50 missing give kSemantic. A tally of zeros gives
// kMissing.
Found verdict(const Tally& t) {
  if (t.fallback > 0) return Found::kFallback;
  if (t.semantic > 0) return Found::kSemantic;
  return Found::kMissing;
}

// Both are cleared together, so a new count can also print its fallback messages again.
void reset_tally() {
  counts().clear();
  told().clear();
}

// Builds the XPath for the control of one page, to be run inside the page bar. The label must
// match in full, so 'Page 1' does not pick up 'Page 10'. A bare number is accepted only on a
// control without a label, because a label that says something else shows that the control has
// another purpose.
std::string page_button(int number) {
  const std::string n = std::to_string(number);
  return ".//*[" CONTROL "][@aria-label='Page " + n + "' or (normalize-space(.)='" + n +
         "' and not(@aria-label))]";
}

#undef LOWER_LABEL
#undef CONTROL
#undef HEADING
#undef MODAL
#undef PAGE_OF_TEXT
#undef AFTER_HEADING

}  // namespace corvane::browser::page_map
