/*
 * Sends one user message to a language model and returns its text. ask has route choose anew each
 * time: the product's service when SERVER_URL is set, otherwise the user's own model if the
 * settings suffice, otherwise an error. Both ways ask for a JSON object and leave parsing the
 * answer to the caller. Failures of the own model pass through own_model_failure, which words them
 * for the user.
 */
#include "panel/model_request.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "ai/client.h"
#include "core/error.h"
#include "panel/service.h"
#include "settings/sections.h"
#include "support/product.h"
#include "support/text.h"

namespace corvane::panel::model_request {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kOpenAIOwnAddress = "api.openai.com";

// choices[0].message.content of a chat-completions reply; "" when it is null.
std::string reply_content(const Json& reply) {
  const Json* at = &reply;
  for (const char* step : {"choices", "0", "message", "content"}) {
    const bool index = step[0] == '0';
    // Each step is checked before it is taken, since operator[] on a const Json must not be given
    // a missing key. Step "0" means the first array element, and an empty array is reported as
    // missing "choices".
    if (index ? !at->is_array() || at->empty() : !at->is_object() || !at->contains(step)) {
      fail(ErrorKind::kLlm, std::string("The AI's reply had no ") + (index ? "choices" : step) +
                                " in it. Try again in a minute.");
    }
    at = index ? &(*at)[0] : &(*at)[step];
  }
  if (at->is_null()) return "";
  // Content that is neither null nor text, such as an object, comes back as its JSON text.
  return at->is_string() ? at->get<std::string>() : at->dump();
}

std::string ask_service(std::string_view content, const Call& call) {
  Json body = {{"model", "default"}, {"temperature", call.temperature}};
  if (call.max_tokens) body["max_tokens"] = *call.max_tokens;
  body["response_format"] = {{"type", "json_object"}};
  body["messages"] = Json::array({{{"role", "user"}, {"content", std::string(content)}}});
  return reply_content(service::server_request("/v1/chat/completions", body, call.timeout));
}

std::string ask_own_model(std::string_view content, const Call& call) {
  // Read outside the try, so a failure to read the settings keeps its own error instead of being
  // reworded as a model failure.
  const Json secrets = settings::read_snapshot().section("secrets");
  try {
    ai::ChatModel model = ai::chat_model_of(secrets);
    model.temperature = call.temperature;
    model.max_tokens = call.max_tokens;
    model.json_object = true;
    model.timeout = call.timeout;
    return ai::message_text(ai::invoke(model, content));
  } catch (const std::exception& e) {
    fail(ErrorKind::kLlm, own_model_failure(e));
  }
}

}  // namespace

std::string setting_text(const Json& secrets, const char* key) {
  const auto it = secrets.find(key);
  return it != secrets.end() && it->is_string()
             ? std::string(support::text::trim(it->get<std::string>()))
             : std::string();
}

bool own_model_ready(const Json& secrets) {
  const auto use_ai = secrets.find("use_AI");
  // use_AI has to be the boolean true; the text "true" leaves it off.
  if (use_ai == secrets.end() || !use_ai->is_boolean() || !use_ai->get<bool>()) return false;
  if (setting_text(secrets, "llm_model").empty()) return false;
  const std::string key = setting_text(secrets, "llm_api_key");
  if (ai::resolve_provider(setting_text(secrets, "ai_provider")) == ai::Provider::kGoogleGenAI) {
    const char* exported = std::getenv("GOOGLE_API_KEY");
    // getenv gives null for an unset variable, so `exported` is tested before it is trimmed.
    return ai::is_real_key(key) || (exported && !support::text::trim(exported).empty());
  }
  const std::string address = setting_text(secrets, "llm_api_url");
  // Without a real key, an address is enough unless it contains kOpenAIOwnAddress: a model served
  // on the user's own machine is ready, an empty address is not.
  return ai::is_real_key(key) ||
         (!address.empty() && !support::text::contains_ignoring_case(address, kOpenAIOwnAddress));
}

Route route() {
  if (!support::product::current().SERVER_URL.empty()) return Route::kService;
  return own_model_ready(settings::read_snapshot().section("secrets")) ? Route::kOwnModel
                                                                       : Route::kNone;
}

std::string ask(std::string_view content, const Call& call) {
  switch (route()) {
    case Route::kService:
      return ask_service(content, call);
    case Route::kOwnModel:
      return ask_own_model(content, call);
    case Route::kNone:
      break;
  }
  fail(ErrorKind::kNetwork, "This copy of the app isn't configured with a server address.");
}

// The order of the tests decides the wording: unreachable, refused key, settings problem, then the
// general sentence. An exception that is not an Error leaves `ours` null, so it can match just the
// status test or the general sentence.
std::string own_model_failure(const std::exception& error) {
  const auto* ours = dynamic_cast<const Error*>(&error);
  std::string reason = error.what();
  if (ours && ours->kind == ErrorKind::kNetwork) {
    return "Couldn't reach your AI model. Check its address in Your AI model and that it is "
           "running. (" +
           reason + ")";
  }
  // An absent status equals neither number and falls through.
  if (const auto status = ai::answered_status(error); status == 401 || status == 403) {
    return "Your AI model refused the key. Check the key in Your AI model.";
  }
  if (ours && ours->kind == ErrorKind::kConfig) return reason;
  return "Your AI model couldn't answer. (" + reason + ")";
}

}  // namespace corvane::panel::model_request
