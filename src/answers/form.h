#pragma once
// answers/form.h: filling every field of one Easy Apply page from the user's settings by fixed
// whole-word rules, asking the model only where the rules give nothing and AI is on, and
// otherwise leaving the field alone and reporting it. It never invents an answer.
// State: the run state's two question sets. Threads: the bot's main thread.

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "bot/records.h"
#include "browser/webdriver.h"

namespace corvane::form {

// Fills the page's fields, adds one record per field handled and returns the set. Refills the
// run state's unanswered_questions. Errors of the page itself reach the caller.
std::set<records::QuestionRecord> answer_questions(
    const webdriver::Element& modal, std::set<records::QuestionRecord> questions,
    const std::string& work_location, const std::optional<std::string>& job_description);

// Attaches the résumé: (true, its file name) or (false, "Previous resume").
std::pair<bool, std::string> upload_resume(const webdriver::Element& modal,
                                           const std::string& resume);

// The one-line text rule for a lower-cased label: the answer, "" for a rule with no saved value,
// or nullopt when no rule applies (the model's question). `is_place` tells a place field.
struct TextRule {
  std::optional<std::string> answer;
  bool is_place = false;
  bool leave_alone = false;  // the email question keeps LinkedIn's own value
};
TextRule text_rule(const std::string& lowered_label, const std::string& work_location);

}  // namespace corvane::form
