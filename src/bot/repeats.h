#pragma once
// bot/repeats.h: the two limits on applying again that the user sets: at most so many
// applications to one company within some days, and no second application to a job that was
// posted again under a new listing. Both read the applications the history holds, with the
// ones this run adds.
// State: none; every function is pure. Threads: any.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/history.h"

namespace corvane::bot::repeats {

// One application: the job and the day it was sent, with its title and company also folded
// (lower case, single blanks) once, as every card is compared with all of them.
struct Past {
  std::string job_id, title, company;
  std::chrono::sys_days day;
  std::string title_key, company_key;
};

// The application of a job with this title and company, its keys folded.
Past application(std::string job_id, std::string_view title, std::string_view company,
                 std::chrono::sys_days day);

// The applications of the applied file's rows (its header first, which places the columns). Rows
// without a date of application (an employer's link collected but not yet applied to, "Pending")
// sent nothing and are left out, as are rows too short to hold the columns.
std::vector<Past> from_rows(const std::vector<store::history::Row>& rows);

// The day of an application date ("2026-12-17 09:30:00.123456"); nullopt for anything else.
std::optional<std::chrono::sys_days> day_of(std::string_view date_applied);

struct Limits {
  long long per_company = 0;  // 0: no limit
  long long company_days = 30;
  bool skip_reposts = true;
};

// A re-post counts within this many days.
constexpr long long kRepostDays = 30;

// Which limit a job reaches, with what the sentences about it name (bot/judgement words them).
struct Finding {
  enum class Kind { kRepost, kCompanyLimit };
  Kind kind = Kind::kRepost;
  Past earlier;         // kRepost: the application this listing repeats
  long long count = 0;  // kCompanyLimit: the applications to the company within the span
};

// The limit a job reaches, or nullopt to apply. An application counts over a span of N days when
// it was sent at most N-1 days before `today`. Titles and companies are compared ignoring case and
// runs of blanks; the same job id is never a re-post of itself. A re-post is told before the
// company's limit.
std::optional<Finding> check(const std::vector<Past>& past, const std::string& job_id,
                             const std::string& title, const std::string& company,
                             const Limits& limits, std::chrono::sys_days today);

// "2026-12-14".
std::string day_text(std::chrono::sys_days day);

}  // namespace corvane::bot::repeats
