#pragma once
// bot/screening.h: reading a job card and its details pane, and deciding before any apply
// button is pressed whether the job is worth an application: company blacklist, bad words,
// visa sponsorship, security clearance and required years of experience.
// State: none of its own (the rejected jobs and blacklisted companies belong to the listing
// loop's call). Threads: the bot's main thread.

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "browser/webdriver.h"
#include "settings/sections.h"

namespace corvane::bot {
struct RunState;
}

namespace corvane::bot::screening {

// What a card says and whether to skip it.
struct CardDetails {
  std::string job_id, title, company;
  std::optional<std::string> work_location, work_style;  // empty when the card shows none
  bool skip = false;
};

// Reads the card and opens the job in the details pane. A card without a title link or a
// company is Error(kPageChanged).
CardDetails get_job_main_details(const bot::RunState& run, const browser::webdriver::Element& card,
                                 const std::set<std::string>& blacklisted_companies,
                                 const std::set<std::string>& rejected_jobs);

// Splits "Dubai, United Arab Emirates (On-site)" into place and work style; either is empty when
// the card does not show it.
std::pair<std::optional<std::string>, std::optional<std::string>> split_work_style(
    std::string_view place);

// The title as LinkedIn shows it: first line, without a trailing " with verification", trimmed.
std::string clean_title(std::string_view raw);

struct CompanyCheck {
  browser::webdriver::Element top_card;
  std::optional<std::string> rejection;  // the About text and the blacklist word it holds
};

// The company screening: the About the company text against the blacklist words, unless one of
// the good words shows. A rejection is recorded in both sets. A pane without its top card or
// its About the company section is Error(kPageChanged), never a rejection.
CompanyCheck check_blacklist(const bot::RunState& run, browser::webdriver::Session& driver,
                             std::set<std::string>& rejected_jobs, const std::string& job_id,
                             const std::string& company,
                             std::set<std::string>& blacklisted_companies);

// The hiring person as the pane names them; empty when the posting names nobody.
struct Hirer {
  std::optional<std::string> name;
  std::optional<std::string> link;
};
Hirer read_hiring_person(browser::webdriver::Session& driver, const std::string& title,
                         const std::string& job_id);

struct Posted {
  // Local date-time text, or "" when the text was no posting age; empty when it was not read.
  std::optional<std::string> date_listed;
  bool reposted = false;
};
Posted read_posting_time(const std::optional<browser::webdriver::Element>& top_card);

// "3 weeks ago" and the like, counted back from `now` (a month is 30 days, a year 365); nullopt
// when the text holds no such phrase.
std::optional<std::chrono::system_clock::time_point> calculate_date_posted(
    std::string_view text, std::chrono::system_clock::time_point now);

// The largest requirement of at most 12 years the text states; 0 (and a log line) when it
// states none. Throws Error(kBadValue) when every stated number is above 12.
int extract_years_of_experience(std::string_view text);

// The description filters' verdict.
struct Verdict {
  std::optional<std::string> description;  // empty when it could not be read
  // A whole number, or "Error in extraction"; empty when no filter got as far as reading it.
  std::optional<std::string> experience_required;
  bool skip = false;
  std::string reason;
  std::string message;
};

// The settings the description filters read.
struct Filters {
  std::vector<std::string> bad_words;
  std::string require_visa = "No";
  bool skip_non_sponsoring_jobs = false;
  std::vector<std::string> sponsorship_offered_phrases;
  std::vector<std::string> sponsorship_unavailable_phrases;
  bool skip_jobs_without_sponsorship = false;
  bool security_clearance = false;
  bool did_masters = false;
  long long current_experience = -1;
};
Filters filters_from_settings(const settings::Snapshot& config);

// The filters in their order over a description already read; the first that skips decides.
Verdict screen_description(const std::string& description, const Filters& filters);

// Reads the description from the details pane and screens it.
Verdict get_job_description(const bot::RunState& run, browser::webdriver::Session& driver);

}  // namespace corvane::bot::screening
