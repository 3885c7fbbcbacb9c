#pragma once
// ai/gemini_chat.h: the Gemini API wire form: POST {base}/models/{model}:generateContent with
// the key in the x-goog-api-key header (never in the address, which ends up in error texts),
// one user turn, and structured output through generationConfig's responseMimeType and
// responseSchema.
// State: none. Threads: any.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "ai/chat_model.h"
#include "support/http.h"

namespace corvane::ai::gemini_chat {

// The API's address up to and including its version; CORVANE_GEMINI_URL replaces it.
inline constexpr std::string_view kDefaultBaseUrl =
    "https://generativelanguage.googleapis.com/v1beta";

// CORVANE_GEMINI_URL when set and not blank, else kDefaultBaseUrl; without trailing "/".
std::string base_url();

// `model` without a leading "models/" (both spellings name the same model).
std::string model_id(std::string_view model);

// The request for `prompt`; with `schema`, the reply is bound to that record.
support::http::Request build_request(const ChatModel& model, std::string_view prompt,
                                     const RecordSchema* schema);

// The first candidate's answer as a message in the OpenAI form: "role" "assistant" and
// "content" a list of {"type": "text", "text": ...} blocks, one per part (thought parts left out).
// Throws Error(kLlm) when the body is not the API's JSON, the prompt was blocked, or the
// candidate carries no text (its finish reason is given in the error).
nlohmann::ordered_json reply_message(std::string_view body);

}  // namespace corvane::ai::gemini_chat
