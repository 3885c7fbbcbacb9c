/*
 * Builds the model settings from the secrets section, turns replies into plain text or JSON, and
 * reports failures. create_ai_client() checks the use_AI switch, then goes through build_client()
 * to model_of(), which settles the provider first because the rules for key and address depend on
 * it. A setting that does not fit throws; create_ai_client() turns that into a report and nullopt,
 * while chat_model_of() lets it through to its caller. The alert switch is the one piece of
 * mutable state.
 */
#include "ai/client.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "ai/gemini_chat.h"
#include "core/error.h"
#include "platform/dialogs.h"
#include "support/json_input.h"
#include "support/logger.h"
#include "support/text.h"

namespace corvane::ai {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kStartFailure =
    "Could not start the AI client. Check your provider, model name, API key and URL in "
    "config/secrets.";
constexpr std::string_view kPauseButton = "Pause AI alerts";
constexpr std::string_view kContinueButton = "Okay, continue";

// No lock guards this, so alerts_on(), set_alerts() and ai_error_alert() must stay on one thread.
bool g_alerts = false;

// Absent and null both come back as nullptr, so callers need one check. The pointer reaches into
// `object` and is good only while that lives unchanged.
const Json* member(const Json& object, const char* name) {
  const auto it = object.find(name);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A text setting; absent or null gives "". Throws Error(kConfig) for another kind.
std::string text_setting(const Json& secrets, const char* name) {
  const Json* value = member(secrets, name);
  if (!value) return "";
  if (!value->is_string()) {
    fail(ErrorKind::kConfig,
         "The setting \"" + std::string(name) + "\" in config/secrets must be text.");
  }
  return value->get<std::string>();
}

std::optional<double> temperature_setting(const Json& secrets) {
  const Json* value = member(secrets, "llm_temperature");
  if (!value) return std::nullopt;
  if (!value->is_number()) {
    fail(ErrorKind::kConfig, "The setting \"llm_temperature\" in config/secrets must be a number.");
  }
  return value->get<double>();
}

// A blank variable counts as unset. The value is copied because a later change of the environment
// may invalidate what getenv() points to.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || support::text::trim(value).empty()) return std::nullopt;
  return std::string(support::text::trim(value));
}

// A key the user exported wins over the settings file. The configured key is never put into
// the environment: every program the bot starts (ChromeDriver, Chrome and what Chrome starts)
// would inherit the secret.
std::string gemini_key(const std::string& configured) {
  if (auto exported = environment("GOOGLE_API_KEY")) return *exported;
  // `configured` arrives trimmed from model_of(), so a blank setting is empty here; "None-Given"
  // counts as no key too.
  const bool real = !configured.empty() && !support::text::equal_ignoring_case(configured, kNoKey);
  if (!real) {
    fail(ErrorKind::kConfig,
         "Gemini needs an API key: set llm_api_key in config/secrets or the GOOGLE_API_KEY "
         "environment variable.");
  }
  return configured;
}

// The model name becomes part of the request's path.
void check_gemini_model(const std::string& model) {
  // The prefix is dropped first, since its slash would fail the character test: "models/abc-1" is
  // tested as "abc-1", while "abc/1" or "abc?x" is refused. all_of() holds for an empty range,
  // hence the separate empty check.
  const std::string id = gemini_chat::model_id(model);
  const bool usable = !id.empty() && std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == '_';
  });
  if (!usable) {
    fail(ErrorKind::kConfig, "The model name \"" + model + "\" is not one Gemini knows.");
  }
}

void check_base_url(const std::string& url) {
  const std::string lower = support::text::ascii_lower(url);
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) {
    fail(ErrorKind::kConfig,
         "The setting \"llm_api_url\" in config/secrets must start with http:// or https://.");
  }
}

// Unlike text_setting(), this puts a value that is not text in JSON form instead of refusing it: 5
// becomes "5", which resolve_provider() takes as kOpenAI.
std::string provider_text(const Json& secrets) {
  const Json* value = member(secrets, "ai_provider");
  if (!value) return "";
  return value->is_string() ? value->get<std::string>() : value->dump();
}

ChatModel model_of(const Json& secrets) {
  const std::string provider_setting = provider_text(secrets);
  ChatModel model{.provider = resolve_provider(provider_setting)};
  model.model = text_setting(secrets, "llm_model");
  if (support::text::trim(model.model).empty()) {
    fail(ErrorKind::kConfig, "The setting \"llm_model\" in config/secrets names no model.");
  }
  const std::string key(support::text::trim(text_setting(secrets, "llm_api_key")));
  model.temperature = temperature_setting(secrets);
  if (model.provider == Provider::kGoogleGenAI) {
    check_gemini_model(model.model);
    model.api_key = gemini_key(key);
  } else {
    const std::string url(support::text::trim(text_setting(secrets, "llm_api_url")));
    // A compatible server may need no key, so a blank one is no error here, unlike on the Gemini
    // route.
    model.api_key = key.empty() ? std::string(kNoKey) : key;
    if (!url.empty()) {
      check_base_url(url);
      model.base_url = url;
    }
  }
  return model;
}

AIClient build_client(const Json& secrets) {
  // The settings are checked before anything is logged, so the ready lines appear only when they
  // passed. The key is left out of those lines.
  ChatModel model = model_of(secrets);
  const std::string provider_setting = provider_text(secrets);
  support::logger::log_each("---- AI CLIENT READY ----");
  support::logger::log_each("Provider: " + provider_setting + "   |   Model: " + model.model);
  support::logger::log_each("Change these anytime in ./config/secrets");
  support::logger::log_each(std::string(25, '-'));
  return AIClient{.model = std::move(model)};
}

std::string error_text(std::exception_ptr error) {
  // Rethrowing an empty exception_ptr is undefined, so it is ruled out first.
  if (!error) return "";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// The text of a content block's member: a text as it stands, anything else in JSON form.
std::string part_text(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

bool is_real_key(std::string_view key) {
  const std::string_view trimmed = support::text::trim(key);
  return !trimmed.empty() && !support::text::equal_ignoring_case(trimmed, kNoKey);
}

Provider resolve_provider(std::string_view ai_provider) {
  const std::string name = support::text::ascii_lower(support::text::trim(ai_provider));
  for (const std::string_view gemini : {"gemini", "google", "google_genai", "google-genai"}) {
    if (name == gemini) return Provider::kGoogleGenAI;
  }
  return Provider::kOpenAI;
}

std::optional<AIClient> create_ai_client(const Json& secrets) {
  try {
    const Json* use_ai = member(secrets, "use_AI");
    // Only a JSON true switches AI on; the text "true" or the number 1 means off, with no alert.
    if (!use_ai || !use_ai->is_boolean() || !use_ai->get<bool>()) return std::nullopt;
    return build_client(secrets);
  } catch (...) {
    ai_error_alert(kStartFailure, std::current_exception());
    return std::nullopt;
  }
}

ChatModel chat_model_of(const Json& secrets) { return model_of(secrets); }

void close_ai_client(const std::optional<AIClient>&) {}

std::string message_text(const Json& message) {
  if (!message.is_object())
    return message.is_string() ? message.get<std::string>() : message.dump();
  if (const Json* text = member(message, "text"); text && text->is_string()) {
    if (!text->get_ref<const std::string&>().empty()) return text->get<std::string>();
  }
  const Json* content = member(message, "content");
  if (!content) return "";
  if (content->is_string()) return content->get<std::string>();
  if (!content->is_array()) return content->dump();
  std::string joined;
  for (const Json& block : *content) {
    if (!block.is_object()) {
      joined += part_text(block);
      continue;
    }
    // The first non-empty member wins: {"text": "", "content": "x"} adds "x", and the break keeps
    // a block with both from adding twice. Blocks join without a separator, so "Hel" and "lo" give
    // "Hello".
    for (const char* name : {"text", "content"}) {
      const Json* part = member(block, name);
      if (part && !(part->is_string() && part->get_ref<const std::string&>().empty())) {
        joined += part_text(*part);
        break;
      }
    }
  }
  return joined;
}

// The raw text is made valid UTF-8 before it enters the error record, because dump() by default
// throws on invalid bytes.
Json convert_to_json(std::string_view data) {
  try {
    return support::json_input::parse_or_throw<Json>(data);
  } catch (const Json::exception&) {
    // Not only syntax: a number too large for a double is an out_of_range error.
    return Json{{"error", "Unable to parse the response as JSON"},
                {"data", support::text::to_valid_utf8(data)}};
  }
}

bool alerts_on() { return g_alerts; }

void set_alerts(bool on) { g_alerts = on; }

void ai_error_alert(std::string_view message, std::exception_ptr error, std::string_view title) {
  try {
    if (alerts_on() && platform::dialogs::facility_available()) {
      const auto choice = platform::dialogs::confirm(
          std::string(message) + "\n\n" + error_text(error) + "\n", title,
          {std::string(kPauseButton), std::string(kContinueButton)});
      // Any other answer leaves the switch on. After a pause, later failures are only logged until
      // set_alerts(true).
      if (choice == kPauseButton) g_alerts = false;
    }
  } catch (...) {
    // A dialog that cannot be shown changes nothing: the failure is still logged below.
  }
  // Stands outside the try, so the failure is logged whether the dialog was shown, skipped or
  // threw.
  support::logger::log_failure(message, error);
}

void reset_alerts_for_test() { g_alerts = false; }

}  // namespace corvane::ai
