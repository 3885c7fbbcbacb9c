// The run's start values come from one settings snapshot, read before the settings check.
#include "bot/run_state.h"

#include <gtest/gtest.h>

#include "fixtures/test_support.h"

namespace corvane {
namespace {

class RunStateStart : public testing::Test {
 protected:
  void SetUp() override { testing_support::use_data_dir(dir_.path()); }
  settings::Snapshot with_overlay(std::string_view text) {
    testing_support::write_text(dir_ / "user_config.json", text);
    return settings::read_snapshot();
  }
  testing_support::TempDir dir_;
};

// Values of the wrong kind must not stop the start: the check that runs next explains them.
TEST_F(RunStateStart, WrongKindsReadAsDefaultsSoTheCheckCanExplainThem) {
  const auto config = with_overlay(R"({
      "settings": {"run_in_background": "yes", "run_non_stop": 1, "ask_before_submit": "True"},
      "questions": {"desired_salary": "60k", "current_ctc": 1.5, "notice_period": null,
                    "pause_before_submit": "no"},
      "personals": {"first_name": 7, "last_name": " Lovelace ", "current_city": [" Dubai "]},
      "search": {"on_site": "Remote", "experience_level": ["Entry level", 3]}})");
  bot::RunState s;
  ASSERT_NO_THROW(bot::init_run_state(s, config, /*interactive_session=*/true));
  EXPECT_FALSE(s.runs_non_stop());
  EXPECT_FALSE(s.config->settings.ask_before_submit);
  EXPECT_TRUE(s.pause_before_submit);  // its default, in an interactive session
  EXPECT_EQ(s.derived.desired_salary, "0");
  EXPECT_EQ(s.derived.current_ctc, "0");
  EXPECT_EQ(s.derived.notice_period, "30");
  EXPECT_EQ(s.derived.full_name, " Lovelace");  // no first name: the default is empty
  EXPECT_EQ(s.current_city, "");
  EXPECT_TRUE(s.on_site.empty());
  EXPECT_TRUE(s.experience_level.empty());  // one element of another kind: the whole default
  // The run keeps the very snapshot it started from.
  EXPECT_EQ(s.config.sections.get(), config.sections.get());
}

// Answering gets the profile from the run's snapshot and the derived values, and the model only
// when AI is on.
TEST_F(RunStateStart, AnswerContextCarriesTheProfileAndTheModelOnlyWithAIOn) {
  const char* overlay = R"({"personals": {"first_name": "Ada", "last_name": "Lovelace",
                                          "phone_number": "5550100"},
                            "questions": {"desired_salary": 1200000},
                            "secrets": {"use_AI": %s}})";
  for (const bool ai_on : {false, true}) {
    SCOPED_TRACE(ai_on);
    char text[512];
    std::snprintf(text, sizeof text, overlay, ai_on ? "true" : "false");
    bot::RunState run;
    bot::init_run_state(run, with_overlay(text), false);
    run.ai_client = ai::AIClient{.model = {.model = "m"}};
    const answers::form::Context ctx = bot::answer_context(run);
    EXPECT_EQ(ctx.profile.full_name, "Ada Lovelace");
    EXPECT_EQ(ctx.profile.phone_number, "5550100");
    EXPECT_EQ(ctx.profile.desired_salary_lakhs, "12.0");
    EXPECT_EQ(ctx.ai.has_value(), ai_on);
    EXPECT_EQ(ctx.questions, &run.questions);
  }
}

}  // namespace
}  // namespace corvane
