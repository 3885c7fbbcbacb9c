/*
 * Turns what the bot knows of a job into rows of the applied and failed files, reads the applied
 * file back, and follows an external apply button to the employer's address. Unknown facts stay
 * empty in a Job until applied_record or failed_job builds the row and puts a placeholder word in.
 * external_apply sets job.external_link, so it has to run before the row is built, or the link
 * column would say "Easy Applied". Writing and reading treat faults differently: append reports a
 * lost row and lets the run go on, while read_applied throws when an existing file cannot be read.
 */
#include "bot/records.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "bot/run_state.h"
#include "browser/clickers_and_finders.h"
#include "browser/page_map.h"
#include "core/clock.h"
#include "core/error.h"
#include "platform/dialogs.h"
#include "settings/sections.h"
#include "settings/table.h"
#include "store/history.h"
#include "store/job_fit.h"
#include "support/logger.h"
#include "support/product.h"
#include "support/text.h"

namespace corvane::bot::records {
namespace {

namespace cf = browser::clickers_and_finders;
namespace fs = std::filesystem;
using browser::webdriver::By;

// Starts with a line break because append joins it straight onto the alert's own sentence.
constexpr std::string_view kWhy =
    "\nProbably because of 1 of the following reasons:\n1. The file is currently open or in use "
    "by another program\n2. Permission denied to write to the file\n3. Failed to find the file";

// Catches whatever append_row throws, so a failed write costs this row and not the run. The log
// gets the exception itself; the alert shows only the fixed list of likely causes.
void append(const std::string& file, const std::vector<std::string>& header,
            const std::vector<std::string>& row, const char* log_text, const char* alert_text) {
  try {
    store::history::append_row(file, header, row);
  } catch (...) {
    support::logger::log(support::logger::kError, log_text, std::current_exception());
    platform::dialogs::alert(std::string(alert_text) + std::string(kWhy), "Failed Logging");
  }
}

}  // namespace

std::string job_link(const std::string& job_id) { return support::product::job_url(job_id); }

// Tries the strictest form first: a bare number, then a whole job link, and inside that link the
// path before the query. A link with both numbers therefore gives the one in its path.
std::optional<std::string> job_id_of_link(std::string_view link) {
  const std::string_view trimmed = support::text::trim(link);
  // Six to 19 digits and nothing else: "4012345678" is returned at once, while "12345" is too
  // short and goes on to the link test.
  if (auto alone = support::text::first_group(trimmed, R"(\A([0-9]{6,19})\z)")) return alone;
  // The two searches below would find a number in the middle of other text, so the whole input
  // must first be a job link. The added parentheses give first_group a group to return.
  if (!support::text::first_group(trimmed,
                                  "\\A(" + std::string(settings::kJobLinkPattern) + ")\\z")) {
    return std::nullopt;
  }
  // The optional part skips a title before the number: "/jobs/view/data-engineer-4012345678" gives
  // "4012345678". The closing lookahead refuses a run of more than 19 digits instead of cutting it
  // short.
  if (auto viewed = support::text::first_group(
          trimmed, R"(/jobs/view/(?:[^/?#\s]*-)?([0-9]{6,19})(?![0-9]))")) {
    return viewed;
  }
  // The leading ? or & makes the name match whole, not as the tail of a longer parameter. A link
  // with neither form of number gives nullopt here.
  return support::text::first_group(trimmed, R"([?&]currentJobId=([0-9]{6,19})(?![0-9]))");
}

// Tests whether a score is present, not its value, so a score of 0 is recorded too.
void keep_fit_score(const Job& job) {
  if (!job.fit_score) return;
  try {
    store::job_fit::record({.job_id = job.id,
                            .title = job.title,
                            .company = job.company,
                            .score = *job.fit_score,
                            .reason = job.fit_reason,
                            .scored_at = store::history::now_text()});
  } catch (const std::exception& e) {
    support::logger::log_warning("Could not keep the fit score of job {}: {}", job.id, e.what());
  }
}

namespace {

// Writes the value as a Python literal, calling itself for members: {"tools": ["C++"], "remote":
// true, "level": null} becomes {'tools': ['C++'], 'remote': True, 'level': None}. The ordered JSON
// type keeps the keys in the order they came.
std::string printed(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::string:
      return support::text::py_quoted(value.get<std::string>());
    case nlohmann::ordered_json::value_t::null:
      return "None";
    case nlohmann::ordered_json::value_t::boolean:
      return value.get<bool>() ? "True" : "False";
    case nlohmann::ordered_json::value_t::array: {
      std::string out = "[";
      for (std::size_t i = 0; i < value.size(); ++i) out += (i ? ", " : "") + printed(value[i]);
      return out + "]";
    }
    case nlohmann::ordered_json::value_t::object: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        out += (first ? "" : ", ") + support::text::py_quoted(key) + ": " + printed(member);
        first = false;
      }
      return out + "}";
    }
    // Numbers end up here; their JSON text needs no change.
    default:
      return value.dump();
  }
}

}  // namespace

std::string print_skills(const nlohmann::ordered_json& skills) { return printed(skills); }

namespace {

// "Unknown" stands for a fact that was not found, "Pending" for a step that has not happened yet.
constexpr const char* kUnknown = "Unknown";
constexpr const char* kPending = "Pending";

// Both the applied and the failed rows take their résumé cell from here, so the wording stays the
// same in the two files.
std::string resume_text(const Resume& resume) {
  switch (resume.kind) {
    case Resume::Kind::kNotYet:
      return kPending;
    case Resume::Kind::kPrevious:
      return "Previous resume";
    case Resume::Kind::kAttached:
      return resume.file;
  }
  return kPending;
}

}  // namespace

std::string application_link(const Job& job) { return job.external_link.value_or("Easy Applied"); }

// value_or replaces only an absent value: a date_listed of "" stays "" and does not become
// "Unknown". In the same way, an Easy Apply job without questions passes an empty set, while an
// external job passes nullopt.
store::history::AppliedJob applied_record(const Job& job) {
  return {.job_id = job.id,
          .title = job.title,
          .company = job.company,
          .work_location = job.work_location.value_or(kUnknown),
          .work_style = job.work_style.value_or(kUnknown),
          .description = job.description.value_or(kUnknown),
          .experience_required = job.experience_required.value_or(kUnknown),
          .skills = job.skills.value_or("Needs an AI"),
          .hr_name = job.hr_name.value_or(kUnknown),
          .hr_link = job.hr_link.value_or(kUnknown),
          .resume = resume_text(job.resume),
          .reposted = job.reposted,
          .date_listed = job.date_listed.value_or(kUnknown),
          .date_applied = job.date_applied.value_or(kPending),
          .job_link = job_link(job.id),
          .application_link = application_link(job),
          // An employer's own form asks its questions out of our sight.
          .questions = job.external_link ? std::nullopt : std::optional(job.questions)};
}

// The two results cover different rows. ids takes the cell of each row, while past leaves out the
// header and rows without a readable date: a header and three jobs with different ids, one still
// "Pending", give four ids but two past applications.
AppliedHistory read_applied(const settings::Snapshot& config) {
  const std::string file = config->settings.file_name;
  if (!fs::exists(file)) {
    support::logger::log_each("The CSV file '" + file + "' does not exist.");
    return {};
  }
  // Only the columns read here: a long history's descriptions are never copied.
  store::history::Table table;
  // The missing file was dealt with above, so an Error here means a file that is there but cannot
  // be read.
  try {
    table = store::history::read_rows_keeping(file, /*drop_partial_last_row=*/false,
                                              {"Job ID", "Title", "Company", "Date Applied"});
  } catch (const Error& e) {
    // Without the history every job looks new: stopping is better than applying twice.
    fail(ErrorKind::kIo, "The bot could not read its list of jobs already applied to (" +
                             std::string(e.what()) +
                             "), so it stops here rather than apply to any of them again.");
  }
  if (!table.bad_lines.empty()) {
    const bool one = table.bad_lines.size() == 1;
    support::logger::log_warning(
        "{} of {} could not be read, so {} skipped; the jobs on the other lines are still "
        "known as applied.",
        store::history::lines_text(table.bad_lines), fs::path(file).filename().string(),
        one ? "it was" : "they were");
  }
  AppliedHistory history;
  // The ids under "Job ID", wherever a spreadsheet put that column: only the columns named above
  // are kept, so a first column of another name would give empty ids and every job would look
  // new. In the file as the bot writes it, "Job ID" is the first column.
  const auto& header = table.rows.empty() ? store::history::Row() : table.rows.front();
  const auto id = std::find(header.begin(), header.end(), "Job ID") - header.begin();
  for (const auto& row : table.rows) {
    // A file without the column reads as ids "", as the applications read from it (repeats).
    history.ids.insert(static_cast<std::size_t>(id) < row.size() ? row[id] : std::string());
  }
  // The header row has to stay in the table: from_rows finds its columns by it and starts at the
  // row after it.
  history.past = repeats::from_rows(table.rows);
  return history;
}

// applied_header and applied_row must agree column for column, because read_applied later finds
// the cells by the header's names.
void submitted_jobs(const settings::Snapshot& config, const store::history::AppliedJob& job) {
  append(config->settings.file_name, store::history::applied_header(),
         store::history::applied_row(job), "Failed to update submitted jobs list!",
         "Failed to update the excel of applied jobs!");
}

// Writes its arguments as they are, without placeholders, and stamps the time of the attempt
// itself.
void failed_job(const settings::Snapshot& config, const std::string& job_id,
                const std::string& link, const std::string& resume, const std::string& date_listed,
                const std::string& reason, const std::string& error,
                const std::string& application_link, const std::string& screenshot_name) {
  const store::history::FailedJob row{.job_id = job_id,
                                      .job_link = link,
                                      .resume = resume,
                                      .date_listed = date_listed,
                                      .date_tried = store::history::now_text(),
                                      .reason = reason,
                                      .error = error,
                                      .application_link = application_link,
                                      .screenshot_name = screenshot_name};
  append(config->settings.failed_file_name, store::history::failed_header(),
         store::history::failed_row(row), "Failed to update failed jobs list!",
         "Failed to update the excel of failed jobs!");
}

// A skipped job says "Skipped" even when an external link is known. One skipped before a résumé
// was chosen and without a posting date gets "Pending", "Unknown" and "Skipped".
void failed_job(const settings::Snapshot& config, const Job& job, const std::string& reason,
                const std::string& error, bool skipped, const std::string& screenshot_name) {
  failed_job(config, job.id, job_link(job.id), resume_text(job.resume),
             job.date_listed.value_or(kUnknown), reason, error,
             skipped ? "Skipped" : application_link(job), screenshot_name);
}

// `occasion` must not hold a slash: only colons are replaced, and the name is joined to the folder
// as a path.
std::string screenshot(const settings::Snapshot& config, browser::webdriver::Session& driver,
                       const std::string& job_id, const std::string& occasion) {
  std::string name = job_id + " - " + occasion + " - " + store::history::now_text() + ".png";
  // Windows does not allow a colon in a file name, so a time such as 14:05:09 becomes 14.05.09.
  for (char& c : name) {
    if (c == ':') c = '.';
  }
  // The configured folder may already end in a slash, which would otherwise be doubled.
  const std::string folder =
      support::logger::collapse_slashes(config->settings.logs_folder_path + "/screenshots/");
  browser::webdriver::save_screenshot(driver, fs::path(folder) / name);
  return name;
}

namespace {

// LinkedIn may ask whether to go on to the employer's site before it opens it. Waits up to a
// second for whichever comes first: the new tab (nothing to answer) or that question, which is
// pressed. Waiting the whole second for a question that never came cost every such job a
// second.
void continue_to_employer(browser::webdriver::Session& driver, std::size_t tabs_before) {
  // The deadline is tested after both lookups, so the tabs and the question are each checked at
  // least once, however slow the browser is.
  const auto until = clock::now() + std::chrono::seconds(1);
  const std::string question = cf::text_xpath("span", "Continue");
  while (browser::webdriver::window_handles(driver).size() <= tabs_before) {
    if (const auto shown = cf::pick_first_displayed(
            browser::webdriver::find_elements(driver, By::kXPath, question))) {
      // Returns without waiting for the tab that the press should open; the pause after the click
      // is all the time it gets before the caller lists the tabs.
      cf::click_and_pause(*shown);
      return;
    }
    if (clock::now() >= until) return;
    clock::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

// With easy_apply_only on, the apply button is never pressed: the result is the daily limit or a
// skip, and the skip has no reason, so it leaves no history row. Otherwise the button is pressed
// and the new tab's address read.
bot::Outcome external_apply(bot::RunState& run, browser::webdriver::Session& driver, Job& job) {
  if (run.config->search.easy_apply_only) {
    try {
      const auto feedback =
          browser::page_map::find(driver, browser::page_map::Thing::kDailyLimitMessage);
      if (feedback && browser::webdriver::text(*feedback).find(
                          "exceeded the daily application limit") != std::string::npos) {
        return bot::Outcome::daily_limit(
            "###############  Daily application limit for Easy Apply is reached!  "
            "###############");
      }
    } catch (const Error& e) {
      // Looking for the limit message is a best effort, so another browser error just lets the job
      // be skipped. A lost Chrome concerns the whole run and has to reach the caller.
      if (browser::webdriver::chrome_gone(e)) throw;
    }
    support::logger::log_each("Not an Easy Apply job (easy_apply_only is on), skipping it.");
    return bot::Outcome::skipped();
  }
  try {
    // Counted before the click; counted later, a tab that opened quickly would pass for an old one
    // and continue_to_employer would wait for nothing.
    const std::size_t tabs_before = browser::webdriver::window_handles(driver).size();
    const auto button = cf::wait_click(driver, browser::page_map::Thing::kExternalApplyButton, 5);
    if (!button) fail(ErrorKind::kNoSuchElement, "No apply button was clickable.");
    continue_to_employer(driver, tabs_before);
    const auto handles = browser::webdriver::window_handles(driver);
    run.tabs_count = static_cast<long long>(handles.size());
    // The last handle is taken as the employer's tab. If no tab was added and LinkedIn's is the
    // only one, it is LinkedIn's own, which the test before closing allows for.
    browser::webdriver::switch_to_window(driver, handles.back());
    job.external_link = browser::webdriver::current_url(driver);
    support::logger::log_each("Got the external application link \"" + *job.external_link + "\"");
    // Closes the tab only when there is a known LinkedIn tab to go back to and the tab is not that
    // one. The address has to be read before this.
    if (run.config->settings.close_tabs && run.linkedin_tab &&
        handles.back() != *run.linkedin_tab) {
      browser::webdriver::close_window(driver);
    }
    // Needed whether or not the tab was closed: the session does not leave a closed window by
    // itself, and the next job is read from LinkedIn's tab.
    if (run.linkedin_tab) browser::webdriver::switch_to_window(driver, *run.linkedin_tab);
    return bot::Outcome::applied();
  } catch (const Error& e) {
    // A lost Chrome ends more than this job, so it is passed on; other errors become a failed
    // outcome. If the address was already read, it stays in job.external_link and application_link
    // still returns it.
    if (browser::webdriver::chrome_gone(e)) throw;
    support::logger::log_warning("Failed to apply!");
    return bot::Outcome::failed("Probably didn't find Apply button or unable to switch tabs.",
                                e.what());
  } catch (const std::exception& e) {
    support::logger::log_warning("Failed to apply!");
    return bot::Outcome::failed("Probably didn't find Apply button or unable to switch tabs.",
                                e.what());
  }
}

}  // namespace corvane::bot::records
