#pragma once
// ai/skills.h: the skills a job description asks for, grouped into five lists by the model.
// Structured output is tried first; a provider or model that cannot do it is asked again
// plainly and its reply parsed as JSON.
// State: none. Threads: the bot's working thread.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "ai/chat_model.h"
#include "ai/client.h"

namespace corvane::ai {

// Filled with the job description.
inline constexpr std::string_view extract_skills_prompt = R"PROMPT(
You are a job requirements extractor and classifier. Your task is to extract all skills mentioned in a job description and classify them into five categories:
1. "tech_stack": Identify all skills related to programming languages, frameworks, libraries, databases, and other technologies used in software development. Examples include Python, React.js, Node.js, Elasticsearch, Algolia, MongoDB, Spring Boot, .NET, etc.
2. "technical_skills": Capture skills related to technical expertise beyond specific tools, such as architectural design or specialized fields within engineering. Examples include System Architecture, Data Engineering, System Design, Microservices, Distributed Systems, etc.
3. "other_skills": Include non-technical skills like interpersonal, leadership, and teamwork abilities. Examples include Communication skills, Managerial roles, Cross-team collaboration, etc.
4. "required_skills": All skills specifically listed as required or expected from an ideal candidate. Include both technical and non-technical skills.
5. "nice_to_have": Any skills or qualifications listed as preferred or beneficial for the role but not mandatory.

JOB DESCRIPTION:
{}
)PROMPT";

// The record bound for structured output: five lists of texts with their descriptions.
const RecordSchema& extracted_skills_schema();

// On success {"tech_stack": [...], "technical_skills": [...], "other_skills": [...],
// "required_skills": [...], "nice_to_have": [...]}; after the plain fallback, whatever JSON the
// reply holds or convert_to_json's error record; {"error": "AI client unavailable or empty job
// description."} without a request when there is no client or no description; {"error": <the
// failure's text>} when the plain request fails too. Never throws.
nlohmann::ordered_json extract_skills(const std::optional<AIClient>& client,
                                      std::string_view job_description);

}  // namespace corvane::ai
