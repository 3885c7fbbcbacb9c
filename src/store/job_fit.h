#pragma once
// store/job_fit.h: what the bot thought of each job's fit, kept where the panel can read it: the
// scores file beside the history (one row per scoring, the latest row of a job wins) and the
// queue of the run under way (the next jobs, best first). The history files keep their columns,
// so files written before scores existed read as they always did.
// State: job_fit_scores.csv in the history folder, run_queue.json in the data folder.
// Threads: any; the scores file is appended under the history's lock, the queue replaced whole.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::store::job_fit {

// The scores file's fixed place, next to the history the panel reads.
std::filesystem::path scores_file();

// One job's score as it was given.
struct Score {
  std::string job_id, title, company;
  int score = 0;       // 0 to 100
  std::string reason;  // one line, in plain words
  std::string scored_at;
};

// Appends one row (CSV, the history's dialect). Throws Error(kIo) naming the file.
void record(const Score& score);

// The latest score of every job in the file; empty when there is no file. Rows that cannot be
// read, or whose score is no number from 0 to 100, are left out. Throws Error(kIo) when the file
// is there but cannot be read.
std::map<std::string, Score> read_scores();

// The run's queue as the dashboard shows it.
struct QueuedJob {
  std::string job_id, title, company;
  int score = 0;
  std::string reason;
  bool operator==(const QueuedJob&) const = default;
};
struct Queue {
  std::string updated;    // local date-time of the last change
  std::string stage;      // "collecting" while postings are read, "applying" once the order stands
  long long read = 0;     // postings read and scored so far
  long long waiting = 0;  // jobs still to go
  std::vector<QueuedJob> next;  // the first of them, best first (at most kShown)
  bool operator==(const Queue&) const = default;
};
inline constexpr std::size_t kShown = 10;

// Replaces run_queue.json. Throws Error(kIo) when it cannot be written.
void publish_queue(const Queue& queue);

// run_queue.json as it stands; nullopt when it is missing or damaged.
std::optional<Queue> read_queue();

// Removes run_queue.json: the run that kept it is over.
void clear_queue();

}  // namespace corvane::store::job_fit
