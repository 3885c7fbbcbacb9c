#include "bot/easy_apply.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "answers/form.h"
#include "bot/run_state.h"
#include "browser/clickers_and_finders.h"
#include "browser/page_map.h"
#include "core/error.h"
#include "platform/dialogs.h"
#include "settings/sections.h"
#include "store/history.h"
#include "store/runctl.h"
#include "support/helpers.h"
#include "support/text.h"

namespace corvane::bot::easy_apply {
namespace {

namespace cf = browser::clickers_and_finders;
using browser::webdriver::By;

using browser::page_map::Thing;

const std::vector<std::string>& limit_phrases() {
  static const std::vector<std::string> k = {
      "daily application limit", "easy apply application limit", "limit daily submissions",
      "reached the easy apply",  "applied to a lot of jobs",     "come back tomorrow"};
  return k;
}

void press_escape(browser::webdriver::Session& driver) {
  try {
    auto actions = browser::webdriver::make_actions(driver);
    actions.send_keys(browser::webdriver::keys::kEscape).perform();
  } catch (const Error&) {
    // nothing to close
  }
}

double click_gap(const bot::RunState& run) {
  return static_cast<double>(run.config->settings.click_gap);
}

}  // namespace

bool easy_apply_modal_is_open(browser::webdriver::Session& driver) {
  try {
    for (const browser::page_map::Form& form : browser::page_map::forms(Thing::kEasyApplyDialog)) {
      if (cf::pick_first_displayed(browser::webdriver::find_elements(
              driver, By::kXPath, std::string(form.expression)))) {
        return true;
      }
    }
    return false;
  } catch (const Error&) {
    return false;
  }
}

Opening open_application(bot::RunState& run, browser::webdriver::Session& driver) {
  // A button that names the employer's website is another way to apply, not a missing Easy
  // Apply button; only when neither reads as such do the old class names get their turn.
  bool by_label = true;
  std::optional<browser::webdriver::Element> control =
      browser::page_map::find(driver, Thing::kEasyApplyButton, /*fallbacks=*/false);
  if (!control) {
    if (browser::page_map::find(driver, Thing::kExternalApplyButton, /*fallbacks=*/false)) {
      return Opening::kExternal;
    }
    control = browser::page_map::find(driver, Thing::kEasyApplyButton);
    by_label = false;
    if (!control) return Opening::kNoButton;
  }
  const auto before = browser::webdriver::window_handles(driver).size();
  try {
    browser::webdriver::click(*control);
  } catch (const Error& e) {
    if (browser::webdriver::chrome_gone(e)) throw;
    // What covered the button is the external path's to meet; it records the failure.
    support::helpers::print_lg("The apply button would not take the click.", std::string(e.what()));
    press_escape(driver);
    return Opening::kExternal;
  }
  cf::buffer(click_gap(run));
  const auto handles = browser::webdriver::window_handles(driver);
  if (handles.size() > before) {
    browser::webdriver::switch_to_window(driver, handles.back());
    if (run.config->settings.close_tabs && run.linkedin_tab &&
        handles.back() != *run.linkedin_tab) {
      browser::webdriver::close_window(driver);
    }
    if (run.linkedin_tab) browser::webdriver::switch_to_window(driver, *run.linkedin_tab);
    support::helpers::print_lg("A new tab opened - external application.");
    return Opening::kExternal;
  }
  if (browser::page_map::wait_for(driver, Thing::kEasyApplyDialog, 3)) {
    support::helpers::print_lg("Easy Apply detected.");
    return Opening::kDialog;
  }
  press_escape(driver);
  // A button known only by its class may be the employer's one, which opened a prompt.
  return by_label ? Opening::kNoDialog : Opening::kExternal;
}

void discard_job(browser::webdriver::Session& driver) {
  const auto dismiss_with = [&](bool close_button) {
    try {
      if (close_button) {
        const auto close = browser::page_map::find(driver, Thing::kCloseButton);
        if (!close) return false;
        browser::webdriver::click(*close);
      } else {
        press_escape(driver);
      }
      // The confirmation slides in after an animation.
      if (const auto discard =
              browser::page_map::wait_for(driver, Thing::kDiscardButton, 5, true)) {
        cf::scroll_to_view(*discard);
        cf::click_and_pause(*discard);
      }
    } catch (const std::exception& e) {
      support::helpers::log_warning("Couldn't dismiss the application modal. {}", e.what());
    }
    return !easy_apply_modal_is_open(driver);
  };
  if (!easy_apply_modal_is_open(driver)) return;
  if (dismiss_with(true) || dismiss_with(false)) return;
  support::helpers::log_warning("The Easy Apply modal is still open after trying to discard it.");
}

bool linkedin_limit_shown(browser::webdriver::Session& driver) {
  try {
    const auto body = browser::webdriver::execute_script(
        driver, "return document.body ? document.body.innerText : ''");
    if (!body.is_string()) return false;
    const std::string page = support::text::ascii_lower(body.get<std::string>());
    for (const auto& phrase : limit_phrases()) {
      if (page.find(phrase) != std::string::npos) return true;
    }
    return false;
  } catch (const Error&) {
    return false;
  }
}

void follow_company(const browser::webdriver::Element& dialog, bool follow) {
  try {
    const auto box = browser::page_map::find(dialog, Thing::kFollowBox);
    if (!box) return;
    if (browser::webdriver::is_selected(*box) != follow) {
      browser::webdriver::click(browser::page_map::need(dialog, Thing::kFollowLabel));
    }
  } catch (const Error& e) {
    if (e.kind == ErrorKind::kNoSuchElement) return;
    support::helpers::log_warning("Failed to update follow companies checkbox! {}", e.what());
  }
}

bool questions_are_stalled(const std::set<std::string>& unanswered,
                           const std::optional<std::set<std::string>>& previous) {
  return !unanswered.empty() && previous && unanswered == *previous;
}

}  // namespace corvane::bot::easy_apply

namespace corvane::bot::easy_apply {
namespace {

// Clicks the first visible match within `seconds`, quietly: its absence is a normal outcome.
bool click_if_visible(const browser::webdriver::Context& context, Thing thing, double seconds,
                      bool scroll_top) {
  try {
    const auto element = browser::page_map::wait_for(context, thing, seconds, /*displayed=*/true);
    if (!element) return false;
    cf::scroll_to_view(*element, scroll_top);
    browser::webdriver::click(*element);
    return true;
  } catch (const Error& e) {
    if (browser::webdriver::chrome_gone(e)) throw;
    return false;
  }
}

bool submit_still_shown(const browser::webdriver::Context& context) {
  try {
    return browser::page_map::wait_for(context, Thing::kSubmitButton, 0, /*displayed=*/true)
        .has_value();
  } catch (const Error& e) {
    if (browser::webdriver::chrome_gone(e)) throw;
    return false;
  }
}

std::string joined_sorted(const std::set<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : "\n  ") + item;
  return out;
}

// How the page walk ended.
enum class WalkEnd {
  kNoButton,          // a page without Review or Next: the Review step, normally
  kClickIntercepted,  // something covered the Review or Next button
  kStuck,             // the same questions stayed open, or too many pages went by
  kError,             // any other failure of the walk
};

struct Walk {
  WalkEnd end = WalkEnd::kError;
  std::exception_ptr error;  // set for kStuck and kError; raised once the closing steps ran
  std::set<store::history::QuestionRecord> questions;
  std::optional<browser::webdriver::Element> dialog;  // absent when no dialog appeared

  // Where the dialog's controls are looked for: the dialog, else the whole page.
  browser::webdriver::Context scope(browser::webdriver::Session& driver) const {
    return dialog ? browser::webdriver::Context(*dialog) : browser::webdriver::Context(driver);
  }
};

constexpr int kMaxPages = 15;

[[noreturn]] void fail_unanswered(const std::string& title, const std::set<std::string>& open) {
  fail(ErrorKind::kUnansweredQuestions,
       "Skipping \"" + title + "\" - no answer yet for:\n  " + joined_sorted(open));
}

// Each question LinkedIn marked, with its message: "Notice period (Enter a whole number ...)".
std::set<std::string> with_messages(const std::map<std::string, std::string>& refused) {
  std::set<std::string> lines;
  for (const auto& [question, message] : refused) lines.insert(question + " (" + message + ")");
  return lines;
}

// The page did not move on: LinkedIn's messages say which answers it did not take.
void log_refused(const std::map<std::string, std::string>& refused) {
  support::helpers::print_lg("LinkedIn did not go on to the next page. It marked:\n  " +
                             joined_sorted(with_messages(refused)));
}

[[noreturn]] void fail_refused(const std::string& title,
                               const std::map<std::string, std::string>& refused) {
  fail(ErrorKind::kUnansweredQuestions, "Skipping \"" + title +
                                            "\" - LinkedIn did not accept the answers to:\n  " +
                                            joined_sorted(with_messages(refused)));
}

// Too many pages: either the person helps (and the count starts again) or the job is stuck.
// True when the walk may go on.
bool help_with_long_walk(bot::RunState& run, browser::webdriver::Session& driver,
                         const records::Job& job, Walk& walk, std::string& screenshot_name) {
  if (run.pause_at_failed_question) {
    records::screenshot(run.config, driver, job.id,
                        "Needed manual intervention for failed question");
    platform::dialogs::alert(
        "Couldn't answer one or more questions.\nPlease click \"Continue\" once done.\nDO "
        "NOT CLICK Back, Next or Review button in LinkedIn.\n\n\n\n\nYou can turn off "
        "\"Pause at failed question\" setting in config",
        "Help Needed", "Continue");
    return true;
  }
  if (!walk.questions.empty()) {
    support::helpers::print_lg("Stuck for one or some of the following questions...",
                               store::history::print_questions(walk.questions));
  }
  screenshot_name = records::screenshot(run.config, driver, job.id, "Failed at questions");
  walk.end = WalkEnd::kStuck;
  fail(ErrorKind::kWebDriver,
       "Seems like stuck in a continuous loop of next, probably because of new questions.");
}

// The Review button, else the Next button, of the page.
std::optional<browser::webdriver::Element> forward_button(
    const browser::webdriver::Element& dialog) {
  if (auto review = browser::page_map::find(dialog, Thing::kReviewButton)) return review;
  return browser::page_map::find(dialog, Thing::kNextButton);
}

// Fills the dialog page by page until a page has no way forward. Never throws: a failure is kept
// in the result, because the closing steps run however the walk ended.
Walk walk_pages(bot::RunState& run, browser::webdriver::Session& driver, records::Job& job,
                std::string& screenshot_name) {
  run.questions.sightings.clear();
  Walk walk;
  try {
    walk.dialog = browser::page_map::wait_for(driver, Thing::kEasyApplyDialog, 5);
    click_if_visible(walk.scope(driver), Thing::kNextButton, 1, false);
    job.resume = {.kind = records::Resume::Kind::kPrevious, .file = {}};
    std::optional<std::set<std::string>> previous;
    std::optional<std::map<std::string, std::string>> previous_refused;
    bool uploaded = false;
    for (int page = 1;; ++page) {
      if (page >= kMaxPages && help_with_long_walk(run, driver, job, walk, screenshot_name)) {
        page = 0;
        continue;
      }
      if (!walk.dialog) fail(ErrorKind::kNoSuchElement, "The Easy Apply dialog did not appear.");
      walk.questions = answers::form::answer_questions(
          bot::answer_context(
              run, {.title = job.title, .company = job.company, .link = records::job_link(job.id)}),
          *walk.dialog, std::move(walk.questions), job.work_location.value_or(""), job.description);
      // Questions LinkedIn marked mean the page did not move on: those are what holds it, and
      // they get one more try (a number typed again as a whole one) before the job is skipped.
      const auto& refused = run.questions.refused;
      if (!refused.empty()) {
        log_refused(refused);
        if (!run.pause_at_failed_question && previous_refused && refused == *previous_refused) {
          walk.end = WalkEnd::kStuck;
          fail_refused(job.title, refused);
        }
      } else if (!run.pause_at_failed_question &&
                 questions_are_stalled(run.questions.unanswered, previous)) {
        walk.end = WalkEnd::kStuck;
        fail_unanswered(job.title, run.questions.unanswered);
      }
      previous = run.questions.unanswered;
      previous_refused = refused;
      if (run.use_new_resume && !uploaded) {
        if (auto file = answers::form::upload_resume(*walk.dialog,
                                                     run.config->questions.default_resume_path)) {
          uploaded = true;
          job.resume = {.kind = records::Resume::Kind::kAttached, .file = std::move(*file)};
        }
      }
      const auto button = forward_button(*walk.dialog);
      if (!button) {
        walk.end = WalkEnd::kNoButton;
        return walk;
      }
      try {
        browser::webdriver::click(*button);
      } catch (const Error& e) {
        if (e.kind != ErrorKind::kClickIntercepted) throw;
        screenshot_name =
            records::screenshot(run.config, driver, job.id, "Next or Review was covered");
        walk.end = WalkEnd::kClickIntercepted;
        return walk;
      }
      cf::buffer(click_gap(run));
    }
  } catch (...) {
    walk.error = std::current_exception();
    if (walk.end != WalkEnd::kStuck) walk.end = WalkEnd::kError;
  }
  return walk;
}

// Hands the questions this job left open to the dashboard's inbox, each once. A file that cannot
// be written costs that entry, never the run.
void file_open_questions(bot::RunState& run) {
  auto& sightings = run.questions.sightings;
  std::set<std::string> filed;
  const std::string when = store::history::now_text();
  for (const store::answer_memory::Sighting& sighting : sightings) {
    if (!filed.insert(store::answer_memory::question_key(sighting.label, sighting.kind)).second)
      continue;
    try {
      store::answer_memory::note_open_question(sighting, when);
    } catch (const std::exception& e) {
      support::helpers::log_warning("Could not keep the question \"{}\" for the dashboard: {}",
                                    sighting.label, e.what());
    }
  }
  if (!filed.empty()) {
    support::helpers::print_lg(
        std::to_string(filed.size()) +
        " question(s) wait for your answer on the dashboard, under \"Questions "
        "waiting for you\".");
  }
  sightings.clear();
}

void print_answered(const std::set<store::history::QuestionRecord>& questions) {
  support::helpers::print_lg("Answered the following questions...",
                             store::history::print_questions(questions));
  std::printf("\n\n");
  for (const auto& q : questions) std::printf("%s\n", store::history::print_questions({q}).c_str());
  std::printf("\n\n");
  std::fflush(stdout);
}

// At the Review step: a dry run or a test-mode Skip ends here (kStoppedBeforeSubmit), and with
// the pause on the person may discard. Returns the discard reason, or "" to go on and submit.
std::string decide_at_review(bot::RunState& run, const records::Job& job, bool noted_pause) {
  if (run.stop_before_submit) {
    support::helpers::print_lg(
        "\"stop_before_submit\" is on: reached the Review step with everything filled in. "
        "Discarding this application instead of submitting it.");
    fail(ErrorKind::kStoppedBeforeSubmit,
         "Reached Review with everything filled in, then discarded because "
         "stop_before_submit is on.");
  }
  if (run.ask_before_submit) {
    support::helpers::print_lg("Test mode: waiting for you on the dashboard - submit \"" +
                               job.title + "\" at " + job.company + "?");
    const std::string decision = store::runctl::ask(
        {.title = job.title, .company = job.company, .link = records::job_link(job.id)});
    if (decision != "submit") {
      support::helpers::print_lg("You chose Skip (or nobody answered). Not sending this one.");
      fail(ErrorKind::kStoppedBeforeSubmit, "Skipped in test mode.");
    }
    support::helpers::print_lg("You chose Submit.");
    return "";
  }
  if (!noted_pause) return "";
  const auto choice = platform::dialogs::confirm(
      "1. Please verify your information.\n2. If you edited something, please return to "
      "this final screen.\n3. DO NOT CLICK \"Submit Application\".\n\n\n\n\nYou can turn "
      "off \"Pause before submit\" setting in config\nTo TEMPORARILY disable pausing, "
      "click \"Disable Pause\"",
      "Confirm your information", {"Disable Pause", "Discard Application", "Submit Application"});
  if (choice == "Discard Application") return "Job application discarded by user!";
  run.pause_before_submit = choice != "Disable Pause";
  return "";
}

// Presses Submit and checks that LinkedIn took it. Returns the discard reason, or "" when the
// application went out (its date set) or nothing more is to be done.
std::string submit(bot::RunState& run, browser::webdriver::Session& driver, const Walk& walk,
                   records::Job& job, bool noted_pause) {
  const browser::webdriver::Context scope = walk.scope(driver);
  if (walk.dialog) follow_company(*walk.dialog, run.config->settings.follow_companies);
  if (click_if_visible(scope, Thing::kSubmitButton, 2, true)) {
    job.date_applied = store::history::now_text();
    if (!click_if_visible(driver, Thing::kDoneButton, 2, false)) {
      if (submit_still_shown(scope)) {
        // LinkedIn kept the page: a required question is still open, and nothing was sent.
        // Recording it as applied would report a failure as success.
        job.date_applied.reset();
        const auto& open = run.questions.unanswered;
        if (!open.empty()) fail_unanswered(job.title, open);
        fail(ErrorKind::kWebDriver, "Failed to click Submit application 😑");
      }
      press_escape(driver);
    }
    return "";
  }
  if (noted_pause &&
      platform::dialogs::confirm("You submitted the application, didn't you 😒?",
                                 "Failed to find Submit Application!", {"Yes", "No"}) == "Yes") {
    job.date_applied = store::history::now_text();
    click_if_visible(driver, Thing::kDoneButton, 2, false);
    return "";
  }
  support::helpers::log_warning(
      "Since, Submit Application failed, discarding the job application...");
  return walk.end == WalkEnd::kNoButton ? "Failed to click Submit application 😑" : "";
}

// Whether LinkedIn refused only answers the bot gave (from the profile), none it left open: the
// dashboard's questions cannot mend those.
bool only_answered_ones_refused(const answers::form::OpenQuestions& questions) {
  if (questions.refused.empty()) return false;
  return std::ranges::none_of(questions.refused, [&](const auto& refused) {
    return std::ranges::any_of(questions.unanswered, [&](const std::string& open) {
      return open.starts_with(refused.first);
    });
  });
}

// What a failed application becomes: skipped, stopped before submit, LinkedIn's daily limit, or a
// failed attempt. The dialog is discarded in each case. A lost browser and a changed page are
// raised again.
bot::Outcome settle_failure(bot::RunState& run, browser::webdriver::Session& driver,
                            std::exception_ptr failure, const std::string& screenshot_name) {
  std::string error_text = "unknown error";
  try {
    std::rethrow_exception(failure);
  } catch (const Error& e) {
    // A changed page is the listing loop's to record, with the page as it is now.
    if (browser::webdriver::chrome_gone(e) || e.kind == ErrorKind::kPageChanged) throw;
    if (e.kind == ErrorKind::kStoppedBeforeSubmit) {
      support::helpers::print_lg(std::string(e.what()));
      discard_job(driver);
      return bot::Outcome::stopped();
    }
    if (e.kind == ErrorKind::kUnansweredQuestions) {
      support::helpers::print_lg(
          std::string(e.what()),
          only_answered_ones_refused(run.questions)
              ? "Check those values on the Profile tab: LinkedIn's message says what it takes."
              : "Answer them on the dashboard under \"Questions waiting for you\"; the "
                "next run uses your answers for this job and every other that asks them.");
      bot::note_skipped_for_questions(run);
      discard_job(driver);
      return bot::Outcome::skipped();
    }
    error_text = e.what();
  } catch (const std::exception& e) {
    error_text = e.what();
  }
  if (linkedin_limit_shown(driver)) {
    discard_job(driver);
    return bot::Outcome::daily_limit(
        "LinkedIn says this account has applied to a lot of jobs today. Pausing.");
  }
  support::helpers::log_warning("Failed to Easy apply!");
  support::helpers::critical_error_log("Somewhere in Easy Apply process", failure);
  discard_job(driver);
  return bot::Outcome::failed("Problem in Easy Applying", error_text, screenshot_name);
}

}  // namespace

bot::Outcome apply(bot::RunState& run, browser::webdriver::Session& driver, records::Job& job) {
  std::string screenshot_name;
  try {
    const Walk walk = walk_pages(run, driver, job, screenshot_name);
    file_open_questions(run);
    // The walk never reached Submit, so nothing went out: recording it as applied would leave a
    // job that was never sent and is never tried again.
    if (walk.end == WalkEnd::kClickIntercepted) {
      fail(ErrorKind::kWebDriver,
           "Couldn't click Next or Review: something on the page lay over the button.");
    }
    // The closing steps run however the walk ended; only a stuck walk skips the decision.
    const bool stuck = walk.end == WalkEnd::kStuck;
    if (!walk.questions.empty() && !stuck) print_answered(walk.questions);
    // A walk that ended for want of a Review or Next button looked for Review on this very page
    // a moment ago; only another ending gives a reason to wait for it.
    const double review_wait = walk.end == WalkEnd::kNoButton ? 0 : 1;
    click_if_visible(walk.scope(driver), Thing::kReviewButton, review_wait, true);
    const bool noted_pause = run.pause_before_submit;
    std::string discard_reason;
    if (!stuck) discard_reason = decide_at_review(run, job, noted_pause);
    if (!stuck && discard_reason.empty())
      discard_reason = submit(run, driver, walk, job, noted_pause);
    if (walk.error) std::rethrow_exception(walk.error);
    if (!discard_reason.empty()) fail(ErrorKind::kWebDriver, discard_reason);
    job.questions = walk.questions;
    return bot::Outcome::applied();
  } catch (...) {
    return settle_failure(run, driver, std::current_exception(), screenshot_name);
  }
}

}  // namespace corvane::bot::easy_apply
