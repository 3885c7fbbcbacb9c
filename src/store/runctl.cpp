/*
 * Exchanges small JSON records between two processes through files in the data folder. One side
 * calls ask, which publishes a question under a fresh id and polls for a reply; the other finds it
 * with pending and replies through answer, which must quote the same id. That id keeps a reply to
 * an older question from counting for a newer one. The pause, waiting and last-run records need no
 * reply: one side replaces or deletes the whole file, the other reads it.
 */
#include "store/runctl.h"

#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "core/clock.h"
#include "support/files.h"
#include "support/json_file.h"
#include "support/product.h"

namespace corvane::store::runctl {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

fs::path ask_path() { return support::product::current().DATA_DIR / "ask.json"; }
fs::path answer_path() { return support::product::current().DATA_DIR / "answer.json"; }
fs::path pause_path() { return support::product::current().DATA_DIR / "pause.json"; }
fs::path waiting_path() { return support::product::current().DATA_DIR / "waiting.json"; }
fs::path last_run_path() { return support::product::current().DATA_DIR / "last_run.json"; }

// One line, non-ASCII escaped, replaced atomically so the other process never reads half.
void write(const fs::path& target, const json& value) {
  support::files::write_file_atomic(target, value.dump(-1, ' ', true));
}

std::optional<json> read(const fs::path& path) {
  // Missing, broken and non-object files read as an empty object, as does "{}": none of them
  // holds anything usable.
  auto value = support::json_file::read_object(path);
  if (value.empty()) return std::nullopt;
  return value;
}

// A file already gone is no error here, and other failures do not throw either. ~Cleanup relies on
// that, as an exception leaving a destructor ends the process.
void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

double seconds_now() {
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// The first 12 hex digits of a random (version 4) UUID: 48 random bits.
std::string new_id() {
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::random_device random;
  std::string id;
  for (int i = 0; i < 12; ++i) id += kHex[random() % 16];
  return id;
}

bool is_decision(std::string_view d) { return d == "submit" || d == "skip"; }

}  // namespace

// The poll must be above zero, or the wait never advances. With a timeout of 2500 ms and a poll of
// 1000 ms, it looks at 0, 1000 and 2000 ms and gives up after three sleeps.
std::string ask(const JobRef& job, std::chrono::milliseconds timeout,
                std::chrono::milliseconds poll) {
  const std::string id = new_id();
  // This comes before ask.json is written; the other order could delete a quick reply to the new
  // question.
  remove_quietly(answer_path());  // an earlier answer must never count for this question
  // Declared ahead of the write, so a throw from there on removes the files too.
  struct Cleanup {
    ~Cleanup() {
      remove_quietly(ask_path());
      remove_quietly(answer_path());
    }
  } cleanup;
  write(ask_path(), json{{"id", id},
                         {"title", job.title},
                         {"company", job.company},
                         {"link", job.link},
                         {"asked_at", seconds_now()}});
  // Only the sleeps count as waiting, so the real wait is never shorter than `timeout`.
  for (std::chrono::milliseconds waited{0}; waited < timeout; waited += poll) {
    if (const auto reply = read(answer_path())) {
      const auto rid = reply->find("id");
      const auto decision = reply->find("decision");
      // Any field may be missing or of another type: a non-string id just compares unequal, and
      // is_string guards get, which would throw. A reply that fails these tests is left in place
      // and polling goes on.
      if (rid != reply->end() && *rid == id && decision != reply->end() && decision->is_string() &&
          is_decision(decision->get<std::string>())) {
        return decision->get<std::string>();
      }
    }
    clock::sleep_for(poll);
  }
  return "skip";  // an application nobody approved is never sent
}

std::optional<json> pending() { return read(ask_path()); }

bool answer(std::string_view id, std::string_view decision) {
  const auto question = read(ask_path());
  if (!question || !is_decision(decision)) return false;
  const auto qid = question->find("id");
  if (qid == question->end() || !qid->is_string() || qid->get<std::string>() != id) return false;
  // The asker may have given up since the question was read. The file then lingers until the next
  // ask or clear_ask deletes it.
  write(answer_path(), json{{"id", std::string(id)}, {"decision", std::string(decision)}});
  return true;
}

// This does not end a wait in progress: answer then finds no question and returns false, so that
// ask runs on to its timeout.
void clear_ask() {
  remove_quietly(ask_path());
  remove_quietly(answer_path());
}

void set_pause(std::string_view reason, long long applied, std::string_view detail) {
  json record{{"reason", std::string(reason)}, {"applied", applied}, {"at", seconds_now()}};
  if (!detail.empty()) record["detail"] = std::string(detail);
  write(pause_path(), record);
}

std::optional<json> paused() { return read(pause_path()); }

fs::path page_check_path() { return support::product::current().DATA_DIR / "page_check.json"; }

void clear_pause() { remove_quietly(pause_path()); }

void set_waiting(std::string_view reason) {
  write(waiting_path(), json{{"reason", std::string(reason)}, {"since", seconds_now()}});
}

std::optional<json> waiting() { return read(waiting_path()); }

void clear_waiting() { remove_quietly(waiting_path()); }

void note_run(const RunNote& note) {
  // No field is merged with the earlier record, so the caller passes the full note each time.
  write(last_run_path(), json{{"started", note.started},
                              {"skipped_for_questions", note.skipped_for_questions},
                              {"daily_limit_at", note.daily_limit_at},
                              {"ended", note.ended},
                              {"applied", note.applied}});
}

std::optional<json> last_run() { return read(last_run_path()); }

}  // namespace corvane::store::runctl
