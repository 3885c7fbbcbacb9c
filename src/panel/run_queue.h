#pragma once
// panel/run_queue.h: the run's queue as the dashboard shows it: whether the bot is still reading
// postings to rank them, or which jobs it applies to next, best first, each with its fit score,
// its reason and its LinkedIn address. A queue is shown only while a run goes on: a run that
// crashed leaves its file behind.
// State: none; the bot keeps the queue's file (store/job_fit.h). Threads: any.

#include "panel/reply.h"

namespace corvane::panel::run_queue {

// GET /api/queue, `running` being whether a run (not the page check) goes on now:
// {"running", "stage" ("collecting", "applying", or "" without a queue), "read", "waiting",
// "updated", "next": [{"job_id", "title", "company", "score", "reason", "job_link"}]}, with
// stage "", zero counts and no jobs when the bot does not run or keeps no queue. "job_link" is
// the job's address on LinkedIn, "" for an id that is no job number.
Reply queue(bool running);

}  // namespace corvane::panel::run_queue
