#pragma once
// ai/chat_model.h: one chat model of one provider, and the two ways the AI layer asks it
// something: a plain prompt answered by a reply message, and a prompt answered by a record of
// lists of texts (structured output). The wire forms live in ai/openai_chat.h and
// ai/gemini_chat.h; this unit sends them through the product's HTTP client with a bounded
// time-out and a short retry on overload.
// State: none. Threads: any; the bot asks from its working thread only.

#include <chrono>
#include <exception>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ai {

enum class Provider {
  kOpenAI,       // the OpenAI Chat Completions protocol, at any compatible base address
  kGoogleGenAI,  // the Gemini API (generateContent)
};

struct ChatModel {
  Provider provider = Provider::kOpenAI;
  std::string model;                    // the model name sent to the provider
  std::string api_key;                  // sent on every request; never logged
  std::optional<std::string> base_url;  // OpenAI route only; absent: the OpenAI service itself
  std::optional<double> temperature;    // absent: the provider's default (nothing is sent)
  std::chrono::milliseconds timeout{60'000};  // one HTTP exchange, retries each get their own
  // Asks for a reply that is one JSON object (without a schema to bind it to).
  bool json_object = false;
  std::optional<int> max_tokens;  // absent: the provider's default (nothing is sent)
};

// A record whose every field is a list of texts, bound to a model for structured output.
struct RecordField {
  std::string name;
  std::string description;  // sent to the model with the schema
};
struct RecordSchema {
  std::string name;         // letters, digits, "_" and "-" (the OpenAI protocol's rule)
  std::string description;  // sent to the model with the schema
  std::vector<RecordField> fields;
};

// The longest wait honoured from a Retry-After header, and how many times an overloaded or
// failing service (HTTP 429, 500, 502, 503, 504) is asked again before its answer is final.
inline constexpr std::chrono::seconds kMaxRetryWait{10};
inline constexpr int kMaxRetries = 2;

// Sends `prompt` as one user message and returns the reply message in the OpenAI form: an
// object with "role" "assistant" and "content", a text or a list of content blocks.
// Throws Error(kNetwork) when no HTTP answer came (refused, timed out) and Error(kLlm) for an
// error status after the retries, a reply that is not the protocol's JSON, or a reply without
// an answer (refused, blocked, empty). Error texts never hold the API key.
nlohmann::ordered_json invoke(const ChatModel& model, std::string_view prompt);

// Sends `prompt` with `schema` as the required output and returns the record: an object with
// every field of `schema` in its order, each a list of texts (a field the model left out or
// gave as null is an empty list; members the schema does not name are dropped).
// Throws like invoke(), and Error(kLlm) when the reply is not JSON or does not fit the record.
nlohmann::ordered_json invoke_structured(const ChatModel& model, std::string_view prompt,
                                         const RecordSchema& schema);

// The HTTP status an Error of invoke() reports the service answered with; nullopt for failures
// without one (no answer at all, an unusable reply).
std::optional<long> answered_status(const std::exception& error);

}  // namespace corvane::ai
