#include "bot/listing.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "ai/skills.h"
#include "bot/easy_apply.h"
#include "bot/records.h"
#include "bot/run_state.h"
#include "bot/screening.h"
#include "bot/search.h"
#include "bot/signin.h"
#include "browser/clickers_and_finders.h"
#include "browser/page_map.h"
#include "core/error.h"
#include "settings/sections.h"
#include "support/helpers.h"
#include "support/runctl.h"
#include "support/telemetry.h"
#include "support/text.h"

namespace corvane::listing {
namespace {

namespace cf = clickers_and_finders;
using page_map::Thing;
using webdriver::By;

struct Call {
  bot::RunState& run;
  std::set<std::string> applied_jobs;
  std::set<std::string> rejected_jobs;
  std::set<std::string> blacklisted_companies;
};

// What happened to one card.
enum class Outcome { kNext, kEndCards };

// Jobs in a row that lack the same thing before the run stops: a new LinkedIn build fails every
// job alike, and failing all the rest would only fill the history with the same row.
constexpr int kPageChangesBeforeStop = 3;

// The screenshot name of rows written before any screenshot was taken.
constexpr const char* kNoScreenshot = "Not Available";

// Whether this job was applied to already: in the history, or as LinkedIn's pane shows.
bool already_applied(webdriver::Session& driver, const Call& call, const std::string& job_id) {
  if (call.applied_jobs.contains(job_id)) return true;
  // The mark sits in the pane's apply area, in place of the apply buttons: once the area is
  // there, so is the mark, or it never comes. Waiting for the mark itself cost every job that
  // was not applied to the whole wait.
  (void)page_map::wait_for(driver, Thing::kApplyArea, 2);
  return page_map::find(driver, Thing::kAppliedMark).has_value();
}

history::AppliedJob new_job(const screening::CardDetails& details) {
  return {.job_id = details.job_id,
          .title = details.title,
          .company = details.company,
          .work_location = details.work_location,
          .work_style = details.work_style,
          .skills = "Needs an AI",
          .hr_name = "Unknown",
          .hr_link = "Unknown",
          .resume = "Pending",
          .date_listed = "Unknown",
          .date_applied = "Pending",
          .job_link = records::job_link(details.job_id),
          .application_link = "Easy Applied"};
}

// Screens the posting in the details pane (the company's words, then the description) and
// reads the hirer and the posting time into `job`. nullopt to go on, else how the card ends.
std::optional<Outcome> screen_posting(webdriver::Session& driver, Call& call,
                                      history::AppliedJob& job) {
  bot::RunState& run = call.run;
  std::optional<webdriver::Element> top_card;
  try {
    const auto check = screening::check_blacklist(run, driver, call.rejected_jobs, job.job_id,
                                                  job.company, call.blacklisted_companies);
    if (check.rejection) {
      helpers::print_lg(*check.rejection, "Skipping this job!\n");
      records::failed_job(run.config, job.job_id, job.job_link, job.resume, job.date_listed,
                          "Found Blacklisted words in About Company", *check.rejection, "Skipped",
                          kNoScreenshot);
      ++run.skip_count;
      return Outcome::kNext;
    }
    top_card = check.top_card;
  } catch (const Error& e) {
    if (webdriver::chrome_gone(e) || e.kind == ErrorKind::kPageChanged) throw;
    helpers::log_warning("Failed to scroll to About Company! {}", e.what());
  }

  const auto hirer = screening::read_hiring_person(driver, job.title, job.job_id);
  job.hr_name = hirer.name;
  job.hr_link = hirer.link;
  const auto posted = screening::read_posting_time(top_card);
  job.reposted = posted.reposted;
  job.date_listed = posted.date_listed;

  const auto verdict = screening::get_job_description(run, driver);
  job.description = verdict.description;
  job.experience_required = verdict.experience_required;
  if (verdict.skip) {
    helpers::print_lg(verdict.message);
    records::failed_job(run.config, job.job_id, job.job_link, job.resume, job.date_listed,
                        verdict.reason, verdict.message, "Skipped", kNoScreenshot);
    call.rejected_jobs.insert(job.job_id);
    ++run.skip_count;
    return Outcome::kNext;
  }
  return std::nullopt;
}

void extract_skills(bot::RunState& run, history::AppliedJob& job) {
  if (!run.config.boolean("secrets", "use_AI") || job.description == "Unknown") return;
  try {
    job.skills = records::print_skills(ai::extract_skills(run.aiClient, job.description));
    helpers::print_lg("Extracted skills using " + run.config.text("secrets", "ai_provider") +
                      " AI");
  } catch (const std::exception& e) {
    helpers::log_warning("Failed to extract skills: {}", e.what());
    job.skills = "Error extracting skills";
  }
}

// Applies through the Easy Apply dialog, or collects the employer's link. nullopt when the job
// is to be recorded, else how the card ends.
std::optional<Outcome> send_application(bot::RunState& run, webdriver::Session& driver,
                                        history::AppliedJob& job, bool has_page_bar) {
  const easy_apply::Opening opening = easy_apply::open_application(run, driver);
  if (opening == easy_apply::Opening::kDialog) {
    std::string shot = kNoScreenshot;
    switch (easy_apply::apply(run, driver, job, job.work_location, job.description, shot)) {
      case easy_apply::Outcome::kRecord:
        return std::nullopt;
      case easy_apply::Outcome::kLimit:
        return Outcome::kEndCards;
      case easy_apply::Outcome::kSkipped:
      case easy_apply::Outcome::kFailed:
        return Outcome::kNext;
    }
  }
  if (opening == easy_apply::Opening::kNoDialog) {
    fail(ErrorKind::kPageChanged, page_map::missing_sentence(Thing::kEasyApplyDialog));
  }
  if (opening == easy_apply::Opening::kNoButton && !easy_apply::linkedin_limit_shown(driver)) {
    fail(ErrorKind::kPageChanged, page_map::missing_sentence(Thing::kEasyApplyButton));
  }
  const auto external =
      records::external_apply(run, driver, has_page_bar, job.job_id, job.job_link, job.resume,
                              job.date_listed, job.application_link, kNoScreenshot);
  run.tabs_count = external.tabs_count;
  if (run.dailyEasyApplyLimitReached) {
    helpers::print_lg(
        "\n###############  Daily application limit for Easy Apply is reached!  "
        "###############\n");
    runctl::set_pause("linkedin_limit", run.run_applied);
    bot::note_daily_limit(run);
    run.stop_now = true;
    return Outcome::kEndCards;
  }
  if (external.skip) return Outcome::kNext;
  job.application_link = external.application_link;
  return std::nullopt;
}

// Writes the row and counts the job; pauses the run after the configured number of
// applications.
void record(Call& call, const history::AppliedJob& job, const std::string& who,
            long long& current_count) {
  bot::RunState& run = call.run;
  records::submitted_jobs(run.config, job);
  // The configured résumé is on LinkedIn now; later applications keep that copy.
  if (job.resume != "Previous resume" && job.resume != "Pending") run.useNewResume = false;
  helpers::print_lg("Successfully saved " + who + " job. Job ID: " + job.job_id + " info");
  ++current_count;
  if (job.application_link == "Easy Applied") {
    ++run.easy_applied_count;
    ++run.run_applied;
    telemetry::report_applied();
    if (run.pause_after_applications != 0 && run.run_applied >= run.pause_after_applications) {
      run.stop_now = true;
      runctl::set_pause("speed", run.run_applied);
      helpers::print_lg("\n" + std::to_string(run.run_applied) +
                        " applications in this run. Taking a break so LinkedIn doesn't flag the "
                        "account. Press Restart now in the app to continue.\n");
    }
  } else {
    ++run.external_jobs_count;
  }
  call.applied_jobs.insert(job.job_id);
}

// A job the bot could not read because LinkedIn's page lacks something: a failed row that names
// the thing, with a screenshot. The same thing missing on job after job stops the run.
Outcome record_page_change(bot::RunState& run, webdriver::Session& driver,
                           const history::AppliedJob& job, const std::string& sentence) {
  helpers::print_lg(sentence + ". Recording job " + job.job_id + " as failed.");
  std::string shot = kNoScreenshot;
  try {
    shot = records::screenshot(run.config, driver, job.job_id, "LinkedIn's page changed");
  } catch (const Error& e) {
    if (webdriver::chrome_gone(e)) throw;
    helpers::log_warning("Could not take a screenshot of the page. {}", e.what());
  }
  easy_apply::discard_job(driver);
  records::failed_job(run.config, job.job_id, job.job_link, job.resume, job.date_listed, sentence,
                      sentence, job.application_link, shot);
  ++run.failed_count;
  run.missing_in_a_row = run.missing_sentence == sentence ? run.missing_in_a_row + 1 : 1;
  run.missing_sentence = sentence;
  if (run.missing_in_a_row < kPageChangesBeforeStop) return Outcome::kNext;
  helpers::print_lg("\n" + sentence + " on " + std::to_string(kPageChangesBeforeStop) +
                    " jobs in a row. Stopping the run: LinkedIn has probably released a new "
                    "version of its site. Use \"Check LinkedIn's pages\" on the dashboard to see "
                    "what the bot can no longer find.\n");
  runctl::set_pause("page_changed", run.run_applied, sentence);
  run.stop_now = true;
  return Outcome::kEndCards;
}

// Reads the card, screens the posting and applies. `job` holds what is known of the job so far,
// for the failed row of a page that lacks something.
Outcome apply_to_card(webdriver::Session& driver, Call& call, const webdriver::Element& card,
                      bool has_page_bar, long long& current_count, history::AppliedJob& job) {
  const auto details = screening::get_job_main_details(call.run, card, call.blacklisted_companies,
                                                       call.rejected_jobs);
  job = new_job(details);
  if (details.skip) return Outcome::kNext;
  const std::string who = "\"" + details.title + " | " + details.company + "\"";
  if (already_applied(driver, call, details.job_id)) {
    helpers::print_lg("Already applied to " + who + " job. Job ID: " + details.job_id + "!");
    return Outcome::kNext;
  }
  helpers::print_lg("Trying to Apply to " + who + " job. Job ID: " + details.job_id);
  if (const auto end = screen_posting(driver, call, job)) return *end;
  extract_skills(call.run, job);
  if (const auto end = send_application(call.run, driver, job, has_page_bar)) return *end;
  record(call, job, who, current_count);
  return Outcome::kNext;
}

Outcome handle_card(webdriver::Session& driver, Call& call, const webdriver::Element& card,
                    bool has_page_bar, long long& current_count) {
  history::AppliedJob job;
  try {
    const Outcome outcome = apply_to_card(driver, call, card, has_page_bar, current_count, job);
    call.run.missing_in_a_row = 0;
    return outcome;
  } catch (const Error& e) {
    if (e.kind != ErrorKind::kPageChanged) throw;
    if (job.job_id.empty()) {
      // The card itself could not be read: its own attribute is all there is.
      job = new_job({.job_id = webdriver::attribute(card, "data-occludable-job-id").value_or("")});
    }
    return record_page_change(call.run, driver, job, e.what());
  }
}

void walk_results(webdriver::Session& driver, Call& call) {
  bot::RunState& run = call.run;
  const long long switch_number = run.config.integer("search", "switch_number");
  long long current_count = 0;
  while (current_count < switch_number) {
    if (!page_map::wait_for(driver, Thing::kResultCard, 5)) {
      fail(ErrorKind::kTimeout, "Timed out after 5000 ms waiting for the job results");
    }
    const auto [page_bar, current_page] = search::get_page_info(driver);
    cf::buffer(3);
    for (std::size_t index = 0;; ++index) {
      // The list is looked up again for every card: LinkedIn re-renders it while we work.
      const auto cards = page_map::find_all(driver, Thing::kResultCard);
      if (index >= cards.size()) break;
      if (run.config.boolean("settings", "keep_screen_awake")) {
        auto actions = webdriver::make_actions(driver);
        actions.send_keys(webdriver::keys::kShift).perform();
      }
      if (current_count >= switch_number || run.stop_now) break;
      helpers::print_lg("\n-@-\n");
      if (handle_card(driver, call, cards[index], page_bar.has_value(), current_count) ==
          Outcome::kEndCards) {
        break;
      }
    }
    if (run.stop_now) return;
    if (!page_bar || !current_page) {
      helpers::print_lg("Couldn't find pagination element, probably at the end page of results!");
      return;
    }
    const int next = *current_page + 1;
    const auto button =
        webdriver::find_optional(*page_bar, By::kXPath, page_map::page_button(next));
    if (!button) {
      helpers::print_lg("\n>-> Didn't find Page " + std::to_string(next) +
                        ". Probably at the end page of results!\n");
      return;
    }
    webdriver::click(*button);
    helpers::print_lg("\n>-> Now on Page " + std::to_string(next) + " \n");
  }
}

}  // namespace

void apply_to_jobs(bot::RunState& run, std::vector<std::string> search_terms) {
  webdriver::Session& driver = *run.driver;
  Call call{.run = run, .applied_jobs = {}, .rejected_jobs = {}, .blacklisted_companies = {}};
  call.applied_jobs = records::get_applied_job_ids(run.config);
  run.current_city = std::string(text::trim(run.config.text("personals", "current_city")));
  if (run.config.boolean("search", "randomize_search_order")) {
    std::shuffle(search_terms.begin(), search_terms.end(), std::mt19937{std::random_device{}()});
  }
  for (const std::string& term : search_terms) {
    if (run.stop_now) return;
    if (auto tab = signin::recover_window(driver)) run.linkedIn_tab = *tab;
    webdriver::navigate(driver, search::search_url(run, term));
    helpers::print_lg("\n" + std::string(120, '_') + "\n");
    helpers::print_lg("\n>>>> Now searching for \"" + term + "\" <<<<\n\n");
    try {
      search::apply_filters(run, driver, *run.actions);
    } catch (const Error& e) {
      if (e.kind != ErrorKind::kNoSuchWindow) throw;
      if (auto tab = signin::recover_window(driver)) run.linkedIn_tab = *tab;
      webdriver::navigate(driver, search::search_url(run, term));
      search::apply_filters(run, driver, *run.actions);
    }
    try {
      walk_results(driver, call);
    } catch (const Error& e) {
      if (webdriver::chrome_gone(e)) {
        helpers::log(helpers::kError,
                     "The browser window was closed or the session became invalid. Stopping.",
                     std::current_exception());
        throw;
      }
      helpers::log(helpers::kError, "Could not read the job listings.");
      helpers::critical_error_log("In Applier", std::current_exception());
      try {
        helpers::print_lg(helpers::PrintOptions{.pretty = true}, webdriver::page_source(driver));
      } catch (const std::exception& source_error) {
        helpers::log_warning("Could not capture the page source; the browser may have crashed. {}",
                             source_error.what());
      }
    } catch (const std::exception& e) {
      helpers::log(helpers::kError, "Could not read the job listings.");
      helpers::critical_error_log("In Applier", std::current_exception());
    }
  }
}

}  // namespace corvane::listing
