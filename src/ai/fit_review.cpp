/*
 * Asks the model for a second opinion on a rule-based score and lets it through only if it passes
 * strict checks. review_fit() fills the prompt, cuts the JSON object out of the reply and hands it
 * to opinion_of(); a failure at any of these steps ends in a warning and nullopt.
 */
#include "ai/fit_review.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "ai/answering.h"
#include "support/logger.h"
#include "support/text.h"

namespace corvane::ai {
namespace {

// Looser than the 160 characters the prompt asks for, so a reason of 200 is still accepted.
constexpr std::size_t kMostReasonCharacters = 240;

std::optional<FitOpinion> opinion_of(const nlohmann::ordered_json& reply) {
  if (!reply.is_object()) return std::nullopt;
  const auto score = reply.find("score");
  const auto reason = reply.find("reason");
  if (score == reply.end() || reason == reply.end() || !reason->is_string()) return std::nullopt;
  if (!score->is_number()) return std::nullopt;
  const double value = score->get<double>();
  // 85 and 85.0 pass, 85.5 and 101 do not. The range test also keeps the later cast to int
  // defined.
  if (!std::isfinite(value) || value < 0 || value > 100 || value != std::floor(value)) {
    return std::nullopt;
  }
  const std::string text(support::text::trim(reason->get<std::string>()));
  if (text.empty() || text.find_first_of("\r\n") != std::string::npos ||
      support::text::length(text) > kMostReasonCharacters) {
    return std::nullopt;
  }
  return FitOpinion{.score = static_cast<int>(value), .reason = text};
}

}  // namespace

std::optional<FitOpinion> review_fit(const std::optional<AIClient>& client,
                                     std::string_view seeker_facts, std::string_view posting,
                                     int rule_score, std::string_view rule_reason) {
  if (!client) return std::nullopt;
  // The values stand in the order of the prompt's blanks: score, reason, facts, posting.
  const std::string prompt =
      fill_prompt(kFitReviewPrompt, {std::to_string(rule_score), std::string(rule_reason),
                                     std::string(seeker_facts), std::string(posting)});
  try {
    const std::string answer = message_text(invoke(client->model, prompt));
    // Models wrap JSON in a code fence now and then.
    const auto start = answer.find('{');
    // First "{" to last "}" keeps nested objects whole and drops any fence or sentence around
    // them.
    const auto end = answer.rfind('}');
    if (start == std::string::npos || end == std::string::npos || end < start) {
      support::logger::log_warning(
          "The AI's view of the job's fit was no JSON object; the "
          "rules' score stands.");
      return std::nullopt;
    }
    // Bad JSON does not throw here: convert_to_json() gives an error record, which has no "score"
    // and so fails opinion_of().
    auto opinion = opinion_of(convert_to_json(answer.substr(start, end - start + 1)));
    if (!opinion) {
      support::logger::log_warning(
          "The AI's view of the job's fit could not be used; the "
          "rules' score stands.");
    }
    return opinion;
  } catch (const std::exception& e) {
    support::logger::log_warning(
        "The AI could not review the job's fit; the rules' score "
        "stands. {}",
        e.what());
    return std::nullopt;
  }
}

}  // namespace corvane::ai
