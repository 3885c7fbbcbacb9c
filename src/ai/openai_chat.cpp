/*
 * Builds Chat Completions requests from a ChatModel and takes the assistant message out of a reply
 * body. The two halves share no state and send nothing: the caller passes the built request to the
 * HTTP client and hands the body of a successful answer to reply_message. Each level of the reply
 * is checked before the next is read, so a malformed body ends in a kLlm error.
 */
#include "ai/openai_chat.h"

#include <nlohmann/json.hpp>
#include <string>

#include "core/error.h"
#include "support/json_input.h"

namespace corvane::ai::openai_chat {
namespace {

using Json = nlohmann::ordered_json;

// Trailing slashes are cut so that a base ending in "/v1" or "/v1//" gives the same
// "/v1/chat/completions".
std::string chat_url(const ChatModel& model) {
  std::string base = model.base_url.value_or(std::string(kDefaultBaseUrl));
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/chat/completions";
}

Json response_format(const RecordSchema& schema) {
  Json properties = Json::object();
  Json required = Json::array();
  // Filling both in one loop keeps `required` in step with `properties`, which strict mode depends
  // on.
  for (const RecordField& field : schema.fields) {
    properties[field.name] = {
        {"type", "array"}, {"items", {{"type", "string"}}}, {"description", field.description}};
    required.push_back(field.name);
  }
  // Strict mode makes the service hold the model to the schema; it requires every field to be
  // listed as required and no other members to be allowed.
  return {{"type", "json_schema"},
          {"json_schema",
           {{"name", schema.name},
            {"description", schema.description},
            {"strict", true},
            {"schema",
             {{"type", "object"},
              {"properties", std::move(properties)},
              {"required", std::move(required)},
              {"additionalProperties", false}}}}}};
}

}  // namespace

support::http::Request build_request(const ChatModel& model, std::string_view prompt,
                                     const RecordSchema* schema) {
  Json body = {{"model", model.model},
               {"messages", Json::array({{{"role", "user"}, {"content", std::string(prompt)}}})}};
  // The test is for presence, not value, so a temperature of 0 is still sent.
  if (model.temperature) body["temperature"] = *model.temperature;
  // The two formats share one member, so a schema takes precedence over json_object.
  if (schema) {
    body["response_format"] = response_format(*schema);
  } else if (model.json_object) {
    body["response_format"] = {{"type", "json_object"}};
  }
  if (model.max_tokens) body["max_tokens"] = *model.max_tokens;
  // Broken UTF-8 in the prompt is replaced with U+FFFD, where dump's default would throw.
  return support::http::Request{
      .method = "POST",
      .url = chat_url(model),
      .headers = {"Content-Type: application/json", "Accept: application/json",
                  "Authorization: Bearer " + model.api_key},
      .body = body.dump(-1, ' ', false, Json::error_handler_t::replace),
      .timeout = model.timeout,
  };
}

Json reply_message(std::string_view body) {
  const Json reply = support::json_input::parse<Json>(body);
  if (!reply.is_object()) fail(ErrorKind::kLlm, "The AI service sent a reply that is not JSON.");
  const auto choices = reply.find("choices");
  if (choices == reply.end() || !choices->is_array() || choices->empty() ||
      !choices->front().is_object()) {
    fail(ErrorKind::kLlm, "The AI service's reply holds no answer (no choices).");
  }
  const auto message = choices->front().find("message");
  if (message == choices->front().end() || !message->is_object()) {
    fail(ErrorKind::kLlm, "The AI service's reply holds no answer (no message).");
  }
  const auto content = message->find("content");
  // Missing and null content are treated alike. A refusal is looked for only here, so content that
  // is present wins over a refusal text beside it.
  if (content == message->end() || content->is_null()) {
    if (const auto refusal = message->find("refusal");
        refusal != message->end() && refusal->is_string()) {
      fail(ErrorKind::kLlm, "The model refused to answer: " + refusal->get<std::string>());
    }
    fail(ErrorKind::kLlm, "The AI service's reply holds no answer (no content).");
  }
  // The whole message is copied out, members other than "content" included, because `reply` ends
  // with this call.
  return *message;
}

}  // namespace corvane::ai::openai_chat
