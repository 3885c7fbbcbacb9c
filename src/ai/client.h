#pragma once
// ai/client.h: the bot's handle on the language model, built from the "secrets" settings, and
// the helpers every AI operation shares: the plain text of a reply, JSON parsing that never
// throws on bad JSON, and the one way AI failures are reported.
// State: the process-wide alert switch (set by the bot at start from the "settings" key
// showAiErrorAlerts; off for good once the user pauses AI alerts). Threads: the bot's working
// thread.
//
// AI failures never reach the callers of the AI layer as exceptions: creation failures give no
// client, and the operations of ai/answering.h and ai/skills.h give empty answers or error
// records.

#include <exception>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "ai/chat_model.h"

namespace corvane::ai {

// The bot holds one for the whole run; the answer graph (ai/answering.h) runs over its model.
// Absent (std::nullopt) when AI is off or could not be set up; every AI operation accepts that.
struct AIClient {
  ChatModel model;
};

// The marker of a missing key: the default of llm_api_key, sent as the key when none is set.
inline constexpr std::string_view kNoKey = "none-given";

// Whether an llm_api_key setting holds a key: not blank and not the no-key marker.
bool is_real_key(std::string_view key);

// The model provider for an ai_provider setting: trimmed and lower-cased, "gemini", "google",
// "google_genai" and "google-genai" give kGoogleGenAI; anything else, empty included, kOpenAI.
Provider resolve_provider(std::string_view ai_provider);

// The client of the "secrets" settings section `secrets`, or nullopt when use_AI is off or the
// settings cannot make one. No request is sent: a wrong key, model or address shows at the first
// use. On the Gemini route GOOGLE_API_KEY, when the user exported it, wins over llm_api_key; the
// configured key is never put into the environment.
// A failure is reported through ai_error_alert and gives nullopt; it never throws.
std::optional<AIClient> create_ai_client(const nlohmann::ordered_json& secrets);

// The chat model the "secrets" settings describe, whether or not use_AI is on. Sends nothing (a
// Gemini key exported as GOOGLE_API_KEY wins here too).
// Throws Error(kConfig) with what is wrong (no model, a bad address, Gemini without a key).
ChatModel chat_model_of(const nlohmann::ordered_json& secrets);

// The client keeps no connection of its own: nothing to release. Kept for the bot's run end.
void close_ai_client(const std::optional<AIClient>& client);

// The plain text of a reply message: its non-empty "text" member, else its "content" as it
// stands when a text, the concatenation of its blocks when a list (a block object gives its
// "text", or when that is missing or empty its "content"; other blocks their JSON form), and
// the JSON form of any other content.
std::string message_text(const nlohmann::ordered_json& message);

// The JSON value of `data` (any kind: object, array, text, number), or the record
// {"error": "Unable to parse the response as JSON", "data": data} when it is not valid JSON.
// Only a JSON syntax failure is caught.
nlohmann::ordered_json convert_to_json(std::string_view data);

// Reports an AI failure: logs `message` at error level with the error's report, and when the
// alert switch is on and the dialog facility exists, asks "Pause AI alerts" or "Okay, continue"
// (through platform::dialogs::confirm, so a non-interactive run logs the suppressed dialog instead
// of waiting on a prompt nobody sees). Never throws.
void ai_error_alert(std::string_view message, std::exception_ptr error,
                    std::string_view title = "AI Error");

// Whether a failure would show a dialog (when the facility exists). Off until set_alerts(true).
bool alerts_on();
void set_alerts(bool on);

// Turns the alert switch off again (tests only).
void reset_alerts_for_test();

}  // namespace corvane::ai
