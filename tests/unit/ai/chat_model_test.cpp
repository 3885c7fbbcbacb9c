// The two wire protocols against fake services on loopback: the exact requests, the replies
// turned into messages and records, the retry on overload, and every way a request fails.
#include "ai/chat_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ai/client.h"
#include "core/error.h"
#include "fixtures/fake_model_server.h"
#include "unit/ai/ai_test_env.h"

namespace corvane {
namespace {

using fixtures::FakeModelServer;
using fixtures::ModelReply;
using fixtures::ModelWire;
using nlohmann::json;
using testing::HasSubstr;
using testing::Not;
using namespace std::chrono_literals;

// Sends questions through both wire protocols to two fake services and checks each side of the
// exchange. A test queues replies, calls invoke or invoke_structured, then compares the recorded
// request and the returned message, record or error. This schema is shared by the structured
// tests, and its field order is the order expected in the records. Waits between attempts are
// recorded by the base fixture instead of slept, so the retry tests can compare exact durations.
const ai::RecordSchema kPets{.name = "Pets",
                             .description = "Pets of a household.",
                             .fields = {{"cats", "Names of cats"}, {"dogs", "Names of dogs"}}};

// Runs one fake service per protocol and builds models aimed at them. Each test gets fresh
// services, so request counts start at zero.
class ModelService : public ai_test::AiTest {
 protected:
  // The base address ends in a slash on purpose; the request test checks that the joined path has
  // just one.
  ai::ChatModel openai(std::optional<double> temperature = std::nullopt) const {
    return {.provider = ai::Provider::kOpenAI,
            .model = "gpt-test",
            .api_key = "sk-secret-1234",
            .base_url = openai_.url() + "/v1/",
            .temperature = temperature};
  }
  // No base address is set here. The model reaches the fake through the environment variable that
  // the fixture sets below.
  ai::ChatModel gemini(std::optional<double> temperature = std::nullopt) const {
    return {.provider = ai::Provider::kGoogleGenAI,
            .model = "gemini-test",
            .api_key = "g-secret-5678",
            .temperature = temperature};
  }
  // The error an invocation throws; fails the test when it does not throw.
  template <class F>
  static Error thrown(F&& f) {
    // Only the project's own Error is caught; any other exception escapes and fails the test by
    // itself. When nothing is thrown, the error returned has a kind that no caller expects, so the
    // test goes on and its later checks fail too.
    try {
      f();
    } catch (const Error& e) {
      return e;
    }
    ADD_FAILURE() << "no error thrown";
    return Error(ErrorKind::kIo, "none");
  }

  // The order of these members matters: the environment entry takes its value from the Gemini
  // fake's address, so that fake must be constructed first. It is also destroyed last of the two.
  FakeModelServer openai_{ModelWire::kOpenAI};
  FakeModelServer gemini_{ModelWire::kGemini};
  testing_support::ScopedEnv gemini_url_{"CORVANE_GEMINI_URL", gemini_.url() + "/v1beta/"};
};

TEST_F(ModelService, OpenAIRequestCarriesModelMessageAndTemperatureOnlyWhenSet) {
  struct Case {
    std::optional<double> temperature;
    json expected_body;
  };
  const json message = json::array({{{"role", "user"}, {"content", "Say hi"}}});
  // The 0.0 row separates "unset" from "zero": a test for a non-zero value would wrongly leave the
  // temperature out.
  const Case cases[] = {
      {std::nullopt, {{"model", "gpt-test"}, {"messages", message}}},
      {0.0, {{"model", "gpt-test"}, {"messages", message}, {"temperature", 0.0}}},
      {0.7, {{"model", "gpt-test"}, {"messages", message}, {"temperature", 0.7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected_body.dump());
    openai_.push(openai_.text("Hello"));
    EXPECT_EQ(ai::message_text(ai::invoke(openai(c.temperature), "Say hi")), "Hello");
    const auto request = openai_.requests().back();
    EXPECT_EQ(request.path, "/v1/chat/completions");  // the base's trailing "/" is not doubled
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-secret-1234");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.json, c.expected_body);
  }
}

TEST_F(ModelService, OpenAIStructuredOutputSendsAStrictJsonSchemaAndFitsTheRecord) {
  // The reply strays from the schema in three ways: its keys are in another order, one list is
  // null and one key is unknown. The null becomes an empty list.
  openai_.push(openai_.text(R"({"dogs": ["Rex"], "cats": null, "birds": ["Tweety"]})"));
  const auto record = ai::invoke_structured(openai(), "Name the pets", kPets);
  EXPECT_EQ(record.dump(), R"({"cats":[],"dogs":["Rex"]})");  // schema order, extras dropped
  // Objects of this JSON type compare equal whatever order their keys were written in, so only the
  // lists, such as "required", are checked for order. The record above is compared as dumped text
  // because there the key order counts.
  const json expected_format = {{"type", "json_schema"},
                                {"json_schema",
                                 {{"name", "Pets"},
                                  {"description", "Pets of a household."},
                                  {"strict", true},
                                  {"schema",
                                   {{"type", "object"},
                                    {"properties",
                                     {{"cats",
                                       {{"type", "array"},
                                        {"items", {{"type", "string"}}},
                                        {"description", "Names of cats"}}},
                                      {"dogs",
                                       {{"type", "array"},
                                        {"items", {{"type", "string"}}},
                                        {"description", "Names of dogs"}}}}},
                                    {"required", {"cats", "dogs"}},
                                    {"additionalProperties", false}}}}}};
  EXPECT_EQ(openai_.requests().at(0).json.at("response_format"), expected_format);
}

// The four replies fail at different depths: no JSON at all, a list instead of an object, a string
// instead of a list, and a number inside a list. Nothing is converted to make it fit: "Tom" does
// not become a list of one, nor 1 a text.
TEST_F(ModelService, StructuredReplyThatDoesNotFitTheRecordIsAnLlmError) {
  for (const char* content : {"not json", "[\"Tom\"]", R"({"cats": "Tom"})", R"({"cats": [1]})"}) {
    SCOPED_TRACE(content);
    openai_.push(openai_.text(content));
    const Error e = thrown([&] { ai::invoke_structured(openai(), "p", kPets); });
    EXPECT_EQ(e.kind, ErrorKind::kLlm);
    EXPECT_THAT(e.what(), HasSubstr("does not fit Pets"));
  }
}

TEST_F(ModelService, GeminiRequestPutsTheKeyInAHeaderAndConfigOnlyWhenNeeded) {
  struct Case {
    std::string model;
    std::optional<double> temperature;
    json expected_body;
  };
  const json contents = json::array({{{"role", "user"}, {"parts", {{{"text", "Say hi"}}}}}});
  // The model name may come with or without its "models/" prefix; both rows must reach the same
  // address, with the prefix there once. Without a temperature the whole generationConfig object
  // is absent, not sent empty.
  const Case cases[] = {
      {"gemini-test", std::nullopt, {{"contents", contents}}},
      {"models/gemini-test",
       0.0,
       {{"contents", contents}, {"generationConfig", {{"temperature", 0.0}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    gemini_.push(gemini_.text("Hello"));
    ai::ChatModel model = gemini(c.temperature);
    model.model = c.model;
    EXPECT_EQ(ai::message_text(ai::invoke(model, "Say hi")), "Hello");
    const auto request = gemini_.requests().back();
    EXPECT_EQ(request.target, "/v1beta/models/gemini-test:generateContent");  // no key in it
    EXPECT_EQ(request.header("x-goog-api-key"), "g-secret-5678");
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
    EXPECT_EQ(request.json, c.expected_body);
  }
}

TEST_F(ModelService, GeminiStructuredOutputSendsTheResponseSchema) {
  gemini_.push(gemini_.text(R"({"cats": ["Tom"], "dogs": []})"));
  const auto record = ai::invoke_structured(gemini(0.2), "Name the pets", kPets);
  EXPECT_EQ(record.dump(), R"({"cats":["Tom"],"dogs":[]})");
  // This protocol spells its types in capitals. The two lists share a base and differ only in
  // their descriptions, added below.
  const json list_of_text = {{"type", "ARRAY"}, {"items", {{"type", "STRING"}}}};
  json cats = list_of_text, dogs = list_of_text;
  cats["description"] = "Names of cats";
  dogs["description"] = "Names of dogs";
  // The temperature and the schema share one object, so setting one must not overwrite the other.
  // The field order is sent explicitly in propertyOrdering.
  const json expected_config = {{"temperature", 0.2},
                                {"responseMimeType", "application/json"},
                                {"responseSchema",
                                 {{"type", "OBJECT"},
                                  {"description", "Pets of a household."},
                                  {"properties", {{"cats", cats}, {"dogs", dogs}}},
                                  {"required", {"cats", "dogs"}},
                                  {"propertyOrdering", {"cats", "dogs"}}}}};
  EXPECT_EQ(gemini_.requests().at(0).json.at("generationConfig"), expected_config);
}

// The part marked as a thought is dropped, and the other two stay separate blocks in the message.
// message_text joins them with nothing between, so "Hel" and "lo" read "Hello".
TEST_F(ModelService, GeminiPartsBecomeContentBlocksWithoutThoughts) {
  gemini_.push(FakeModelServer::gemini_parts(json::array(
      {{{"text", "thinking..."}, {"thought", true}}, {{"text", "Hel"}}, {{"text", "lo"}}})));
  const auto message = ai::invoke(gemini(), "p");
  EXPECT_EQ(message.dump(), R"({"role":"assistant","content":[{"type":"text","text":"Hel"},)"
                            R"({"type":"text","text":"lo"}]})");
  EXPECT_EQ(ai::message_text(message), "Hello");
}

TEST_F(ModelService, RepliesWithoutAnAnswerAreLlmErrorsNamingWhy) {
  struct Case {
    ModelWire wire;
    ModelReply reply;
    const char* reason;
  };
  // The raw rows carry status 200, so these failures can only be found in the body: it does not
  // parse, holds no choice or candidate, or holds a candidate without content. The reason given by
  // the service, where there is one, must reach the error text.
  const Case cases[] = {
      {ModelWire::kOpenAI, FakeModelServer::raw(200, "{not json", "application/json"), "not JSON"},
      {ModelWire::kOpenAI, FakeModelServer::raw(200, R"({"choices": []})", "application/json"),
       "no choices"},
      {ModelWire::kOpenAI,
       FakeModelServer::openai_message(
           {{"role", "assistant"}, {"content", nullptr}, {"refusal", "I can't help with that."}}),
       "refused to answer: I can't help with that."},
      {ModelWire::kGemini,
       FakeModelServer::raw(200, R"({"promptFeedback": {"blockReason": "SAFETY"}})",
                            "application/json"),
       "blocked the question (SAFETY)"},
      {ModelWire::kGemini,
       FakeModelServer::raw(200, R"({"candidates": [{"finishReason": "MAX_TOKENS"}]})",
                            "application/json"),
       "no answer (MAX_TOKENS)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // One flag picks both the fake that gets the reply and the model that asks; a mismatch would
    // leave the reply unused and test the wrong protocol.
    const bool is_openai = c.wire == ModelWire::kOpenAI;
    (is_openai ? openai_ : gemini_).push(c.reply);
    const Error e = thrown([&] { ai::invoke(is_openai ? openai() : gemini(), "p"); });
    EXPECT_EQ(e.kind, ErrorKind::kLlm);
    EXPECT_THAT(e.what(), HasSubstr(c.reason));
  }
}

// The request count includes the first attempt, and waits lie only between attempts, so each row
// has one wait fewer than requests.
struct RetryCase {
  const char* name;
  std::vector<ModelReply> replies;
  std::size_t requests;
  std::vector<std::chrono::nanoseconds> waits;
  bool answered;
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class Retry : public ModelService, public testing::WithParamInterface<RetryCase> {};

TEST_P(Retry, OverloadIsAskedAgainAFewTimesHonouringRetryAfter) {
  const RetryCase& c = GetParam();
  // Only the failures are queued. Once they are used up the fake gives its default reply, "OK",
  // which is how a row ends in an answer.
  for (const ModelReply& r : c.replies) openai_.push(r);
  bool answered = false;
  // Some rows succeed and others throw, so the error is caught here instead of through thrown(),
  // which would fail on success.
  try {
    answered = ai::message_text(ai::invoke(openai(), "p")) == "OK";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind, ErrorKind::kLlm);
    EXPECT_THAT(e.what(), HasSubstr("The AI service answered HTTP"));
  }
  EXPECT_EQ(answered, c.answered);
  EXPECT_EQ(openai_.requests().size(), c.requests);
  // Comparing the whole list checks the number and order of the waits as well as their length, and
  // that none follows the final attempt.
  EXPECT_EQ(ai_test::sleeps(), c.waits);
}

// A readable Retry-After replaces the back-off but is cut to 10 s, so 120 gives two waits of 10 s.
// A missing or unreadable one leaves the back-off in force, starting at 1 s and doubling to 2 s.
// Three attempts are the limit, and status 400 ends the call after one.
INSTANTIATE_TEST_SUITE_P(
    Cases, Retry,
    testing::Values(RetryCase{"429 with Retry-After seconds",
                              {FakeModelServer::openai_error(429, "Rate limit reached", "3")},
                              2,
                              {3s},
                              true},
                    RetryCase{"5xx without Retry-After backs off 1 s then 2 s",
                              {FakeModelServer::openai_error(503, "overloaded"),
                               FakeModelServer::openai_error(500, "oops")},
                              3,
                              {1s, 2s},
                              true},
                    RetryCase{"a long Retry-After is capped and the third 429 is final",
                              {FakeModelServer::openai_error(429, "slow down", "120"),
                               FakeModelServer::openai_error(429, "slow down", "120"),
                               FakeModelServer::openai_error(429, "slow down", "120")},
                              3,
                              {10s, 10s},
                              false},
                    RetryCase{"a client error is final at once",
                              {FakeModelServer::openai_error(400, "bad model")},
                              1,
                              {},
                              false},
                    RetryCase{"an unreadable Retry-After falls back to the back-off",
                              {FakeModelServer::openai_error(502, "gateway", "soon")},
                              2,
                              {1s},
                              true}));

TEST_F(ModelService, RetryAfterAsAnHttpDateIsTheTimeUntilThen) {
  // With the clock fixed, the wait is an exact 4 s; under the real clock the header's time would
  // be long past. The fixture's TearDown removes the override.
  clock::set_now_for_test([] {
    return std::chrono::system_clock::from_time_t(1445412480) - 4s;  // 07:28:00 GMT less 4 s
  });
  openai_.push(openai_.error(429, "later", "Wed, 21 Oct 2015 07:28:00 GMT"));
  EXPECT_EQ(ai::message_text(ai::invoke(openai(), "p")), "OK");
  EXPECT_EQ(ai_test::sleeps(), std::vector<std::chrono::nanoseconds>{4s});
}

TEST_F(ModelService, ErrorTextCarriesTheServiceMessageButNeverTheKey) {
  // One reply is enough here, as a 401 is not asked again.
  openai_.push(openai_.error(401, "Incorrect API key provided: sk-secret-1234."));
  const Error e = thrown([&] { ai::invoke(openai(), "p"); });
  EXPECT_STREQ(e.what(), "The AI service answered HTTP 401: Incorrect API key provided: ***.");
  // A 500 is retried, so the same reply is queued for each of the three attempts; with fewer, the
  // default reply would answer and no error would be thrown. The body is not JSON, so it is quoted
  // as it stands, with the key masked there too.
  gemini_.push(FakeModelServer::raw(500, "<html>upstream g-secret-5678 died</html>"));
  gemini_.push(FakeModelServer::raw(500, "<html>upstream g-secret-5678 died</html>"));
  gemini_.push(FakeModelServer::raw(500, "<html>upstream g-secret-5678 died</html>"));
  const Error g = thrown([&] { ai::invoke(gemini(), "p"); });
  EXPECT_STREQ(g.what(), "The AI service answered HTTP 500: <html>upstream *** died</html>");
}

// Covers two ways of getting no reply: a refused connection and a timeout. Both have the network
// kind, unlike an HTTP error status, which is an answer and may be retried.
TEST_F(ModelService, NoAnswerOnTheWireIsANetworkErrorAndIsNotRetried) {
  fixtures::RefusingPort refusing;
  ai::ChatModel refused = openai();
  refused.base_url = refusing.url() + "/v1";
  EXPECT_EQ(thrown([&] { ai::invoke(refused, "p"); }).kind, ErrorKind::kNetwork);

  // The reply comes after 1500 ms and the model waits 300 ms. The 1200 ms bound lies between them:
  // a call that sat out the delay would break it, while a slow machine still has 900 ms to spare.
  openai_.push(ModelReply{.body = openai_.text("late").body, .delay = 1500ms});
  ai::ChatModel impatient = openai();
  impatient.timeout = 300ms;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(thrown([&] { ai::invoke(impatient, "p"); }).kind, ErrorKind::kNetwork);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1200ms);
  // The refused call never reached this service, so the one request is the timed-out one, sent
  // once. The empty list of waits shows that neither failure led to a back-off.
  EXPECT_EQ(openai_.requests().size(), 1u);
  EXPECT_TRUE(ai_test::sleeps().empty());
}

}  // namespace
}  // namespace corvane
