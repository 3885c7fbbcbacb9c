#pragma once
// ai/openai_chat.h: the OpenAI Chat Completions wire form: POST {base}/chat/completions with a
// bearer key, one user message, and structured output through response_format json_schema.
// Any server that speaks the protocol (OpenAI, Ollama, LM Studio, vLLM, the product's own
// service) is reached through its base address.
// State: none. Threads: any.

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "ai/chat_model.h"
#include "support/http.h"

namespace corvane::ai::openai_chat {

// Where requests go when the settings name no base address.
inline constexpr std::string_view kDefaultBaseUrl = "https://api.openai.com/v1";

// The request for `prompt`; with `schema`, the reply is bound to that record. The caller sets
// nothing else: URL, headers, body and time-out are complete.
support::http::Request build_request(const ChatModel& model, std::string_view prompt,
                                     const RecordSchema* schema);

// The message of the first choice of a successful response body.
// Throws Error(kLlm) when the body is not the protocol's JSON, has no choice, or the message
// has no content (a refusal's own text is given in the error).
nlohmann::ordered_json reply_message(std::string_view body);

}  // namespace corvane::ai::openai_chat
