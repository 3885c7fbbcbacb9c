/*
 * Builds generateContent requests and converts their replies into the assistant message form used
 * on the OpenAI route, so message_text can read either. Nothing is sent here: build_request
 * returns a complete request, and reply_message expects the body that came back for it. The base
 * address is read from the environment on every build, so a change to the variable applies from
 * the next request.
 */
#include "ai/gemini_chat.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/error.h"
#include "support/json_input.h"
#include "support/text.h"

namespace corvane::ai::gemini_chat {
namespace {

using Json = nlohmann::ordered_json;

// Gemini's schema is the OpenAPI subset with upper-case type names.
Json response_schema(const RecordSchema& schema) {
  Json properties = Json::object();
  // One list serves both "required" and "propertyOrdering", which tells the model to write the
  // fields in the schema's order. It is copied into both, not moved.
  Json names = Json::array();
  for (const RecordField& field : schema.fields) {
    properties[field.name] = {
        {"type", "ARRAY"}, {"items", {{"type", "STRING"}}}, {"description", field.description}};
    names.push_back(field.name);
  }
  return {{"type", "OBJECT"},
          {"description", schema.description},
          {"properties", std::move(properties)},
          {"required", names},
          {"propertyOrdering", names}};
}

std::string text_of(const Json& object, const char* member) {
  const auto it = object.find(member);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a boolean true marks a thought; a part without the flag is ordinary answer text.
bool is_thought(const Json& part) {
  const auto it = part.find("thought");
  return it != part.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// Trailing slashes are cut because build_request adds its own: a base ending in "/v1beta/" would
// otherwise give "/v1beta//models/".
std::string base_url() {
  const char* value = std::getenv("CORVANE_GEMINI_URL");
  std::string base(support::text::trim(value ? value : ""));
  if (base.empty()) base = kDefaultBaseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string model_id(std::string_view model) {
  constexpr std::string_view kPrefix = "models/";
  if (model.substr(0, kPrefix.size()) == kPrefix) model.remove_prefix(kPrefix.size());
  return std::string(model);
}

support::http::Request build_request(const ChatModel& model, std::string_view prompt,
                                     const RecordSchema* schema) {
  // The one-element lists are spelled Json::array because bare nested braces can be read as an
  // object.
  Json body = {{"contents",
                Json::array({{{"role", "user"}, {"parts", Json::array({{{"text", prompt}}})}}})}};
  Json config = Json::object();
  if (model.temperature) config["temperature"] = *model.temperature;
  // A schema already implies JSON output, so json_object counts only without one.
  if (schema) {
    config["responseMimeType"] = "application/json";
    config["responseSchema"] = response_schema(*schema);
  } else if (model.json_object) {
    config["responseMimeType"] = "application/json";
  }
  if (model.max_tokens) config["maxOutputTokens"] = *model.max_tokens;
  // With no option set, the member is left out rather than sent empty.
  if (!config.empty()) body["generationConfig"] = std::move(config);
  // The replace handler turns broken UTF-8 in the prompt into U+FFFD; the default handler would
  // throw while the body is written.
  return support::http::Request{
      .method = "POST",
      .url = base_url() + "/models/" + model_id(model.model) + ":generateContent",
      .headers = {"Content-Type: application/json", "Accept: application/json",
                  "x-goog-api-key: " + model.api_key},
      .body = body.dump(-1, ' ', false, Json::error_handler_t::replace),
      .timeout = model.timeout,
  };
}

Json reply_message(std::string_view body) {
  const Json reply = support::json_input::parse<Json>(body);
  if (!reply.is_object()) fail(ErrorKind::kLlm, "The AI service sent a reply that is not JSON.");
  const auto candidates = reply.find("candidates");
  if (candidates == reply.end() || !candidates->is_array() || candidates->empty() ||
      !candidates->front().is_object()) {
    // The block reason is looked up only when no usable candidate exists; an answer, if present,
    // takes precedence over the feedback.
    const auto feedback = reply.find("promptFeedback");
    if (feedback != reply.end() && feedback->is_object()) {
      if (const std::string reason = text_of(*feedback, "blockReason"); !reason.empty()) {
        fail(ErrorKind::kLlm, "The AI service blocked the question (" + reason + ").");
      }
    }
    fail(ErrorKind::kLlm, "The AI service's reply holds no answer (no candidates).");
  }
  const Json& candidate = candidates->front();
  // Missing or wrongly typed members are passed over, so each such case leaves `blocks` empty and
  // ends in the single error below.
  Json blocks = Json::array();
  if (const auto content = candidate.find("content");
      content != candidate.end() && content->is_object()) {
    if (const auto parts = content->find("parts"); parts != content->end() && parts->is_array()) {
      for (const Json& part : *parts) {
        // Thought summaries are the model's working, not its answer.
        if (!part.is_object() || is_thought(part)) continue;
        if (const auto t = part.find("text"); t != part.end() && t->is_string()) {
          blocks.push_back({{"type", "text"}, {"text", *t}});
        }
      }
    }
  }
  if (blocks.empty()) {
    // The reason tells the user why no text came: "MAX_TOKENS" gives "The AI service's reply holds
    // no answer (MAX_TOKENS)."
    std::string reason = text_of(candidate, "finishReason");
    fail(ErrorKind::kLlm, "The AI service's reply holds no answer" +
                              (reason.empty() ? std::string(".") : " (" + reason + ")."));
  }
  return {{"role", "assistant"}, {"content", std::move(blocks)}};
}

}  // namespace corvane::ai::gemini_chat
