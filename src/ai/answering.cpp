/*
 * Builds a prompt from a question, the applicant's information and a job description, sends it to
 * the caller's model, and reduces the reply to a value a form can take. A single answer runs
 * through run_answer_graph, where each step reads what an earlier one stored in AnswerState:
 * prompt, then raw, then answer. A group with several true options goes through pick_many, which
 * keeps no such state but shares the base prompt and the number check in position. A choice reply
 * that cannot be tied to an option gives an empty result, not a guess. The steps may throw;
 * answer_question and pick_many catch model failures.
 */
#include "ai/answering.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "core/error.h"
#include "support/logger.h"
#include "support/text.h"

namespace corvane::ai {
namespace {

constexpr std::string_view kAnswerFailure = "Could not generate an AI answer for a question.";

bool usable_description(const std::optional<std::string>& description) {
  return description && !description->empty() && *description != "Unknown";
}

std::string user_information_or_na(const std::optional<std::string>& information) {
  return information && !information->empty() ? *information : "N/A";
}

std::string base_prompt(const std::optional<std::string>& information, std::string_view question,
                        const std::optional<std::string>& description) {
  // The values must stand in the order of the template's holes: information first, question
  // second.
  std::string prompt =
      fill_prompt(ai_answer_prompt, {user_information_or_na(information), std::string(question)});
  // The description is appended after the holes are filled, so a "{}" inside it is never taken for
  // a placeholder.
  if (usable_description(description)) {
    prompt += kJobDescriptionPiece;
    prompt += *description;
  }
  return prompt;
}

// Drops the whole run of final stops, so "Yes..." becomes "Yes".
std::string without_trailing_stops(std::string_view s) {
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  return std::string(s);
}

// Trimmed, then stripped of the quotes and emphasis models wrap answers in, then trimmed again.
std::string cleaned_reply(std::string_view raw) {
  std::string_view s = support::text::trim(raw);
  constexpr std::string_view kWrappers = "\"'`*";
  const auto first = s.find_first_not_of(kWrappers);
  if (first == std::string_view::npos) return "";
  // The last non-wrapper must exist because a first one was found. For **" Yes "** this leaves "
  // Yes ", which is why a second trim follows.
  s = s.substr(first, s.find_last_not_of(kWrappers) - first + 1);
  return std::string(support::text::trim(s));
}

// `literal` as a PCRE2 pattern matching itself: every ASCII punctuation character escaped.
std::string escaped(std::string_view literal) {
  std::string out;
  for (const char c : literal) {
    const auto byte = static_cast<unsigned char>(c);
    // Letters and digits stay bare because a backslash would give many of them a meaning of their
    // own, such as \d. Bytes from 0x80 up belong to UTF-8 sequences and are copied whole. "C++"
    // becomes "C\+\+".
    if (byte < 0x80 && !std::isalnum(byte)) out += '\\';
    out += c;
  }
  return out;
}

// Lookarounds are used instead of \b because a phrase may end in punctuation: between the "+" of
// "5+" and a space there is no \b. The phrase sits in a group because first_group returns a
// captured group.
bool has_whole_word(std::string_view haystack, std::string_view phrase) {
  const std::string word(support::text::kWordClass);
  return support::text::first_group(haystack,
                                    "(?<!" + word + ")(" + escaped(phrase) + ")(?!" + word + ")")
      .has_value();
}

// Turns a 1-based number from a reply into a 0-based index. Callers pass digits only, as
// std::stoul throws on other text, and nine digits at most fit even a 32-bit unsigned long. "0"
// gives nothing, which also serves the "reply 0" of the several-choices prompt.
std::optional<std::size_t> position(std::string_view digits, std::size_t count) {
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  const std::size_t n = std::stoul(std::string(digits));
  if (n < 1 || n > count) return std::nullopt;
  return n - 1;
}

// The common printed form of a list of texts: ['a', 'b'].
std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i)
    out += (i > 0 ? ", " : "") + support::text::py_quoted(items[i]);
  return out + "]";
}

}  // namespace

std::string fill_prompt(std::string_view prompt_template, const std::vector<std::string>& values) {
  std::string out;
  std::size_t next = 0;
  std::size_t at = 0;
  // The search moves through the template, not the output. "a{}b{}c" with the single value "X"
  // copies "a", adds "X", stops for lack of values, and the tail "b{}c" is appended below.
  for (auto hole = prompt_template.find("{}");
       hole != std::string_view::npos && next < values.size();
       hole = prompt_template.find("{}", at)) {
    out.append(prompt_template.substr(at, hole - at));
    out += values[next++];
    at = hole + 2;
  }
  out.append(prompt_template.substr(at));
  return out;
}

std::string numbered_options(const std::vector<std::string>& options) {
  std::string out;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (i > 0) out += '\n';
    // Numbers start at 1; position takes the 1 off again when a reply is read.
    out += std::to_string(i + 1) + ". " + options[i];
  }
  return out;
}

std::string build_prompt(const AnswerState& state) {
  std::string prompt =
      base_prompt(state.user_information, state.question.value_or(""), state.job_description);
  if (state.options && !state.options->empty()) {
    prompt += kSingleChoicePiece;
    prompt += numbered_options(*state.options);
  }
  return prompt;
}

std::string generate(const ChatModel& model, const AnswerState& state) {
  return std::string(support::text::trim(message_text(invoke(model, state.prompt.value_or("")))));
}

std::string_view route(const AnswerState& state) {
  const std::string type = state.question_type.value_or("");
  // Both results are views of string literals, so they outlive the local type.
  return type == "single_select" || type == "multiple_select" ? "select" : "text";
}

std::string format_text(const AnswerState& state) {
  return std::string(support::text::trim(state.raw.value_or("")));
}

// Tries stricter readings before looser ones and returns the option exactly as given, surrounding
// spaces included, not the model's spelling of it.
std::string select_option(const AnswerState& state) {
  const std::vector<std::string> options = state.options.value_or(std::vector<std::string>{});
  const std::string cleaned = cleaned_reply(state.raw.value_or(""));
  const std::string key = without_trailing_stops(cleaned);

  // Option texts first: "2-4 years" and "5+" are themselves numbers.
  for (const std::string& option : options) {
    // With options "0", "1" and "2", the reply "1" returns the second option by its text, where a
    // reading by position would return the first.
    if (support::text::equal_ignoring_case(support::text::trim(option), key)) return option;
  }
  if (const auto digits =
          support::text::first_group(key, R"(^(?:option)?\s*#?([0-9]{1,2})[.)]?\z)")) {
    // A number outside the list does not end the search; the later readings still get their turn.
    if (const auto at = position(*digits, options.size())) return options[*at];
  }
  // "N. text" names both a position and a text; when they disagree the reply is no answer.
  if (const auto rest = support::text::first_group(cleaned, R"(^[0-9]{1,2}[.)]\s+([\s\S]+)\z)")) {
    const std::string digits = cleaned.substr(0, cleaned.find_first_not_of("0123456789"));
    const auto at = position(digits, options.size());
    // With options "Yes" and "No", "2. No" has index 1 and matching text, so "No" is returned; "1.
    // No" points at "Yes" and is refused.
    if (at && support::text::equal_ignoring_case(without_trailing_stops(support::text::trim(*rest)),
                                                 support::text::trim(options[*at]))) {
      return options[*at];
    }
    // Returning here keeps the mention search below from finding "No" in "1. No" and accepting it
    // after all.
    return "";
  }
  // A mere substring never counts: "No" must not be found inside "Not applicable".
  const std::string* found = nullptr;
  int mentioned = 0;
  for (const std::string& option : options) {
    const std::string_view phrase = support::text::trim(option);
    if (!phrase.empty() && has_whole_word(key, phrase)) {
      // Counting goes on past the first hit to expose ambiguity: "Yes or No" mentions two options
      // and gives "". An option listed twice counts twice as well.
      if (++mentioned == 1) found = &option;
    }
  }
  return mentioned == 1 ? *found : "";
}

AnswerState run_answer_graph(const ChatModel& model, AnswerState state) {
  state.prompt = build_prompt(state);
  state.raw = generate(model, state);
  // The type decides how the reply is read, so a caller offering options must pass a select type
  // to get an option's text back; with "text" a reply of "2" is returned as "2".
  state.answer = route(state) == "select" ? select_option(state) : format_text(state);
  return state;
}

std::string answer_question(const std::optional<AIClient>& client, std::string_view question,
                            const std::optional<std::vector<std::string>>& options,
                            std::string_view question_type,
                            const std::optional<std::string>& job_description,
                            const std::optional<std::string>& user_information_all) {
  if (!client || question.empty()) return "";
  try {
    const AnswerState final_state =
        run_answer_graph(client->model, AnswerState{.question = std::string(question),
                                                    .options = options,
                                                    .question_type = std::string(question_type),
                                                    .job_description = job_description,
                                                    .user_information = user_information_all});
    std::string answer = final_state.answer.value_or("");
    support::logger::log_each("AI answered \"" + std::string(question) + "\" -> \"" + answer +
                              "\"");
    return answer;
  } catch (...) {
    // The handler takes every exception type, and std::current_exception has to be called inside
    // it, while the exception is still being handled.
    ai_error_alert(kAnswerFailure, std::current_exception());
    return "";
  }
}

std::vector<std::size_t> pick_many(const std::optional<AIClient>& client, std::string_view question,
                                   const std::vector<std::string>& options,
                                   const std::optional<std::string>& job_description,
                                   const std::optional<std::string>& user_information_all) {
  if (!client || question.empty() || options.empty()) return {};
  // Built from base_prompt and not build_prompt, which would add the instruction to pick a single
  // option.
  const std::string prompt = base_prompt(user_information_all, question, job_description) +
                             std::string(kSeveralChoicesPiece) + numbered_options(options);
  std::string reply;
  try {
    reply = std::string(support::text::trim(message_text(invoke(client->model, prompt))));
  } catch (...) {
    ai_error_alert(kAnswerFailure, std::current_exception());
    return {};
  }
  // Only numbers and the words between them ("1, 3 and 4"); anything else is no list.
  if (support::text::ascii_lower(reply).find_first_not_of(" \t\r\n0123456789,.;&and") !=
      std::string::npos) {
    // "None" fails on its "o" and "1-3" on its hyphen, so a range is refused, not read as its two
    // ends.
    return {};
  }
  // kept is the result; texts holds the matching option texts in the same order, for the log line.
  std::vector<std::size_t> kept;
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < reply.size();) {
    if (!std::isdigit(static_cast<unsigned char>(reply[i]))) {
      ++i;
      continue;
    }
    const std::size_t end = reply.find_first_not_of("0123456789", i);
    const std::string_view digits =
        std::string_view(reply).substr(i, end == std::string::npos ? std::string::npos : end - i);
    const auto at = position(digits, options.size());
    // Numbers out of range and repeats are dropped one by one without spoiling the rest: "1, 9, 3,
    // 1" with four options gives indexes 0 and 2.
    if (at && std::find(kept.begin(), kept.end(), *at) == kept.end()) {
      kept.push_back(*at);
      texts.push_back(options[*at]);
    }
    // digits holds at least one character here, so the loop moves forward even when the number was
    // dropped.
    i += digits.size();
  }
  support::logger::log_each("AI answered \"" + std::string(question) + "\" -> " +
                            quoted_list(texts));
  return kept;
}

}  // namespace corvane::ai
