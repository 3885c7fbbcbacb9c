#pragma once
// bot/locators.h: the XPath locators by which the bot finds LinkedIn's controls, in one place, so
// the bot and the tests that check the fake site against them spell each one once.
// State: none. Threads: any.

namespace corvane::locators {

// Sign-in page.
inline constexpr const char* kSignInButton = "//button[normalize-space(.)=\"Sign in\"]";

// Search box and filter panel.
inline constexpr const char* kLocationBox =
    ".//input[@aria-label='City, state, or zip code'and not(@disabled)]";
inline constexpr const char* kKeywordsLabel =
    ".//label[@class='jobs-search-box__input-icon jobs-search-box__keywords-label']";
inline constexpr const char* kShowResults =
    "//button[contains(translate(@aria-label, \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\", "
    "\"abcdefghijklmnopqrstuvwxyz\"), \"apply current filters to show\")]";

// A result card and the details pane.
inline constexpr const char* kCardTitle =
    ".//div[contains(@class,'artdeco-entity-lockup__title')]//a";
inline constexpr const char* kCardCompany =
    ".//div[contains(@class,'artdeco-entity-lockup__subtitle')]";
inline constexpr const char* kCardPlace =
    ".//ul[contains(@class,'job-card-container__metadata-wrapper')]//span[@dir='ltr']";
inline constexpr const char* kPostedSpan = ".//span[contains(normalize-space(), \" ago\")]";
inline constexpr const char* kApplyButton =
    ".//button[@id='jobs-apply-button-id' or contains(@class,'jobs-apply-button')]";
inline constexpr const char* kEasyApplyByLabel =
    ".//button[contains(@class,'jobs-apply-button') and contains(@aria-label, 'Easy Apply')]";

// The Easy Apply dialog.
inline constexpr const char* kNextButton =
    ".//button[@aria-label=\"Continue to next step\" or contains(normalize-space(.), \"Next\")]";
inline constexpr const char* kReviewButton =
    ".//button[@aria-label=\"Review your application\" or normalize-space(.)=\"Review\"]";
inline constexpr const char* kSubmitButton =
    ".//button[@aria-label=\"Submit application\" or normalize-space(.)=\"Submit application\"]";
inline constexpr const char* kCloseButton = ".//button[@data-test-modal-close-btn]";
inline constexpr const char* kDiscardButton =
    ".//button[@data-control-name='discard_application_confirm_btn' or "
    "contains(normalize-space(.), 'Discard')]";
inline constexpr const char* kFollowBox =
    ".//input[@id='follow-company-checkbox' and @type='checkbox']";

}  // namespace corvane::locators
