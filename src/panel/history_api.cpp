/*
 * Answers the history page's requests from the rows that history_rows keeps for the applied and
 * the failed file. Reading goes through with_applied or with_failed, whose callbacks run under the
 * rows' lock; stamping a date goes through store::history::update_rows on the file itself. Columns
 * are looked up by header name on each pass, and row 0 is that header, so the loops over jobs
 * start at 1. The review prompt depends on the count of Easy Apply rows and on a flag file that
 * sending and dismissing both write.
 */
#include "panel/history_api.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "core/clock.h"
#include "panel/history_rows.h"
#include "panel/service.h"
#include "store/history.h"
#include "store/runctl.h"
#include "support/files.h"
#include "support/json_input.h"
#include "support/product.h"
#include "support/text.h"
#include "support/utf8.h"

namespace corvane::panel::history_api {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using history_rows::column_of;
using history_rows::Rows;

fs::path review_flag() { return support::product::current().DATA_DIR / ".review_sent"; }

// A skip reason as the summary groups it: its first line, trimmed, at most 120 characters.
std::string reason_group(const std::string& reason) {
  std::string first(support::text::trim(reason.substr(0, reason.find('\n'))));
  // A reason that is empty or begins with a line break ends up in this one group.
  if (first.empty()) return "No reason recorded";
  const std::string cut = support::utf8::prefix(first, 120);
  // The dots come on top of the cut text, and only when something was cut off.
  return cut.size() < first.size() ? cut + "..." : cut;
}

// "%Y-%m-%d %H:%M:%S" in local time.
std::string local_seconds(clock::Time when) {
  const std::string full = store::history::local_datetime(when);
  // Drops the fraction of a second: "09:30:00.250" becomes "09:30:00". Without a dot, find gives
  // npos and the text stays whole.
  return full.substr(0, full.find('.'));
}

}  // namespace

Reply list_applied() {
  std::error_code ec;
  if (!fs::exists(history_rows::applied_file(), ec))
    return error_reply(404, "No applications history found yet.");
  // The reply's items are kept with the rows: a request after the bot appended serializes only
  // the new rows, an unchanged history none. Guarded by the rows' lock.
  static std::string items;
  // Counts the header as well, so it is also the index of the next row to serialize. With a header
  // and three jobs it is 4; after two appends the loop handles rows 4 and 5.
  static std::size_t rows_in_items = 0;
  static std::uint64_t items_generation = 0;
  try {
    Reply reply{.status = 200, .body = "[]", .content_type = "application/json"};
    history_rows::with_applied([&](const Rows& rows, std::uint64_t generation) {
      // A new generation or a shorter table means the text kept may no longer match the rows, so
      // it is built again from the start.
      if (generation != items_generation || rows_in_items > rows.size()) {
        items.clear();
        rows_in_items = 0;
        items_generation = generation;
      }
      if (rows.empty()) return;
      const history_rows::Places places = history_rows::places_in(rows.front());
      // The floor of 1 keeps the header out of the items when nothing has been serialized yet.
      for (std::size_t r = std::max<std::size_t>(rows_in_items, 1); r < rows.size(); ++r) {
        if (!items.empty()) items += ',';
        items += history_rows::item_text(rows[r], places);
      }
      rows_in_items = rows.size();
      reply.body = "[" + items + "]";
    });
    return reply;
  } catch (const std::exception& e) {
    return error_reply(500, e.what());
  }
}

// Stamps every row that carries the job id, not just the first, since the loop does not stop at a
// match. A missing file, a missing column and an unknown id all end in 404; a file that
// update_rows refuses ends in 409.
Reply stamp_applied(const std::string& job_id) {
  const fs::path file = history_rows::applied_file();
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    return error_reply(404, "History file not found at " + fs::absolute(file).string());
  }
  const std::string now = local_seconds(clock::now());
  bool matched = false;
  std::optional<std::string> refused;
  try {
    refused = store::history::update_rows(file, [&](std::vector<store::history::Row>& rows) {
      if (rows.empty()) return false;
      const auto id = column_of(rows.front(), "Job ID");
      const auto date = column_of(rows.front(), "Date Applied");
      if (!id || !date) return false;
      for (std::size_t r = 1; r < rows.size(); ++r) {
        if (*id >= rows[r].size() || rows[r][*id] != job_id) continue;
        // A row may have fewer cells than the header. With the date in column 7 and a row of 5
        // cells, it grows to 8, the new cells empty, before the date is set.
        if (rows[r].size() <= *date) rows[r].resize(*date + 1);
        rows[r][*date] = now;
        matched = true;
      }
      // True once a row was stamped, so a request for an unknown id reports no change.
      return matched;
    });
  } catch (const std::exception& e) {
    return error_reply(500, e.what());
  }
  // 409, not 400: the request is right, the file is in a state that forbids it; the same request
  // succeeds once the file is mended.
  if (refused) return error_reply(409, *refused);
  if (!matched) return error_reply(404, "Job ID " + job_id + " not found");
  return json_reply(200, Json{{"message", "Date Applied updated."}});
}

// A failure while reading counts as 0 here, whereas daily_meter answers 500, so the review prompt
// simply stays away when the history cannot be read.
int applied_count() {
  int count = 0;
  try {
    history_rows::with_applied([&](const Rows& rows, std::uint64_t) {
      if (rows.empty()) return;
      const auto link = column_of(rows.front(), "External Job link");
      if (!link) return;
      for (std::size_t r = 1; r < rows.size(); ++r) {
        if (*link < rows[r].size() && rows[r][*link] == "Easy Applied") ++count;
      }
    });
  } catch (...) {
    return 0;
  }
  return count;
}

// The Easy Apply rows by the local day they were sent ("YYYY-MM-DD"); none without a file.
std::map<std::string, int> easy_applied_by_day() {
  std::map<std::string, int> days;
  std::error_code ec;
  if (!fs::exists(history_rows::applied_file(), ec)) return days;
  history_rows::with_applied([&](const Rows& rows, std::uint64_t) {
    if (rows.empty()) return;
    const auto link = column_of(rows.front(), "External Job link");
    const auto date = column_of(rows.front(), "Date Applied");
    if (!link || !date) return;
    for (std::size_t r = 1; r < rows.size(); ++r) {
      const auto& row = rows[r];
      if (*link < row.size() && *date < row.size() && row[*link] == "Easy Applied") {
        // The first ten characters are the day part of the date. substr from 0 also accepts an
        // empty cell, which is counted under an empty key.
        ++days[row[*date].substr(0, 10)];
      }
    }
  });
  return days;
}

// Counts the days once and answers both figures from that map, so "today" and the limit's "sent"
// come from the same reading of the history.
Reply daily_meter() {
  std::map<std::string, int> days;
  try {
    days = easy_applied_by_day();
  } catch (const std::exception& e) {
    return error_reply(500, e.what());
  }
  const auto sent_on = [&](const std::string& day) {
    const auto it = days.find(day);
    return it == days.end() ? 0 : it->second;
  };
  Json meter{{"today", sent_on(store::history::now_text().substr(0, 10))},
             {"last_run", nullptr},
             {"daily_limit", nullptr}};
  if (const auto run = store::runctl::last_run()) {
    meter["last_run"] = {{"started", run->started},
                         {"skipped_for_questions", run->skipped_for_questions}};
    const std::string& at = run->daily_limit_at;
    // Counts the day on which the limit was met, not today: a limit met yesterday still shows
    // yesterday's number.
    if (!at.empty()) meter["daily_limit"] = {{"at", at}, {"sent", sent_on(at.substr(0, 10))}};
  }
  return json_reply(200, meter);
}

Reply skipped_summary() {
  std::error_code ec;
  Json summary{{"total", 0},
               {"by_reason", Json::array()},
               {"by_day", Json::array()},
               {"problems", Json::array()}};
  if (!fs::exists(history_rows::failed_file(), ec)) return json_reply(200, summary);
  std::map<std::string, int> by_reason;
  std::map<std::string, int> by_day;
  std::size_t total = 0;
  std::vector<std::uint64_t> unread;
  try {
    unread = history_rows::with_failed([&](const Rows& rows) {
      if (rows.empty()) return;
      const auto reason = column_of(rows.front(), "Assumed Reason");
      const auto date = column_of(rows.front(), "Date Tried");
      for (std::size_t r = 1; r < rows.size(); ++r) {
        const store::history::Row& row = rows[r];
        // A missing column or a short row gives an empty reason, which reason_group names, so the
        // counts by reason add up to the total.
        ++by_reason[reason_group(reason && *reason < row.size() ? row[*reason] : "")];
        const std::string day = date && *date < row.size() ? row[*date].substr(0, 10) : "";
        // Rows without a well-formed day are left out here but remain in the total, so the days
        // may add up to less.
        if (history_rows::is_date(day)) ++by_day[day];
      }
      // Takes off the header; the early return for an empty table keeps this from wrapping below
      // zero. Unread lines are not part of it and are reported under "problems".
      total = rows.size() - 1;
    });
  } catch (const std::exception& e) {
    return error_reply(500, e.what());
  }
  std::vector<std::pair<std::string, int>> reasons(by_reason.begin(), by_reason.end());
  // The map hands the reasons over in text order and the stable sort keeps that order among
  // equals: A 2, B 5, C 2 becomes B, A, C.
  std::stable_sort(reasons.begin(), reasons.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  summary["total"] = total;
  if (!unread.empty()) {
    summary["problems"].push_back(
        history_rows::unread_lines_problem(unread, history_rows::failed_file(), "job"));
  }
  for (const auto& [text, count] : reasons) {
    summary["by_reason"].push_back({{"reason", text}, {"count", count}});
  }
  // The map's text order is also the order of time for YYYY-MM-DD, so no sort is needed for oldest
  // first.
  for (const auto& [day, count] : by_day)
    summary["by_day"].push_back({{"day", day}, {"count", count}});
  return json_reply(200, summary);
}

Reply review_status() {
  const int applied = applied_count();
  std::error_code ec;
  // Only the flag's existence matters, not its text, so a sent review and a dismissal both end the
  // prompt.
  return json_reply(200, Json{{"applied", applied},
                              {"ask", applied >= REVIEW_AFTER && !fs::exists(review_flag(), ec)}});
}

Reply send_review(const std::string& body_text) {
  Json body = support::json_input::parse<Json>(body_text);
  if (body.is_discarded() || !body.is_object()) body = Json::object();
  Json review = Json::object();
  // Copies just these five keys, with null for an absent one, and drops whatever else the page
  // sent. The count of applications is taken from the history and not from the body.
  for (const char* key : {"name", "city", "rating", "body", "consent"}) {
    const auto it = body.find(key);
    review[key] = it == body.end() ? Json() : *it;
  }
  review["applied"] = applied_count();
  try {
    (void)service::server_request("/api/reviews", review, std::chrono::seconds(20));
  } catch (const std::exception& e) {
    return error_reply(400, e.what());
  }
  try {
    const std::string now = local_seconds(clock::now());
    // Written after the server took the review, so a failed send leaves the prompt in place.
    // Position 10 holds the space between day and time, which becomes "T".
    support::files::write_file_atomic(review_flag(), now.substr(0, 10) + "T" + now.substr(11));
  } catch (const std::exception& e) {
    return error_reply(500, e.what());
  }
  return json_reply(200, Json{{"ok", true}});
}

Reply dismiss_review() {
  try {
    support::files::write_file_atomic(review_flag(), "dismissed");
  } catch (const std::exception& e) {
    return error_reply(500, e.what());
  }
  return json_reply(200, Json{{"ok", true}});
}

}  // namespace corvane::panel::history_api
