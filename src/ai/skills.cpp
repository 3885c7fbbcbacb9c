/*
 * Extracts skills from a job description in two attempts with the same prompt. The first binds the
 * reply to the schema; if it throws, a plain request follows and its text is parsed as JSON. Only
 * the second failure is raised as an alert, since the first still has a fallback.
 */
#include "ai/skills.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "ai/answering.h"
#include "support/logger.h"

namespace corvane::ai {

// Built on the first call and kept for the whole run, so the reference stays valid. The order of
// the fields is their order in the record.
const RecordSchema& extracted_skills_schema() {
  static const RecordSchema kSchema{
      .name = "ExtractedSkills",
      .description = "Skills extracted from a job description and grouped into five buckets.",
      .fields = {
          {"tech_stack", "Programming languages, frameworks, libraries, databases and tools"},
          {"technical_skills",
           "Technical expertise beyond specific tools (system design, data engineering, ...)"},
          {"other_skills",
           "Non-technical / soft skills (communication, leadership, teamwork, ...)"},
          {"required_skills", "Skills explicitly listed as required or expected"},
          {"nice_to_have", "Skills listed as preferred or beneficial but not mandatory"},
      }};
  return kSchema;
}

nlohmann::ordered_json extract_skills(const std::optional<AIClient>& client,
                                      std::string_view job_description) {
  if (!client || job_description.empty()) {
    return {{"error", "AI client unavailable or empty job description."}};
  }
  const std::string prompt = fill_prompt(extract_skills_prompt, {std::string(job_description)});
  try {
    return invoke_structured(client->model, prompt, extracted_skills_schema());
  } catch (const std::exception& e) {
    support::logger::log_warning(
        "Structured skill extraction unavailable, falling back to plain parsing. {}", e.what());
  }
  try {
    // No schema binds this reply: it can be any JSON value, or convert_to_json()'s error record,
    // so the five lists are not assured.
    return convert_to_json(message_text(invoke(client->model, prompt)));
  } catch (const std::exception& e) {
    ai_error_alert("Could not extract skills from the job description.", std::current_exception());
    return {{"error", e.what()}};
  }
}

}  // namespace corvane::ai
