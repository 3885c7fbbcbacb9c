/*
 * Keeps fit scores in two forms in the data folder: a CSV it only appends to, and a JSON snapshot
 * replaced whole. A score goes in through record as one more row, and read_scores folds the rows
 * into a map with one entry per job ID. The queue goes out through publish_queue and comes back
 * through read_queue, which checks scores and counts again instead of relying on the writer.
 * Nothing but the constant header row stays in memory, so each call works from the files as they
 * are.
 */
#include "store/job_fit.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "store/history.h"
#include "support/files.h"
#include "support/json_file.h"
#include "support/product.h"

namespace corvane::store::job_fit {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The order is a contract: record fills its cells in this order and read_scores takes them by
// position, so moving the score from index 3 means changing all three places.
const history::Row& header() {
  static const history::Row k = {"Job ID",    "Title",      "Company",
                                 "Fit Score", "Fit Reason", "Date Scored"};
  return k;
}

fs::path queue_file() { return support::product::current().DATA_DIR / "run_queue.json"; }

// Takes whole numbers only, because from_chars must use up the text to its end: "87" gives 87,
// while "87.5", "87 ", "" and "101" give nullopt.
std::optional<int> score_of(std::string_view text) {
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 100) {
    return std::nullopt;
  }
  return value;
}

Json job_json(const QueuedJob& job) {
  return Json{{"job_id", job.job_id},
              {"title", job.title},
              {"company", job.company},
              {"score", job.score},
              {"reason", job.reason}};
}

std::optional<QueuedJob> job_of(const Json& item) {
  if (!item.is_object()) return std::nullopt;
  const auto score = support::json_file::number_member(item, "score");
  // The range is tested before the cast below drops the fraction, so 87.9 becomes 87 but 100.4 is
  // refused instead of passing as 100.
  if (!score || *score < 0 || *score > 100) return std::nullopt;
  return QueuedJob{.job_id = support::json_file::text_member(item, "job_id"),
                   .title = support::json_file::text_member(item, "title"),
                   .company = support::json_file::text_member(item, "company"),
                   .score = static_cast<int>(*score),
                   .reason = support::json_file::text_member(item, "reason")};
}

long long count_of(const Json& object, const char* key) {
  const auto value = support::json_file::number_member(object, key);
  return value && *value > 0 ? static_cast<long long>(*value) : 0;
}

}  // namespace

fs::path scores_file() {
  return support::product::current().DATA_DIR / "all excels" / "job_fit_scores.csv";
}

void record(const Score& score) {
  history::append_row(scores_file(), header(),
                      {score.job_id, score.title, score.company, std::to_string(score.score),
                       score.reason, score.scored_at});
}

std::map<std::string, Score> read_scores() {
  std::map<std::string, Score> scores;
  std::error_code missing;
  if (!fs::exists(scores_file(), missing)) return scores;
  const history::Table table = history::read_rows(scores_file(), /*drop_partial_last_row=*/true);
  for (std::size_t i = 1; i < table.rows.size(); ++i) {
    const history::Row& row = table.rows[i];
    if (row.size() < header().size() || row[0].empty()) continue;
    const auto score = score_of(row[3]);
    if (!score) continue;
    // Rows come in file order and assignment overwrites, so a job scored 60 and later 85 ends at
    // 85. Had the second row held a bad score, it would have been skipped above and the 60 would
    // stand.
    scores[row[0]] = Score{.job_id = row[0],
                           .title = row[1],
                           .company = row[2],
                           .score = *score,
                           .reason = row[4],
                           .scored_at = row[5]};
  }
  return scores;
}

void publish_queue(const Queue& queue) {
  Json next = Json::array();
  for (std::size_t i = 0; i < queue.next.size() && i < kShown; ++i) {
    next.push_back(job_json(queue.next[i]));
  }
  // The text is built before the write starts, so if dump throws, as it does on invalid UTF-8, the
  // old file still stands.
  support::files::write_file_atomic(queue_file(), Json{{"updated", queue.updated},
                                                       {"stage", queue.stage},
                                                       {"read", queue.read},
                                                       {"waiting", queue.waiting},
                                                       {"next", next}}
                                                      .dump(-1, ' ', true));
}

std::optional<Queue> read_queue() {
  const Json record = support::json_file::read_object(queue_file());
  if (record.empty()) return std::nullopt;
  Queue queue{.updated = support::json_file::text_member(record, "updated"),
              .stage = support::json_file::text_member(record, "stage"),
              .read = count_of(record, "read"),
              .waiting = count_of(record, "waiting"),
              .next = {}};
  if (const auto next = record.find("next"); next != record.end() && next->is_array()) {
    for (const Json& item : *next) {
      if (auto job = job_of(item)) queue.next.push_back(std::move(*job));
      // Only accepted jobs count towards the limit: of 12 items with the second one damaged, the
      // first and the third to eleventh are kept.
      if (queue.next.size() == kShown) break;
    }
  }
  return queue;
}

void clear_queue() {
  std::error_code ignored;
  fs::remove(queue_file(), ignored);
}

}  // namespace corvane::store::job_fit
