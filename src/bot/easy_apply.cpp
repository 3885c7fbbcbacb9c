#include "bot/easy_apply.h"

#include <array>
#include <nlohmann/json.hpp>

#include "bot/run_state.h"
#include "browser/clickers_and_finders.h"
#include "core/error.h"
#include "settings/sections.h"
#include "support/helpers.h"
#include "support/text.h"

namespace corvane::easy_apply {
namespace {

namespace cf = clickers_and_finders;
using webdriver::By;

struct Locator {
  const char* label;
  const char* xpath;
};

constexpr std::array<Locator, 5> kEasyApplyLocators = {{
    {"apply button id", ".//button[@id='jobs-apply-button-id']"},
    {"in-app apply URL flag", ".//a[contains(@href, 'openSDUIApplyFlow=true')]"},
    {"aria-label",
     ".//button[contains(@class,'jobs-apply-button') and contains(@aria-label, 'Easy Apply')]"},
    {"button label",
     ".//button[contains(@class,'jobs-apply-button')][.//span[contains(normalize-space(.), "
     "'Easy Apply')]]"},
    {"apply button",
     ".//button[@id='jobs-apply-button-id' or contains(@class,'jobs-apply-button')]"},
}};

constexpr const char* kDiscardButton =
    ".//button[@data-control-name='discard_application_confirm_btn' or "
    "contains(normalize-space(.), 'Discard')]";

const std::vector<std::string>& limit_phrases() {
  static const std::vector<std::string> k = {
      "daily application limit", "easy apply application limit", "limit daily submissions",
      "reached the easy apply",  "applied to a lot of jobs",     "come back tomorrow"};
  return k;
}

void press_escape(webdriver::Session& driver) {
  try {
    auto actions = webdriver::make_actions(driver);
    actions.send_keys(webdriver::keys::kEscape).perform();
  } catch (const Error&) {
    // nothing to close
  }
}

double click_gap() { return static_cast<double>(settings::integer("settings", "click_gap")); }

}  // namespace

bool easy_apply_modal_is_open(webdriver::Session& driver) {
  try {
    return cf::pick_first_displayed(
               webdriver::find_elements(driver, By::kClassName, "jobs-easy-apply-modal"))
        .has_value();
  } catch (const Error&) {
    return false;
  }
}

bool open_application(webdriver::Session& driver) {
  bot::RunState& s = bot::state();
  for (const Locator& locator : kEasyApplyLocators) {
    std::optional<webdriver::Element> control;
    try {
      control = webdriver::find_element(driver, By::kXPath, locator.xpath);
    } catch (const Error& e) {
      if (e.kind == ErrorKind::kChromeGone) throw;
      continue;
    }
    try {
      const auto before = webdriver::window_handles(driver).size();
      webdriver::click(*control);
      cf::buffer(click_gap());
      const auto handles = webdriver::window_handles(driver);
      if (handles.size() > before) {
        webdriver::switch_to_window(driver, handles.back());
        if (settings::boolean("settings", "close_tabs") && s.linkedIn_tab &&
            handles.back() != *s.linkedIn_tab) {
          webdriver::close_window(driver);
        }
        if (s.linkedIn_tab) webdriver::switch_to_window(driver, *s.linkedIn_tab);
        helpers::print_lg("A new tab opened (" + std::string(locator.label) +
                          ") - external application.");
        return false;
      }
      (void)cf::find_by_class(driver, "jobs-easy-apply-modal", 3);
      helpers::print_lg("Easy Apply detected (" + std::string(locator.label) + ").");
      return true;
    } catch (const Error& e) {
      if (e.kind == ErrorKind::kChromeGone) throw;
      helpers::print_lg("Easy Apply check '" + std::string(locator.label) + "' didn't pan out.",
                        std::string(e.what()));
      press_escape(driver);
    }
  }
  return false;
}

void discard_job(webdriver::Session& driver) {
  const auto dismiss_with = [&](bool close_button) {
    try {
      if (close_button) {
        webdriver::click(
            webdriver::find_element(driver, By::kXPath, ".//button[@data-test-modal-close-btn]"));
      } else {
        press_escape(driver);
      }
      // The confirmation slides in after an animation.
      cf::wait_xp_click(driver, kDiscardButton, 5);
    } catch (const std::exception& e) {
      helpers::log_warning("Couldn't dismiss the application modal. {}", e.what());
    }
    return !easy_apply_modal_is_open(driver);
  };
  if (!easy_apply_modal_is_open(driver)) return;
  if (dismiss_with(true) || dismiss_with(false)) return;
  helpers::log_warning("The Easy Apply modal is still open after trying to discard it.");
}

bool linkedin_limit_shown(webdriver::Session& driver) {
  try {
    const auto body =
        webdriver::execute_script(driver, "return document.body ? document.body.innerText : ''");
    if (!body.is_string()) return false;
    const std::string page = text::ascii_lower(body.get<std::string>());
    for (const auto& phrase : limit_phrases()) {
      if (page.find(phrase) != std::string::npos) return true;
    }
    return false;
  } catch (const Error&) {
    return false;
  }
}

void follow_company(const webdriver::Element& dialog) {
  try {
    const auto box = webdriver::find_element(
        dialog, By::kXPath, ".//input[@id='follow-company-checkbox' and @type='checkbox']");
    if (webdriver::is_selected(box) != settings::boolean("settings", "follow_companies")) {
      webdriver::click(
          webdriver::find_element(dialog, By::kXPath, ".//label[@for='follow-company-checkbox']"));
    }
  } catch (const Error& e) {
    if (e.kind == ErrorKind::kNoSuchElement) return;
    helpers::log_warning("Failed to update follow companies checkbox! {}", e.what());
  }
}

bool questions_are_stalled(const std::set<std::string>& unanswered,
                           const std::optional<std::set<std::string>>& previous) {
  return !unanswered.empty() && previous && unanswered == *previous;
}

}  // namespace corvane::easy_apply
