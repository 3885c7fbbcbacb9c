/*
 * Decides whether a job repeats an earlier application: the same title at the same company under
 * another id, or a company that has reached its cap. from_rows turns the applied file's rows into
 * Past values, and check compares a new job with them. Both sides pass through the same folding,
 * so the comparison is plain equality of keys. The caller supplies today's date, and nothing is
 * kept between calls.
 */
#include "bot/repeats.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "support/text.h"

namespace corvane::bot::repeats {
namespace {

using std::chrono::days;

// The cell under `column`, or "" when the row is too short.
std::string_view cell(const store::history::Row& row, std::size_t column) {
  return column < row.size() ? std::string_view(row[column]) : std::string_view();
}

// Makes "  Senior  C++ Developer " and "senior c++ developer" equal. Only ASCII letters change
// case, so "É" and "é" remain different.
std::string folded(std::string_view text) {
  return support::text::ascii_lower(support::text::trim(support::text::collapse_spaces(text)));
}

// Relies on day_of having checked for digits; at most four arrive, so the value cannot overflow.
int number(std::string_view digits) {
  int value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

// The span includes today and excludes its far end: with 30, ages 0 to 29 count and 30 does not. A
// day in the future has a negative age and does not count.
bool within(std::chrono::sys_days day, std::chrono::sys_days today, long long span) {
  const auto age = (today - day).count();
  return age >= 0 && age < span;
}

}  // namespace

std::string day_text(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd{day};
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return out;
}

// Fills in the folded keys that check compares. A Past built without them would not match.
Past application(std::string job_id, std::string_view title, std::string_view company,
                 std::chrono::sys_days day) {
  return Past{.job_id = std::move(job_id),
              .title = std::string(title),
              .company = std::string(company),
              .day = day,
              .title_key = folded(title),
              .company_key = folded(company)};
}

// Reads only the first ten characters, so a time after the date is ignored. "Pending" is too short
// and gives nullopt.
std::optional<std::chrono::sys_days> day_of(std::string_view date_applied) {
  const std::string_view d = support::text::trim(date_applied);
  // The length test comes first because the fixed positions after it must exist.
  if (d.size() < 10 || d[4] != '-' || d[7] != '-') return std::nullopt;
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (d[i] < '0' || d[i] > '9') return std::nullopt;
  }
  const std::chrono::year_month_day ymd{std::chrono::year(number(d.substr(0, 4))),
                                        std::chrono::month(number(d.substr(5, 2))),
                                        std::chrono::day(number(d.substr(8, 2)))};
  // Digits alone do not make a date: 30 February gets this far and is refused here.
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days(ymd);
}

std::vector<Past> from_rows(const std::vector<store::history::Row>& rows) {
  if (rows.empty()) return {};
  // The file's own header says where each column is; a missing column reads as empty.
  const store::history::Row& header = rows.front();
  // For an absent name this gives the header's length, an index that cell answers with "" for rows
  // no longer than the header.
  const auto column = [&](std::string_view name) {
    return static_cast<std::size_t>(std::ranges::find(header, name) - header.begin());
  };
  const std::size_t id = column("Job ID"), title = column("Title"), company = column("Company"),
                    date = column("Date Applied");
  std::vector<Past> past;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto day = day_of(cell(rows[i], date));
    // Applications without a date cannot be placed in a time window, so they count towards neither
    // rule.
    if (!day) continue;
    past.push_back(application(std::string(cell(rows[i], id)), cell(rows[i], title),
                               cell(rows[i], company), *day));
  }
  return past;
}

// With per_company 2 and company_days 30, applications 5 and 29 days ago reach the cap; at 5 and
// 30 days only one counts and the job passes. `past` may be in any order.
std::optional<Finding> check(const std::vector<Past>& past, const std::string& job_id,
                             const std::string& title, const std::string& company,
                             const Limits& limits, std::chrono::sys_days today) {
  const std::string wanted_title = folded(title), wanted_company = folded(company);
  // An empty company would otherwise match all the rows that lack one.
  if (wanted_company.empty()) return std::nullopt;
  long long at_company = 0;
  const Past* repost_of = nullptr;
  for (const Past& p : past) {
    if (p.company_key != wanted_company) continue;
    if (within(p.day, today, limits.company_days)) ++at_company;
    // The same id is the same job, not a repost. Of several matches the newest is kept, within
    // kRepostDays and not the company's own window.
    if (limits.skip_reposts && p.job_id != job_id && !wanted_title.empty() &&
        p.title_key == wanted_title && within(p.day, today, kRepostDays) &&
        (!repost_of || p.day > repost_of->day)) {
      repost_of = &p;
    }
  }
  if (repost_of) return Finding{.kind = Finding::Kind::kRepost, .earlier = *repost_of, .count = 0};
  // Zero or less turns the cap off; without the first test, 0 >= 0 would refuse every job.
  if (limits.per_company > 0 && at_company >= limits.per_company) {
    return Finding{.kind = Finding::Kind::kCompanyLimit, .earlier = {}, .count = at_company};
  }
  return std::nullopt;
}

}  // namespace corvane::bot::repeats
