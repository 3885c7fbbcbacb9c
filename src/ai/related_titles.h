#pragma once
// ai/related_titles.h: other job titles worth searching when the configured ones yield too few
// applications: asked of the OpenAI-compatible endpoint of the settings in one chat request,
// and made offline from the titles themselves when that gives nothing.
// State: none. Threads: the bot's working thread.

#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace corvane::ai {

inline constexpr std::chrono::seconds kRelatedTitlesTimeout{40};

// The one user message of the request.
std::string related_titles_prompt(const std::vector<std::string>& base_terms);

// With use_AI on and llm_api_url set in the "secrets" section `secrets`, the cleaned titles of the
// model's JSON array (base terms left out, at most 8); when that is off, fails (logged as a
// warning) or gives nothing usable, search::expansion::related_title_variants(base_terms). The
// Gemini route sends nothing: its key is Google's and must not go to llm_api_url. Never throws.
std::vector<std::string> related_search_titles(const std::vector<std::string>& base_terms,
                                               const nlohmann::ordered_json& secrets);

}  // namespace corvane::ai
