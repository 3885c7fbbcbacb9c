/*
 * Passes small JSON records between two processes through fixed file names in the data folder. The
 * central exchange is a question and its answer: ask writes a question with a fresh id and polls,
 * while the other side reads it with pending and replies with answer, which repeats that id.
 * Pause, waiting and last-run records are simpler: one call replaces the file and another turns it
 * back into a struct, giving nullopt when it holds nothing usable. Enum values travel as words
 * from the tables below, which serve both directions.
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

// The error_code form keeps a missing or locked file from throwing. The cleanup in ask relies on
// this, since an exception leaving a destructor would end the process.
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

// These words are the file format: after a change to one, a record written with the old word no
// longer matches and reads as nullopt. A new enum value needs a row here too, otherwise it is
// written as an empty word that paused cannot map back.
constexpr std::array<std::pair<PauseReason, std::string_view>, 4> kPauseSpellings{{
    {PauseReason::kLinkedInLimit, "linkedin_limit"},
    {PauseReason::kSpeed, "speed"},
    {PauseReason::kPageChanged, "page_changed"},
    {PauseReason::kLanguage, "language"},
}};
constexpr std::array<std::pair<WaitReason, std::string_view>, 2> kWaitSpellings{{
    {WaitReason::kSecurityCheck, "verification"},
    {WaitReason::kSignIn, "sign_in"},
}};
// Running is spelled as the empty string, so a lookup of empty text succeeds here, unlike in the
// two tables above.
constexpr std::array<std::pair<RunEnd, std::string_view>, 3> kEndSpellings{{
    {RunEnd::kRunning, ""},
    {RunEnd::kFinished, "finished"},
    {RunEnd::kError, "error"},
}};

template <class Kind, std::size_t N>
std::string_view spelling_in(const std::array<std::pair<Kind, std::string_view>, N>& table,
                             Kind kind) {
  for (const auto& [each, spelled] : table) {
    if (each == kind) return spelled;
  }
  return {};
}

template <class Kind, std::size_t N>
std::optional<Kind> kind_in(const std::array<std::pair<Kind, std::string_view>, N>& table,
                            std::string_view spelled) {
  for (const auto& [each, spelling] : table) {
    if (spelling == spelled) return each;
  }
  return std::nullopt;
}

// A count of a hand-edited file may be anything; one beyond reason reads as none.
long long count_member(const json& object, const char* key) {
  const double n = support::json_file::number_member(object, key).value_or(0);
  // The bounds come before the cast because converting a double too large for long long is
  // undefined. So 12.7 gives 12, while -3 and 1e20 give 0.
  return n >= 0 && n < 1e15 ? static_cast<long long>(n) : 0;
}

}  // namespace

std::string_view spelling(PauseReason reason) { return spelling_in(kPauseSpellings, reason); }
std::string_view spelling(WaitReason reason) { return spelling_in(kWaitSpellings, reason); }
std::string_view spelling(RunEnd end) { return spelling_in(kEndSpellings, end); }

// Blocks the calling thread until a valid answer turns up or the sleeps add up to the timeout. The
// poll interval must be above zero, since the wait advances by that amount each round.
std::string ask(const JobRef& job, std::chrono::milliseconds timeout,
                std::chrono::milliseconds poll) {
  const std::string id = new_id();
  remove_quietly(answer_path());  // an earlier answer must never count for this question
  // Set up before the question is written, so both files are removed on every way out: an answer,
  // a timeout or an exception from the write.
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
    // The look comes before the sleep, so an answer already there costs no wait. With a timeout of
    // 2500 ms and a poll of 1000 ms there are three looks, at 0, 1000 and 2000 ms waited, and
    // three sleeps before giving up.
    if (const auto reply = read(answer_path())) {
      const auto rid = reply->find("id");
      const auto decision = reply->find("decision");
      // A reply with another id, no decision or an unknown word is passed over and polling goes
      // on, so a bad file neither approves nor ends the question.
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

// The id ties the decision to the question the caller saw: if that one has since been replaced,
// nothing is written. An answer that lands just after ask gave up may stay on disk, but the next
// ask deletes it first and its id would not match anyway.
bool answer(std::string_view id, std::string_view decision) {
  const auto question = read(ask_path());
  if (!question || !is_decision(decision)) return false;
  const auto qid = question->find("id");
  if (qid == question->end() || !qid->is_string() || qid->get<std::string>() != id) return false;
  write(answer_path(), json{{"id", std::string(id)}, {"decision", std::string(decision)}});
  return true;
}

void clear_ask() {
  remove_quietly(ask_path());
  remove_quietly(answer_path());
}

void set_pause(PauseReason reason, long long applied, std::string_view detail) {
  json record{{"reason", spelling(reason)}, {"applied", applied}, {"at", seconds_now()}};
  // The key is left out when there is no sentence, and paused then reads the record without it.
  if (!detail.empty()) record["detail"] = std::string(detail);
  write(pause_path(), record);
}

std::optional<Pause> paused() {
  const auto record = read(pause_path());
  if (!record) return std::nullopt;
  // The reason decides whether the record counts at all. The other fields fall back instead: a bad
  // count becomes 0, and so does a missing time.
  const auto reason = kind_in(kPauseSpellings, support::json_file::text_member(*record, "reason"));
  if (!reason) return std::nullopt;
  return Pause{.reason = *reason,
               .applied = count_member(*record, "applied"),
               .at = support::json_file::number_member(*record, "at").value_or(0),
               .detail = support::json_file::text_member(*record, "detail")};
}

fs::path page_check_path() { return support::product::current().DATA_DIR / "page_check.json"; }

void clear_pause() { remove_quietly(pause_path()); }

void set_waiting(WaitReason reason) {
  write(waiting_path(), json{{"reason", spelling(reason)}, {"since", seconds_now()}});
}

std::optional<Waiting> waiting() {
  const auto record = read(waiting_path());
  if (!record) return std::nullopt;
  const auto reason = kind_in(kWaitSpellings, support::json_file::text_member(*record, "reason"));
  if (!reason) return std::nullopt;
  return Waiting{.reason = *reason,
                 .since = support::json_file::number_member(*record, "since").value_or(0)};
}

void clear_waiting() { remove_quietly(waiting_path()); }

// Every call writes the whole note, so the caller must pass all the fields each time; a field left
// at its default overwrites the value noted earlier.
void note_run(const RunNote& note) {
  write(last_run_path(), json{{"started", note.started},
                              {"skipped_for_questions", note.skipped_for_questions},
                              {"daily_limit_at", note.daily_limit_at},
                              {"ended", spelling(note.ended)},
                              {"applied", note.applied}});
}

std::optional<RunNote> last_run() {
  const auto record = read(last_run_path());
  if (!record) return std::nullopt;
  return RunNote{.started = support::json_file::text_member(*record, "started"),
                 .skipped_for_questions = count_member(*record, "skipped_for_questions"),
                 .daily_limit_at = support::json_file::text_member(*record, "daily_limit_at"),
                 // A note from before runs told their end reads as running, as it did then.
                 .ended = kind_in(kEndSpellings, support::json_file::text_member(*record, "ended"))
                              .value_or(RunEnd::kRunning),
                 .applied = count_member(*record, "applied")};
}

}  // namespace corvane::store::runctl
