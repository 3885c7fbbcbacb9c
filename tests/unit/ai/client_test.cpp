// The AI client of the "secrets" settings, reply text, JSON parsing and failure reports.
#include "ai/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ai/answering.h"
#include "core/error.h"
#include "fixtures/fake_model_server.h"
#include "unit/ai/ai_test_env.h"

namespace corvane {
namespace {

using nlohmann::ordered_json;
using testing::HasSubstr;
using testing::Not;
using testing_support::ScopedEnv;

// Covers the path from the "secrets" settings to a model, then from a model's reply to text and
// JSON, and from a failure to the console and a dialog. The settings tests write an overlay first
// and then call secrets(), which reads a new snapshot, so the order of those two steps matters.
// One test goes on to send a question, to a fake model server. The alert tests share a switch that
// outlives a single report; AiTest resets it before and after each test.
constexpr const char* kStartFailure =
    "Could not start the AI client. Check your provider, model name, API key and URL in "
    "config/secrets.";

// The whole name has to match once outer blanks and case are dropped: " google" and "GOOGLE_GENAI"
// do, while "gemini pro" does not, so matching on a prefix would break the last row. An unknown or
// empty name is no error but takes the OpenAI route.
TEST(ResolveProvider, GoogleSpellingsTakeTheGeminiRouteEverythingElseOpenAI) {
  struct Case {
    const char* setting;
    ai::Provider provider;
  };
  const Case cases[] = {
      {"Gemini ", ai::Provider::kGoogleGenAI},
      {" google", ai::Provider::kGoogleGenAI},
      {"GOOGLE_GENAI", ai::Provider::kGoogleGenAI},
      {"google-genai", ai::Provider::kGoogleGenAI},
      {"openai", ai::Provider::kOpenAI},
      {"deepseek", ai::Provider::kOpenAI},
      {"", ai::Provider::kOpenAI},
      {"gemini pro", ai::Provider::kOpenAI},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ai::resolve_provider(c.setting), c.provider) << '"' << c.setting << '"';
  }
}

// One row: settings and environment going in, the model's fields and the environment expected
// afterwards. For the environment, nullopt means the variable is unset, which differs from a blank
// value; for base_url and temperature it means the model carries none.
struct CreateCase {
  const char* name;
  const char* secrets;                    // the overlay's "secrets" member
  std::optional<std::string> env_before;  // GOOGLE_API_KEY before creation
  ai::Provider provider;
  std::string key;
  std::optional<std::string> base_url;
  std::optional<double> temperature;
  std::optional<std::string> env_after;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CreateCase. Without it, a failing row would be shown as raw bytes instead of its name.
void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.name; }

class CreateClient : public ai_test::AiTest, public testing::WithParamInterface<CreateCase> {};

TEST_P(CreateClient, BuildsTheModelFromTheSecretsSettings) {
  const CreateCase& c = GetParam();
  overlay(std::string(R"({"secrets": )") + c.secrets + "}");
  // Set before the client is created and held to the end of the test, so the getenv below sees
  // what creation left behind.
  const ScopedEnv env("GOOGLE_API_KEY", c.env_before);
  std::optional<ai::AIClient> client;
  console([&] { client = ai::create_ai_client(secrets()); });
  ASSERT_TRUE(client.has_value());
  EXPECT_EQ(client->model.provider, c.provider);
  EXPECT_EQ(client->model.api_key, c.key);
  EXPECT_EQ(client->model.base_url, c.base_url);
  EXPECT_EQ(client->model.temperature, c.temperature);
  // getenv gives null for an unset variable; mapping that to nullopt keeps it apart from a blank
  // one, which the last row expects to survive as two spaces.
  const char* env_after = std::getenv("GOOGLE_API_KEY");
  EXPECT_EQ(env_after ? std::optional<std::string>(env_after) : std::nullopt, c.env_after);
}

// A missing setting and an empty one differ: the row without llm_api_url gets the default OpenAI
// address, the row with "" gets none. Likewise a temperature of 0 is a real value and must arrive
// as 0.0, not as unset. On the Gemini route a configured address is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateClient,
    testing::Values(
        CreateCase{"deepseek takes the OpenAI route with its address, trimmed",
                   R"({"use_AI": true, "ai_provider": "deepseek", "llm_model": "deepseek-chat",
                       "llm_api_key": " sk-1 ", "llm_api_url": " https://api.deepseek.com/v1 "})",
                   std::nullopt, ai::Provider::kOpenAI, "sk-1", "https://api.deepseek.com/v1",
                   std::nullopt, std::nullopt},
        CreateCase{"an empty key is sent as the marker; an empty address passes none",
                   R"({"use_AI": true, "llm_api_key": "", "llm_api_url": "",
                       "llm_temperature": 0})",
                   std::nullopt, ai::Provider::kOpenAI, "none-given", std::nullopt, 0.0,
                   std::nullopt},
        CreateCase{"a null key counts as empty",
                   R"({"use_AI": true, "llm_api_key": null, "llm_temperature": 0.4})", std::nullopt,
                   ai::Provider::kOpenAI, "none-given", "https://api.openai.com/v1/", 0.4,
                   std::nullopt},
        // Exported, the secret would reach every program the bot starts.
        CreateCase{"Gemini takes the settings key and leaves the environment without it",
                   R"({"use_AI": true, "ai_provider": "Gemini ", "llm_model": "gemini-x",
                       "llm_api_key": " g-key ", "llm_api_url": "https://ignored.example"})",
                   std::nullopt, ai::Provider::kGoogleGenAI, "g-key", std::nullopt, std::nullopt,
                   std::nullopt},
        CreateCase{"a key already in the environment wins",
                   R"({"use_AI": true, "ai_provider": "gemini", "llm_model": "gemini-x",
                       "llm_api_key": "other-key"})",
                   "env-key", ai::Provider::kGoogleGenAI, "env-key", std::nullopt, std::nullopt,
                   "env-key"},
        CreateCase{"the marker in any case leaves the environment untouched",
                   R"({"use_AI": true, "ai_provider": "gemini", "llm_model": "gemini-x",
                       "llm_api_key": "NONE-Given"})",
                   "env-key", ai::Provider::kGoogleGenAI, "env-key", std::nullopt, std::nullopt,
                   "env-key"},
        CreateCase{"a blank environment value is no key",
                   R"({"use_AI": true, "ai_provider": "gemini", "llm_model": "gemini-x",
                       "llm_api_key": "g-key"})",
                   "  ", ai::Provider::kGoogleGenAI, "g-key", std::nullopt, std::nullopt, "  "}));

// TEST_F cannot run on a fixture that takes a parameter, so the plain tests have one of their own.
class ClientSetup : public ai_test::AiTest {};

class CreateClientFails : public ai_test::AiTest,
                          public testing::WithParamInterface<const char*> {};

TEST_P(CreateClientFails, ReportsTheStartFailureAndGivesNoClient) {
  overlay(std::string(R"({"secrets": )") + GetParam() + "}");
  const ScopedEnv env("GOOGLE_API_KEY", std::nullopt);
  // Starts out holding a client, so the nullopt checked below must come from create_ai_client and
  // not from the initial state.
  std::optional<ai::AIClient> client = ai::AIClient{};
  const std::string out = console([&] { client = ai::create_ai_client(secrets()); });
  EXPECT_EQ(client, std::nullopt);
  EXPECT_THAT(out, testing::StartsWith(std::string(kStartFailure) + "\n"));
  EXPECT_THAT(out, Not(HasSubstr("AI CLIENT READY")));
  EXPECT_EQ(std::getenv("GOOGLE_API_KEY"), nullptr);
}

// Each row must stop creation: an empty model name, a temperature that is no number, an address
// that is not HTTP, a numeric key (although null is accepted as empty), Gemini with the marker and
// no key in the environment, and a model name holding path and query characters.
INSTANTIATE_TEST_SUITE_P(
    Settings, CreateClientFails,
    testing::Values(R"({"use_AI": true, "llm_model": ""})",
                    R"({"use_AI": true, "llm_temperature": "warm"})",
                    R"({"use_AI": true, "llm_api_url": "ftp://models.example"})",
                    R"({"use_AI": true, "llm_api_key": 12345})",
                    R"({"use_AI": true, "ai_provider": "gemini", "llm_api_key": "none-given"})",
                    R"({"use_AI": true, "ai_provider": "gemini", "llm_model": "../x?key=1",
                        "llm_api_key": "k"})"));

// The string "yes" does not turn AI on, and it is not reported as a wrong type either. The empty
// console output tells a deliberate "off" from a failed start, which also gives no client.
TEST_F(ClientSetup, AIOffGivesNoClientAndSaysNothing) {
  for (const char* use_ai : {"false", "null", "\"yes\""}) {
    overlay(std::string(R"({"secrets": {"use_AI": )") + use_ai + "}}");
    std::optional<ai::AIClient> client;
    EXPECT_EQ(console([&] { client = ai::create_ai_client(secrets()); }), "") << use_ai;
    EXPECT_EQ(client, std::nullopt) << use_ai;
  }
}

// The provider is printed untrimmed: of the four blanks before the bar, one is the trailing blank
// of "DeepSeek ".
TEST_F(ClientSetup, ReadyLinesNameTheProviderAsWrittenAndTheModel) {
  overlay(R"({"secrets": {"use_AI": true, "ai_provider": "DeepSeek ", "llm_model": "ds-1"}})");
  EXPECT_EQ(console([] { EXPECT_TRUE(ai::create_ai_client(secrets())); }),
            "---- AI CLIENT READY ----\n"
            "Provider: DeepSeek    |   Model: ds-1\n"
            "Change these anytime in ./config/secrets\n"
            "-------------------------\n");
}

TEST_F(ClientSetup, HostedConnectionSendsTheMarkerKeyToTheService) {
  fixtures::FakeModelServer service;
  // Runs a second time, after SetUp's call with an empty address, and comes before the overlay so
  // that the settings land in the folder as finally set up.
  start(service.url());
  // Every value here must lose to the service address: a client is made although use_AI is false,
  // and neither the model "mine" nor the key "sk-mine" may show up in the request checked below.
  overlay(R"({"secrets": {"use_AI": false, "llm_model": "mine", "llm_api_key": "sk-mine",
                          "llm_api_url": "https://elsewhere.example/v1"}})");
  std::optional<ai::AIClient> client;
  console([&] { client = ai::create_ai_client(secrets()); });
  ASSERT_TRUE(client);
  // The reply is queued before the question is asked, since answer_question waits for it.
  service.push(service.text("Yes"));
  console([&] { EXPECT_EQ(ai::answer_question(client, "Are you authorised?"), "Yes"); });
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/v1/chat/completions");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer none-given");
  EXPECT_EQ(requests[0].json.at("model"), "default");
  EXPECT_FALSE(requests[0].json.contains("temperature"));
}

// A non-empty "text" wins over "content", and an empty one falls through to it. A list is joined
// block by block under the same rule: "x" from the first block, nothing from the image, then "y"
// and 7, giving "xy7". Other values come back as their JSON text, and strings are not trimmed.
TEST(MsgText, TextThenContentThenBlocks) {
  struct Case {
    const char* message;
    const char* text;
  };
  const Case cases[] = {
      {R"({"text": "direct", "content": "ignored"})", "direct"},
      {R"({"text": "", "content": "from content"})", "from content"},
      {R"({"content": ""})", ""},
      {R"({"content": "  kept as it stands "})", "  kept as it stands "},
      {R"({"content": [{"type": "text", "text": "Hel"}, {"content": "lo"}]})", "Hello"},
      {R"({"content": [{"text": "", "content": "x"}, {"type": "image"}, "y", 7]})", "xy7"},
      {R"({"content": 42})", "42"},
      {R"({"content": {"a": 1}})", R"({"a":1})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ai::message_text(ordered_json::parse(c.message)), c.text) << c.message;
  }
}

// The whole input must be one JSON value, with blanks allowed around it; text before or after
// makes it an error record that carries the input unchanged. The huge number matters because
// nlohmann::json reports it as out_of_range, not parse_error, so catching parse_error alone would
// let it escape.
TEST(ConvertToJson, AnyJsonValueOrTheErrorRecord) {
  struct Case {
    std::string data;
    const char* parsed;
  };
  const Case cases[] = {
      {R"({"b": 1, "a": [true]})", R"({"b":1,"a":[true]})"},  // the reply's order is kept
      {" [1, \"two\"] \n", R"([1,"two"])"},
      {R"("just text")", R"("just text")"},
      {"3.5", "3.5"},
      {"", R"({"error":"Unable to parse the response as JSON","data":""})"},
      {"Sure! [1]", R"({"error":"Unable to parse the response as JSON","data":"Sure! [1]"})"},
      // Well-formed, but beyond a double: the error record too, never an exception.
      {"98e7777777777777",
       R"({"error":"Unable to parse the response as JSON","data":"98e7777777777777"})"},
      {"{\"a\": 1} and more",
       R"({"error":"Unable to parse the response as JSON","data":"{\"a\": 1} and more"})"},
  };
  for (const Case& c : cases) {
    // Comparing the dumped text checks the order of keys too: sorted keys would put "a" before "b"
    // in the first row.
    EXPECT_EQ(ai::convert_to_json(c.data).dump(), c.parsed) << c.data;
  }
}

class ErrorAlert : public ai_test::AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    // AiTest::TearDown sets the streams back to null, which happens before in_ and out_ are
    // destroyed, so the dialogs are not left with dangling pointers.
    platform::dialogs::set_streams_for_test(&in_, &out_);
  }
  // One failure report of a network error.
  std::string report() {
    return console([] {
      try {
        fail(ErrorKind::kNetwork, "connection refused");
      } catch (...) {
        // current_exception has to be taken inside the handler; once the catch block is left it
        // would be null.
        ai::ai_error_alert("Could not generate an AI answer for a question.",
                           std::current_exception());
      }
    });
  }
  std::istringstream in_;
  std::ostringstream out_;
};

TEST_F(ErrorAlert, PauseAIAlertsSilencesLaterDialogsButNotTheLog) {
  ai::set_alerts(true);
  platform::dialogs::set_interactive(true);
  // The choice is typed as its label here, while OkayContinueKeepsAlertsOn answers by number.
  // There is input for one dialog, as the second report must not ask.
  in_.str("Pause AI alerts\n");
  const std::string first = report();
  EXPECT_THAT(out_.str(), HasSubstr("== AI Error ==\nCould not generate an AI answer for a "
                                    "question.\n\nconnection refused\n\n  1) Pause AI alerts\n"
                                    "  2) Okay, continue\n"));
  // Emptied so that the next check sees the second report's output alone.
  out_.str("");
  const std::string second = report();
  EXPECT_EQ(out_.str(), "");
  EXPECT_FALSE(ai::alerts_on());
  for (const std::string& out : {first, second}) {
    EXPECT_THAT(out, testing::StartsWith("Could not generate an AI answer for a question.\n"));
    EXPECT_THAT(out, HasSubstr("connection refused"));
  }
}

TEST_F(ErrorAlert, OkayContinueKeepsAlertsOn) {
  ai::set_alerts(true);
  platform::dialogs::set_interactive(true);
  // One answer for each of the two dialogs.
  in_.str("2\n2\n");
  report();
  report();
  EXPECT_TRUE(ai::alerts_on());
  const std::string shown = out_.str();
  std::size_t dialogs_shown = 0;
  // Counting the titles shows that the second report opened a dialog again; alerts_on() by itself
  // would not prove that.
  for (auto at = shown.find("== AI Error =="); at != std::string::npos;
       at = shown.find("== AI Error ==", at + 1)) {
    ++dialogs_shown;
  }
  EXPECT_EQ(dialogs_shown, 2u);
}

// A dialog needs both the alert switch and an interactive run. Each half of the test takes away
// one of them, and the failure must still reach the console in both.
TEST_F(ErrorAlert, NoDialogWhenAlertsAreOffOrTheRunIsNotInteractive) {
  platform::dialogs::set_interactive(true);
  EXPECT_THAT(report(), HasSubstr("connection refused"));  // alerts default to off
  EXPECT_EQ(out_.str(), "");

  ai::set_alerts(true);
  platform::dialogs::set_interactive(false);
  const std::string logged = report();
  EXPECT_EQ(out_.str(), "");  // nobody is there to answer a prompt
  EXPECT_THAT(logged, HasSubstr("[Dialog suppressed, non-interactive run] AI Error: Could not "
                                "generate an AI answer for a question.\n\nconnection refused\n"));
  EXPECT_THAT(logged, HasSubstr("\nCould not generate an AI answer for a question.\n"));
}

}  // namespace
}  // namespace corvane
