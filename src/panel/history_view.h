#pragma once
// panel/history_view.h: the history page's views of the applied-jobs history, so the page never
// has to hold a long history itself: one page of rows, sorted and searched, with the counts the
// page heads them with; and the applications and skipped jobs of every day of a span.
// State: the sorted order and search text of the kept rows, rebuilt when they change.
// Threads: any.

#include <string>

#include "panel/reply.h"

namespace corvane::panel::history_view {

inline constexpr int kDefaultRows = 100;
inline constexpr int kMostRows = 1000;
inline constexpr int kDefaultDays = 90;
inline constexpr int kMostDays = 3660;  // "all" covers at most the last ten years

// The query of GET /api/history/rows, each as the page sent it ("" for absent).
struct RowsQuery {
  std::string from;   // the first row wanted, counted in the sorted and searched list; default 0
  std::string count;  // rows wanted, 1 to kMostRows; default kDefaultRows
  std::string sort;   // a key of the listing (history_rows::kFields, or Fit_Score); default
                      // Date_Applied
  std::string order;  // "asc" or "desc"; default "desc"
  std::string words;  // shown only rows whose title or company contains these (any case)
};

// GET /api/history/rows: {"total": rows in the file, "easy": Easy Apply rows among them,
// "matching": rows the words match, "from", "rows": [the listing's objects, each with the
// "Fit_Score" and "Fit_Reason" of its job (null and "" for a job without a score)], "problems":
// [a sentence for the person when lines of the file could not be read, naming them]}. Text is
// ordered without regard to case and with runs of digits as numbers; rows that tie keep file
// order (newest first when descending); by Fit_Score, rows without a score come last either way.
// No file is an empty history. 400 names a query value that cannot be used; 500 gives the
// description of a failed read.
Reply rows_page(const RowsQuery& query);

// GET /api/history/days?last=N: {"from", "to", "days": [{"day", "easy", "external", "skipped"}]}
// with every local day from `from` to `to`, days without activity at zero. N days end today
// (default kDefaultDays); "all" starts at the first day of either history (at most kMostDays
// back) and ends today, or on a later day the files name. Applications count on the day of
// their "Date Applied", skipped jobs on the day of their "Date Tried"; rows without a date are
// left out. 400 for an N that is neither a number from 1 to kMostDays nor "all".
Reply activity_by_day(const std::string& last);

}  // namespace corvane::panel::history_view
