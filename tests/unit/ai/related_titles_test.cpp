// Related job titles: the one chat request, reading its array, and the offline variants that
// stand in whenever the model gives nothing usable.
#include "ai/related_titles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/fake_model_server.h"
#include "search/expansion.h"
#include "unit/ai/ai_test_env.h"

namespace corvane {
namespace {

using fixtures::FakeModelServer;
using nlohmann::json;
using testing::ElementsAre;
using Titles = std::vector<std::string>;

// Ends in a blank because the reason follows on the same line.
constexpr const char* kWarning =
    "Couldn't get related job titles from the AI, using simple variants instead. ";

// Two titles, so that the request shows how they are joined: "Software Engineer; Data Analyst".
const Titles kBase = {"Software Engineer", "Data Analyst"};

class RelatedTitles : public ai_test::AiTest {
 protected:
  void use(const std::string& secrets) { overlay(R"({"secrets": )" + secrets + "}"); }
  // The address ends in two extra slashes on purpose. The requests must still arrive at
  // /v1/chat/completions, which shows that trailing slashes are removed before the path is added.
  std::string ai_on() const {
    return R"({"use_AI": true, "llm_model": "m1", "llm_api_key": "sk-r", "llm_api_url": ")" +
           service_.url() + R"(/v1//"})";
  }
  FakeModelServer service_;
};

// Of the five entries two survive. "software engineer" repeats a base title in other letter case,
// "<b>Boss</b>" contains markup and 7 is not a string, so these are dropped; "Platform Engineer!"
// is kept without its exclamation mark. The code fence around the array must not get in the way.
TEST_F(RelatedTitles, AsksOnceAndKeepsTheCleanedTitlesOfTheArray) {
  use(ai_on());
  service_.push(
      service_.text("```json\n[\"Backend Developer\", \"software engineer\", \"<b>Boss</b>\", 7, "
                    "\"Platform Engineer!\"]\n```"));
  Titles titles;
  EXPECT_EQ(console([&] { titles = ai::related_search_titles(kBase, secrets()); }), "");
  EXPECT_THAT(titles, ElementsAre("Backend Developer", "Platform Engineer"));
  const auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/v1/chat/completions");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-r");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  // The body is compared as a whole, so an added field fails too. The extra pair of braces after
  // "messages" makes an array holding one object; without it the message would be a bare object.
  const json expected = {
      {"model", "m1"},
      {"temperature", 0},
      {"max_tokens", 200},
      {"messages",
       {{{"role", "user"},
         {"content",
          "Someone is searching LinkedIn for these job titles: Software Engineer; Data Analyst. "
          "List up to 8 OTHER job titles in the same field and at a similar seniority that they "
          "should also search for. Reply with ONLY a JSON array of strings."}}}}};
  EXPECT_EQ(requests[0].json, expected);
}

struct FallbackCase {
  const char* name;
  std::string secrets;  // "" : the AI settings of the fixture
  // Empty where no request is expected, so nothing is queued.
  std::optional<fixtures::ModelReply> reply;
  // Zero means the service must not be contacted; one also rules out a retry.
  std::size_t requests;
  bool warned;
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class RelatedTitlesFallback : public RelatedTitles,
                              public testing::WithParamInterface<FallbackCase> {};

// Whatever goes wrong, the caller gets the offline variants and no exception. Only the warning
// tells a failed request from AI that is off or has no address.
TEST_P(RelatedTitlesFallback, GivesTheOfflineVariants) {
  const FallbackCase& c = GetParam();
  use(c.secrets.empty() ? ai_on() : c.secrets);
  if (c.reply) service_.push(*c.reply);
  Titles titles;
  const std::string out = console([&] { titles = ai::related_search_titles(kBase, secrets()); });
  EXPECT_EQ(titles, search::expansion::related_title_variants(kBase));
  // Without this, the comparison above would also pass if both lists were empty.
  EXPECT_FALSE(titles.empty());
  EXPECT_EQ(service_.requests().size(), c.requests);
  if (c.warned) {
    EXPECT_THAT(out, testing::StartsWith(kWarning));
    // Exactly one newline: the warning and its reason share a single line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  } else {
    EXPECT_EQ(out, "");
  }
}

// The last row is the subtle one. The array is readable but cleaning leaves nothing of it, so the
// variants are used without a warning, because the request itself succeeded.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelatedTitlesFallback,
    testing::Values(
        FallbackCase{"AI off", R"({"use_AI": false})", std::nullopt, 0, false},
        FallbackCase{"no address", R"({"use_AI": true, "llm_api_url": "  "})", std::nullopt, 0,
                     false},
        FallbackCase{"an error status is not retried", "",
                     FakeModelServer::openai_error(503, "busy", "1"), 1, true},
        FallbackCase{"no array in the reply", "", FakeModelServer::openai_text("Try Developer"), 1,
                     true},
        FallbackCase{"a broken array", "", FakeModelServer::openai_text("[\"Developer\""), 1, true},
        FallbackCase{"a reply that is not the protocol's", "",
                     FakeModelServer::raw(200, "{\"choices\": []}", "application/json"), 1, true},
        FallbackCase{"nothing usable is no failure", "",
                     FakeModelServer::openai_text("[\"Software Engineer\", \"x\"]"), 1, false}));

// The configured address is used as it stands, without an added /v1, and the warning names the
// full URL that was tried.
TEST_F(RelatedTitles, AnUnreachableServiceIsWarnedAbout) {
  fixtures::RefusingPort refusing;
  use(R"({"use_AI": true, "llm_api_url": ")" + refusing.url() + R"("})");
  Titles titles;
  const std::string out = console([&] { titles = ai::related_search_titles(kBase, secrets()); });
  EXPECT_EQ(titles, search::expansion::related_title_variants(kBase));
  EXPECT_THAT(out, testing::StartsWith(std::string(kWarning) + "POST " + refusing.url() +
                                       "/chat/completions failed"));
}

// The address points at a working service, so only the provider setting can keep the request back.
// Sending it would hand the Google key to another service.
TEST_F(RelatedTitles, TheGeminiKeyIsNeverSentToTheOpenAIAddress) {
  use(R"({"use_AI": true, "ai_provider": "gemini", "llm_api_key": "google-key",
          "llm_api_url": ")" +
      service_.url() + R"(/v1"})");
  EXPECT_EQ(ai::related_search_titles(kBase, secrets()),
            search::expansion::related_title_variants(kBase));
  EXPECT_TRUE(service_.requests().empty());
}

// A hosted connection and settings with a null model and an empty key must lead to the same
// request: model "default" and the marker key. In the first half the user's own key must not be
// sent.
TEST_F(RelatedTitles, HostedConnectionAndMissingModel) {
  start(service_.url());
  use(R"({"use_AI": false, "llm_api_key": "sk-mine"})");
  service_.push(service_.text("[\"Backend Developer\"]"));
  EXPECT_THAT(ai::related_search_titles(kBase, secrets()), ElementsAre("Backend Developer"));
  start("");
  use(R"({"use_AI": true, "llm_model": null, "llm_api_key": "", "llm_api_url": ")" +
      service_.url() + R"(/v1"})");
  service_.push(service_.text("[\"Backend Developer\"]"));
  // The titles are ignored here; only the recorded request matters.
  ai::related_search_titles(kBase, secrets());
  const auto requests = service_.requests();
  // The service keeps both requests, so one loop can check the two halves.
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.json.at("model"), "default");
    EXPECT_EQ(request.header("Authorization"), "Bearer none-given");
  }
}

}  // namespace
}  // namespace corvane
