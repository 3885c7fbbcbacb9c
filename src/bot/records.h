#pragma once
// bot/records.h: the two history files (applied and failed jobs), their screenshots, the applied
// job ids read back at every listing loop, and the collection of external application links.
// State: none. Threads: the bot's main thread.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "browser/webdriver.h"

namespace corvane::records {

// One answered form field, printed into "Questions Found".
struct QuestionRecord {
  std::string question;
  std::optional<std::string> answer;  // absent for an untouched radio group
  std::string kind;                   // "select", "radio", "text", ...
  std::optional<std::string> previous;
  auto operator<=>(const QuestionRecord&) const = default;
};

// Everything one applied row holds.
struct AppliedJob {
  std::string job_id, title, company, work_location, work_style, description;
  std::string experience_required, skills, hr_name, hr_link, resume;
  bool reposted = false;
  std::string date_listed, date_applied, job_link, application_link;
  std::optional<std::set<QuestionRecord>> questions;  // absent for external links
  std::string connect_request = "In Development";
};

const std::vector<std::string>& applied_header();
const std::vector<std::string>& failed_header();

// The applied file's first cells (the header's "Job ID" included); empty, with a log line,
// when the file does not exist. Other reading errors reach the caller.
std::set<std::string> get_applied_job_ids();

// Appends one row; never fails (a row that cannot be written is logged and alerted).
void submitted_jobs(const AppliedJob& job);
void failed_job(const std::string& job_id, const std::string& job_link, const std::string& resume,
                const std::string& date_listed, const std::string& reason, const std::string& error,
                const std::string& application_link, const std::string& screenshot_name);

// Saves the viewport as "{job id} - {occasion} - {date-time}.png" (":" as ".") in the
// screenshot folder and returns the name. Errors reach the caller.
std::string screenshot(webdriver::Session& driver, const std::string& job_id,
                       const std::string& occasion);

// The printed form of a set of question records: {('q', 'a', 'kind', None), ...} or set().
std::string print_questions(const std::set<QuestionRecord>& questions);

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
ExternalResult external_apply(webdriver::Session& driver, bool has_page_bar,
                              const std::string& job_id, const std::string& job_link,
                              const std::string& resume, const std::string& date_listed,
                              const std::string& application_link,
                              const std::string& screenshot_name);

}  // namespace corvane::records
