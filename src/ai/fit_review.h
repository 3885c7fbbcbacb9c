#pragma once
// ai/fit_review.h: the model's second look at a fit score: given the person's facts, the posting
// and the score the rules gave with their reason, it may move the score and word the reason
// better. What it says is only a proposal: the bot keeps it within reach of the rules' score and
// only when every fact it names can be found in the profile or the posting (bot/fit.h).
// State: none. Threads: the bot's working thread.

#include <optional>
#include <string>
#include <string_view>

#include "ai/client.h"

namespace corvane::ai {

inline constexpr std::string_view kFitReviewPrompt =
    R"PROMPT(You check how well a job posting fits a job seeker, using ONLY the facts below. Never assume a skill, degree, year of experience or permission the seeker's facts do not state.

A rule-based check gave the score {} out of 100 with this reason: {}

Reply with ONE JSON object and nothing else: {"score": <whole number 0-100>, "reason": "<one sentence of at most 160 characters, plain words, addressed to the seeker as 'you'>"}. Keep the score within 15 points of the rule-based one unless the facts clearly show it is wrong. Name only skills and figures that appear in the seeker's facts or in the posting.

SEEKER'S FACTS:
{}

JOB POSTING:
{}
)PROMPT";

struct FitOpinion {
  int score = 0;
  std::string reason;
};

// The model's opinion, or nullopt when there is no client, the model fails or its reply is not
// such an object (a score that is no whole number from 0 to 100, an empty or multi-line reason).
// Failures are logged as warnings, never alerted: the rules' score stands without it.
std::optional<FitOpinion> review_fit(const std::optional<AIClient>& client,
                                     std::string_view seeker_facts, std::string_view posting,
                                     int rule_score, std::string_view rule_reason);

}  // namespace corvane::ai
