#pragma once
// bot/records.h: the two history files (applied and failed jobs), their screenshots, the applied
// job ids read back at every listing loop, and the collection of external application links.
// The rows' format lives in store/history, which the panel shares.
// State: none. Threads: the bot's main thread.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bot/outcome.h"
#include "bot/repeats.h"
#include "browser/webdriver.h"
#include "settings/sections.h"
#include "store/history.h"

namespace corvane::bot {
struct RunState;
}

namespace corvane::bot::records {

// What is known of the résumé an application sends: nothing yet, the copy LinkedIn kept from an
// earlier application, or the file attached now.
struct Resume {
  enum class Kind { kNotYet, kPrevious, kAttached };
  Kind kind = Kind::kNotYet;
  std::string file;  // kAttached: the file's name
};

// One job as the bot knows it. What is not known (yet) is empty, never a placeholder text: those
// are written only where the job becomes a row.
struct Job {
  std::string id, title, company;
  std::optional<std::string> work_location, work_style;
  std::optional<std::string> description, experience_required, skills;
  std::optional<std::string> hr_name, hr_link;
  std::optional<std::string> date_listed;  // "" when the posting's age could not be read as one
  bool reposted = false;
  Resume resume;
  std::optional<std::string> date_applied;   // empty until LinkedIn took the application
  std::optional<std::string> external_link;  // the employer's page; empty for Easy Apply
  std::set<store::history::QuestionRecord> questions;
  std::optional<int> fit_score;  // 0 to 100, once the posting was read
  std::string fit_reason;
};

// The job as a row of the applied file: "Needs an AI", "Unknown", "Pending", "Previous resume"
// and "Easy Applied" stand for what is not known or is no link.
store::history::AppliedJob applied_record(const Job& job);

// The application link column of a job's rows: the employer's page, else "Easy Applied".
std::string application_link(const Job& job);

// What the applied file says was applied to: every row's cell under "Job ID" (the header's own
// included; the first column in the file as the bot writes it) and the applications with their
// dates. Empty, with a log line, when the file does not exist. Lines that cannot be read as rows
// are skipped with a warning naming them and the file. A file that cannot be read at all throws
// Error(kIo) with a sentence that says the run stops, as going on would apply again to jobs already
// applied to.
struct AppliedHistory {
  std::set<std::string> ids;
  std::vector<repeats::Past> past;
};
AppliedHistory read_applied(const settings::Snapshot& config);

// Appends one row; never fails (a row that cannot be written is logged and alerted).
void submitted_jobs(const settings::Snapshot& config, const store::history::AppliedJob& job);
void failed_job(const settings::Snapshot& config, const std::string& job_id,
                const std::string& job_link, const std::string& resume,
                const std::string& date_listed, const std::string& reason, const std::string& error,
                const std::string& application_link, const std::string& screenshot_name);

// A failed row for `job` (its résumé and posting date as the applied row writes them); a skipped
// job's row says "Skipped" where the application link goes.
void failed_job(const settings::Snapshot& config, const Job& job, const std::string& reason,
                const std::string& error, bool skipped, const std::string& screenshot_name);

// Saves the viewport as "{job id} - {occasion} - {date-time}.png" (":" as ".") in the
// screenshot folder and returns the name. Errors reach the caller.
std::string screenshot(const settings::Snapshot& config, browser::webdriver::Session& driver,
                       const std::string& job_id, const std::string& occasion);

// The printed form of a skill record: {'tech_stack': ['C++', 'SQL'], ...}.
std::string print_skills(const nlohmann::ordered_json& skills);

// The LinkedIn address of a job.
std::string job_link(const std::string& job_id);

// The job's number in a link a person copied (the job's page, a search or collection with the
// job open) or the number alone; nullopt when it names no job.
std::optional<std::string> job_id_of_link(std::string_view link);

// Keeps the job's fit score where the panel shows it; never fails (a score that cannot be kept
// is logged).
void keep_fit_score(const Job& job);

// Collects the employer's link of a job that did not open an Easy Apply dialog into
// `job.external_link`. Applied with the link; skipped when only Easy Apply jobs are wanted;
// LinkedIn's daily limit when its message stands in the pane; failed when no link came.
bot::Outcome external_apply(bot::RunState& run, browser::webdriver::Session& driver, Job& job);

}  // namespace corvane::bot::records
