/*
 * Backs the panel's model card: a request body is checked whole, then either merged into the
 * user's settings or used for one trial question. Reading, saving and testing start from the
 * "secrets" section of a fresh settings snapshot, and a save ends by reading back what it wrote.
 * The key takes its own path: it goes to the credential store before the settings file is written,
 * and a reply tells whether a key is stored, not what it is. A test lays the card's unsaved values
 * over a copy of the saved ones and stores none of them.
 */
#include "panel/ai_settings.h"

#include <nlohmann/json.hpp>

#include "ai/chat_model.h"
#include "ai/client.h"
#include "core/error.h"
#include "panel/model_request.h"
#include "panel/pdf_text.h"
#include "panel/settings_api.h"
#include "settings/credential_store.h"
#include "settings/sections.h"
#include "support/files.h"
#include "support/json_file.h"
#include "support/json_input.h"
#include "support/product.h"
#include "support/text.h"

namespace corvane::panel::ai_settings {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::chrono::seconds kTestTimeout{20};
constexpr std::string_view kTestPrompt = "Reply with the single word OK.";

// The card's names for the settings keys.
constexpr std::pair<const char*, const char*> kFields[] = {
    {"provider", "ai_provider"}, {"address", "llm_api_url"}, {"model", "llm_model"}};

std::string text_member(const Json& object, const char* key) {
  return model_request::setting_text(object, key);
}

// Folds whatever the settings hold into the two names the card knows: a value that does not
// resolve to Gemini is shown as "openai".
std::string provider_name(const std::string& setting) {
  return ai::resolve_provider(setting) == ai::Provider::kGoogleGenAI ? "gemini" : "openai";
}

// The reason a body cannot be saved or tested, or "" when it can.
std::string problem_with(const Json& body) {
  // The checks below look members up by name, so anything but an object stops here.
  if (!body.is_object()) return "Expected a JSON object with the model's settings.";
  for (const char* key : {"provider", "address", "model", "key"}) {
    // A null passes this check. For provider, address and model, the save and the test copy
    // strings alone, so a null changes none of them.
    if (body.contains(key) && !body[key].is_string() && !body[key].is_null()) {
      return std::string("\"") + key + "\" must be text.";
    }
  }
  // The save reads forget_key with body.value, which throws when the member is there but is not a
  // boolean, so a wrong type, null included, is turned away here.
  for (const char* key : {"use_AI", "forget_key"}) {
    if (body.contains(key) && !body[key].is_boolean()) {
      return std::string("\"") + key + "\" must be true or false.";
    }
  }
  const std::string provider = support::text::ascii_lower(text_member(body, "provider"));
  // Presence decides: a body without a provider keeps the saved one, while one that is sent must
  // be one of the two names. "Gemini" passes too, because the text was lowered first.
  if (body.contains("provider") && provider != "openai" && provider != "gemini") {
    return "Choose OpenAI-compatible or Gemini as the provider.";
  }
  const std::string address = support::text::ascii_lower(text_member(body, "address"));
  // rfind with position 0 can match at the very start and nowhere else, so this is a prefix test.
  // "localhost:11434/v1" is refused for its missing scheme, while an empty address passes and
  // clears the saved one.
  if (!address.empty() && address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0) {
    return "The address must start with http:// or https://, for example "
           "http://localhost:11434/v1 for a model on this computer.";
  }
  if (body.contains("model") && text_member(body, "model").empty()) {
    return "Type the model's name, for example gpt-4o-mini.";
  }
  return "";
}

// The effective "secrets" with the card's unsaved values in place.
Json secrets_with(const Json& body) {
  // This is a copy, so the changes below stay in memory. An address sent as empty text replaces
  // the saved one, but an empty key leaves the saved key in place, which is why the key is handled
  // apart from kFields.
  Json secrets = settings::read_snapshot().section("secrets");
  for (const auto& [card, setting] : kFields) {
    if (body.contains(card) && body[card].is_string()) secrets[setting] = text_member(body, card);
  }
  if (const std::string key = text_member(body, "key"); !key.empty()) secrets["llm_api_key"] = key;
  return secrets;
}

// Where a key would go: Gemini's own service whatever the address says, else the address without
// blanks and trailing slashes, in lower case.
std::string key_destination(const Json& secrets) {
  const std::string provider =
      support::text::ascii_lower(support::text::trim(text_member(secrets, "ai_provider")));
  if (provider == "gemini") return "gemini";
  const std::string url = text_member(secrets, "llm_api_url");
  std::string_view a = support::text::trim(url);
  while (!a.empty() && a.back() == '/') a.remove_suffix(1);
  return "address " + support::text::ascii_lower(a);
}

// The settings a test uses. The stored key goes only where it was saved for: a test of another
// address (a typo, or someone else's server) carries the key typed with it, or none.
struct TestSettings {
  Json secrets;
  // True when a real key was blanked for this test, so that a 401 or 403 can be explained as a
  // missing key and not as a bad one.
  bool key_withheld = false;
};

TestSettings test_settings(const Json& body) {
  const Json saved = settings::read_snapshot().section("secrets");
  TestSettings test{.secrets = secrets_with(body)};
  const bool key_typed = !text_member(body, "key").empty();
  if (!key_typed && key_destination(test.secrets) != key_destination(saved)) {
    // Must be read before the next line blanks the key, or it would report that nothing was
    // withheld.
    test.key_withheld = ai::is_real_key(text_member(test.secrets, "llm_api_key"));
    test.secrets["llm_api_key"] = "";
  }
  return test;
}

Json answer(bool ok, const char* result, const std::string& message) {
  return Json{{"ok", ok}, {"result", result}, {"message", message}};
}

// Turns the outcome of one question into an answer, failures included, so the page gets a 200 with
// a verdict even when the model fails. The order of the checks below decides which explanation
// wins.
Json test_answer(const Json& secrets, bool key_withheld) {
  const std::string model_name = text_member(secrets, "llm_model");
  try {
    // Built inside the try, so an exception over unusable settings is answered like a failed call.
    ai::ChatModel model = ai::chat_model_of(secrets);
    model.timeout = kTestTimeout;
    model.max_tokens = 16;
    ai::invoke(model, kTestPrompt);
    return answer(true, "works", "It works: " + model_name + " answered.");
  } catch (const std::exception& e) {
    // Null when the exception is not the program's own Error, hence the test of the pointer before
    // each use of its kind.
    const auto* ours = dynamic_cast<const Error*>(&e);
    if (ours && ours->kind == ErrorKind::kNetwork) {
      return answer(false, "unreachable",
                    "The address can't be reached. Check it, and that the model's server is "
                    "running. (" +
                        std::string(e.what()) + ")");
    }
    const auto status = ai::answered_status(e);
    // Has to come before the plain 401/403 case, which would tell the user that a key was refused
    // when none was sent.
    if ((status == 401 || status == 403) && key_withheld) {
      return answer(false, "wrong_key",
                    "This address wants a key. Your saved key is only ever sent to the address "
                    "you saved it for: type the key for this address in the card and test again.");
    }
    if (status == 401 || status == 403) {
      return answer(false, "wrong_key",
                    "The key was refused. Copy the whole key again from your provider's page.");
    }
    // Besides a 404, an answered error whose text mentions a model counts, such as a 400 saying
    // "Model not found". Key refusals have been dealt with by now, so their wording cannot land
    // here.
    if (status == 404 || (status && support::text::contains_ignoring_case(e.what(), "model"))) {
      return answer(false, "unknown_model",
                    "The provider doesn't know a model called \"" + model_name +
                        "\". Check the exact name in your provider's model list.");
    }
    if (ours && ours->kind == ErrorKind::kConfig) return answer(false, "settings", e.what());
    return answer(false, "failed", "The model didn't answer properly: " + std::string(e.what()));
  }
}

}  // namespace

// use_AI is reported as true only for a real boolean true: a missing member or the text "true"
// reads as false.
Reply read_model_settings() {
  const Json secrets = settings::read_snapshot().section("secrets");
  const auto use_ai = secrets.find("use_AI");
  return json_reply(
      200, Json{{"use_AI", use_ai != secrets.end() && use_ai->is_boolean() && use_ai->get<bool>()},
                {"provider", provider_name(text_member(secrets, "ai_provider"))},
                {"address", text_member(secrets, "llm_api_url")},
                {"model", text_member(secrets, "llm_model")},
                {"key_stored", ai::is_real_key(text_member(secrets, "llm_api_key"))},
                {"ready", model_request::own_model_ready(secrets)},
                {"service", !support::product::current().SERVER_URL.empty()},
                // Whether a résumé's text can fill in the profile here at all (not on Windows).
                {"reads_pdf_text", reads_pdf_text()}});
}

Reply save_model_settings(const std::string& body_text) {
  const Json body = support::json_input::parse<Json>(body_text);
  if (const std::string problem = problem_with(body); !problem.empty()) {
    return error_reply(400, problem);
  }
  const std::string key = text_member(body, "key");
  // Refused before the key is stored: the card's save is one change, kept whole or not at all.
  const std::lock_guard lock(settings_api::overlay_mutex());
  // The lock is held from this load until the file is written, so another change made under the
  // same mutex cannot fall between the two and be overwritten.
  Json overlay;
  if (std::string problem = settings::load_user_config_for_change(overlay); !problem.empty()) {
    return json_reply(409, Json{{"error", problem}, {"damaged", "user_config.json"}});
  }
  try {
    // A typed key wins when forget_key is sent along with it. If the store fails, the error reply
    // leaves the settings file untouched, since it is written further down.
    if (!key.empty()) {
      settings::credential_store::store_ai_key(key);
    } else if (body.value("forget_key", false)) {
      settings::credential_store::delete_ai_key();
    }
  } catch (const Error& e) {
    return error_reply(500, e.what());
  }
  Json& secrets = overlay["secrets"];
  // Indexing a missing "secrets" creates a null, and a damaged file may hold something else there;
  // both become an empty object before members are set.
  if (!secrets.is_object()) secrets = Json::object();
  if (body.contains("use_AI")) secrets["use_AI"] = body["use_AI"];
  for (const auto& [card, setting] : kFields) {
    if (body.contains(card) && body[card].is_string()) secrets[setting] = text_member(body, card);
  }
  // Keeps the stored spelling in lower case, whether the name came from the card or was already in
  // the file.
  if (secrets.contains("ai_provider") && secrets["ai_provider"].is_string()) {
    secrets["ai_provider"] = support::text::ascii_lower(secrets["ai_provider"].get<std::string>());
  }
  // The stored key only counts where the file holds none.
  if (!key.empty() || body.value("forget_key", false)) secrets.erase("llm_api_key");
  // The loaded settings are written back whole, so entries the card does not know survive the
  // save.
  support::files::write_file_atomic(support::product::current().USER_CONFIG_PATH,
                                    support::json_file::dump_pretty(overlay));
  return read_model_settings();
}

// An empty body stands for an empty object: nothing is laid over the saved settings, the
// destination is unchanged, and the test runs with the stored key.
Reply test_model(const std::string& body_text) {
  const Json body =
      body_text.empty() ? Json::object() : support::json_input::parse<Json>(body_text);
  if (const std::string problem = problem_with(body); !problem.empty()) {
    return error_reply(400, problem);
  }
  const TestSettings test = test_settings(body);
  return json_reply(200, test_answer(test.secrets, test.key_withheld));
}

}  // namespace corvane::panel::ai_settings
