#include "bot/easy_apply.h"

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "answers/form.h"
#include "bot/run_state.h"
#include "browser/clickers_and_finders.h"
#include "core/error.h"
#include "platform/dialogs.h"
#include "settings/sections.h"
#include "support/helpers.h"
#include "support/history.h"
#include "support/runctl.h"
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

namespace corvane::easy_apply {
namespace {

constexpr const char* kNextButton =
    ".//button[@aria-label=\"Continue to next step\" or contains(normalize-space(.), \"Next\")]";
constexpr const char* kReviewButton =
    ".//button[@aria-label=\"Review your application\" or normalize-space(.)=\"Review\"]";
constexpr const char* kSubmitButton =
    ".//button[@aria-label=\"Submit application\" or normalize-space(.)=\"Submit application\"]";

// Clicks the first visible match within `seconds`, quietly: its absence is a normal outcome.
bool click_if_visible(const webdriver::Context& context, const std::string& xpath, double seconds,
                      bool scroll_top) {
  try {
    const auto element = cf::wait_for_displayed(context, xpath, seconds);
    cf::scroll_to_view(element, scroll_top);
    webdriver::click(element);
    return true;
  } catch (const Error& e) {
    if (e.kind == ErrorKind::kChromeGone) throw;
    return false;
  }
}

bool submit_still_shown(const webdriver::Context& context) {
  try {
    return cf::pick_first_displayed(webdriver::find_elements(context, By::kXPath, kSubmitButton))
        .has_value();
  } catch (const Error& e) {
    if (e.kind == ErrorKind::kChromeGone) throw;
    return false;
  }
}

std::string now_text() { return history::local_datetime(std::chrono::system_clock::now()); }

std::string joined_sorted(const std::set<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : "\n  ") + item;
  return out;
}

}  // namespace

Outcome apply(webdriver::Session& driver, records::AppliedJob& job,
              const std::string& work_location, const std::string& description,
              std::string& screenshot_name) {
  bot::RunState& s = bot::state();
  std::string errored;
  std::set<records::QuestionRecord> questions;
  bool uploaded = false;
  std::optional<webdriver::Element> dialog;
  std::exception_ptr failure;
  const auto context = [&]() -> webdriver::Context {
    if (dialog) return *dialog;
    return driver;
  };
  try {
    std::exception_ptr walk_error;
    try {
      try {
        dialog = cf::find_by_class(driver, "jobs-easy-apply-modal", 5);
      } catch (const Error& e) {
        if (e.kind != ErrorKind::kTimeout) throw;
      }
      click_if_visible(context(), kNextButton, 1, false);
      job.resume = "Previous resume";
      std::optional<std::set<std::string>> previous;
      const std::optional<std::string> about =
          description == "Unknown" ? std::nullopt : std::optional<std::string>(description);
      for (int page = 1;; ++page) {
        if (page >= 15) {
          if (s.pause_at_failed_question) {
            records::screenshot(driver, job.job_id,
                                "Needed manual intervention for failed question");
            dialogs::alert(
                "Couldn't answer one or more questions.\nPlease click \"Continue\" once done.\nDO "
                "NOT CLICK Back, Next or Review button in LinkedIn.\n\n\n\n\nYou can turn off "
                "\"Pause at failed question\" setting in config",
                "Help Needed", "Continue");
            page = 0;
            continue;
          }
          if (!questions.empty()) {
            helpers::print_lg("Stuck for one or some of the following questions...",
                              records::print_questions(questions));
          }
          screenshot_name = records::screenshot(driver, job.job_id, "Failed at questions");
          errored = "stuck";
          fail(ErrorKind::kWebDriver,
               "Seems like stuck in a continuous loop of next, probably because of new questions.");
        }
        if (!dialog) fail(ErrorKind::kNoSuchElement, "The Easy Apply dialog did not appear.");
        questions = form::answer_questions(*dialog, std::move(questions), work_location, about);
        if (!s.pause_at_failed_question &&
            questions_are_stalled(s.unanswered_questions, previous)) {
          errored = "stuck";
          fail(ErrorKind::kUnansweredQuestions, "Skipping \"" + job.title +
                                                    "\" - no answer in config/questions for:\n  " +
                                                    joined_sorted(s.unanswered_questions));
        }
        previous = s.unanswered_questions;
        if (s.useNewResume && !uploaded) {
          std::tie(uploaded, job.resume) =
              form::upload_resume(*dialog, settings::text("questions", "default_resume_path"));
        }
        std::optional<webdriver::Element> button;
        for (const char* xpath : {kReviewButton, kNextButton}) {
          try {
            button = webdriver::find_element(*dialog, By::kXPath, xpath);
            break;
          } catch (const Error& e) {
            if (e.kind != ErrorKind::kNoSuchElement) throw;
          }
        }
        if (!button) {
          errored = "nose";
          break;
        }
        try {
          webdriver::click(*button);
        } catch (const Error& e) {
          if (e.kind == ErrorKind::kClickIntercepted) break;
          throw;
        }
        cf::buffer(click_gap());
      }
    } catch (...) {
      walk_error = std::current_exception();
    }

    // Closing steps: they run however the walk ended.
    std::string discard_reason;
    if (!questions.empty() && errored != "stuck") {
      helpers::print_lg("Answered the following questions...", records::print_questions(questions));
      std::printf("\n\n");
      for (const auto& q : questions) {
        std::printf("%s\n", records::print_questions({q}).c_str());
      }
      std::printf("\n\n");
      std::fflush(stdout);
    }
    click_if_visible(context(), kReviewButton, 1, true);
    const bool noted_pause = s.pause_before_submit;
    if (errored != "stuck") {
      if (s.stop_before_submit) {
        helpers::print_lg(
            "\"stop_before_submit\" is on: reached the Review step with everything filled in. "
            "Discarding this application instead of submitting it.");
        fail(ErrorKind::kStoppedBeforeSubmit,
             "Reached Review with everything filled in, then discarded because "
             "stop_before_submit is on.");
      }
      if (s.ask_before_submit) {
        helpers::print_lg("Test mode: waiting for you on the dashboard - submit \"" + job.title +
                          "\" at " + job.company + "?");
        const std::string decision =
            runctl::ask({.title = job.title, .company = job.company, .link = job.job_link});
        if (decision != "submit") {
          helpers::print_lg("You chose Skip (or nobody answered). Not sending this one.");
          fail(ErrorKind::kStoppedBeforeSubmit, "Skipped in test mode.");
        }
        helpers::print_lg("You chose Submit.");
      } else if (noted_pause) {
        const auto choice = dialogs::confirm(
            "1. Please verify your information.\n2. If you edited something, please return to "
            "this final screen.\n3. DO NOT CLICK \"Submit Application\".\n\n\n\n\nYou can turn "
            "off \"Pause before submit\" setting in config\nTo TEMPORARILY disable pausing, "
            "click \"Disable Pause\"",
            "Confirm your information",
            {"Disable Pause", "Discard Application", "Submit Application"});
        if (choice == "Discard Application") {
          discard_reason = "Job application discarded by user!";
        } else {
          s.pause_before_submit = choice != "Disable Pause";
        }
      }
    }
    if (errored != "stuck" && discard_reason.empty()) {
      if (dialog) follow_company(*dialog);
      if (click_if_visible(context(), kSubmitButton, 2, true)) {
        job.date_applied = now_text();
        if (!click_if_visible(driver, cf::text_xpath("span", "Done"), 2, false)) {
          if (submit_still_shown(context())) {
            // LinkedIn kept the page: a required question is still open, and nothing was sent.
            // Recording it as applied would report a failure as success.
            job.date_applied = "Pending";
            if (!s.unanswered_questions.empty()) {
              fail(ErrorKind::kUnansweredQuestions,
                   "Skipping \"" + job.title + "\" - no answer in config/questions for:\n  " +
                       joined_sorted(s.unanswered_questions));
            }
            fail(ErrorKind::kWebDriver, "Failed to click Submit application 😑");
          }
          press_escape(driver);
        }
      } else if (noted_pause &&
                 dialogs::confirm("You submitted the application, didn't you 😒?",
                                  "Failed to find Submit Application!", {"Yes", "No"}) == "Yes") {
        job.date_applied = now_text();
        click_if_visible(driver, cf::text_xpath("span", "Done"), 2, false);
      } else {
        helpers::log_warning("Since, Submit Application failed, discarding the job application...");
        if (errored == "nose") discard_reason = "Failed to click Submit application 😑";
      }
    }
    if (walk_error) std::rethrow_exception(walk_error);
    if (!discard_reason.empty()) fail(ErrorKind::kWebDriver, discard_reason);
    job.questions = questions;
    return Outcome::kRecord;
  } catch (...) {
    failure = std::current_exception();
  }
  std::string error_text = "unknown error";
  try {
    std::rethrow_exception(failure);
  } catch (const Error& e) {
    if (e.kind == ErrorKind::kChromeGone) throw;
    if (e.kind == ErrorKind::kStoppedBeforeSubmit) {
      helpers::print_lg(std::string(e.what()));
      ++s.skip_count;
      discard_job(driver);
      return Outcome::kSkipped;
    }
    if (e.kind == ErrorKind::kUnansweredQuestions) {
      helpers::print_lg(std::string(e.what()),
                        "Add those answers to config/questions and re-run to apply to this job.");
      ++s.skip_count;
      discard_job(driver);
      return Outcome::kSkipped;
    }
    error_text = e.what();
  } catch (const std::exception& e) {
    error_text = e.what();
  }
  if (linkedin_limit_shown(driver)) {
    s.dailyEasyApplyLimitReached = true;
    helpers::print_lg(
        "\nLinkedIn says this account has applied to a lot of jobs today. Pausing.\n");
    runctl::set_pause("linkedin_limit", s.run_applied);
    s.stop_now = true;
    discard_job(driver);
    return Outcome::kLimit;
  }
  helpers::log_warning("Failed to Easy apply!");
  helpers::critical_error_log("Somewhere in Easy Apply process", failure);
  records::failed_job(job.job_id, job.job_link, job.resume, job.date_listed,
                      "Problem in Easy Applying", error_text, "Easy Applied", screenshot_name);
  ++s.failed_count;
  discard_job(driver);
  return Outcome::kFailed;
}

}  // namespace corvane::easy_apply
