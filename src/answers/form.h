#pragma once
// answers/form.h: filling every field of one Easy Apply page from the user's settings by fixed
// whole-word rules, asking the model only where the rules give nothing and AI is on, and
// otherwise leaving the field alone and reporting it. It never invents an answer.
// State: the run state's two question sets. Threads: the bot's main thread.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "answers/field_rules.h"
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

// The page-free half of answering, used by answer_questions. Each gives the rule's answer or,
// where no rule applies and AI is available, the model's, and reports a question it leaves open
// in the run state's question sets.

// What a one-line field gets typed ("" leaves it empty); `rule` tells a place field and the
// email question, which keeps LinkedIn's own value.
struct TextFill {
  std::string answer;
  field_rules::TextRule rule;
};
TextFill fill_text(const std::string& label, const field_rules::Profile& profile,
                   const std::string& work_location,
                   const std::optional<std::string>& job_description);

// What a multi-line field gets typed ("" leaves it empty).
std::string fill_textarea(const std::string& label, const field_rules::Profile& profile,
                          const std::optional<std::string>& job_description);

// The option a drop-down or radio group gets for `configured` (the rule's answer): the option
// equal to it (`exact`), else the one that honestly carries it, else the model's pick when
// `ask_model`. nullopt leaves the control as it is; the caller reports it. `shown` names the
// question in the log lines.
struct OptionPick {
  std::optional<std::size_t> index;
  bool exact = false;
};
OptionPick pick_option(const std::string& label, const std::string& shown,
                       const std::optional<std::string>& configured,
                       const std::vector<std::string>& options, bool ask_model,
                       const std::optional<std::string>& job_description);

}  // namespace corvane::form
