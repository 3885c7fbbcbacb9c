#pragma once
// panel/history_api.h: the applied-jobs history as the history page reads it, the date stamp of
// one job, a summary of why jobs were skipped, and the one-time review prompt after the 20th Easy
// Apply application.
// State: none of its own; the rows read are kept between requests (panel/history_rows.h).
// Threads: any; the stamp takes the lock that the bot's appends take.

#include <string>

#include "panel/reply.h"

namespace corvane::panel::history_api {

inline constexpr int REVIEW_AFTER = 20;

// GET /applied-jobs: an array of the rows that could be read (the route's reply has always been
// an array; /api/history/rows names the lines left out).
Reply list_applied();
// PUT /applied-jobs/<job_id>; 409 with the sentence naming the lines when the file has lines
// that cannot be read (a rewrite would lose them), the file left as it is.
Reply stamp_applied(const std::string& job_id);
Reply review_status();                       // GET /api/review
Reply dismiss_review();                      // POST /api/review/dismiss
Reply send_review(const std::string& body);  // POST /api/review

// GET /api/history/skipped: why jobs were skipped, from the failed-applications history:
// {"total", "by_reason": [{"reason", "count"}] most frequent first, "by_day": [{"day", "count"}]
// oldest first}. An absent file is an empty summary.
Reply skipped_summary();

// GET /api/meter: {"today": Easy Apply applications sent today (local day), "last_run": the
// latest run's note ({"started", "skipped_for_questions"}) or null, "daily_limit": {"at", "sent"}
// when that run ended on LinkedIn's daily limit (the applications sent that day), else null}.
Reply daily_meter();

// The rows whose "External Job link" is exactly "Easy Applied"; 0 without a readable file.
int applied_count();

}  // namespace corvane::panel::history_api
