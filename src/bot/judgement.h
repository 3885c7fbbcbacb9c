#pragma once
// bot/judgement.h: why the bot skips a job, decided in one place. The page steps read what a
// stage needs into Facts (the card, the history, the pane's applied mark, the company's section,
// the description); judge() holds that stage's facts against the user's filters and what the run
// knows, and returns the skip, if any, as a value. Each reason's history text, log sentence and
// what the run remembers of it stand in the table in judgement.cpp. The listing loop acts on it.
// State: none; judge() is pure. Threads: any.

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bot/repeats.h"
#include "settings/sections.h"

namespace corvane::bot::judgement {

enum class Reason {
  // Seen on the card, before the job is opened; the job leaves no history row.
  kCompanySkippedBefore,  // this search skipped the company for its About text already
  kJobRejectedBefore,     // this search skipped the job already
  kCardSaysApplied,       // the card is marked Applied
  // Before anything is sent; no row either.
  kAppliedBefore,  // the history holds it, or the pane is marked applied
  // The user's limits on applying again; a skipped row.
  kRepost,
  kCompanyLimit,
  // The pane; a skipped row.
  kCompanyBadWord,
  kDescriptionUnreadable,
  kDescriptionBadWord,
  kRefusesSponsorship,
  kSilentOnSponsorship,
  kSecurityClearance,
  kTooMuchExperience,
};

// What the judging looks at, in the order the bot reads it.
enum class Stage { kCard, kHistory, kPane, kCompany, kDescription };

// What the page steps read of one job. A stage reads only its own members.
struct Facts {
  std::string job_id, title, company;      // kCard, and every later stage
  bool card_says_applied = false;          // kCard
  bool pane_says_applied = false;          // kPane
  std::string about_company;               // kCompany
  std::optional<std::string> description;  // kDescription; nullopt when it could not be read
  std::string description_error;           // why it could not be read
};

// The user's filters, from the settings.
struct Rules {
  std::vector<std::string> about_company_good_words, about_company_bad_words;
  std::vector<std::string> bad_words;
  std::string require_visa = "No";
  bool skip_non_sponsoring_jobs = false;
  std::vector<std::string> sponsorship_offered_phrases;
  std::vector<std::string> sponsorship_unavailable_phrases;
  bool skip_jobs_without_sponsorship = false;
  bool security_clearance = false;
  bool did_masters = false;
  long long current_experience = -1;
  repeats::Limits repeats;
};
Rules rules_from_settings(const settings::Snapshot& config);

// What the run knows when it judges: the history and this search's earlier skips.
struct Known {
  std::set<std::string> applied_jobs;          // the history's job ids and this run's
  std::set<std::string> rejected_jobs;         // skipped in this search
  std::set<std::string> skipped_companies;     // skipped in this search for their About text
  std::vector<repeats::Past> past;             // the applications of the history and this run
  std::optional<std::chrono::sys_days> today;  // unset: the repeat limits are not checked
};

// What the run remembers of a skip for the rest of the search.
enum class Remember { kNothing, kJob, kJobAndCompany };

struct Skip {
  Reason reason;
  std::string row_reason;        // the history row's reason; empty: the job leaves no row
  std::string detail;            // the row's longer text
  std::vector<std::string> log;  // the log's records, in order
  Remember remember = Remember::kNothing;
};

// A line the judging has for the log on the way, whether or not the job is skipped.
struct Note {
  bool warning = false;
  std::string text;
};

struct Judgement {
  std::optional<Skip> skip;
  std::vector<Note> notes;  // logged before the skip's records
  // kDescription: the years asked, a whole number or "Error in extraction"; unset when a filter
  // skipped the job before reading them.
  std::optional<std::string> experience_required;
};

// Judges one stage of a job: its findings in the order the bot has always checked them; the
// first that skips decides.
Judgement judge(Stage stage, const Facts& facts, const Rules& rules, const Known& known);

// The phrase by which the description refuses visa sponsorship, when it offers none (an offer
// always wins: real postings often say both); nullopt otherwise.
std::optional<std::string> refusal_of_sponsorship(std::string_view description, const Rules& rules);

// Whether the description asks for a security clearance or a polygraph.
bool asks_for_clearance(std::string_view description);

// The largest requirement of at most 12 years the text states; nullopt when it states none.
// Throws Error(kBadValue) when every stated number is above 12.
std::optional<int> years_of_experience(std::string_view text);

}  // namespace corvane::bot::judgement
