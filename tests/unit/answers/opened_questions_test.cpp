// A question the rules leave open is the model's when AI is on, and is left unanswered and
// reported when it is off: one case for each kind of label the rules decline.
#include <gtest/gtest.h>

#include "answers/form.h"
#include "fixtures/fake_model_server.h"
#include "unit/ai/ai_test_env.h"
#include "unit/answers/sample_profile.h"

namespace corvane {
namespace {

using fixtures::FakeModelServer;

enum class Kind { kText, kTextarea, kSelect, kRadio };

struct Opened {
  const char* name;
  Kind kind;
  const char* label;
  std::vector<std::string> options;  // select and radio
  std::string reply;                 // the model's answer
};

std::ostream& operator<<(std::ostream& out, const Opened& o) { return out << o.name; }

const Opened kOpened[] = {
    {"OtherPersonsName", Kind::kText, "Emergency contact name", {}, "Grace Hopper"},
    {"OtherPersonsContact", Kind::kText, "Reference's email", {}, "grace@example.org"},
    {"CodeWithoutPostalWord", Kind::kText, "Employee referral code", {}, "REF-42"},
    {"SecondAddressLine", Kind::kText, "Address line 2", {}, "Suite 5"},
    {"StateAsVerb", Kind::kText, "Please state your reason for applying", {}, "Growth"},
    {"OtherPlatformLink", Kind::kText, "GitLab profile URL", {}, "https://gitlab.example/ada"},
    {"SourceQuestion",
     Kind::kText,
     "How did you hear about us? (LinkedIn, a friend, other)",
     {},
     "A friend"},
    {"YesNoInValueRow", Kind::kText, "Are you currently on a notice period?", {}, "No"},
    {"ForeignCurrency", Kind::kText, "Salary expectation in EUR", {}, "Open to discussion"},
    {"OtherCountryAuthorization",
     Kind::kRadio,
     "Are you legally authorized to work in Australia?",
     {"Yes", "No"},
     "No"},
    {"ApplicantPlaceWithoutCity", Kind::kText, "Where are you currently based?", {}, "Dallas"},
    {"UnmentionedLanguage",
     Kind::kSelect,
     "German language proficiency",
     {"Select an option", "Elementary", "Professional working proficiency", "Native"},
     "Elementary"},
    {"NotTheOwnSummary",
     Kind::kTextarea,
     "Give an executive summary of a project you led",
     {},
     "We rebuilt the engine."},
};

class OpenedQuestionBase : public ai_test::AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    ctx_.profile.current_city = "";  // the place question is open only without a saved city
  }

  // The bot hands answering its model only when AI is on.
  void use_ai(bool on) {
    if (on) {
      ctx_.ai =
          ai::AIClient{.model = {.model = "m", .api_key = "k", .base_url = model_.url() + "/v1"}};
    } else {
      ctx_.ai.reset();
    }
  }

  // What the field gets, as text ("" when it is left as it is).
  std::string answer(const Opened& o) {
    switch (o.kind) {
      case Kind::kText:
        return answers::form::fill_text(ctx_, o.label, "Boston, MA", "A job.").answer;
      case Kind::kTextarea:
        return answers::form::fill_textarea(ctx_, o.label, "A job.");
      case Kind::kSelect:
      case Kind::kRadio: {
        const auto configured = o.kind == Kind::kSelect
                                    ? answers::field_rules::select_rule(
                                          o.label, ctx_.profile, "Boston, MA", o.options.front())
                                    : answers::field_rules::radio_rule(o.label, ctx_.profile);
        const auto pick = answers::form::pick_option(ctx_, o.label, o.label, configured, o.options,
                                                     true, std::string("A job."));
        return pick.index ? o.options[*pick.index] : "";
      }
    }
    return "";
  }

  answers::form::OpenQuestions open_;
  answers::form::Context ctx_{.profile = answers_test::sample_profile(), .questions = &open_};
  FakeModelServer model_;
};

class OpenedQuestion : public OpenedQuestionBase, public testing::WithParamInterface<Opened> {};

class OpenedQuestionFigures : public OpenedQuestionBase {};

TEST_P(OpenedQuestion, ReachesTheModelWithAIOn) {
  const Opened& o = GetParam();
  use_ai(true);
  model_.set_default(model_.text(o.reply));
  std::string got;
  console([&] { got = answer(o); });
  EXPECT_EQ(got, o.reply);
  const auto requests = model_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].prompt().find(o.label), std::string::npos) << requests[0].prompt();
}

TEST_P(OpenedQuestion, IsLeftOpenAndReportedWithAIOff) {
  const Opened& o = GetParam();
  use_ai(false);
  std::string got;
  console([&] { got = answer(o); });
  EXPECT_EQ(got, "");
  EXPECT_TRUE(model_.requests().empty());
  if (o.kind == Kind::kText || o.kind == Kind::kTextarea) {
    // Select and radio records are reported by the page walk, which knows the record text.
    EXPECT_TRUE(open_.unanswered.contains(o.label));
  }
}

// The model is told the profile's figures with their units, and a figure it gives goes through
// the checks the rules' figures do: a pay figure in a unit the profile holds none in stands only
// where the user's own texts state it, and years in a field are never the total.
TEST_F(OpenedQuestionFigures, AModelsFigureStandsOnlyWhereTheProfileBacksIt) {
  use_ai(true);
  struct Row {
    const char* label;
    const char* own_text;
    const char* reply;
    const char* typed;  // "" when the figure is refused
  };
  for (const Row& row : std::vector<Row>{
           {"Salary expectation in EUR", "", "95000", ""},
           {"Salary expectation in EUR", "In Germany I would expect EUR 95,000.", "95000", "95000"},
           {"Desired hourly rate", "Freelance rate: 60 per hour.", "60", "60"},
           {"Desired hourly rate", "", "58", ""},
           {"How many years of Rust experience do you have?", "", "7", ""},
           {"How many years of Rust experience do you have?", "", "2", "2"},
       }) {
    SCOPED_TRACE(std::string(row.label) + " / " + row.own_text + " / " + row.reply);
    ctx_.profile.user_information_all = row.own_text;
    model_.set_default(model_.text(row.reply));
    std::string got;
    console([&] { got = answers::form::fill_text(ctx_, row.label, "", "A job.").answer; });
    EXPECT_EQ(got, row.typed);
  }
  const auto requests = model_.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_NE(requests.back().prompt().find("Total years of professional experience: 7"),
            std::string::npos)
      << requests.back().prompt();
  EXPECT_NE(requests.back().prompt().find("Notice period: 45 days"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, OpenedQuestion, testing::ValuesIn(kOpened),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace corvane
