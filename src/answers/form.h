#pragma once
// answers/form.h: filling every field of one Easy Apply page from the user's settings by fixed
// whole-word rules, asking the model only where the rules give nothing and AI is on, and
// otherwise leaving the field alone and reporting it. It never invents an answer.
// State: none of its own; the bot hands over what answering needs in a Context. Threads: the
// bot's main thread.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ai/client.h"
#include "answers/field_rules.h"
#include "browser/webdriver.h"
#include "store/answer_memory.h"
#include "store/history.h"

namespace corvane::answers::form {

using store::history::QuestionRecord;

// The questions of a run that answering left open, which the bot reports.
struct OpenQuestions {
  std::set<std::string> unanswered;                                 // of the current page
  std::set<std::pair<std::string, std::string>> randomly_answered;  // (text, kind), whole run
  std::vector<store::answer_memory::Sighting> sightings;  // of the current job, for the inbox
  // The page's questions that showed LinkedIn's error message when answering began (what the
  // last press of Next or Review left): question -> the message.
  std::map<std::string, std::string> refused;
};

// What answering needs from the run, built by the bot.
struct Context {
  field_rules::Profile profile;
  std::optional<ai::AIClient> ai;  // the run's model; absent when AI is off or not set up
  bool overwrite_previous_answers = false;
  OpenQuestions* questions = nullptr;  // the run's, never null; answering adds to it
  // The answers the user saved in the panel, read once per run; they come before the rules and
  // the model, as the user gave them for that very question. Null: none.
  const store::answer_memory::SavedAnswers* saved = nullptr;
  store::answer_memory::JobRef job;  // the job being applied to, named with an open question
};

// Fills the page's fields, adds one record per field handled and returns the set. Refills
// ctx.questions->unanswered with the page's open questions and ctx.questions->refused with the
// questions LinkedIn marked. A number LinkedIn refused for not being whole is typed again as one,
// and a value LinkedIn remembered that contradicts the profile gives way to the profile's. Errors
// of the page itself reach the caller.
std::set<QuestionRecord> answer_questions(const Context& ctx,
                                          const browser::webdriver::Element& modal,
                                          std::set<QuestionRecord> questions,
                                          const std::string& work_location,
                                          const std::optional<std::string>& job_description);

// How many questions the dialog's page asks, found as answering finds them; nothing is filled.
std::size_t questions_on_page(const browser::webdriver::Element& modal);

// Attaches the résumé at `resume` to the page's upload and returns its file name; empty when the
// page has no upload or it would not take the file (LinkedIn then sends the previous one).
std::optional<std::string> upload_resume(const browser::webdriver::Element& modal,
                                         const std::string& resume);

// The page-free half of answering, used by answer_questions. Each gives the rule's answer or,
// where no rule applies and AI is available, the model's, and reports a question it leaves open
// in ctx.questions.

// What a one-line field gets typed ("" leaves it empty); `rule` tells a place field and the
// email question, which keeps LinkedIn's own value.
struct TextFill {
  std::string answer;
  field_rules::TextRule rule;
};
TextFill fill_text(const Context& ctx, const std::string& label, const std::string& work_location,
                   const std::optional<std::string>& job_description);

// The profile's own text to type over what LinkedIn filled into a multi-line field from an
// earlier application (`shown`); nullopt keeps the field's text: it says the same, the user saved
// an answer for the question, or the profile has no text of its own for it.
std::optional<std::string> textarea_correction(const Context& ctx, const std::string& label,
                                               const std::string& shown);

// What a multi-line field gets typed ("" leaves it empty).
std::string fill_textarea(const Context& ctx, const std::string& label,
                          const std::optional<std::string>& job_description);

// The option a drop-down or radio group gets for `configured` (the rule's answer): the option
// equal to it (`exact`), else the one that honestly carries it, else the model's pick when
// `ask_model` and the context has one. nullopt leaves the control as it is; the caller reports it.
// `shown` names the question in the log lines.
struct OptionPick {
  std::optional<std::size_t> index;
  bool exact = false;
};
OptionPick pick_option(const Context& ctx, const std::string& label, const std::string& shown,
                       const std::optional<std::string>& configured,
                       const std::vector<std::string>& options, bool ask_model,
                       const std::optional<std::string>& job_description);

// The option a saved answer lands on: the option with its exact text (blanks folded), else the
// one the option matching finds. nullopt: the form no longer offers it, and the question is open.
std::optional<std::size_t> pick_saved_option(const std::string& saved,
                                             const std::vector<std::string>& options);

// The options of a check-box group the user saved, by their exact text (case and blanks folded).
std::vector<std::size_t> saved_ticks(const std::vector<std::string>& saved,
                                     const std::vector<std::string>& options);

}  // namespace corvane::answers::form
