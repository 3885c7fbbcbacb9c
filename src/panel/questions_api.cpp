/*
 * Lists the questions the bot left open and the answers saved so far, and lets the user answer or
 * forget them. Both changes go the same way: read the id, refuse if a file is damaged, edit inbox
 * and saved answers together inside answer_memory::update, then reply with the fresh list. The
 * edit cannot return a reply itself, so it reports its result through captured variables.
 * checked_answer decides what may be saved, and item_of shapes an entry for the page.
 */
#include "panel/questions_api.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

#include "core/error.h"
#include "store/answer_memory.h"
#include "store/history.h"
#include "support/http.h"
#include "support/json_file.h"
#include "support/json_input.h"
#include "support/text.h"

namespace corvane::panel::questions_api {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kUnknown =
    "That question is no longer on the list. Reload the page to see the current ones.";

// A missing or mistyped list becomes an empty array, so callers can search and loop over the
// result without checking it again.
Json options_of(const Json& entry) {
  const auto it = entry.find("options");
  return it != entry.end() && it->is_array() ? *it : Json::array();
}

// The files are ours, but a hand edit or another version may have put any type anywhere: a
// member of the wrong type reads as missing, so one odd entry cannot break the whole page.
Json seen_count(const Json& entry) {
  const auto it = entry.find("seen");
  return it != entry.end() && it->is_number() ? *it : Json(0);
}

Json item_of(const std::string& id, const Json& entry, bool waiting) {
  const std::string kind = support::json_file::text_member(entry, "kind");
  // Options are sent only for choice kinds; for other kinds the page gets an empty list even if
  // the entry holds one.
  Json item{
      {"id", id},
      {"label", support::json_file::text_member(entry, "label")},
      {"kind", kind},
      {"options", store::answer_memory::is_choice_kind(kind) ? options_of(entry) : Json::array()}};
  if (waiting) {
    item["seen"] = seen_count(entry);
    item["last_seen"] = support::json_file::text_member(entry, "last_seen");
    const auto job = entry.find("job");
    item["job"] = job != entry.end() && job->is_object()
                      ? *job
                      : Json{{"title", ""}, {"company", ""}, {"link", ""}};
    // A link that does not pass as a web link is blanked, so the page is not given some other text
    // from the file as a link.
    if (!support::http::is_web_link(support::json_file::text_member(item["job"], "link"))) {
      item["job"]["link"] = "";
    }
  } else {
    // The answer keeps its JSON type: an array for a checkbox group, text for the other kinds.
    item["answer"] = entry.contains("answer") ? entry["answer"] : Json("");
  }
  return item;
}

// The id of a body {"id": ...}, or nullopt.
std::optional<std::string> id_of(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  const auto it = body.find("id");
  if (it == body.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

// The answer as it is saved for an entry of `kind`, or the reason it cannot be.
std::variant<Json, std::string> checked_answer(const Json& entry, const Json& answer) {
  const std::string kind = support::json_file::text_member(entry, "kind");
  const Json options = options_of(entry);
  const auto offered = [&](const Json& value) {
    return std::find(options.begin(), options.end(), value) != options.end();
  };
  if (kind == "checkbox group") {
    // std::string is spelled out because a bare literal could also become a Json, and the caller
    // tells a refusal from an answer by the type the variant holds.
    if (!answer.is_array() || answer.empty()) return std::string("Tick at least one option.");
    for (const Json& choice : answer) {
      if (!choice.is_string() || !offered(choice)) {
        return std::string("Choose only among the options the form offered.");
      }
    }
    return answer;
  }
  if (!answer.is_string()) return std::string("The answer must be text.");
  const std::string text(support::text::trim(answer.get<std::string>()));
  if (text.empty()) return std::string("Type an answer first.");
  // The match is exact once the spaces around the text are gone. With the options "Yes" and "No",
  // " Yes " is saved as "Yes" while "yes" is refused.
  if (store::answer_memory::is_choice_kind(kind) && !offered(Json(text))) {
    return std::string("Choose one of the options the form offered.");
  }
  return Json(text);
}

Reply bad_request(const std::string& why) { return error_reply(400, why); }

// A change is refused while either file is there but cannot be read: writing it would replace
// the answers the user still has in it.
std::optional<Reply> damaged_files() {
  const auto problems = store::answer_memory::problems();
  if (problems.empty()) return std::nullopt;
  return error_reply(409, problems.front());
}

}  // namespace

Reply list_questions() {
  Json waiting = Json::array();
  Json saved = Json::array();
  // Both results need names: items() only refers to its object, so looping over a temporary would
  // read freed memory.
  const Json inbox = store::answer_memory::read_inbox();
  const Json saved_answers = store::answer_memory::read_saved();
  for (const auto& [id, entry] : inbox.items()) {
    if (entry.is_object()) waiting.push_back(item_of(id, entry, true));
  }
  for (const auto& [id, entry] : saved_answers.items()) {
    if (entry.is_object()) saved.push_back(item_of(id, entry, false));
  }
  // The questions that held up the most jobs first.
  std::stable_sort(waiting.begin(), waiting.end(),
                   [](const Json& a, const Json& b) { return a["seen"] > b["seen"]; });
  return json_reply(
      200,
      Json{{"waiting", waiting}, {"saved", saved}, {"problems", store::answer_memory::problems()}});
}

Reply answer_question(const std::string& body_text) {
  const Json body = support::json_input::parse<Json>(body_text);
  const auto id = id_of(body);
  // id_of has already refused a body that is not an object, so contains looks at a real member
  // list here.
  if (!id || !body.contains("answer")) {
    return bad_request("Send the question's id and its answer.");
  }
  int status = 200;
  std::string problem;
  // This comes before update, so a refusal leaves both files untouched.
  if (const auto refused = damaged_files()) return *refused;
  store::answer_memory::update([&](Json& inbox, Json& saved) {
    const bool is_saved = saved.contains(*id) && saved[*id].is_object();
    const bool is_waiting = inbox.contains(*id) && inbox[*id].is_object();
    if (!is_saved && !is_waiting) {
      status = 404;
      problem = kUnknown;
      // Returning 0 reports that neither file changed; the reply is made after update, from status
      // and problem.
      return 0;
    }
    // A copy, so that the options merged below do not reach the saved entry if the answer is then
    // refused. The saved entry wins when the id is in both files.
    Json entry = is_saved ? saved[*id] : inbox[*id];
    if (is_saved && is_waiting) {
      // Seen again since it was saved (its saved choice no longer fitted): the new options count.
      for (const Json& option : options_of(inbox[*id])) {
        // Saved options "Yes", "No" and new ones "Yes", "Maybe" merge to "Yes", "No", "Maybe": the
        // old choices stay valid and duplicates are left out.
        Json& options = entry["options"];
        if (!options.is_array()) options = Json::array();
        if (std::find(options.begin(), options.end(), option) == options.end()) {
          options.push_back(option);
        }
      }
    }
    auto checked = checked_answer(entry, body["answer"]);
    if (auto* why = std::get_if<std::string>(&checked)) {
      status = 400;
      problem = *why;
      return 0;
    }
    // The entry is rebuilt from these members alone, so an inbox entry's count, last sighting and
    // job do not move over with it.
    saved[*id] = Json{{"key", support::json_file::text_member(entry, "key")},
                      {"label", support::json_file::text_member(entry, "label")},
                      {"kind", support::json_file::text_member(entry, "kind")},
                      {"options", options_of(entry)},
                      {"answer", std::get<Json>(checked)},
                      {"saved_at", store::history::now_text()}};
    // Saving and removing happen in the same update, so the question leaves the waiting list as
    // its answer is saved.
    inbox.erase(*id);
    return store::answer_memory::kInboxChanged | store::answer_memory::kSavedChanged;
  });
  if (status != 200) return error_reply(status, problem);
  return list_questions();
}

Reply forget_question(const std::string& body_text) {
  const auto id = id_of(support::json_input::parse<Json>(body_text));
  if (!id) return bad_request("Send the question's id.");
  bool found = false;
  if (const auto refused = damaged_files()) return *refused;
  store::answer_memory::update([&](Json& inbox, Json& saved) {
    // The sum makes both erases run. With || a hit in the inbox would skip the saved answers, and
    // the question would be only half forgotten.
    found = inbox.erase(*id) + saved.erase(*id) > 0;
    return found ? store::answer_memory::kInboxChanged | store::answer_memory::kSavedChanged : 0;
  });
  if (!found) return error_reply(404, kUnknown);
  return list_questions();
}

}  // namespace corvane::panel::questions_api
