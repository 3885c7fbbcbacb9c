// Skill extraction: the structured request, the plain fallback and its JSON readings, and the
// error records, against fake services on loopback.
#include "ai/skills.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/fake_model_server.h"
#include "unit/ai/ai_test_env.h"

namespace corvane {
namespace {

using fixtures::FakeModelServer;
using fixtures::ModelWire;
using nlohmann::json;
using testing::HasSubstr;

// The reason for the fallback follows on the same line, hence the blank at the end.
constexpr const char* kWarning =
    "Structured skill extraction unavailable, falling back to plain parsing. ";

// The expected schema text for each field. Every entry must stay a pair that begins with a string,
// or the JSON library builds an array instead of an object. Entries are looked up by name, so
// their order here proves nothing; the tests check order through the dumped result and
// propertyOrdering.
const json kFieldDescriptions = {
    {"tech_stack", "Programming languages, frameworks, libraries, databases and tools"},
    {"technical_skills",
     "Technical expertise beyond specific tools (system design, data engineering, ...)"},
    {"other_skills", "Non-technical / soft skills (communication, leadership, teamwork, ...)"},
    {"required_skills", "Skills explicitly listed as required or expected"},
    {"nice_to_have", "Skills listed as preferred or beneficial but not mandatory"},
};

class Skills : public ai_test::AiTest {
 protected:
  // Names no provider and relies on the default, which must be the OpenAI route for the requests
  // to reach openai_. The result is an optional because extract_skills also accepts a missing
  // client.
  std::optional<ai::AIClient> openai_client() const {
    return ai::AIClient{
        .model = {.model = "gpt-test", .api_key = "sk-test", .base_url = openai_.url() + "/v1"}};
  }
  FakeModelServer openai_{ModelWire::kOpenAI};
};

// The reply puts nice_to_have first and leaves three lists out. The result must still have all
// five in field order, the missing ones empty, so callers can count on a fixed shape.
TEST_F(Skills, StructuredOutputGivesTheFiveListsInFieldOrder) {
  openai_.push(openai_.text(R"({"nice_to_have": ["Kafka"], "tech_stack": ["Go", "PostgreSQL"]})"));
  // An ordered type, since plain json sorts its keys and would hide a wrong order in the dump.
  nlohmann::ordered_json skills;
  EXPECT_EQ(console([&] { skills = ai::extract_skills(openai_client(), "We need Go."); }), "");
  EXPECT_EQ(skills.dump(),
            R"({"tech_stack":["Go","PostgreSQL"],"technical_skills":[],"other_skills":[],)"
            R"("required_skills":[],"nice_to_have":["Kafka"]})");
  const auto requests = openai_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string prompt = requests[0].prompt();
  EXPECT_THAT(prompt, testing::StartsWith("\nYou are a job requirements extractor and "
                                          "classifier. Your task is to extract all skills"));
  EXPECT_THAT(prompt, testing::EndsWith("but not mandatory.\n\nJOB DESCRIPTION:\nWe need Go.\n"));
  const json& schema = requests[0].json.at("response_format").at("json_schema");
  EXPECT_EQ(schema.at("name"), "ExtractedSkills");
  EXPECT_EQ(schema.at("description"),
            "Skills extracted from a job description and grouped into five buckets.");
  const json& properties = schema.at("schema").at("properties");
  // The loop below checks only the names it knows, so the count is what catches an extra property.
  ASSERT_EQ(properties.size(), 5u);
  for (const auto& [name, description] : kFieldDescriptions.items()) {
    EXPECT_EQ(properties.at(name).at("description"), description) << name;
  }
}

// The two replies are used one after the other, the first for the structured request and the
// second for the plain one.
struct FallbackCase {
  const char* name;
  fixtures::ModelReply structured;  // what the structured request gets
  std::string plain;                // the plain reply
  // Compared with a compact dump, so it has to be written without blanks between tokens.
  const char* result;
  const char* warning_reason;
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class SkillsFallback : public Skills, public testing::WithParamInterface<FallbackCase> {};

// A failed structured request costs exactly one more request with the same prompt but no
// response_format, so a service that rejects that field can still answer. The warning is the only
// output, even when the plain reply is not JSON.
TEST_P(SkillsFallback, PlainReplyIsParsedAsJson) {
  const FallbackCase& c = GetParam();
  openai_.push(c.structured);
  openai_.push(openai_.text(c.plain));
  nlohmann::ordered_json skills;
  const std::string out =
      console([&] { skills = ai::extract_skills(openai_client(), "We need Go."); });
  EXPECT_EQ(skills.dump(), c.result);
  EXPECT_EQ(out, std::string(kWarning) + c.warning_reason + "\n");
  const auto requests = openai_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].json.contains("response_format"));
  EXPECT_FALSE(requests[1].json.contains("response_format"));
  EXPECT_EQ(requests[1].prompt(), requests[0].prompt());
}

// A plain reply is passed on as parsed and not shaped into the five lists: {"tech_stack": ["Go"]}
// gains no empty lists, and the bare array ["Go", "SQL"] stays an array. Callers must be ready for
// both, and for the error record of the last row. The second row falls back although the service
// answered, because tech_stack is a string there and not a list.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkillsFallback,
    testing::Values(
        FallbackCase{"structured output refused by the service",
                     FakeModelServer::openai_error(400, "response_format is not supported"),
                     R"({"tech_stack": ["Go"]})", R"({"tech_stack":["Go"]})",
                     "The AI service answered HTTP 400: response_format is not supported"},
        FallbackCase{"a structured reply that does not fit",
                     FakeModelServer::openai_text(R"({"tech_stack": "Go"})"), R"(["Go", "SQL"])",
                     R"(["Go","SQL"])",
                     "The model's reply does not fit ExtractedSkills: tech_stack is not a list."},
        FallbackCase{
            "a plain reply that is not JSON", FakeModelServer::openai_error(400, "unsupported"),
            "Sure! Go and SQL.",
            R"({"error":"Unable to parse the response as JSON","data":"Sure! Go and SQL."})",
            "The AI service answered HTTP 400: unsupported"}));

// Nothing listens at the address, so the plain request fails like the structured one. The
// exception must not reach the caller; its text becomes the only member of the record, without the
// data member that an unreadable reply gets.
TEST_F(Skills, BothRequestsFailingGiveTheErrorRecordAndAReport) {
  fixtures::RefusingPort refusing;
  const std::optional<ai::AIClient> unreachable =
      ai::AIClient{.model = {.model = "m", .api_key = "k", .base_url = refusing.url() + "/v1"}};
  nlohmann::ordered_json skills;
  const std::string out = console([&] { skills = ai::extract_skills(unreachable, "Go."); });
  ASSERT_TRUE(skills.is_object());
  ASSERT_EQ(skills.size(), 1u);
  EXPECT_THAT(skills.at("error").get<std::string>(),
              HasSubstr("POST " + refusing.url() + "/v1/chat/completions failed"));
  EXPECT_THAT(out, testing::StartsWith(kWarning));
  // The leading newline puts the report on a line of its own after the warning, so both failures
  // can be seen in the log.
  EXPECT_THAT(out, HasSubstr("\nCould not extract skills from the job description.\n"));
}

// The client is usable, so the empty description alone must stop the request.
TEST_F(Skills, EmptyDescriptionAsksNothing) {
  EXPECT_EQ(ai::extract_skills(openai_client(), "").dump(),
            R"({"error":"AI client unavailable or empty job description."})");
  EXPECT_TRUE(openai_.requests().empty());
}

// The same record has to come back over the other protocol, with missing lists filled in as
// before.
TEST_F(Skills, GeminiBindsTheRecordThroughItsResponseSchema) {
  FakeModelServer gemini(ModelWire::kGemini);
  // The client below has no base_url, so this variable is what leads the request to the fake
  // service; it must be set before the call.
  const testing_support::ScopedEnv url("CORVANE_GEMINI_URL", gemini.url() + "/v1beta");
  gemini.push(gemini.text(R"({"tech_stack": ["Go"], "required_skills": ["Go"]})"));
  const std::optional<ai::AIClient> client = ai::AIClient{
      .model = {
          .provider = ai::Provider::kGoogleGenAI, .model = "gemini-test", .api_key = "g-key"}};
  EXPECT_EQ(ai::extract_skills(client, "We need Go.").dump(),
            R"({"tech_stack":["Go"],"technical_skills":[],"other_skills":[],)"
            R"("required_skills":["Go"],"nice_to_have":[]})");
  const json config = gemini.requests().at(0).json.at("generationConfig");
  EXPECT_EQ(config.at("responseMimeType"), "application/json");
  // Five plain strings make a JSON array, so this comparison checks the order of the fields as
  // well as their names.
  EXPECT_EQ(
      config.at("responseSchema").at("propertyOrdering"),
      json({"tech_stack", "technical_skills", "other_skills", "required_skills", "nice_to_have"}));
}

}  // namespace
}  // namespace corvane
