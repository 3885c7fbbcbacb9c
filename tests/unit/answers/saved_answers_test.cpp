// A question the user answered in the panel gets that answer before the rules and the model: a
// choice snapped to the form's own options, never guessed when the options changed.
#include <gtest/gtest.h>

#include "answers/form.h"
#include "unit/ai/ai_test_env.h"
#include "unit/answers/sample_profile.h"

namespace corvane {
namespace {

using store::answer_memory::question_key;

// One saved choice against one form's option list. The expected index counts from 0 over the whole
// list, a leading "Select an option" included, which is why the first row expects 2 and not 1.
struct SnapRow {
  const char* saved;
  std::vector<std::string> options;
  std::optional<std::size_t> expected;  // nullopt: left open
};

TEST(SavedAnswers, AChoiceSnapsToTheOfferedOptionOrStaysOpen) {
  const std::vector<SnapRow> rows = {
      {"Intermediate", {"Select an option", "Beginner", "Intermediate", "Expert"}, 2},
      {"Intermediate", {"Expert", "Intermediate", "Beginner"}, 1},  // reordered
      {"  Intermediate ", {"Beginner", "Intermediate"}, 1},         // blanks folded
      {"intermediate", {"Beginner", "Intermediate"}, 1},            // case, by option matching
      {"3-5 years", {"0-2 years", "3-5 years", "6+ years"}, 1},
      {"Yes", {"No", "Yes, I have"}, 1},
      {"No", {"Yes", "No"}, 1},
      // No longer offered: the question is open again rather than guessed.
      {"Intermediate", {"Beginner", "Advanced"}, std::nullopt},
      {"Yes", {"No, I do not", "Maybe"}, std::nullopt},
      {"3-5 years", {"0-2 years", "6+ years"}, std::nullopt},
  };
  for (const SnapRow& row : rows) {
    // Names the saved text in a failure message, since the loop would otherwise not tell which row
    // broke.
    SCOPED_TRACE(row.saved);
    EXPECT_EQ(answers::form::pick_saved_option(row.saved, row.options), row.expected);
  }
}

TEST(SavedAnswers, ACheckBoxGroupTicksOnlyWhatWasSaved) {
  const std::vector<std::string> options = {"SQL", "Go", "python ", "Python 2"};
  // Indexes come back in the options' order, not the saved order: "SQL" is 0 and "python " is 2,
  // with case and the trailing blank ignored. "Python 2" at 3 stays unticked, so a shared
  // beginning is not enough here.
  EXPECT_EQ(answers::form::saved_ticks({"Python", "SQL"}, options),
            (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(answers::form::saved_ticks({"Rust"}, options), std::vector<std::size_t>{});
  // Neither "python " nor "Python 2" stands in for "Python 3"; no match means an empty list, not a
  // nearest box.
  EXPECT_EQ(answers::form::saved_ticks({"Python 3"}, options), std::vector<std::size_t>{});
}

// The context holds pointers to the two stores beside it, so an answer a test puts in saved_ later
// is seen without rebuilding ctx_, and what the fill functions record shows up in open_. Each test
// gets its own fixture, so nothing carries over.
class SavedAnswerUse : public ai_test::AiTest {
 protected:
  answers::form::OpenQuestions open_;
  store::answer_memory::SavedAnswers saved_;
  answers::form::Context ctx_{
      .profile = answers_test::sample_profile(),
      .questions = &open_,
      .saved = &saved_,
      .job = {.title = "Engineer", .company = "Acme", .link = "https://x/1"}};
};

// Saved labels need not match the form's letter for letter: the form adds " *" to one question and
// drops the "?" from the other, and both are still found.
TEST_F(SavedAnswerUse, TextKindsAreTypedAsSavedAndNamedInTheLog) {
  saved_[question_key("Emergency contact name", "text")] = {"Grace Hopper"};
  saved_[question_key("Why do you want this job?", "textarea")] = {"Engines."};
  answers::form::TextFill fill;
  // The console helper returns the printed text, so the fill result has to leave the lambda
  // through a captured variable.
  const std::string log = console(
      [&] { fill = answers::form::fill_text(ctx_, "Emergency contact name *", "Boston", {}); });
  EXPECT_EQ(fill.answer, "Grace Hopper");
  EXPECT_NE(log.find("saved answer"), std::string::npos) << log;
  std::string typed;
  console([&] { typed = answers::form::fill_textarea(ctx_, "Why do you want this job", {}); });
  EXPECT_EQ(typed, "Engines.");
  // A question met by a saved answer is recorded neither as unanswered nor as a sighting.
  EXPECT_TRUE(open_.unanswered.empty());
  EXPECT_TRUE(open_.sightings.empty());
}

// The kind is part of the key, so an answer saved for a "select" is not typed into a text field
// with the same label. The question is recorded as a sighting instead, with its label, kind and
// job.
TEST_F(SavedAnswerUse, ASavedAnswerOfAnotherKindIsNotThisQuestions) {
  saved_[question_key("Emergency contact name", "select")] = {"Grace Hopper"};
  answers::form::TextFill fill;
  console([&] { fill = answers::form::fill_text(ctx_, "Emergency contact name", "Boston", {}); });
  EXPECT_EQ(fill.answer, "");
  // Has to stop the test on failure, because front() on an empty vector is undefined.
  ASSERT_EQ(open_.sightings.size(), 1u);
  const store::answer_memory::Sighting& sighting = open_.sightings.front();
  EXPECT_EQ(sighting.label, "Emergency contact name");
  EXPECT_EQ(sighting.kind, "text");
  EXPECT_TRUE(sighting.options.empty());
  EXPECT_EQ(sighting.job.company, "Acme");
  EXPECT_EQ(sighting.job.link, "https://x/1");
}

// A saved answer comes before the rules: the user said it for this very question.
TEST_F(SavedAnswerUse, ComesBeforeTheRules) {
  // The sample profile has a notice period of 45, so getting this sentence back shows that the
  // saved text won over the profile's figure.
  saved_[question_key("Notice period", "text")] = {"Negotiable, up to 2 months"};
  answers::form::TextFill fill;
  console([&] { fill = answers::form::fill_text(ctx_, "Notice period", "Boston", {}); });
  EXPECT_EQ(fill.answer, "Negotiable, up to 2 months");
  EXPECT_FALSE(fill.rule.leave_alone);
}

}  // namespace
}  // namespace corvane
