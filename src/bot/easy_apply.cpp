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
#include "support/logger.h"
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
    support::logger::log_each("The apply button would not take the click.", std::string(e.what()));
    press_escape(driver);
    return Opening::kExternal;
  }
  cf::pause_after_click();
  const auto handles = browser::webdriver::window_handles(driver);
  if (handles.size() > before) {
    browser::webdriver::switch_to_window(driver, handles.back());
    if (run.config->settings.close_tabs && run.linkedin_tab &&
        handles.back() != *run.linkedin_tab) {
      browser::webdriver::close_window(driver);
    }
    if (run.linkedin_tab) browser::webdriver::switch_to_window(driver, *run.linkedin_tab);
    support::logger::log_each("A new tab opened - external application.");
    return Opening::kExternal;
  }
  if (browser::page_map::wait_for(driver, Thing::kEasyApplyDialog, 3)) {
    support::logger::log_each("Easy Apply detected.");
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
      support::logger::log_warning("Couldn't dismiss the application modal. {}", e.what());
    }
    return !easy_apply_modal_is_open(driver);
  };
  if (!easy_apply_modal_is_open(driver)) return;
  if (dismiss_with(true) || dismiss_with(false)) return;
  support::logger::log_warning("The Easy Apply modal is still open after trying to discard it.");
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
    support::logger::log_warning("Failed to update follow companies checkbox! {}", e.what());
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
  kQuestionsOpen,     // the same questions stayed open, or LinkedIn refused the same answers
  kTooManyPages,      // pages kept coming without an end
  kError,             // any other failure of the walk
};

struct Walk {
  WalkEnd end = WalkEnd::kError;
  std::string said;          // kQuestionsOpen: the log's "Skipping ..." text
  std::exception_ptr error;  // kError: raised once the closing steps ran
  std::set<store::history::QuestionRecord> questions;
  std::optional<browser::webdriver::Element> dialog;  // absent when no dialog appeared

  // Where the dialog's controls are looked for: the dialog, else the whole page.
  browser::webdriver::Context scope(browser::webdriver::Session& driver) const {
    return dialog ? browser::webdriver::Context(*dialog) : browser::webdriver::Context(driver);
  }
  // The walk gave up on its questions: nothing is asked and nothing is submitted.
  bool stuck() const { return end == WalkEnd::kQuestionsOpen || end == WalkEnd::kTooManyPages; }
};

constexpr int kMaxPages = 15;

std::string unanswered_text(const std::string& title, const std::set<std::string>& open) {
  return "Skipping \"" + title + "\" - no answer yet for:\n  " + joined_sorted(open);
}

// Each question LinkedIn marked, with its message: "Notice period (Enter a whole number ...)".
std::set<std::string> with_messages(const std::map<std::string, std::string>& refused) {
  std::set<std::string> lines;
  for (const auto& [question, message] : refused) lines.insert(question + " (" + message + ")");
  return lines;
}

// The page did not move on: LinkedIn's messages say which answers it did not take.
void log_refused(const std::map<std::string, std::string>& refused) {
  support::logger::log_each("LinkedIn did not go on to the next page. It marked:\n  " +
                            joined_sorted(with_messages(refused)));
}

std::string refused_text(const std::string& title,
                         const std::map<std::string, std::string>& refused) {
  return "Skipping \"" + title + "\" - LinkedIn did not accept the answers to:\n  " +
         joined_sorted(with_messages(refused));
}

// Too many pages: either the person helps (and the count starts again) or the walk gives up.
// True when the walk may go on.
bool help_with_long_walk(bot::RunState& run, browser::webdriver::Session& driver,
                         const records::Job& job, Walk& walk, std::string& screenshot_name) {
  if (run.pauses_at_failed_question()) {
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
    support::logger::log_each("Stuck for one or some of the following questions...",
                              store::history::print_questions(walk.questions));
  }
  screenshot_name = records::screenshot(run.config, driver, job.id, "Failed at questions");
  walk.end = WalkEnd::kTooManyPages;
  return false;
}

// The Review button, else the Next button, of the page.
std::optional<browser::webdriver::Element> forward_button(
    const browser::webdriver::Element& dialog) {
  if (auto review = browser::page_map::find(dialog, Thing::kReviewButton)) return review;
  return browser::page_map::find(dialog, Thing::kNextButton);
}

// The walk ends on open questions: `said` names them for the log.
Walk& questions_open(Walk& walk, std::string said) {
  walk.end = WalkEnd::kQuestionsOpen;
  walk.said = std::move(said);
  return walk;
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
      if (page >= kMaxPages) {
        if (!help_with_long_walk(run, driver, job, walk, screenshot_name)) return walk;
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
        if (!run.pauses_at_failed_question() && previous_refused && refused == *previous_refused) {
          return questions_open(walk, refused_text(job.title, refused));
        }
      } else if (!run.pauses_at_failed_question() &&
                 questions_are_stalled(run.questions.unanswered, previous)) {
        return questions_open(walk, unanswered_text(job.title, run.questions.unanswered));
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
      cf::pause_after_click();
    }
  } catch (...) {
    walk.error = std::current_exception();
    walk.end = WalkEnd::kError;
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
      support::logger::log_warning("Could not keep the question \"{}\" for the dashboard: {}",
                                   sighting.label, e.what());
    }
  }
  if (!filed.empty()) {
    support::logger::log_each(
        std::to_string(filed.size()) +
        " question(s) wait for your answer on the dashboard, under \"Questions "
        "waiting for you\".");
  }
  sightings.clear();
}

void print_answered(const std::set<store::history::QuestionRecord>& questions) {
  support::logger::log_each("Answered the following questions...",
                            store::history::print_questions(questions));
  std::printf("\n\n");
  for (const auto& q : questions) std::printf("%s\n", store::history::print_questions({q}).c_str());
  std::printf("\n\n");
  std::fflush(stdout);
}

// How an application ended, before the draft is dealt with and the outcome told.
struct Ending {
  enum class Kind {
    kRecord,         // submitted, or left for the listing loop to record
    kStopped,        // filled in and not sent: a dry run, or Skip in test mode
    kDiscarded,      // given up at Review or Submit, for `said`
    kQuestionsOpen,  // questions without an answer: the job is skipped
    kFailed,         // the attempt went wrong: `failure` says how
  };
  Kind kind = Kind::kRecord;
  std::string said;  // kStopped, kQuestionsOpen: the log's text; kDiscarded: the reason
  std::exception_ptr failure;

  static Ending record() { return {}; }
  static Ending stopped(std::string said) { return {Kind::kStopped, std::move(said), {}}; }
  static Ending discarded(std::string reason) { return {Kind::kDiscarded, std::move(reason), {}}; }
  static Ending questions_open(std::string said) {
    return {Kind::kQuestionsOpen, std::move(said), {}};
  }
  static Ending failed(std::exception_ptr failure) { return {Kind::kFailed, {}, failure}; }
  // A failure the bot itself declares; its report reads as a WebDriver one.
  static Ending failed(const std::string& text) {
    return failed(std::make_exception_ptr(Error(ErrorKind::kWebDriver, text)));
  }
};

// At the Review step: a dry run or a test-mode Skip ends here (stopped), and with the pause on
// the person may discard. kRecord to go on and submit.
Ending decide_at_review(bot::RunState& run, const records::Job& job, bool noted_pause) {
  if (run.config->settings.stop_before_submit) {
    support::logger::log_each(
        "\"stop_before_submit\" is on: reached the Review step with everything filled in. "
        "Discarding this application instead of submitting it.");
    return Ending::stopped(
        "Reached Review with everything filled in, then discarded because "
        "stop_before_submit is on.");
  }
  if (run.config->settings.ask_before_submit) {
    support::logger::log_each("Test mode: waiting for you on the dashboard - submit \"" +
                              job.title + "\" at " + job.company + "?");
    const std::string decision = store::runctl::ask(
        {.title = job.title, .company = job.company, .link = records::job_link(job.id)});
    if (decision != "submit") {
      support::logger::log_each("You chose Skip (or nobody answered). Not sending this one.");
      return Ending::stopped("Skipped in test mode.");
    }
    support::logger::log_each("You chose Submit.");
    return Ending::record();
  }
  if (!noted_pause) return Ending::record();
  const auto choice = platform::dialogs::confirm(
      "1. Please verify your information.\n2. If you edited something, please return to "
      "this final screen.\n3. DO NOT CLICK \"Submit Application\".\n\n\n\n\nYou can turn "
      "off \"Pause before submit\" setting in config\nTo TEMPORARILY disable pausing, "
      "click \"Disable Pause\"",
      "Confirm your information", {"Disable Pause", "Discard Application", "Submit Application"});
  if (choice == "Discard Application") {
    return Ending::discarded("Job application discarded by user!");
  }
  run.pause_before_submit = choice != "Disable Pause";
  return Ending::record();
}

// Presses Submit and checks that LinkedIn took it (the date applied set), or gives up.
Ending submit(bot::RunState& run, browser::webdriver::Session& driver, const Walk& walk,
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
        if (!open.empty()) return Ending::questions_open(unanswered_text(job.title, open));
        return Ending::failed("Failed to click Submit application 😑");
      }
      press_escape(driver);
    }
    return Ending::record();
  }
  if (noted_pause &&
      platform::dialogs::confirm("You submitted the application, didn't you 😒?",
                                 "Failed to find Submit Application!", {"Yes", "No"}) == "Yes") {
    job.date_applied = store::history::now_text();
    click_if_visible(driver, Thing::kDoneButton, 2, false);
    return Ending::record();
  }
  support::logger::log_warning(
      "Since, Submit Application failed, discarding the job application...");
  // A walk that ended in an error tells it once the closing steps are done.
  if (walk.end != WalkEnd::kNoButton) return Ending::record();
  return Ending::discarded("Failed to click Submit application 😑");
}

// What the walk itself came to, once its closing steps left nothing of their own to say.
Ending walk_ending(const Walk& walk) {
  switch (walk.end) {
    case WalkEnd::kQuestionsOpen:
      return Ending::questions_open(walk.said);
    case WalkEnd::kTooManyPages:
      return Ending::failed(
          "Seems like stuck in a continuous loop of next, probably because of new questions.");
    case WalkEnd::kError:
      return Ending::failed(walk.error);
    case WalkEnd::kNoButton:
    case WalkEnd::kClickIntercepted:
      break;
  }
  return Ending::record();
}

// The walk, then its closing steps, which run however the walk ended: the answered questions,
// Review, the decision there and Submit. An ending of the closing steps' own goes before the
// walk's; a walk that gave up on its questions asks nothing and submits nothing.
Ending walk_and_close(bot::RunState& run, browser::webdriver::Session& driver, records::Job& job,
                      std::string& screenshot_name) {
  const Walk walk = walk_pages(run, driver, job, screenshot_name);
  file_open_questions(run);
  // The walk never reached Submit, so nothing went out: recording it as applied would leave a
  // job that was never sent and is never tried again.
  if (walk.end == WalkEnd::kClickIntercepted) {
    return Ending::failed(
        "Couldn't click Next or Review: something on the page lay over the button.");
  }
  if (!walk.questions.empty() && !walk.stuck()) print_answered(walk.questions);
  // A walk that ended for want of a Review or Next button looked for Review on this very page
  // a moment ago; only another ending gives a reason to wait for it.
  const double review_wait = walk.end == WalkEnd::kNoButton ? 0 : 1;
  click_if_visible(walk.scope(driver), Thing::kReviewButton, review_wait, true);
  const bool noted_pause = run.pause_before_submit;
  Ending closing = Ending::record();
  if (!walk.stuck()) {
    closing = decide_at_review(run, job, noted_pause);
    if (closing.kind == Ending::Kind::kRecord)
      closing = submit(run, driver, walk, job, noted_pause);
  }
  if (closing.kind != Ending::Kind::kRecord && closing.kind != Ending::Kind::kDiscarded) {
    return closing;
  }
  if (Ending of_walk = walk_ending(walk); of_walk.kind != Ending::Kind::kRecord) return of_walk;
  if (closing.kind == Ending::Kind::kDiscarded) return Ending::failed(closing.said);
  job.questions = walk.questions;
  return Ending::record();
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

// A failure that is the listing loop's rather than this job's: a lost browser ends the run, and a
// changed page is recorded with the page as it is now.
bool for_the_listing_loop(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Error& e) {
    return browser::webdriver::chrome_gone(e) || e.kind == ErrorKind::kPageChanged;
  } catch (...) {
    return false;
  }
}

std::string failure_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// What the job's ending becomes: applied, stopped before submit, skipped, LinkedIn's daily limit,
// or a failed attempt. Every ending but the first discards the dialog.
bot::Outcome settle(bot::RunState& run, browser::webdriver::Session& driver, const Ending& ending,
                    const std::string& screenshot_name) {
  switch (ending.kind) {
    case Ending::Kind::kRecord:
      return bot::Outcome::applied();
    case Ending::Kind::kStopped:
      support::logger::log_each(ending.said);
      discard_job(driver);
      return bot::Outcome::stopped();
    case Ending::Kind::kQuestionsOpen:
      support::logger::log_each(
          ending.said,
          only_answered_ones_refused(run.questions)
              ? "Check those values on the Profile tab: LinkedIn's message says what it takes."
              : "Answer them on the dashboard under \"Questions waiting for you\"; the "
                "next run uses your answers for this job and every other that asks them.");
      bot::note_skipped_for_questions(run);
      discard_job(driver);
      return bot::Outcome::skipped();
    case Ending::Kind::kDiscarded:  // walk_and_close turns it into a failure
    case Ending::Kind::kFailed:
      break;
  }
  if (for_the_listing_loop(ending.failure)) std::rethrow_exception(ending.failure);
  if (linkedin_limit_shown(driver)) {
    discard_job(driver);
    return bot::Outcome::daily_limit(
        "LinkedIn says this account has applied to a lot of jobs today. Pausing.");
  }
  support::logger::log_warning("Failed to Easy apply!");
  support::logger::log_failure("Somewhere in Easy Apply process", ending.failure);
  discard_job(driver);
  return bot::Outcome::failed("Problem in Easy Applying", failure_text(ending.failure),
                              screenshot_name);
}

}  // namespace

bot::Outcome apply(bot::RunState& run, browser::webdriver::Session& driver, records::Job& job) {
  std::string screenshot_name;
  Ending ending;
  try {
    ending = walk_and_close(run, driver, job, screenshot_name);
  } catch (...) {
    ending = Ending::failed(std::current_exception());
  }
  return settle(run, driver, ending, screenshot_name);
}

}  // namespace corvane::bot::easy_apply
