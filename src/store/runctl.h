#pragma once
// store/runctl.h: the question, answer and pause files the panel and the bot share in the
// data folder. The bot holds a finished application in ask.json until the panel writes the
// user's decision into answer.json; pause.json says why the bot paused itself.
// State: none beyond the data folder. Threads: any; every write replaces its file atomically,
// and a missing or broken file reads as nothing.

#include <chrono>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::store::runctl {

struct JobRef {
  std::string title;
  std::string company;
  std::string link;
};

// Publishes the application and waits for the panel's decision, polling every `poll`; returns
// "submit" or "skip" ("skip" when nobody answered within `timeout` of waiting). Both files are
// gone afterwards, however the wait ended. Write failures throw Error(kIo).
std::string ask(const JobRef& job, std::chrono::milliseconds timeout = std::chrono::seconds(900),
                std::chrono::milliseconds poll = std::chrono::seconds(1));

// The pending question (ask.json), or nullopt.
std::optional<nlohmann::ordered_json> pending();

// Writes the decision when `id` is the pending question's and `decision` is exactly "submit" or
// "skip"; false (nothing written) otherwise.
bool answer(std::string_view id, std::string_view decision);

// Deletes ask.json and answer.json.
void clear_ask();

// Why a run paused itself. pause.json names it by its spelling; the panel words it.
enum class PauseReason {
  kLinkedInLimit,  // "linkedin_limit": LinkedIn's daily limit of Easy Apply applications
  kSpeed,          // "speed": as many applications as one run may send
  kPageChanged,    // "page_changed": LinkedIn's page lacked the same thing on job after job
  kLanguage,       // "language": LinkedIn's pages are not in English; the detail names the language
};

// Jobs in a row that lack the same thing on LinkedIn's page before a run stops.
inline constexpr int kPageChangesBeforeStop = 3;

struct Pause {
  PauseReason reason = PauseReason::kSpeed;
  long long applied = 0;  // applications the run sent
  double at = 0;          // seconds since the epoch
  std::string detail;     // a sentence that says what happened; may be empty
};

// Writes pause.json: the reason, the count, the time and, when given, the sentence.
void set_pause(PauseReason reason, long long applied = 0, std::string_view detail = {});

// Where the page check writes what it found: page_check.json in the data folder.
std::filesystem::path page_check_path();

// The pause record; nullopt when there is none, or it is damaged or names no reason we know.
std::optional<Pause> paused();

// Deletes pause.json.
void clear_pause();

// What a run waits for the person to do in its Chrome window.
enum class WaitReason {
  kSecurityCheck,  // "verification": LinkedIn's security check
  kSignIn,         // "sign_in": signing in to LinkedIn
};

// How long a run waits for the person to finish LinkedIn's security check.
inline constexpr std::chrono::minutes kSecurityCheckPatience{30};

struct Waiting {
  WaitReason reason = WaitReason::kSecurityCheck;
  double since = 0;  // seconds since the epoch
};

// Writes waiting.json: the bot waits for the person since now.
void set_waiting(WaitReason reason);

// The waiting record; nullopt when there is none, or it is damaged or names no reason we know.
std::optional<Waiting> waiting();

// Deletes waiting.json.
void clear_waiting();

// How a run ended: "" while it runs, then "finished", or "error" when it could not go on.
enum class RunEnd { kRunning, kFinished, kError };

// The latest run as the dashboard tells it: when it started, how many jobs it skipped because
// questions were left open, and when it met LinkedIn's daily limit ("" when it did not).
struct RunNote {
  std::string started;
  long long skipped_for_questions = 0;
  std::string daily_limit_at;
  RunEnd ended = RunEnd::kRunning;
  long long applied = 0;  // applications sent and links collected, once it ended
};

// Replaces last_run.json with `note`. Throws Error(kIo) when it cannot be written.
void note_run(const RunNote& note);

// last_run.json as it stands; nullopt when it is missing or damaged.
std::optional<RunNote> last_run();

// The file's spelling of each reason and ending, the only one: "linkedin_limit", "sign_in".
std::string_view spelling(PauseReason reason);
std::string_view spelling(WaitReason reason);
std::string_view spelling(RunEnd end);

}  // namespace corvane::store::runctl
