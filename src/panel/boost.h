#pragma once
// panel/boost.h: the two rewrites the panel offers (the résumé, the LinkedIn profile): their
// prompts, the reading and trimming of the model's answers, and the daily uses of each kind,
// counted in boost.json in the data folder.
// State: boost.json, read and replaced whole. Threads: any; the check and the count are separate
// steps (two rewrites started together with one use left can both succeed).

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::panel::boost {

inline constexpr std::array<std::string_view, 2> KINDS = {"resume", "linkedin"};
inline constexpr int kDailyLimit = 10;

extern const std::string RESUME_PROMPT;
extern const std::string LINKEDIN_PROMPT;

// {kind: {"used", "limit", "left"}} for both kinds, today being the clock's local date.
nlohmann::ordered_json status();

// How many rewrites of `kind` are left today.
int left(std::string_view kind);

// Counts one successful rewrite of `kind` today. Throws Error(kIo) when boost.json cannot be
// written.
void record(std::string_view kind);

// The JSON object in a model's answer: the span from its first "{" to its last "}". Throws
// Error(kLlm) "The AI didn't return a result." without such a span, the parser's description for
// bad JSON, and "The AI's answer was incomplete." for a value that is no object or lacks a
// `required` key (or has it empty).
nlohmann::ordered_json parse_reply(std::string_view content,
                                   const std::vector<std::string>& required);

// The résumé answer trimmed for the page: score, summary, fixes, resume.
nlohmann::ordered_json clean_resume(const nlohmann::ordered_json& data);

// The profile answer trimmed for the page: headline, about, skills, tips.
nlohmann::ordered_json clean_linkedin(const nlohmann::ordered_json& data);

}  // namespace corvane::panel::boost
