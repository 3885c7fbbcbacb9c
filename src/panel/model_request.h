#pragma once
// panel/model_request.h: the panel's one way of asking a language model (résumé autofill and
// the rewrites): the product's service when this copy has a service address, else the user's
// own model from the AI settings, with the same prompt, the same JSON-object reply and the same
// time-out either way.
// State: none; the settings are read afresh on every request. Threads: any.

#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::panel::model_request {

struct Call {
  double temperature = 0;
  std::optional<int> max_tokens;  // absent: none sent
  std::chrono::seconds timeout{90};
};

enum class Route { kService, kOwnModel, kNone };

// Who answers now: the service when its base address is set; else the user's own model when
// "secrets" has use_AI on and the provider's key (or, for an OpenAI-compatible server other than
// OpenAI's own, its address); else nobody.
Route route();

// A text setting of `secrets`, trimmed; "" when it is missing or not a text.
std::string setting_text(const nlohmann::ordered_json& secrets, const char* key);

// Whether the effective "secrets" section describes a usable model of the user's own.
bool own_model_ready(const nlohmann::ordered_json& secrets);

// The text the model answered to `content` sent as one user message (empty when it answered
// null). Throws Error(kNetwork) or Error(kLlm) whose text is for the user; with neither a service
// nor an own model, "This copy of the app isn't configured with a server address."
std::string ask(std::string_view content, const Call& call);

// An own-model failure in a sentence for the user.
std::string own_model_failure(const std::exception& error);

}  // namespace corvane::panel::model_request
