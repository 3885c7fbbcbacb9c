#pragma once
// store/answer_memory.h: the questions the bot could not answer (the inbox) and the answers
// the user gave for them in the panel (saved answers), each a JSON object in the data folder.
// Both processes read-modify-write them under one advisory lock and replace them atomically; a
// missing file reads as empty, and one that is there but cannot be read is never written over.
// State: questions_inbox.json, saved_answers.json and their lock file in the data folder.
// Threads: any; every change takes the lock.
//
// A question is known by its key: its label normalised (case, blanks, a trailing required
// marker and punctuation folded) with its field kind. Its id is a short stable digest of the key.

#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::store::answer_memory {

struct JobRef {
  std::string title, company, link;
};

// One question left open on one job.
struct Sighting {
  std::string label;                 // as the form showed it
  std::string kind;                  // "text", "textarea", "select", "radio", "checkbox group"...
  std::vector<std::string> options;  // the form's options; empty for text kinds
  JobRef job;
};

// The label as questions are matched: lower case, blanks collapsed, a trailing "*" or
// "(required)" and trailing punctuation removed.
std::string normalized_label(std::string_view label);

// normalized_label and kind together; the same question on every form has the same key.
std::string question_key(std::string_view label, std::string_view kind);

// 16 lower-case hex digits derived from the key; stable across runs and machines.
std::string question_id(std::string_view key);

// Whether a kind offers options to choose from (drop-down, radio group, check-box group, and a
// single check box, whose options are kTick and kLeaveUnticked).
bool is_choice_kind(std::string_view kind);

inline constexpr std::string_view kTick = "Tick it";
inline constexpr std::string_view kLeaveUnticked = "Leave it unticked";

// The saved answers by question key: the one value of a text or single-choice question, the
// ticked options of a check-box group. A missing file reads as none; one that cannot be read
// throws Error(kConfig) with the sentence problems() gives for it.
using SavedAnswers = std::map<std::string, std::vector<std::string>>;
SavedAnswers saved_answers();

// For each of the two files that is there but cannot be read, the sentence that tells the user
// (which file, what is wrong, that nothing was written over it, what to do).
std::vector<std::string> problems();

// Adds the question to the inbox, or counts one more sighting of it: the options seen are the
// union over sightings (in first-seen order), the job is the latest. Throws Error(kIo) only when
// the files cannot be written.
void note_open_question(const Sighting& sighting, std::string_view when);

// The two files as they stand: {id: entry}. Inbox entries have key, label, kind, options, seen,
// first_seen, last_seen and job; saved entries key, label, kind, options and answer (a text, or
// a list for check-box groups).
nlohmann::ordered_json read_inbox();
nlohmann::ordered_json read_saved();

// Runs `change` on both files under the lock and writes back the ones it reports changed (bit 1
// the inbox, bit 2 the saved answers). Throws Error(kIo) when a file cannot be written, and
// Error(kConfig) with problems()'s sentence, before `change` runs, when one cannot be read; the
// files are then as they were.
void update(
    const std::function<int(nlohmann::ordered_json& inbox, nlohmann::ordered_json& saved)>& change);

inline constexpr int kInboxChanged = 1;
inline constexpr int kSavedChanged = 2;

}  // namespace corvane::store::answer_memory
