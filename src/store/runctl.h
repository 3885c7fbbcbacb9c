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

// Writes pause.json with the reason ("linkedin_limit", "speed" or "page_changed"), the count,
// the time and, when given, a sentence that says what happened.
void set_pause(std::string_view reason, long long applied = 0, std::string_view detail = {});

// Where the page check writes what it found: page_check.json in the data folder.
std::filesystem::path page_check_path();

// The pause record, or nullopt.
std::optional<nlohmann::ordered_json> paused();

// Deletes pause.json.
void clear_pause();

// Writes waiting.json: the bot waits for the person ("verification": LinkedIn's security check)
// since now.
void set_waiting(std::string_view reason);

// The waiting record ({"reason", "since"}), or nullopt.
std::optional<nlohmann::ordered_json> waiting();

// Deletes waiting.json.
void clear_waiting();

// The latest run as the dashboard tells it: when it started, how many jobs it skipped because
// questions were left open, and when it met LinkedIn's daily limit ("" when it did not).
struct RunNote {
  std::string started;
  long long skipped_for_questions = 0;
  std::string daily_limit_at;
  std::string ended;      // "" while it runs, then "finished" or "error" (it could not go on)
  long long applied = 0;  // applications sent and links collected, once it ended
};

// Replaces last_run.json with `note`. Throws Error(kIo) when it cannot be written.
void note_run(const RunNote& note);

// last_run.json as it stands, or nullopt.
std::optional<nlohmann::ordered_json> last_run();

}  // namespace corvane::store::runctl
