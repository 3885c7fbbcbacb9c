// The user's own model in the panel: who answers the panel's model requests, the model card's
// test in its four plain sentences, and a key that stays in the credential store.
#include "panel/ai_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ai/client.h"
#include "fixtures/fake_model_server.h"
#include "fixtures/test_support.h"
#include "panel/model_request.h"
#include "panel/pdf_text.h"
#include "panel/resume_upload.h"
#include "settings/credential_store.h"
#include "settings/sections.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using panel::model_request::Route;
using testing_support::read_text;
using testing_support::write_text;

TEST(PanelModel, TheServiceThenTheUsersOwnModelThenNobodyAnswers) {
  testing_support::TempDir dir;
  const testing_support::ScopedEnv google("GOOGLE_API_KEY", std::nullopt);
  const struct {
    const char* name;
    const char* server_url;
    const char* secrets;
    Route route;
  } cases[] = {
      {"ServiceWins", "http://127.0.0.1:9", R"({"use_AI": false})", Route::kService},
      {"NothingSetUp", "", "{}", Route::kNone},
      {"OwnKey", "", R"({"use_AI": true, "llm_api_key": "sk-test"})", Route::kOwnModel},
      {"AIOff", "", R"({"use_AI": false, "llm_api_key": "sk-test"})", Route::kNone},
      {"NoKeyMarker", "", R"({"use_AI": true, "llm_api_key": "none-given"})", Route::kNone},
      {"LocalServerNeedsNoKey", "",
       R"({"use_AI": true, "llm_api_url": "http://localhost:11434/v1"})", Route::kOwnModel},
      {"OpenAIsOwnAddressNeedsAKey", "",
       R"({"use_AI": true, "llm_api_url": "https://api.openai.com/v1/"})", Route::kNone},
      {"GeminiWithKey", "", R"({"use_AI": true, "ai_provider": "gemini", "llm_api_key": "g"})",
       Route::kOwnModel},
      {"GeminiWithoutKey", "",
       R"({"use_AI": true, "ai_provider": "gemini", "llm_api_url": "http://x"})", Route::kNone},
      {"NoModelName", "", R"({"use_AI": true, "llm_api_key": "k", "llm_model": " "})",
       Route::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::use_data_dir(dir.path(), c.server_url);
    write_text(dir / "user_config.json", Json{{"secrets", Json::parse(c.secrets)}}.dump());
    EXPECT_EQ(panel::model_request::route(), c.route);
  }
}

TEST(PanelModel, WithoutAServiceTheProfileIsReadByTheUsersOwnModel) {
  testing_support::TempDir dir;
  fixtures::FakeModelServer model;
  testing_support::use_data_dir(dir.path());
  write_text(dir / "user_config.json", Json{{"secrets",
                                             {{"use_AI", true},
                                              {"llm_api_url", model.url() + "/v1"},
                                              {"llm_model", "local-model"},
                                              {"llm_api_key", "sk-own"}}}}
                                           .dump());
  model.push(model.text("Profile:\n{\"first_name\": \"Zoë\"}"));
  EXPECT_EQ(panel::resume_upload::extract_profile("text"), (Json{{"first_name", "Zoë"}}));
  const auto requests = model.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/v1/chat/completions");
  EXPECT_EQ(requests[0].header("authorization"), "Bearer sk-own");
  EXPECT_EQ(requests[0].json["model"], "local-model");
  EXPECT_EQ(requests[0].json["temperature"], 0);
  EXPECT_EQ(requests[0].json["response_format"], (nlohmann::json{{"type", "json_object"}}));
  EXPECT_EQ(requests[0].prompt(), std::string(panel::resume_upload::kExtractionPrompt) + "text");

  // Its failures read as the user's own model's, never the hosted service's.
  model.push(model.error(401, "Incorrect API key provided: sk-own"));
  try {
    panel::resume_upload::extract_profile("text");
    ADD_FAILURE() << "a refused key must fail";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Your AI model refused the key. Check the key in Your AI model.");
  }
  // With neither a service nor a model, the message the page explains.
  write_text(dir / "user_config.json", "{}");
  try {
    panel::resume_upload::extract_profile("text");
    ADD_FAILURE() << "nobody to ask must fail";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "This copy of the app isn't configured with a server address.");
  }
}

Json with(Json card, const char* key, const std::string& value) {
  card[key] = value;
  return card;
}

TEST(ModelCard, TheTestAnswersInOnePlainSentence) {
  testing_support::TempDir dir;
  testing_support::use_data_dir(dir.path());
  fixtures::FakeModelServer model;
  fixtures::RefusingPort refused;
  auto test = [&](const Json& card) {
    const panel::Reply reply = panel::ai_settings::test_model(card.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    return Json::parse(reply.body);
  };
  const Json card{{"provider", "openai"},
                  {"address", model.url() + "/v1"},
                  {"model", "gpt-test"},
                  {"key", "sk-good"}};

  Json got = test(card);
  EXPECT_EQ(got["result"], "works");
  EXPECT_EQ(got["ok"], true);
  EXPECT_EQ(got["message"], "It works: gpt-test answered.");
  EXPECT_EQ(model.requests().back().header("authorization"), "Bearer sk-good");

  model.push(model.error(401, "Incorrect API key provided: sk-bad"));
  got = test(with(card, "key", "sk-bad"));
  EXPECT_EQ(got["result"], "wrong_key");
  EXPECT_EQ(got["message"],
            "The key was refused. Copy the whole key again from your provider's page.");

  model.push(model.error(404, "The model `gpt-nope` does not exist"));
  got = test(with(card, "model", "gpt-nope"));
  EXPECT_EQ(got["result"], "unknown_model");
  EXPECT_EQ(got["message"],
            "The provider doesn't know a model called \"gpt-nope\". Check the "
            "exact name in your provider's model list.");

  got = test(with(card, "address", refused.url() + "/v1"));
  EXPECT_EQ(got["result"], "unreachable");
  EXPECT_THAT(got["message"].get<std::string>(),
              testing::StartsWith("The address can't be reached. Check it, and that the model's "
                                  "server is running. ("));
  EXPECT_THAT(got.dump(), testing::Not(testing::HasSubstr("sk-")));

  // What cannot be tested is refused before any request.
  const std::size_t before = model.requests().size();
  for (const char* bad : {R"({"address": "localhost:11434"})", R"({"provider": "claude"})",
                          R"({"model": ""})", R"({"key": 5})", "[1]"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(panel::ai_settings::test_model(bad).status, 400);
  }
  EXPECT_EQ(model.requests().size(), before);
}

// Two answers a model's address must not give: a redirect elsewhere (the key would follow it,
// over plain http too) and a reply nested 100,000 deep (the panel would end on its stack).
TEST(ModelCard, ARedirectGetsNoKeyAndADeepReplyIsRefused) {
  testing_support::TempDir dir;
  testing_support::use_data_dir(dir.path());
  fixtures::FakeModelServer model;
  fixtures::FakeModelServer elsewhere;
  const Json card{{"provider", "openai"},
                  {"address", model.url() + "/v1"},
                  {"model", "gpt-test"},
                  {"key", "sk-never-elsewhere"}};
  model.push({.status = 307,
              .body = "",
              .headers = {{"Location", elsewhere.url() + "/v1/chat/completions"}}});
  const panel::Reply redirected = panel::ai_settings::test_model(card.dump());
  EXPECT_EQ(Json::parse(redirected.body)["ok"], false) << redirected.body;
  EXPECT_TRUE(elsewhere.requests().empty());

  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  model.push({.status = 200, .body = deep});
  const panel::Reply nested = panel::ai_settings::test_model(card.dump());
  EXPECT_EQ(Json::parse(nested.body)["ok"], false) << nested.body;
  // And the panel goes on answering.
  EXPECT_EQ(Json::parse(panel::ai_settings::test_model(card.dump()).body)["ok"], true);
}

// The stored key goes only to the address it was saved for: testing another address (a typo,
// or a server someone else runs) sends the key typed with it, or none.
TEST(ModelCard, TheStoredKeyIsSentOnlyToTheSavedAddress) {
  testing_support::TempDir dir;
  testing_support::use_data_dir(dir.path());
  fixtures::FakeModelServer saved_model;
  fixtures::FakeModelServer other_model;
  write_text(dir / "user_config.json", Json{{"secrets",
                                             {{"ai_provider", "openai"},
                                              {"llm_api_url", saved_model.url() + "/v1"},
                                              {"llm_model", "gpt-test"},
                                              {"llm_api_key", "sk-stored-secret"}}}}
                                           .dump());
  const auto result = [](const Json& card) {
    const panel::Reply reply = panel::ai_settings::test_model(card.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    return Json::parse(reply.body);
  };

  // The saved address, written a little differently, gets the stored key.
  EXPECT_EQ(result({{"address", saved_model.url() + "/v1/"}})["result"], "works");
  EXPECT_EQ(saved_model.requests().back().header("authorization"), "Bearer sk-stored-secret");

  // Another address never sees it: without a key of its own, none goes along.
  other_model.push(other_model.error(401, "missing key"));
  const Json refused = result({{"address", other_model.url() + "/v1"}});
  ASSERT_EQ(other_model.requests().size(), 1u);
  EXPECT_THAT(other_model.requests().back().header("authorization").value_or(""),
              testing::Not(testing::HasSubstr("sk-stored-secret")));
  EXPECT_EQ(refused["result"], "wrong_key");
  EXPECT_EQ(refused["message"],
            "This address wants a key. Your saved key is only ever sent to the address you "
            "saved it for: type the key for this address in the card and test again.");
  // With its own key typed in the card, that key goes.
  EXPECT_EQ(result({{"address", other_model.url() + "/v1"}, {"key", "sk-typed"}})["result"],
            "works");
  EXPECT_EQ(other_model.requests().back().header("authorization"), "Bearer sk-typed");
}

// Every file in the data folder, read whole.
std::string all_files(const fs::path& dir) {
  std::string all;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) all += read_text(entry.path());
  }
  return all;
}

TEST(RealSecretService, TheModelCardKeepsItsKeyInTheStoreAndTheBotFindsItThere) {
  ASSERT_STREQ(std::getenv("CORVANE_TEST_KEYRING"), "1")
      << "run through tests/unit/with_keyring.sh";
  testing_support::TempDir dir;
  testing_support::use_data_dir(dir.path());
  fixtures::FakeModelServer model;
  settings::credential_store::delete_ai_key();
  // A key written in the file earlier is replaced by the one saved from the card.
  write_text(
      dir / "user_config.json",
      R"({"secrets": {"llm_api_key": "sk-old-file-key"}, "personals": {"first_name": "Zoë"}})");

  const std::string key = "sk-card-4f9a7c21e";
  const Json card{{"use_AI", true},
                  {"provider", "openai"},
                  {"address", model.url() + "/v1"},
                  {"model", "gpt-test"},
                  {"key", key}};
  const panel::Reply saved = panel::ai_settings::save_model_settings(card.dump());
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_THAT(saved.body, testing::Not(testing::HasSubstr(key)));
  EXPECT_EQ(Json::parse(saved.body), (Json{{"use_AI", true},
                                           {"provider", "openai"},
                                           {"address", model.url() + "/v1"},
                                           {"model", "gpt-test"},
                                           {"key_stored", true},
                                           {"ready", true},
                                           {"service", false},
                                           {"reads_pdf_text", panel::reads_pdf_text()}}));
  EXPECT_EQ(settings::credential_store::stored_ai_key(), key);
  EXPECT_THAT(all_files(dir.path()), testing::Not(testing::HasSubstr(key)));
  EXPECT_THAT(all_files(dir.path()), testing::Not(testing::HasSubstr("sk-old-file-key")));
  EXPECT_EQ(Json::parse(read_text(dir / "user_config.json"))["personals"]["first_name"], "Zoë");
  EXPECT_THAT(panel::ai_settings::read_model_settings().body,
              testing::Not(testing::HasSubstr(key)));

  // The card's test with nothing typed uses the stored key.
  EXPECT_EQ(Json::parse(panel::ai_settings::test_model("{}").body)["result"], "works");
  EXPECT_EQ(model.requests().back().header("authorization"), "Bearer " + key);

  // The bot's settings read the stored key where the file holds none, and its client sends it.
  EXPECT_EQ(settings::read_snapshot()->secrets.llm_api_key, key);
  const auto client = ai::create_ai_client(settings::read_snapshot().section("secrets"));
  ASSERT_TRUE(client.has_value());
  ai::invoke(client->model, "Hello");
  EXPECT_EQ(model.requests().back().header("authorization"), "Bearer " + key);
  EXPECT_EQ(model.requests().back().prompt(), "Hello");
  // ...and a key already in the file keeps working.
  write_text(dir / "user_config.json",
             R"({"secrets": {"use_AI": true, "llm_api_key": "sk-file"}})");
  EXPECT_EQ(settings::read_snapshot()->secrets.llm_api_key, "sk-file");

  // Forgetting removes it from the store.
  ASSERT_EQ(panel::ai_settings::save_model_settings(R"({"forget_key": true})").status, 200);
  EXPECT_EQ(settings::credential_store::stored_ai_key(), std::nullopt);
}

}  // namespace
}  // namespace corvane
