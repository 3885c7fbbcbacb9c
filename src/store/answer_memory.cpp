/*
 * Keeps two JSON files in the data directory: questions still waiting for an answer, and the
 * answers saved for them. A question is recognised by its normalized label plus its kind, and a
 * hash of that key names its entry in the inbox. note_open_question records a sighting through
 * update, which holds one lock while it loads both files, runs the change and writes back what
 * changed. saved_answers turns the saved file into a lookup from question key to answer texts.
 */
#include "store/answer_memory.h"

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/error.h"
#include "support/files.h"
#include "support/json_file.h"
#include "support/product.h"
#include "support/text.h"

namespace corvane::store::answer_memory {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

fs::path inbox_path() { return support::product::current().DATA_DIR / "questions_inbox.json"; }
fs::path saved_path() { return support::product::current().DATA_DIR / "saved_answers.json"; }
fs::path lock_path() { return support::product::current().DATA_DIR / ".answers.lock"; }

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Drops a trailing required marker or punctuation mark; false when there was none.
bool drop_trailing_mark(std::string& s) {
  // Removes one mark per call and trims again, so that a mark standing before a space is exposed
  // for the next call. The words are lower case, so the text must be lowered first, as
  // normalized_label does.
  for (const std::string_view mark : {"(required)", "required", "*", "?", ":", ".", "!"}) {
    if (ends_with(s, mark)) {
      s.erase(s.size() - mark.size());
      s = std::string(support::text::trim(s));
      return true;
    }
  }
  return false;
}

}  // namespace

std::string normalized_label(std::string_view label) {
  std::string s =
      support::text::ascii_lower(support::text::collapse_spaces(support::text::trim(label)));
  s = std::string(support::text::trim(s));
  // "First Name (Required) *" loses "*", then "(required)", and ends as "first name". Each
  // successful pass shortens the text, so the loop ends; a label made of marks alone becomes
  // empty.
  while (!s.empty() && drop_trailing_mark(s)) {
  }
  return s;
}

// "Email *" and "email" of the same kind share a key, while the same label asked as another kind
// gets its own. The kind is used exactly as given.
std::string question_key(std::string_view label, std::string_view kind) {
  return normalized_label(label) + "\n" + std::string(kind);
}

std::string question_id(std::string_view key) {
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a, 64 bits
  // The bytes are taken as unsigned because a signed char would extend its sign into the upper
  // bits and give non-ASCII labels another id. Ids are stored in the inbox file, so any change to
  // this hash would separate existing entries from their questions.
  for (const unsigned char c : key) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  char id[17];
  std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(hash));
  return id;
}

bool is_choice_kind(std::string_view kind) {
  return kind == "select" || kind == "radio" || kind == "checkbox group" || kind == "checkbox";
}

// These reads take no lock. A change must go through update, or writing back an earlier read could
// undo someone else's change.
Json read_inbox() { return support::json_file::read_object(inbox_path()); }
Json read_saved() { return support::json_file::read_object(saved_path()); }

namespace {

// The file's object into `object`, or the sentence that says it cannot be read.
std::string load(const fs::path& path, std::string_view what, Json& object) {
  // An empty result means the object can be used; callers test for that before going on.
  const auto loaded = support::json_file::load_object(path, object);
  return loaded.damaged() ? support::json_file::damaged_sentence(what, path, loaded) : "";
}

constexpr std::string_view kSavedWhat = "saved answers";
constexpr std::string_view kInboxWhat = "waiting questions";

}  // namespace

std::vector<std::string> problems() {
  std::vector<std::string> found;
  Json ignored;
  for (const auto& [path, what] :
       {std::pair{saved_path(), kSavedWhat}, {inbox_path(), kInboxWhat}}) {
    if (std::string problem = load(path, what, ignored); !problem.empty()) {
      found.push_back(std::move(problem));
    }
  }
  return found;
}

SavedAnswers saved_answers() {
  SavedAnswers out;
  Json saved;
  // A damaged file is an error here rather than an empty result, which would look as if no answers
  // had been saved.
  if (std::string problem = load(saved_path(), kSavedWhat, saved); !problem.empty()) {
    fail(ErrorKind::kConfig, problem);
  }
  // The lookup uses the entry's own "key", not its id, and a later entry with the same key
  // replaces an earlier one. An answer "Yes" gives one text, ["A", 3, "B"] gives A and B, and an
  // entry with no text at all is left out.
  for (const auto& [id, entry] : saved.items()) {
    if (!entry.is_object()) continue;
    const auto key = entry.find("key");
    const auto answer = entry.find("answer");
    if (key == entry.end() || !key->is_string() || answer == entry.end()) continue;
    std::vector<std::string> values;
    if (answer->is_string()) values.push_back(answer->get<std::string>());
    if (answer->is_array()) {
      for (const Json& value : *answer) {
        if (value.is_string()) values.push_back(value.get<std::string>());
      }
    }
    if (!values.empty()) out[key->get<std::string>()] = std::move(values);
  }
  return out;
}

void update(const std::function<int(Json& inbox, Json& saved)>& change) {
  // Held until the function returns, so that no other holder of the lock can write between this
  // read and this write.
  const support::files::ExclusiveLock lock(lock_path());
  Json inbox, saved;
  // Both files are loaded before `change` runs, so damage in either one stops the update before
  // anything is overwritten.
  for (const std::string& problem :
       {load(inbox_path(), kInboxWhat, inbox), load(saved_path(), kSavedWhat, saved)}) {
    if (!problem.empty()) fail(ErrorKind::kConfig, problem);
  }
  // The result is a set of bits, so a change can report either file, both or neither. Edits to an
  // object whose bit is not set are dropped.
  const int changed = change(inbox, saved);
  if (changed & kInboxChanged) {
    support::files::write_file_atomic(inbox_path(), support::json_file::dump_pretty(inbox));
  }
  if (changed & kSavedChanged) {
    support::files::write_file_atomic(saved_path(), support::json_file::dump_pretty(saved));
  }
}

void note_open_question(const Sighting& sighting, std::string_view when) {
  const std::string key = question_key(sighting.label, sighting.kind);
  const std::string id = question_id(key);
  update([&](Json& inbox, Json&) {
    // Indexing creates a null entry for a new id, so the test below covers both a new question and
    // an entry that is not an object.
    Json& entry = inbox[id];
    if (!entry.is_object()) {
      entry = Json{{"key", key},
                   {"label", sighting.label},
                   {"kind", sighting.kind},
                   {"options", Json::array()},
                   {"seen", 0},
                   {"first_seen", std::string(when)}};
    }
    Json& options = entry["options"];
    if (!options.is_array()) options = Json::array();
    // Options add up over sightings: ["Yes"] followed by ["Yes", "No"] leaves ["Yes", "No"]. This
    // has to finish before new members are added to `entry`, because ordered_json stores members
    // in a vector and growing it can invalidate `options`.
    for (const std::string& option : sighting.options) {
      if (std::find(options.begin(), options.end(), option) == options.end()) {
        options.push_back(option);
      }
    }
    entry["label"] = sighting.label;
    // A new entry starts at 0 and so becomes 1; a count that is not an integer also starts again
    // at 1.
    entry["seen"] = (entry["seen"].is_number_integer() ? entry["seen"].get<long long>() : 0) + 1;
    entry["last_seen"] = std::string(when);
    // Replaced at each sighting, so only the latest job is kept, while "first_seen" stays as it
    // was.
    entry["job"] = {{"title", sighting.job.title},
                    {"company", sighting.job.company},
                    {"link", sighting.job.link}};
    return kInboxChanged;
  });
}

}  // namespace corvane::store::answer_memory
