#pragma once
// ai/answering.h: what the bot asks the model about application questions: a free-text answer
// in the applicant's voice, one option of a multiple-choice question, every true option of a
// "select all that apply" group. The answer graph is a fixed chain of plain functions:
// build_prompt -> generate -> route -> format_text or select_option.
// State: none (the model is the caller's AIClient). Threads: the bot's working thread.
//
// Nothing here throws towards the callers of answer_question and pick_many: a model failure is
// reported through ai_error_alert and becomes an empty answer.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/client.h"

namespace corvane::ai {

// Filled with the applicant information ("N/A" when there is none), then the question.
inline constexpr std::string_view ai_answer_prompt = R"PROMPT(
You are helping a job seeker fill in a job-application form. Answer the single question below the way the applicant would, in the first person, using the applicant's information whenever it is relevant.

Formatting rules:
- If the question asks for a number, a count, or years/months of experience, reply with just the number (for example: 3).
- If it is a yes/no question, reply with exactly "Yes" or "No".
- If it asks for a short answer, reply in a single sentence.
- If it asks for a longer or free-text answer, reply with a natural, well-structured response of at most 350 characters.
- Never repeat the question, never add labels, never add commentary. Return only the answer itself.

Applicant information:
{}

Question:
{}
)PROMPT";

// Appended after the filled prompt, each followed by its value.
inline constexpr std::string_view kJobDescriptionPiece = "\n\nJob description:\n";
inline constexpr std::string_view kSingleChoicePiece =
    "\n\nThis is a multiple-choice question. Pick the option that is true for the applicant (if "
    "nothing fits exactly, the closest honest one). Reply with ONLY the option's number.\n";
inline constexpr std::string_view kSeveralChoicesPiece =
    "\n\nThis question allows several answers. Reply with ONLY the numbers of every option that "
    "is true for the applicant, separated by commas (for example: 1, 3). If none are true, "
    "reply 0.\n";

// `prompt_template` with each "{}" replaced by the next of `values`, in order; a "{}" inside a
// value stays as it is. Placeholders beyond the values are left in place.
std::string fill_prompt(std::string_view prompt_template, const std::vector<std::string>& values);

// "1. first\n2. second..." with no line break after the last.
std::string numbered_options(const std::vector<std::string>& options);

// What flows through the answer graph; each node returns only the member it sets.
struct AnswerState {
  std::optional<std::string> question;              // the question's label
  std::optional<std::vector<std::string>> options;  // allowed options of a choice question
  std::optional<std::string> question_type;         // "text", "textarea", "single_select", ...
  std::optional<std::string> job_description;       // "Unknown" counts as absent
  std::optional<std::string> user_information;      // the user_information_all setting
  std::optional<std::string> prompt;                // set by build_prompt
  std::optional<std::string> raw;                   // set by generate: the reply, trimmed
  std::optional<std::string> answer;                // set by format_text or select_option
};

// The nodes. build_prompt appends the single-choice piece whenever options are given, whatever
// the question type; only route looks at the type.
std::string build_prompt(const AnswerState& state);
// Throws what invoke() throws.
std::string generate(const ChatModel& model, const AnswerState& state);
// "select" for "single_select" and "multiple_select", "text" for any other type or none.
std::string_view route(const AnswerState& state);
std::string format_text(const AnswerState& state);
// `raw` snapped to exactly one option, or "" when that cannot be done honestly: an option's
// text wins over a number, a lone number picks by position, "N. text" must agree with option N,
// and a whole-word mention counts only when exactly one option is mentioned.
std::string select_option(const AnswerState& state);

// Runs the graph from `state` and returns the final state. Throws what generate() throws.
AnswerState run_answer_graph(const ChatModel& model, AnswerState state);

// The model's answer to one question, possibly "". "" without a request when there is no
// client or the question is empty. Logs "AI answered \"<question>\" -> \"<answer>\"".
std::string answer_question(const std::optional<AIClient>& client, std::string_view question,
                            const std::optional<std::vector<std::string>>& options = std::nullopt,
                            std::string_view question_type = "text",
                            const std::optional<std::string>& job_description = std::nullopt,
                            const std::optional<std::string>& user_information_all = std::nullopt);

// The 0-based indexes of every option the model says is true, in its order, without repeats;
// empty without a request when there is no client, no question or no options, and empty when
// the call fails or the reply is not a list of numbers.
std::vector<std::size_t> pick_many(
    const std::optional<AIClient>& client, std::string_view question,
    const std::vector<std::string>& options,
    const std::optional<std::string>& job_description = std::nullopt,
    const std::optional<std::string>& user_information_all = std::nullopt);

}  // namespace corvane::ai
