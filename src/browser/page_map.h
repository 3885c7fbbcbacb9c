#pragma once
// browser/page_map.h: every thing the bot reads or clicks on LinkedIn, named for the thing, with
// the forms it is found by. The forms a person or a screen reader goes by come first (role and
// accessible name, label and legend text, headings, link addresses, functional attributes); the
// site's class names and test attributes of today come last, as fallbacks, and are written
// nowhere else. Every lookup notes which form matched, so a run can say when LinkedIn's page has
// moved away from what the bot knows, and a missing thing is a "LinkedIn's page changed" error
// that names it, never a wrong verdict on the job.
// State: the counts of this process's lookups. Threads: the bot's main thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/webdriver.h"

namespace corvane::browser::page_map {

using webdriver::Context;
using webdriver::Element;

enum class Thing {
  // Sign-in page.
  kEmailField,
  kPasswordField,
  kSignInButton,
  kForgotPasswordLink,
  kRememberedAccount,
  // Search page.
  kKeywordsBox,
  kLocationBox,
  kAllFiltersButton,
  kShowResultsButton,
  kResultCard,
  kCardTitleLink,
  kCardCompany,
  kCardPlace,
  kCardAppliedMark,
  kPageBar,
  kCurrentPage,
  kNextPageButton,  // "Next" or "View next page", where the bar has no numbered buttons
  // The details pane.
  kTopCard,
  kJobTitle,    // in the top card
  kJobCompany,  // in the top card
  kPostedTime,
  kHiringTeam,
  kDescription,
  kAboutCompany,
  kApplyArea,
  kAppliedMark,
  kEasyApplyButton,
  kExternalApplyButton,
  kDailyLimitMessage,
  // The Easy Apply dialog.
  kEasyApplyDialog,
  kNextButton,
  kReviewButton,
  kSubmitButton,
  kDoneButton,
  kCloseButton,
  kDiscardButton,
  kFollowBox,
  kFollowLabel,
  kResumeUpload,
  kTodayButton,
  kQuestion,
  kFieldError,  // LinkedIn's message under a question it did not accept
};

// How a thing was found: by a form a person would use, by a fallback, or not at all.
enum class Found { kSemantic, kFallback, kMissing };

std::string_view found_name(Found found);  // "semantic", "fallback", "missing"

// The thing as a person calls it: "the Easy Apply button".
std::string_view name(Thing thing);

// "LinkedIn's page changed: couldn't find the Easy Apply button"
std::string missing_sentence(Thing thing);

// What a run can no longer do without the thing, in plain words.
std::string_view impact(Thing thing);

// One form of a thing. A question's forms are CSS selectors for the field-discovery script; every
// other thing's are XPath expressions relative to where the search starts.
struct Form {
  std::string_view expression;
  bool fallback = false;
};

const std::vector<Form>& forms(Thing thing);

// Without waiting: the first match of the first form that has one, noted. nullopt (noted as
// missing) when no form matches. `fallbacks` false tries the semantic forms only.
std::optional<Element> find(const Context& context, Thing thing, bool fallbacks = true);

// Without waiting: every match of the first form that has any.
std::vector<Element> find_all(const Context& context, Thing thing);

// Polls every form until one matches or `seconds` pass; `displayed` asks for a visible match.
std::optional<Element> wait_for(const Context& context, Thing thing, double seconds,
                                bool displayed = false);

// As wait_for, but a thing that never shows is Error(kPageChanged) with its missing sentence.
Element need(const Context& context, Thing thing, double seconds = 0);

// Notes a match found outside the finders above (the field-discovery script matches in the page).
void note(Thing thing, Found found);

// The counts of one thing since the last reset.
struct Tally {
  int semantic = 0;
  int fallback = 0;
  int missing = 0;
  bool operator==(const Tally&) const = default;
};

std::map<Thing, Tally> tally();

// The worst of a thing's counts: missing only when it was never found.
Found verdict(const Tally& counts);

void reset_tally();

// The button or link of page `number` in the page bar: named "Page N", or reading N.
std::string page_button(int number);

}  // namespace corvane::browser::page_map
