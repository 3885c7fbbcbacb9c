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
#include "core/error.h"
#include "settings/sections.h"
#include "support/helpers.h"
#include "support/runctl.h"
#include "support/telemetry.h"
#include "support/text.h"

namespace corvane::listing {
namespace {

namespace cf = clickers_and_finders;
using webdriver::By;

struct Call {
  std::set<std::string> applied_jobs;
  std::set<std::string> rejected_jobs;
  std::set<std::string> blacklisted_companies;
};

// What happened to one card.
enum class Outcome { kNext, kEndCards };

// The screenshot name of rows written before any screenshot was taken.
constexpr const char* kNoScreenshot = "Not Available";

// Whether this job was applied to already: in the history, or as LinkedIn's pane shows.
bool already_applied(webdriver::Session& driver, const Call& call, const std::string& job_id) {
  if (call.applied_jobs.contains(job_id)) return true;
  // The mark sits in the pane's apply area, in place of the apply buttons: once the area is
  // there, so is the mark, or it never comes. Waiting for the mark itself cost every job that
  // was not applied to the whole wait.
  try {
    (void)cf::find_by_class(driver, "jobs-s-apply", 2);
  } catch (const Error& e) {
    if (e.kind != ErrorKind::kTimeout) throw;
  }
  return webdriver::find_optional(driver, By::kClassName, "jobs-s-apply__application-link")
      .has_value();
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
  bot::RunState& s = bot::state();
  std::optional<webdriver::Element> top_card;
  try {
    top_card = screening::check_blacklist(driver, call.rejected_jobs, job.job_id, job.company,
                                          call.blacklisted_companies);
  } catch (const Error& e) {
    if (webdriver::chrome_gone(e)) throw;
    if (e.kind == ErrorKind::kBadValue) {
      helpers::print_lg(std::string(e.what()), "Skipping this job!\n");
      records::failed_job(job.job_id, job.job_link, job.resume, job.date_listed,
                          "Found Blacklisted words in About Company", e.what(), "Skipped",
                          kNoScreenshot);
      ++s.skip_count;
      return Outcome::kNext;
    }
    helpers::log_warning("Failed to scroll to About Company!");
  }

  const auto hirer = screening::read_hiring_person(driver, job.title, job.job_id);
  job.hr_name = hirer.name;
  job.hr_link = hirer.link;
  const auto posted = screening::read_posting_time(top_card);
  job.reposted = posted.reposted;
  job.date_listed = posted.date_listed;

  const auto verdict = screening::get_job_description(driver);
  job.description = verdict.description;
  job.experience_required = verdict.experience_required;
  if (verdict.skip) {
    helpers::print_lg(verdict.message);
    records::failed_job(job.job_id, job.job_link, job.resume, job.date_listed, verdict.reason,
                        verdict.message, "Skipped", kNoScreenshot);
    call.rejected_jobs.insert(job.job_id);
    ++s.skip_count;
    return Outcome::kNext;
  }
  return std::nullopt;
}

void extract_skills(history::AppliedJob& job) {
  if (!bot::config().boolean("secrets", "use_AI") || job.description == "Unknown") return;
  try {
    job.skills = records::print_skills(ai::extract_skills(bot::state().aiClient, job.description));
    helpers::print_lg("Extracted skills using " + bot::config().text("secrets", "ai_provider") +
                      " AI");
  } catch (const std::exception& e) {
    helpers::log_warning("Failed to extract skills: {}", e.what());
    job.skills = "Error extracting skills";
  }
}

// Applies through the Easy Apply dialog, or collects the employer's link. nullopt when the job
// is to be recorded, else how the card ends.
std::optional<Outcome> send_application(webdriver::Session& driver, history::AppliedJob& job,
                                        bool has_page_bar) {
  bot::RunState& s = bot::state();
  if (easy_apply::open_application(driver)) {
    std::string shot = kNoScreenshot;
    switch (easy_apply::apply(driver, job, job.work_location, job.description, shot)) {
      case easy_apply::Outcome::kRecord:
        return std::nullopt;
      case easy_apply::Outcome::kLimit:
        return Outcome::kEndCards;
      case easy_apply::Outcome::kSkipped:
      case easy_apply::Outcome::kFailed:
        return Outcome::kNext;
    }
  }
  const auto external =
      records::external_apply(driver, has_page_bar, job.job_id, job.job_link, job.resume,
                              job.date_listed, job.application_link, kNoScreenshot);
  s.tabs_count = external.tabs_count;
  if (s.dailyEasyApplyLimitReached) {
    helpers::print_lg(
        "\n###############  Daily application limit for Easy Apply is reached!  "
        "###############\n");
    runctl::set_pause("linkedin_limit", s.run_applied);
    bot::note_daily_limit();
    s.stop_now = true;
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
  bot::RunState& s = bot::state();
  records::submitted_jobs(job);
  // The configured résumé is on LinkedIn now; later applications keep that copy.
  if (job.resume != "Previous resume" && job.resume != "Pending") s.useNewResume = false;
  helpers::print_lg("Successfully saved " + who + " job. Job ID: " + job.job_id + " info");
  ++current_count;
  if (job.application_link == "Easy Applied") {
    ++s.easy_applied_count;
    ++s.run_applied;
    telemetry::report_applied();
    if (s.pause_after_applications != 0 && s.run_applied >= s.pause_after_applications) {
      s.stop_now = true;
      runctl::set_pause("speed", s.run_applied);
      helpers::print_lg("\n" + std::to_string(s.run_applied) +
                        " applications in this run. Taking a break so LinkedIn doesn't flag the "
                        "account. Press Restart now in the app to continue.\n");
    }
  } else {
    ++s.external_jobs_count;
  }
  call.applied_jobs.insert(job.job_id);
}

Outcome handle_card(webdriver::Session& driver, Call& call, const webdriver::Element& card,
                    bool has_page_bar, long long& current_count) {
  const auto details =
      screening::get_job_main_details(card, call.blacklisted_companies, call.rejected_jobs);
  if (details.skip) return Outcome::kNext;
  const std::string who = "\"" + details.title + " | " + details.company + "\"";
  if (already_applied(driver, call, details.job_id)) {
    helpers::print_lg("Already applied to " + who + " job. Job ID: " + details.job_id + "!");
    return Outcome::kNext;
  }
  helpers::print_lg("Trying to Apply to " + who + " job. Job ID: " + details.job_id);
  history::AppliedJob job = new_job(details);
  if (const auto end = screen_posting(driver, call, job)) return *end;
  extract_skills(job);
  if (const auto end = send_application(driver, job, has_page_bar)) return *end;
  record(call, job, who, current_count);
  return Outcome::kNext;
}

void walk_results(webdriver::Session& driver, Call& call) {
  bot::RunState& s = bot::state();
  const long long switch_number = bot::config().integer("search", "switch_number");
  long long current_count = 0;
  while (current_count < switch_number) {
    (void)webdriver::wait_until(
        [&]() -> std::optional<bool> {
          if (!webdriver::find_elements(driver, By::kXPath, "//li[@data-occludable-job-id]")
                   .empty()) {
            return true;
          }
          return std::nullopt;
        },
        std::chrono::seconds(5), "the job results");
    const auto [page_bar, current_page] = search::get_page_info(driver);
    cf::buffer(3);
    for (std::size_t index = 0;; ++index) {
      // The list is looked up again for every card: LinkedIn re-renders it while we work.
      const auto cards =
          webdriver::find_elements(driver, By::kXPath, "//li[@data-occludable-job-id]");
      if (index >= cards.size()) break;
      if (bot::config().boolean("settings", "keep_screen_awake")) {
        auto actions = webdriver::make_actions(driver);
        actions.send_keys(webdriver::keys::kShift).perform();
      }
      if (current_count >= switch_number || s.stop_now) break;
      helpers::print_lg("\n-@-\n");
      if (handle_card(driver, call, cards[index], page_bar.has_value(), current_count) ==
          Outcome::kEndCards) {
        break;
      }
    }
    if (s.stop_now) return;
    if (!page_bar || !current_page) {
      helpers::print_lg("Couldn't find pagination element, probably at the end page of results!");
      return;
    }
    const int next = *current_page + 1;
    const auto button = webdriver::find_optional(
        *page_bar, By::kXPath, ".//button[@aria-label='Page " + std::to_string(next) + "']");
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

void apply_to_jobs(std::vector<std::string> search_terms) {
  bot::RunState& s = bot::state();
  webdriver::Session& driver = *s.driver;
  Call call;
  call.applied_jobs = records::get_applied_job_ids();
  s.current_city = std::string(text::trim(bot::config().text("personals", "current_city")));
  if (bot::config().boolean("search", "randomize_search_order")) {
    std::shuffle(search_terms.begin(), search_terms.end(), std::mt19937{std::random_device{}()});
  }
  for (const std::string& term : search_terms) {
    if (s.stop_now) return;
    signin::recover_window(driver);
    webdriver::navigate(driver, search::search_url(term));
    helpers::print_lg("\n" + std::string(120, '_') + "\n");
    helpers::print_lg("\n>>>> Now searching for \"" + term + "\" <<<<\n\n");
    try {
      search::apply_filters(driver, *s.actions);
    } catch (const Error& e) {
      if (e.kind != ErrorKind::kNoSuchWindow) throw;
      signin::recover_window(driver);
      webdriver::navigate(driver, search::search_url(term));
      search::apply_filters(driver, *s.actions);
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
