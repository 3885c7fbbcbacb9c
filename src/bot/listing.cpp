#include "bot/listing.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "ai/fit_review.h"
#include "ai/skills.h"
#include "bot/easy_apply.h"
#include "bot/fit.h"
#include "bot/judgement.h"
#include "bot/language.h"
#include "bot/outcome.h"
#include "bot/records.h"
#include "bot/repeats.h"
#include "bot/run_state.h"
#include "bot/screening.h"
#include "bot/search.h"
#include "bot/signin.h"
#include "bot/verification.h"
#include "browser/clickers_and_finders.h"
#include "browser/page_map.h"
#include "core/error.h"
#include "settings/sections.h"
#include "store/job_fit.h"
#include "store/runctl.h"
#include "support/logger.h"
#include "support/telemetry.h"
#include "support/text.h"

namespace corvane::bot::listing {
namespace {

namespace cf = browser::clickers_and_finders;
using browser::page_map::Thing;
using browser::webdriver::By;

struct Call {
  bot::RunState& run;
  judgement::Rules rules;
  judgement::Known known;  // the history, this run's applications and this search's skips
  fit::Profile profile;
  std::string term;    // the search under way; empty for the jobs the person chose
  long long read = 0;  // postings read while ranking
};

// A job read and screened, waiting for its turn.
struct Queued {
  records::Job job;
  judgement::Facts facts;
};

// How far a run reads each search before it ranks: about what a person would look through.
constexpr int kPagesToRank = 3;

constexpr const char* kBelowMinimum = "Fit score below your minimum";

// What happened to one card.
enum class Outcome { kNext, kEndCards };

// A new LinkedIn build fails every job alike, and failing all the rest would only fill the
// history with the same row: the run stops after a few in a row.
using store::runctl::kPageChangesBeforeStop;

// The screenshot name of rows written before any screenshot was taken.
constexpr const char* kNoScreenshot = "Not Available";

// Whether LinkedIn's pane marks the job as applied to.
bool pane_says_applied(browser::webdriver::Session& driver) {
  // The mark sits in the pane's apply area, in place of the apply buttons: once the area is
  // there, so is the mark, or it never comes. Waiting for the mark itself cost every job that
  // was not applied to the whole wait.
  (void)browser::page_map::wait_for(driver, Thing::kApplyArea, 2);
  return browser::page_map::find(driver, Thing::kAppliedMark).has_value();
}

records::Job new_job(const screening::Card& card) {
  records::Job job;
  job.id = card.job_id;
  job.title = card.title;
  job.company = card.company;
  job.work_location = card.work_location;
  job.work_style = card.work_style;
  return job;
}

// Judges one stage of the job, logs what the judging found and remembers a skip for the rest of
// the search.
judgement::Judgement judged(Call& call, judgement::Stage stage, const judgement::Facts& facts) {
  judgement::Judgement verdict = judgement::judge(stage, facts, call.rules, call.known);
  for (const judgement::Note& note : verdict.notes) {
    if (note.warning) {
      support::logger::log_warning("{}", note.text);
    } else {
      support::logger::log_each(note.text);
    }
  }
  if (!verdict.skip) return verdict;
  for (const std::string& record : verdict.skip->log) support::logger::log_each(record);
  if (verdict.skip->remember != judgement::Remember::kNothing) {
    call.known.rejected_jobs.insert(facts.job_id);
  }
  if (verdict.skip->remember == judgement::Remember::kJobAndCompany) {
    call.known.skipped_companies.insert(facts.company);
  }
  return verdict;
}

// How a skip ends the job: a skipped row, or nothing at all for a job it never looked at.
std::optional<bot::Outcome> skipped(const judgement::Skip& skip) {
  if (skip.row_reason.empty()) return std::nullopt;
  return bot::Outcome::skipped(skip.row_reason, skip.detail);
}

// With the user's model on, the model may move the rules' score and word the reason, from the
// profile's facts and the posting only.
void review_fit(const Call& call, records::Job& job, const fit::Fit& fit,
                const fit::Posting& posting) {
  const auto opinion = ai::review_fit(call.run.ai_client, call.profile.facts,
                                      fit::posting_text(posting), fit.score, fit.reason);
  if (!opinion) return;
  const auto refined = fit::refined(fit, opinion->score, opinion->reason, posting, call.profile);
  if (!refined) {
    support::logger::log_warning(
        "The AI's view of the fit named a skill or a figure that neither your profile nor the "
        "posting holds, so the rules' score stands: {}",
        opinion->reason);
    return;
  }
  job.fit_score = refined->score;
  job.fit_reason = refined->reason;
  support::logger::log_each("The AI reviewed the fit: " + std::to_string(fit.score) + " -> " +
                            std::to_string(refined->score) + ".");
}

// Scores the posting; the model, when on, looks again only at a job that is still in the running.
void score_posting(const Call& call, records::Job& job, bool still_in_the_running) {
  const fit::Posting posting{.title = job.title,
                             .company = job.company,
                             .work_location = job.work_location,
                             .work_style = job.work_style,
                             .description = job.description,
                             .search_term = call.term};
  const fit::Fit fit = fit::score(posting, call.profile);
  job.fit_score = fit.score;
  job.fit_reason = fit.reason;
  if (still_in_the_running && call.run.config->secrets.use_AI && fit.description_read) {
    review_fit(call, job, fit, posting);
  }
  support::logger::log_each("Fit " + std::to_string(*job.fit_score) + " of 100 (" +
                            fit::band(*job.fit_score) + "): " + job.fit_reason);
  records::keep_fit_score(job);
}

// Reads the posting in the details pane (the company's words, the hirer, the posting time, the
// description) into `facts` and `job`, judging it on the way. nullopt to go on, else how the job
// ends.
std::optional<bot::Outcome> screen_posting(browser::webdriver::Session& driver, Call& call,
                                           judgement::Facts& facts, records::Job& job) {
  std::optional<browser::webdriver::Element> top_card;
  try {
    const auto company = screening::read_company(driver);
    facts.about_company = company.about;
    if (const auto verdict = judged(call, judgement::Stage::kCompany, facts); verdict.skip) {
      return skipped(*verdict.skip);
    }
    cf::pause_after_click();
    cf::scroll_to_view(company.top_card);
    top_card = company.top_card;
  } catch (const Error& e) {
    if (browser::webdriver::chrome_gone(e) || e.kind == ErrorKind::kPageChanged) throw;
    support::logger::log_warning("Failed to scroll to About Company! {}", e.what());
  }

  const auto hirer = screening::read_hiring_person(driver, job.title, job.id);
  job.hr_name = hirer.name;
  job.hr_link = hirer.link;
  const auto posted = screening::read_posting_time(top_card);
  job.reposted = posted.reposted;
  job.date_listed = posted.date_listed;

  const auto description = screening::read_description(driver);
  facts.description = description.text;
  facts.description_error = description.error;
  const auto verdict = judged(call, judgement::Stage::kDescription, facts);
  job.description = description.text;
  job.experience_required = verdict.experience_required;
  score_posting(call, job, /*still_in_the_running=*/!verdict.skip);
  if (verdict.skip) return skipped(*verdict.skip);
  return std::nullopt;
}

// A job that fits the person less than the minimum they set; nullopt when it may go on.
std::optional<bot::Outcome> below_minimum(const Call& call, const records::Job& job) {
  const long long minimum = call.run.config->search.min_fit_score;
  if (minimum <= 0 || !job.fit_score || *job.fit_score >= minimum) return std::nullopt;
  const std::string detail = "Scored " + std::to_string(*job.fit_score) +
                             " of 100, below your minimum of " + std::to_string(minimum) + ": " +
                             job.fit_reason;
  support::logger::log_each("Skipping \"" + job.title + " | " + job.company + "\" job. " + detail);
  return bot::Outcome::skipped(kBelowMinimum, detail);
}

void extract_skills(bot::RunState& run, records::Job& job) {
  if (!run.config->secrets.use_AI || !job.description) return;
  try {
    job.skills = records::print_skills(ai::extract_skills(run.ai_client, *job.description));
    support::logger::log_each("Extracted skills using " + run.config->secrets.ai_provider + " AI");
  } catch (const std::exception& e) {
    support::logger::log_warning("Failed to extract skills: {}", e.what());
    job.skills = "Error extracting skills";
  }
}

// Applies through the Easy Apply dialog, or collects the employer's link.
bot::Outcome send_application(bot::RunState& run, browser::webdriver::Session& driver,
                              records::Job& job) {
  switch (easy_apply::open_application(run, driver)) {
    case easy_apply::Opening::kDialog:
      return easy_apply::apply(run, driver, job);
    case easy_apply::Opening::kNoDialog:
      return bot::Outcome::page_changed(
          browser::page_map::missing_sentence(Thing::kEasyApplyDialog));
    case easy_apply::Opening::kNoButton:
      // LinkedIn's limit message stands where the button was; the external path reads it.
      if (!easy_apply::linkedin_limit_shown(driver)) {
        return bot::Outcome::page_changed(
            browser::page_map::missing_sentence(Thing::kEasyApplyButton));
      }
      break;
    case easy_apply::Opening::kExternal:
      break;
  }
  return records::external_apply(run, driver, job);
}

// Writes the applied row and counts the job; pauses the run after the configured number of
// applications.
void record_applied(Call& call, const records::Job& job, long long& current_count) {
  bot::RunState& run = call.run;
  records::submitted_jobs(run.config, records::applied_record(job));
  // The configured résumé is on LinkedIn now; later applications keep that copy.
  if (job.resume.kind == records::Resume::Kind::kAttached) run.use_new_resume = false;
  support::logger::log_each("Successfully saved \"" + job.title + " | " + job.company +
                            "\" job. Job ID: " + job.id + " info");
  ++current_count;
  if (!job.external_link) {
    ++run.easy_applied_count;
    ++run.run_applied;
    support::telemetry::report_applied();
    // 0 never pauses.
    const long long pause_after = run.config->settings.pause_after_applications;
    if (pause_after > 0 && run.run_applied >= pause_after) {
      run.stop_now = true;
      store::runctl::set_pause(store::runctl::PauseReason::kSpeed, run.run_applied);
      support::logger::log_each(
          "\n" + std::to_string(run.run_applied) +
          " applications in this run. Taking a break so LinkedIn doesn't flag the "
          "account. Press Restart now in the app to continue.\n");
    }
  } else {
    ++run.external_jobs_count;
  }
  call.known.applied_jobs.insert(job.id);
  if (const auto day = repeats::day_of(job.date_applied.value_or(""))) {
    call.known.past.push_back(repeats::application(job.id, job.title, job.company, *day));
  }
}

// A job the bot could not read because LinkedIn's page lacks something: the screenshot of the
// page as it is, and no dialog left open. Counts the jobs in a row that lacked the same thing;
// true when that makes enough to stop the run.
bool note_page_change(bot::RunState& run, browser::webdriver::Session& driver,
                      const records::Job& job, bot::Outcome& outcome) {
  support::logger::log_each(outcome.reason + ". Recording job " + job.id + " as failed.");
  try {
    outcome.screenshot = records::screenshot(run.config, driver, job.id, "LinkedIn's page changed");
  } catch (const Error& e) {
    if (browser::webdriver::chrome_gone(e)) throw;
    support::logger::log_warning("Could not take a screenshot of the page. {}", e.what());
  }
  easy_apply::discard_job(driver);
  run.missing_in_a_row = run.missing_sentence == outcome.reason ? run.missing_in_a_row + 1 : 1;
  run.missing_sentence = outcome.reason;
  return run.missing_in_a_row >= kPageChangesBeforeStop;
}

void stop_for_page_change(bot::RunState& run, const std::string& sentence) {
  support::logger::log_each(
      "\n" + sentence + " on " + std::to_string(kPageChangesBeforeStop) +
      " jobs in a row. Stopping the run: LinkedIn has probably released a new "
      "version of its site. Use \"Check LinkedIn's pages\" on the dashboard to see "
      "what the bot can no longer find.\n");
  store::runctl::set_pause(store::runctl::PauseReason::kPageChanged, run.run_applied, sentence);
  run.stop_now = true;
}

void pause_for_daily_limit(bot::RunState& run, const std::string& said) {
  run.daily_limit_reached = true;
  support::logger::log_each("\n" + said + "\n");
  store::runctl::set_pause(store::runctl::PauseReason::kLinkedInLimit, run.run_applied);
  bot::note_daily_limit(run);
  run.stop_now = true;
}

// Everything a job's outcome leaves behind: its history row, the run's counters and, for
// LinkedIn's limit or a changed page, the run's pause. The one place that writes a job's row.
Outcome settle(browser::webdriver::Session& driver, Call& call, records::Job& job,
               bot::Outcome outcome, long long& current_count) {
  bot::RunState& run = call.run;
  if (outcome.kind != bot::Outcome::Kind::kPageChanged) run.missing_in_a_row = 0;
  const auto failed_row = [&](bool skipped) {
    records::failed_job(run.config, job, outcome.reason, outcome.detail, skipped,
                        outcome.screenshot.empty() ? kNoScreenshot : outcome.screenshot);
  };
  switch (outcome.kind) {
    case bot::Outcome::Kind::kApplied:
      record_applied(call, job, current_count);
      return run.stop_now ? Outcome::kEndCards : Outcome::kNext;
    case bot::Outcome::Kind::kSkipped:
      if (!outcome.reason.empty()) failed_row(/*skipped=*/true);
      ++run.skip_count;
      return Outcome::kNext;
    case bot::Outcome::Kind::kStopped:
      ++run.skip_count;
      return Outcome::kNext;
    case bot::Outcome::Kind::kFailed:
      failed_row(/*skipped=*/false);
      ++run.failed_count;
      return Outcome::kNext;
    case bot::Outcome::Kind::kDailyLimit:
      pause_for_daily_limit(run, outcome.detail);
      return Outcome::kEndCards;
    case bot::Outcome::Kind::kPageChanged: {
      const bool stop = note_page_change(run, driver, job, outcome);
      failed_row(/*skipped=*/false);
      ++run.failed_count;
      if (!stop) return Outcome::kNext;
      stop_for_page_change(run, outcome.reason);
      return Outcome::kEndCards;
    }
  }
  return Outcome::kNext;
}

// Reads the pane's applied mark and judges what the pane stage knows: the mark, and the limits on
// applying again as of today.
std::optional<judgement::Skip> pane_skip(browser::webdriver::Session& driver, Call& call,
                                         judgement::Facts& facts) {
  facts.pane_says_applied = pane_says_applied(driver);
  call.known.today = repeats::day_of(store::history::now_text());
  return judged(call, judgement::Stage::kPane, facts).skip;
}

// Reads the card and screens the posting, judging each stage as it is read; `job` and `facts`
// hold what is known of the job so far. Passed, or how the job ends: nullopt when it needs no
// row, because the card or the history told it was not for the user before it was looked at.
struct Screened {
  bool passed = false;
  std::optional<bot::Outcome> outcome;
};
Screened screen_card(browser::webdriver::Session& driver, Call& call,
                     const browser::webdriver::Element& card_element, records::Job& job,
                     judgement::Facts& facts, bool only_reading) {
  const auto card = screening::read_card(card_element);
  job = new_job(card);
  facts = judgement::Facts{.job_id = card.job_id,
                           .title = card.title,
                           .company = card.company,
                           .card_says_applied = card.says_applied};
  if (const auto verdict = judged(call, judgement::Stage::kCard, facts); verdict.skip) {
    return {.outcome = skipped(*verdict.skip)};
  }
  screening::open_card(card_element, card);
  if (const auto verdict = judged(call, judgement::Stage::kHistory, facts); verdict.skip) {
    return {.outcome = skipped(*verdict.skip)};
  }
  if (const auto skip = pane_skip(driver, call, facts)) return {.outcome = skipped(*skip)};
  support::logger::log_each((only_reading ? "Reading \"" : "Trying to Apply to \"") + card.title +
                            " | " + card.company + "\" job. Job ID: " + card.job_id);
  if (auto screened_out = screen_posting(driver, call, facts, job))
    return {.outcome = screened_out};
  return {.passed = true};
}

// Reads, screens and applies; with a `queue`, a job that passed waits there instead.
std::optional<bot::Outcome> apply_to_card(browser::webdriver::Session& driver, Call& call,
                                          const browser::webdriver::Element& card_element,
                                          records::Job& job, std::vector<Queued>* queue) {
  judgement::Facts facts;
  Screened screened = screen_card(driver, call, card_element, job, facts, queue != nullptr);
  if (!screened.passed) return std::move(screened.outcome);
  if (queue) {
    queue->push_back({job, facts});
    return std::nullopt;
  }
  if (auto low = below_minimum(call, job)) return low;
  extract_skills(call.run, job);
  return send_application(call.run, driver, job);
}

// Runs `work` for one job, turning what LinkedIn's page lacked into the job's outcome, and
// settles it.
template <class Work>
Outcome settle_after(browser::webdriver::Session& driver, Call& call, records::Job& job,
                     long long& current_count, Work&& work) {
  std::optional<bot::Outcome> outcome;
  try {
    outcome = work();
  } catch (const Error& e) {
    // What a missing thing on the page ends is the job, not the search.
    if (e.kind != ErrorKind::kPageChanged) throw;
    outcome = bot::Outcome::page_changed(e.what());
  }
  if (!outcome) {
    call.run.missing_in_a_row = 0;
    return Outcome::kNext;
  }
  return settle(driver, call, job, std::move(*outcome), current_count);
}

Outcome handle_card(browser::webdriver::Session& driver, Call& call,
                    const browser::webdriver::Element& card, long long& current_count,
                    std::vector<Queued>* queue) {
  records::Job job;
  return settle_after(driver, call, job, current_count, [&]() -> std::optional<bot::Outcome> {
    try {
      return apply_to_card(driver, call, card, job, queue);
    } catch (const Error& e) {
      if (e.kind == ErrorKind::kPageChanged && job.id.empty()) {
        // The card itself could not be read: its own attribute is all there is.
        job.id = browser::webdriver::attribute(card, "data-occludable-job-id").value_or("");
      }
      throw;
    }
  });
}

void log_last_page(int next) {
  support::logger::log_each("\n>-> Didn't find Page " + std::to_string(next) +
                            ". Probably at the end page of results!\n");
}

store::job_fit::QueuedJob queued_job(const Queued& queued) {
  return {.job_id = queued.job.id,
          .title = queued.job.title,
          .company = queued.job.company,
          .score = queued.job.fit_score.value_or(0),
          .reason = queued.job.fit_reason};
}

void publish(const store::job_fit::Queue& queue) {
  try {
    store::job_fit::publish_queue(queue);
  } catch (const std::exception& e) {
    support::logger::log_warning("Could not show the queue on the dashboard: {}", e.what());
  }
}

// While postings are read: how many so far.
void publish_reading(long long read, const std::vector<Queued>& queue) {
  publish({.updated = store::history::now_text(),
           .stage = "collecting",
           .read = read,
           .waiting = static_cast<long long>(queue.size()),
           .next = {}});
}

// Walks the results page by page. With a `queue`, reads at most kPagesToRank pages and queues
// the jobs that passed the screening instead of applying.
void walk_results(browser::webdriver::Session& driver, Call& call, std::vector<Queued>* queue) {
  bot::RunState& run = call.run;
  const long long switch_number = run.config->search.switch_number;
  long long current_count = 0;
  int opened_page = 0;  // the page the bot last asked for
  int pages_read = 0;
  while (current_count < switch_number) {
    // A new results page is where LinkedIn may stop to check it's the person.
    if (!verification::wait_if_checked(run)) return;
    if (!browser::page_map::wait_for(driver, Thing::kResultCard, 5)) {
      fail(ErrorKind::kTimeout, "Timed out after 5000 ms waiting for the job results");
    }
    const search::PageInfo page = search::get_page_info(driver);
    // A Next that leaves the bar where it was would walk the same page for ever.
    if (opened_page > 0 && page.current && *page.current < opened_page) {
      log_last_page(opened_page);
      return;
    }
    cf::pause_like_a_person(3);
    for (std::size_t index = 0;; ++index) {
      // The list is looked up again for every card: LinkedIn re-renders it while we work.
      const auto cards = browser::page_map::find_all(driver, Thing::kResultCard);
      if (index >= cards.size()) break;
      if (run.config->settings.keep_screen_awake) {
        auto actions = browser::webdriver::make_actions(driver);
        actions.send_keys(browser::webdriver::keys::kShift).perform();
      }
      if (current_count >= switch_number || run.stop_now) break;
      if (!verification::wait_if_checked(run, /*read_title=*/false)) return;
      support::logger::log_each("\n-@-\n");
      if (handle_card(driver, call, cards[index], current_count, queue) == Outcome::kEndCards) {
        break;
      }
      if (queue) publish_reading(++call.read, *queue);
    }
    if (run.stop_now) return;
    if (queue && ++pages_read >= kPagesToRank) return;
    if (!page.bar || !page.current) {
      support::logger::log_each(
          "Couldn't find pagination element, probably at the end page of results!");
      return;
    }
    const int next = *page.current + 1;
    const auto button = search::next_page_control(page);
    if (!button) {
      log_last_page(next);
      return;
    }
    browser::webdriver::click(*button);
    opened_page = next;
    support::logger::log_each("\n>-> Now on Page " + std::to_string(next) + " \n");
  }
}

// A LinkedIn in another language would fail job after job as a changed page: the run stops
// before the first one and says how to switch LinkedIn to English.
bool stopped_for_language(bot::RunState& run, browser::webdriver::Session& driver) {
  const auto other = language::other_language(language::read(driver));
  if (!other) return false;
  support::logger::log_warning("{}", language::sentence(*other));
  store::runctl::set_pause(store::runctl::PauseReason::kLanguage, run.run_applied, *other);
  run.stop_now = true;
  return true;
}

// Opens the search for `term` with the user's filters; false when the run must end.
bool open_search(bot::RunState& run, browser::webdriver::Session& driver, const std::string& term) {
  if (auto tab = signin::recover_window(driver)) run.linkedin_tab = *tab;
  const std::string url = search::search_url(run, term);
  browser::webdriver::navigate(driver, url);
  if (!verification::wait_if_checked(run, true, url)) return false;
  support::logger::log_each("\n" + std::string(120, '_') + "\n");
  support::logger::log_each("\n>>>> Now searching for \"" + term + "\" <<<<\n\n");
  if (stopped_for_language(run, driver)) return false;
  try {
    search::apply_filters(run, driver, *run.actions);
  } catch (const Error& e) {
    if (e.kind != ErrorKind::kNoSuchWindow) throw;
    if (auto tab = signin::recover_window(driver)) run.linkedin_tab = *tab;
    browser::webdriver::navigate(driver, search::search_url(run, term));
    search::apply_filters(run, driver, *run.actions);
  }
  return true;
}

// Walks one search's results; a failure other than a lost browser ends this search only.
void read_results(browser::webdriver::Session& driver, Call& call, std::vector<Queued>* queue) {
  try {
    walk_results(driver, call, queue);
  } catch (const Error& e) {
    if (browser::webdriver::chrome_gone(e)) {
      support::logger::log(support::logger::kError,
                           "The browser window was closed or the session became invalid. Stopping.",
                           std::current_exception());
      throw;
    }
    support::logger::log(support::logger::kError, "Could not read the job listings.");
    support::logger::log_failure("In Applier", std::current_exception());
    try {
      support::logger::log_each(support::logger::PrintOptions{.pretty = true},
                                browser::webdriver::page_source(driver));
    } catch (const std::exception& source_error) {
      support::logger::log_warning(
          "Could not capture the page source; the browser may have crashed. {}",
          source_error.what());
    }
  } catch (const std::exception& e) {
    support::logger::log(support::logger::kError, "Could not read the job listings.");
    support::logger::log_failure("In Applier", std::current_exception());
  }
}

// ---- Best jobs first

// Once the order stands: the jobs from `from` on.
void publish_order(long long read, const std::vector<Queued>& queue, std::size_t from) {
  store::job_fit::Queue shown{.updated = store::history::now_text(),
                              .stage = "applying",
                              .read = read,
                              .waiting = static_cast<long long>(queue.size() - from),
                              .next = {}};
  for (std::size_t i = from; i < queue.size() && shown.next.size() < store::job_fit::kShown; ++i) {
    shown.next.push_back(queued_job(queue[i]));
  }
  publish(shown);
}

// Opens the job's own page and waits for its top card; nullopt when LinkedIn shows no job there.
std::optional<browser::webdriver::Element> open_job_page(bot::RunState& run,
                                                         browser::webdriver::Session& driver,
                                                         const std::string& job_id) {
  if (auto tab = signin::recover_window(driver)) run.linkedin_tab = *tab;
  const std::string link = records::job_link(job_id);
  browser::webdriver::navigate(driver, link);
  if (!verification::wait_if_checked(run, true, link)) return std::nullopt;
  return browser::page_map::wait_for(driver, Thing::kTopCard, 10);
}

// Applies to a queued job on its own page, judged again for what changed since it was read:
// the history, the applied mark and the company limit grow as the run applies.
std::optional<bot::Outcome> apply_to_queued(browser::webdriver::Session& driver, Call& call,
                                            Queued& queued) {
  records::Job& job = queued.job;
  judgement::Facts& facts = queued.facts;
  if (const auto verdict = judged(call, judgement::Stage::kHistory, facts); verdict.skip) {
    return skipped(*verdict.skip);
  }
  if (!open_job_page(call.run, driver, job.id)) {
    if (call.run.stop_now) return bot::Outcome::stopped();
    return bot::Outcome::failed("The job's page could not be opened",
                                "LinkedIn showed no job at " + records::job_link(job.id) +
                                    ": the posting may have been taken down.");
  }
  if (const auto skip = pane_skip(driver, call, facts)) return skipped(*skip);
  support::logger::log_each("Trying to Apply to \"" + job.title + " | " + job.company +
                            "\" job (fit " + std::to_string(job.fit_score.value_or(0)) +
                            "). Job ID: " + job.id);
  // Asked only now, of the jobs a run gets to: the ranking reads many it never applies to.
  extract_skills(call.run, job);
  return send_application(call.run, driver, job);
}

// The queue best first (ties keep the order the searches listed them in); the jobs below the
// user's minimum are recorded as skipped at once, the others applied to until the day's budget
// is spent.
void apply_best_first(browser::webdriver::Session& driver, Call& call, std::vector<Queued> queue) {
  bot::RunState& run = call.run;
  std::stable_sort(queue.begin(), queue.end(), [](const Queued& a, const Queued& b) {
    return a.job.fit_score.value_or(0) > b.job.fit_score.value_or(0);
  });
  long long current_count = 0;
  std::vector<Queued> to_apply;
  for (Queued& queued : queue) {
    if (auto low = below_minimum(call, queued.job)) {
      (void)settle(driver, call, queued.job, std::move(*low), current_count);
    } else {
      to_apply.push_back(std::move(queued));
    }
  }
  support::logger::log_each("\nRead " + std::to_string(queue.size()) + " jobs; applying to " +
                            std::to_string(to_apply.size()) + " of them, best fit first.\n");
  for (std::size_t i = 0; i < to_apply.size(); ++i) {
    if (run.stop_now) break;
    publish_order(call.read, to_apply, i);
    support::logger::log_each("\n-@-\n");
    Queued& queued = to_apply[i];
    if (settle_after(driver, call, queued.job, current_count,
                     [&] { return apply_to_queued(driver, call, queued); }) == Outcome::kEndCards) {
      break;
    }
  }
}

// ---- The jobs the person chose

// Reads the job on its own page as a card would give it: the title and company of its top card.
std::optional<bot::Outcome> apply_to_chosen(browser::webdriver::Session& driver, Call& call,
                                            records::Job& job) {
  const auto top_card = open_job_page(call.run, driver, job.id);
  if (!top_card) {
    if (call.run.stop_now) return bot::Outcome::stopped();
    return bot::Outcome::failed("The job you chose could not be opened",
                                "LinkedIn showed no job at " + records::job_link(job.id) +
                                    ": the posting may have been taken down, or the link is "
                                    "wrong.");
  }
  job.title = screening::clean_title(
      browser::webdriver::text(browser::page_map::need(*top_card, Thing::kJobTitle)));
  job.company = std::string(support::text::trim(
      browser::webdriver::text(browser::page_map::need(*top_card, Thing::kJobCompany))));
  judgement::Facts facts{.job_id = job.id, .title = job.title, .company = job.company};
  if (const auto skip = pane_skip(driver, call, facts)) return skipped(*skip);
  support::logger::log_each("Trying to Apply to \"" + job.title + " | " + job.company +
                            "\", a job you chose. Job ID: " + job.id);
  if (auto screened_out = screen_posting(driver, call, facts, job)) return screened_out;
  extract_skills(call.run, job);
  // The person picked this job: a low score is shown, never a reason to pass it over.
  return send_application(call.run, driver, job);
}

void apply_to_chosen_jobs(browser::webdriver::Session& driver, Call& call) {
  bot::RunState& run = call.run;
  long long current_count = 0;
  for (const std::string& link : run.config->search.job_links) {
    if (run.stop_now) return;
    const auto job_id = records::job_id_of_link(link);
    if (!job_id) {
      support::logger::log_warning(
          "\"{}\" in \"Jobs to apply to first\" is no LinkedIn job link, so it is passed over. "
          "Copy the address of the job's page on LinkedIn.",
          link);
      continue;
    }
    if (!run.chosen_tried.insert(*job_id).second) continue;
    if (call.known.applied_jobs.contains(*job_id)) {
      support::logger::log_each("Already applied to job " + *job_id +
                                " from \"Jobs to apply to first\".");
      continue;
    }
    support::logger::log_each("\n-@-\n");
    records::Job job;
    job.id = *job_id;
    if (settle_after(driver, call, job, current_count,
                     [&] { return apply_to_chosen(driver, call, job); }) == Outcome::kEndCards) {
      return;
    }
  }
}

}  // namespace

void apply_to_jobs(bot::RunState& run, std::vector<std::string> search_terms) {
  browser::webdriver::Session& driver = *run.driver;
  Call call{.run = run,
            .rules = judgement::rules_from_settings(run.config),
            .known = {},
            .profile = fit::profile_from_settings(run.config),
            .term = {}};
  auto history = records::read_applied(run.config);
  call.known.applied_jobs = std::move(history.ids);
  call.known.past = std::move(history.past);
  run.current_city = std::string(support::text::trim(run.config->personals.current_city));
  apply_to_chosen_jobs(driver, call);
  if (run.config->search.randomize_search_order) {
    std::shuffle(search_terms.begin(), search_terms.end(), std::mt19937{std::random_device{}()});
  }
  const bool rank = run.config->search.best_jobs_first;
  std::vector<Queued> queue;
  for (const std::string& term : search_terms) {
    if (run.stop_now) break;
    if (!open_search(run, driver, term)) break;
    call.term = term;
    read_results(driver, call, rank ? &queue : nullptr);
  }
  if (rank && !run.stop_now) apply_best_first(driver, call, std::move(queue));
  if (rank) store::job_fit::clear_queue();
}

}  // namespace corvane::bot::listing
