// The model's second look at a fit score: what it is asked, which replies are taken, and that a
// failing model leaves the rules' score standing, against a fake service on loopback.
#include "ai/fit_review.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures/fake_model_server.h"
#include "unit/ai/ai_test_env.h"

namespace corvane {
namespace {

using fixtures::FakeModelServer;
using fixtures::ModelWire;
using testing::HasSubstr;

// Each test gives a fake OpenAI-style server its replies, calls ai::review_fit through review(),
// and checks the returned opinion, the recorded request or the log. The client's base URL comes
// from that server, so a reply has to be set before review() runs. Because review() sends the same
// facts, posting, score and reason each time, a test varies only the model's side. An empty
// optional stands alike for a refused reply, a failed call and an absent client.
class FitReview : public ai_test::AiTest {
 protected:
  std::optional<ai::AIClient> client() const {
    return ai::AIClient{
        .model = {.model = "gpt-test", .api_key = "sk-test", .base_url = model_.url() + "/v1"}};
  }
  // The score passed in, 70, is one that no fake reply uses, so a result such as 64 must have come
  // from the model and not from the input.
  std::optional<ai::FitOpinion> review() const {
    return ai::review_fit(client(), "Python, SQL, 6 years", "Title: Data Engineer\n\nWe use Go.",
                          70, "Title matches \"Data Engineer\"");
  }
  FakeModelServer model_{ModelWire::kOpenAI};
};

TEST_F(FitReview, AsksWithTheFactsThePostingAndTheRulesView) {
  model_.push(model_.text(R"({"score": 64, "reason": "You lack Go, which it uses daily."})"));
  const auto opinion = review();
  ASSERT_TRUE(opinion.has_value());
  EXPECT_EQ(opinion->score, 64);
  EXPECT_EQ(opinion->reason, "You lack Go, which it uses daily.");
  const auto requests = model_.requests();
  // This has to be an ASSERT: requests[0] is read next, and with an empty list that would be out
  // of bounds.
  ASSERT_EQ(requests.size(), 1u);
  const std::string prompt = requests[0].prompt();
  EXPECT_THAT(prompt, HasSubstr("gave the score 70 out of 100 with this reason: Title matches "
                                "\"Data Engineer\""));
  EXPECT_THAT(prompt, HasSubstr("SEEKER'S FACTS:\nPython, SQL, 6 years\n"));
  EXPECT_THAT(prompt, HasSubstr("JOB POSTING:\nTitle: Data Engineer\n\nWe use Go.\n"));
  EXPECT_THAT(prompt, HasSubstr(R"({"score": <whole number 0-100>)"));
}

TEST_F(FitReview, OnlyAWholeScoreAndOneLineReasonAreTaken) {
  // A nullopt means the whole opinion is dropped, not just its bad half: {"score": 55} has a valid
  // score but no reason. The bounds are inclusive, so 0 and 100 pass while -1 and 101 do not.
  const std::pair<std::string, std::optional<int>> replies[] = {
      {"```json\n{\"score\": 55, \"reason\": \"Fair.\"}\n```", 55},
      {R"({"score": 0, "reason": "No."})", 0},
      {R"({"score": 100, "reason": "Yes."})", 100},
      {R"({"score": 101, "reason": "Too high."})", std::nullopt},
      {R"({"score": -1, "reason": "Too low."})", std::nullopt},
      {R"({"score": 55.5, "reason": "A fraction."})", std::nullopt},
      {R"({"score": "55", "reason": "Text."})", std::nullopt},
      {R"({"score": 55, "reason": "Two\nlines."})", std::nullopt},
      {R"({"score": 55, "reason": "   "})", std::nullopt},
      {R"({"score": 55})", std::nullopt},
      {"I think it fits well.", std::nullopt},
      {R"({"score": 55, "reason": ")" + std::string(300, 'x') + "\"}", std::nullopt},
  };
  for (const auto& [reply, score] : replies) {
    model_.push(model_.text(reply));
    const auto opinion = review();
    EXPECT_EQ(opinion ? std::optional<int>(opinion->score) : std::nullopt, score) << reply;
  }
}

TEST_F(FitReview, AFailingModelOrNoneLeavesTheRulesScore) {
  model_.set_default(model_.error(400, "bad request"));
  EXPECT_FALSE(review().has_value());
  EXPECT_FALSE(ai::review_fit(std::nullopt, "facts", "posting", 50, "reason").has_value());
  EXPECT_THAT(testing_support::read_text(dir_ / "log.txt"),
              HasSubstr("The AI could not review the job's fit; the rules' score stands."));
}

}  // namespace
}  // namespace corvane
