#pragma once
// bot/records.h: the two history files (applied and failed jobs), their screenshots, the applied
// job ids read back at every listing loop, and the collection of external application links.
// The rows' format lives in support/history, which the panel shares.
// State: none. Threads: the bot's main thread.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "browser/webdriver.h"
#include "settings/sections.h"
#include "support/history.h"

namespace corvane::bot {
struct RunState;
}

namespace corvane::records {

// The applied file's first cells (the header's "Job ID" included); empty, with a log line,
// when the file does not exist. Other reading errors reach the caller.
std::set<std::string> get_applied_job_ids(const settings::Snapshot& config);

// Appends one row; never fails (a row that cannot be written is logged and alerted).
void submitted_jobs(const settings::Snapshot& config, const history::AppliedJob& job);
void failed_job(const settings::Snapshot& config, const std::string& job_id,
                const std::string& job_link, const std::string& resume,
                const std::string& date_listed, const std::string& reason, const std::string& error,
                const std::string& application_link, const std::string& screenshot_name);

// Saves the viewport as "{job id} - {occasion} - {date-time}.png" (":" as ".") in the
// screenshot folder and returns the name. Errors reach the caller.
std::string screenshot(const settings::Snapshot& config, webdriver::Session& driver,
                       const std::string& job_id, const std::string& occasion);

// The printed form of a skill record: {'tech_stack': ['C++', 'SQL'], ...}.
std::string print_skills(const nlohmann::ordered_json& skills);

// The LinkedIn address of a job.
std::string job_link(const std::string& job_id);

struct ExternalResult {
  bool skip = false;
  std::string application_link;
  long long tabs_count = 0;
};

// Collects the external application link of a job that did not open an Easy Apply dialog.
ExternalResult external_apply(bot::RunState& run, webdriver::Session& driver, bool has_page_bar,
                              const std::string& job_id, const std::string& job_link,
                              const std::string& resume, const std::string& date_listed,
                              const std::string& application_link,
                              const std::string& screenshot_name);

}  // namespace corvane::records
