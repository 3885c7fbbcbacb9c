// The answering graph: prompts character for character, routing, snapping a reply to one
// option, reading several choices, and answers through a fake service on loopback.
#include "ai/answering.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/fake_model_server.h"
#include "unit/ai/ai_test_env.h"

namespace corvane {
namespace {

using fixtures::FakeModelServer;
using testing::HasSubstr;
using testing::Not;
using Options = std::vector<std::string>;

// Follows a question from prompt to answer. The first tests call the pure steps directly: building
// and filling the prompt, routing by question type, and trimming or snapping a reply. The fixture
// tests then run answer_question and pick_many against a fake service, queueing a reply before the
// call and reading the recorded request and the console output after it. Failures there turn into
// empty results plus a log line, so the output is what tells a failed call from an empty reply.
constexpr const char* kAnswerFailure = "Could not generate an AI answer for a question.";

TEST(BuildPrompt, FillsTheTemplateAndAppendsDescriptionAndNumberedOptions) {
  const ai::AnswerState state{.question = "How many years of Python do you have?",
                              .options = Options{"1-2 years", "3-5 years", "5+"},
                              .question_type = "text",  // options are listed whatever the type
                              .job_description = "We build APIs.",
                              .user_information = "Five years of Python at Acme."};
  // Each appended piece opens with two newlines and ends without one. The template itself already
  // ends in a newline after the question, which is why two blank lines come before the job
  // description but only one before the options.
  EXPECT_EQ(
      ai::build_prompt(state),
      "\n"
      "You are helping a job seeker fill in a job-application form. Answer the single question "
      "below the way the applicant would, in the first person, using the applicant's information "
      "whenever it is relevant.\n"
      "\n"
      "Formatting rules:\n"
      "- If the question asks for a number, a count, or years/months of experience, reply with "
      "just the number (for example: 3).\n"
      "- If it is a yes/no question, reply with exactly \"Yes\" or \"No\".\n"
      "- If it asks for a short answer, reply in a single sentence.\n"
      "- If it asks for a longer or free-text answer, reply with a natural, well-structured "
      "response of at most 350 characters.\n"
      "- Never repeat the question, never add labels, never add commentary. Return only the answer "
      "itself.\n"
      "\n"
      "Applicant information:\n"
      "Five years of Python at Acme.\n"
      "\n"
      "Question:\n"
      "How many years of Python do you have?\n"
      "\n"
      "\n"
      "Job description:\n"
      "We build APIs.\n"
      "\n"
      "This is a multiple-choice question. Pick the option that is true for the applicant (if "
      "nothing fits exactly, the closest honest one). Reply with ONLY the option's number.\n"
      "1. 1-2 years\n"
      "2. 3-5 years\n"
      "3. 5+");
}

// A value can be missing in several ways: unset, empty, or, for the job description, the word
// "Unknown". All of them drop the piece, except that the applicant section stays and reads N/A.
TEST(BuildPrompt, PiecesAreLeftOutWhenTheirValuesAreMissing) {
  struct Case {
    ai::AnswerState state;
    const char* applicant;
  };
  // The last row puts braces in the applicant's text, which comes before the question in the
  // template. If filled-in text were scanned again, "Q?" would land inside it.
  const Case cases[] = {
      {{.question = "Q?", .job_description = "Unknown"}, "N/A"},
      {{.question = "Q?", .options = Options{}, .job_description = "", .user_information = ""},
       "N/A"},
      {{.question = "Q?", .user_information = "Me {} and {}"}, "Me {} and {}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.applicant);
    const std::string prompt = ai::build_prompt(c.state);
    // Matching the end of the prompt shows that nothing at all follows the question, whatever
    // wording an extra piece might have.
    EXPECT_THAT(prompt, testing::EndsWith(std::string("Applicant information:\n") + c.applicant +
                                          "\n\nQuestion:\nQ?\n"));
    EXPECT_THAT(prompt, Not(HasSubstr("Job description:")));
    EXPECT_THAT(prompt, Not(HasSubstr("multiple-choice")));
  }
}

// The first value is itself "{}". Filling goes on after the inserted text, so "x" goes to the
// second placeholder; starting over from the left would give "a x b {} c". With fewer values than
// placeholders, the rest stay as they are.
TEST(FillPrompt, ValuesAreNeverFilledThemselves) {
  EXPECT_EQ(ai::fill_prompt("a {} b {} c", {"{}", "x"}), "a {} b x c");
  EXPECT_EQ(ai::fill_prompt("a {} b {}", {"1"}), "a 1 b {}");
}

// The type is compared exactly, so a different case falls through to "text", as does an unset
// type.
TEST(Route, OnlyTheTwoSelectTypesGoToOptionSnapping) {
  struct Case {
    std::optional<std::string> type;
    const char* route;
  };
  const Case cases[] = {
      {"single_select", "select"}, {"multiple_select", "select"}, {"text", "text"},
      {"textarea", "text"},        {std::nullopt, "text"},        {"Single_Select", "text"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ai::route({.question_type = c.type}), c.route) << c.type.value_or("(none)");
  }
}

// Only the ends are trimmed: a reply of two sentences is kept whole, and a state without a reply
// gives an empty string.
TEST(FormatText, TheTrimmedReply) {
  EXPECT_EQ(ai::format_text({.raw = " \n 42  "}), "42");
  EXPECT_EQ(ai::format_text({.raw = "I led a team of five. I shipped it."}),
            "I led a team of five. I shipped it.");
  EXPECT_EQ(ai::format_text({}), "");
}

// An empty answer means that no option was chosen.
struct SnapCase {
  const char* reply;
  const char* answer;
};

// Calls select_option without any service. The expected answer is the option's own text as listed,
// not the wording of the reply.
void expect_snaps(const Options& options, std::initializer_list<SnapCase> cases) {
  for (const SnapCase& c : cases) {
    EXPECT_EQ(ai::select_option({.options = options, .raw = c.reply}), c.answer)
        << "reply: " << c.reply;
  }
}

// Quotes, Markdown marks and a closing full stop do not count, and positions start at 1, so "2" is
// "No". A reply that opens with a number is held to it: any text after the number must name the
// same option. Only a reply without one is searched for a mention, and exactly one option must be
// found.
TEST(SelectOption, YesNoNotApplicable) {
  expect_snaps({"Yes", "No", "Not applicable"},
               {
                   {"\"No.\"", "No"},
                   {"**Yes**", "Yes"},
                   {"`no`", "No"},
                   {"2", "No"},
                   {"Option #2", "No"},
                   {"option 3)", "Not applicable"},
                   {"2. No", "No"},
                   {"2) no.", "No"},
                   {"2. Yes", ""},  // position and text disagree
                   {"7. No", ""},   // no seventh option, and no other rule is tried
                   {"7", ""},
                   {"0", ""},
                   {"No, I have not", "No"},
                   {"Not applicable to me", "Not applicable"},
                   {"I am not sure", ""},  // "no" inside "not" is no mention
                   {"Yes or no", ""},      // two options mentioned
                   {"", ""},
               });
}

// Options that hold digits make the order of the rules matter. "3-5 years" equals the second
// option as text; taking its leading 3 as a position would give "5+". A bare "3" equals no option,
// so it does mean the third. "15+" contains "5+", but only as part of a longer number, which is no
// mention.
TEST(SelectOption, ExperienceRangesMatchTextBeforePosition) {
  expect_snaps({"1-2 years", "3-5 years", "5+"}, {
                                                     {"3-5 years", "3-5 years"},
                                                     {"3", "5+"},
                                                     {"5+", "5+"},
                                                     {"1", "1-2 years"},
                                                     {"I have 3-5 years.", "3-5 years"},
                                                     {"15+", ""},
                                                 });
}

// Case is ignored beyond ASCII too, and the option comes back with its original spaces, so the
// result still equals the caller's entry.
TEST(SelectOption, OptionsAreComparedTrimmedAndIgnoringCase) {
  expect_snaps({"  Échelle A ", "B"}, {{"échelle a", "  Échelle A "}, {"1.", "  Échelle A "}});
  // With no options even a plausible number has nothing to point at.
  expect_snaps({}, {{"1", ""}, {"Yes", ""}});
}

class Answering : public ai_test::AiTest {
 protected:
  // Returned as an optional because the answering calls take one; nullopt there stands for having
  // no client.
  std::optional<ai::AIClient> client(const FakeModelServer& server) const {
    return ai::AIClient{
        .model = {.model = "gpt-test", .api_key = "sk-test", .base_url = server.url() + "/v1"}};
  }
  FakeModelServer service_;
};

// The expected prompt is built without a question type, so this also shows that the type "text"
// leaves no trace in the prompt. The log line carries the trimmed answer, not the raw reply.
TEST_F(Answering, FreeTextAnswerIsTheTrimmedReplyAndIsLogged) {
  service_.push(service_.text("  42  "));
  std::string answer;
  const std::string out = console([&] {
    answer = ai::answer_question(client(service_), "How many years of Go?", std::nullopt, "text",
                                 "Go shop", "I write Go");
  });
  EXPECT_EQ(answer, "42");
  EXPECT_EQ(out, "AI answered \"How many years of Go?\" -> \"42\"\n");
  const auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].prompt(), ai::build_prompt({.question = "How many years of Go?",
                                                    .job_description = "Go shop",
                                                    .user_information = "I write Go"}));
}

TEST_F(Answering, ChoiceQuestionsAreSnappedToAnOption) {
  struct Case {
    const char* type;
    const char* reply;
    const char* answer;
  };
  const Case cases[] = {{"single_select", "2", "No"},
                        {"multiple_select", "Yes, I am", "Yes"},
                        {"single_select", "Maybe", ""},
                        {"text", "2", "2"}};  // free text is passed on as given
  // All rows share one service, so each row reads the latest request. The options are in the
  // prompt for the "text" row too; the type only changes what happens to the reply, where "2"
  // stays "2" instead of becoming "No".
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.reply);
    service_.push(service_.text(c.reply));
    std::string answer;
    console([&] {
      answer = ai::answer_question(client(service_), "Are you authorised?", Options{"Yes", "No"},
                                   c.type);
    });
    EXPECT_EQ(answer, c.answer);
    EXPECT_THAT(service_.requests().back().prompt(), testing::EndsWith("number.\n1. Yes\n2. No"));
  }
}

// A blank reply is a completed call: it gets the usual answer line, whereas a failed request logs
// the failure text instead.
TEST_F(Answering, AnEmptyReplyIsAnEmptyAnswerStillLogged) {
  service_.push(service_.text(" "));
  EXPECT_EQ(console([&] { EXPECT_EQ(ai::answer_question(client(service_), "Why us?"), ""); }),
            "AI answered \"Why us?\" -> \"\"\n");
}

// Each call lacks one thing it needs: the client, the question or, for pick_many, the options. The
// empty request list shows that the check comes before anything is sent.
TEST_F(Answering, NoClientOrNoQuestionAsksNothingAndLogsNothing) {
  EXPECT_EQ(console([&] {
              EXPECT_EQ(ai::answer_question(std::nullopt, "Why us?"), "");
              EXPECT_EQ(ai::answer_question(client(service_), ""), "");
              EXPECT_TRUE(ai::pick_many(std::nullopt, "Q", {"A"}).empty());
              EXPECT_TRUE(ai::pick_many(client(service_), "", {"A"}).empty());
              EXPECT_TRUE(ai::pick_many(client(service_), "Q", {}).empty());
            }),
            "");
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(Answering, ModelFailuresBecomeEmptyAnswersAndAreReported) {
  fixtures::RefusingPort refusing;
  const std::optional<ai::AIClient> unreachable =
      ai::AIClient{.model = {.model = "m", .api_key = "k", .base_url = refusing.url()}};
  // Set as the default rather than pushed, because every attempt has to fail; a single queued
  // error would be used up by the first.
  service_.set_default(service_.error(500, "internal"));
  for (const auto& c : {unreachable, client(service_)}) {
    // Both results start with values no failure would produce, so the checks below pass only if
    // the calls really return empty ones.
    std::string answer = "unset";
    std::vector<std::size_t> picked = {9};
    const std::string out = console([&] {
      answer = ai::answer_question(c, "Why us?");
      picked = ai::pick_many(c, "Which?", {"A", "B"});
    });
    EXPECT_EQ(answer, "");
    EXPECT_TRUE(picked.empty());
    EXPECT_THAT(out, testing::StartsWith(std::string(kAnswerFailure) + "\n"));
    EXPECT_THAT(out, Not(HasSubstr("AI answered")));
  }
  EXPECT_EQ(service_.requests().size(), 6u);  // two questions, each asked three times
}

// The reply's numbers count from 1 and the result from 0, so "1, 3" gives 0 and 2. "Unknown" and
// the empty applicant text count as missing here as well, and the closing instruction differs from
// the single-choice one by allowing several numbers, or 0 for none.
TEST_F(Answering, PickManySendsTheSeveralChoicesPrompt) {
  service_.push(service_.text("1, 3"));
  console([&] {
    EXPECT_EQ(ai::pick_many(client(service_), "Which languages do you speak?",
                            {"English", "French", "German"}, "Unknown", ""),
              (std::vector<std::size_t>{0, 2}));
  });
  EXPECT_EQ(service_.requests().at(0).prompt(),
            "\n"
            "You are helping a job seeker fill in a job-application form. Answer the single "
            "question below the way the applicant would, in the first person, using the "
            "applicant's information whenever it is relevant.\n"
            "\n"
            "Formatting rules:\n"
            "- If the question asks for a number, a count, or years/months of experience, reply "
            "with just the number (for example: 3).\n"
            "- If it is a yes/no question, reply with exactly \"Yes\" or \"No\".\n"
            "- If it asks for a short answer, reply in a single sentence.\n"
            "- If it asks for a longer or free-text answer, reply with a natural, well-structured "
            "response of at most 350 characters.\n"
            "- Never repeat the question, never add labels, never add commentary. Return only the "
            "answer itself.\n"
            "\n"
            "Applicant information:\n"
            "N/A\n"
            "\n"
            "Question:\n"
            "Which languages do you speak?\n"
            "\n"
            "\n"
            "This question allows several answers. Reply with ONLY the numbers of every option "
            "that is true for the applicant, separated by commas (for example: 1, 3). If none are "
            "true, reply 0.\n"
            "1. English\n"
            "2. French\n"
            "3. German");
}

// The picked indexes count from 0 and keep the order of the reply.
struct PickCase {
  const char* reply;
  Options options;
  std::vector<std::size_t> picked;
  const char* logged;  // nullptr: no log line
};

// GoogleTest finds this by argument type and names a case by its reply; otherwise it would print
// the struct's raw bytes.
void PrintTo(const PickCase& c, std::ostream* os) { *os << c.reply; }

class PickMany : public Answering, public testing::WithParamInterface<PickCase> {};

TEST_P(PickMany, ReadsOnlyListsOfNumbers) {
  const PickCase& c = GetParam();
  service_.push(service_.text(c.reply));
  std::vector<std::size_t> picked;
  const std::string out =
      console([&] { picked = ai::pick_many(client(service_), "Q?", c.options); });
  // Picks and log are checked together because an empty pick has two meanings: "0" is an answer of
  // none and logs "[]", while a reply that cannot be read as a list logs nothing.
  EXPECT_EQ(picked, c.picked);
  EXPECT_EQ(out, c.logged ? std::string("AI answered \"Q?\" -> ") + c.logged + "\n" : "");
}

// Repeats and numbers out of range are dropped one by one, so "2, 2, 9" of three options leaves
// index 1. Order is kept: "3; 1 & 2." gives 2, 0, 1. A word other than a joining "and" spoils the
// whole reply, even when numbers follow it. In the log a text is put in single quotes, or in
// double quotes when it contains an apostrophe.
INSTANTIATE_TEST_SUITE_P(
    Replies, PickMany,
    testing::Values(PickCase{"1, 3 and 4", {"A", "B", "C", "D"}, {0, 2, 3}, "['A', 'C', 'D']"},
                    PickCase{"2, 2, 9", {"A", "B", "C"}, {1}, "['B']"},
                    PickCase{"None of them", {"A", "B", "C"}, {}, nullptr},
                    PickCase{"0", {"A", "B", "C"}, {}, "[]"},
                    PickCase{"3; 1 & 2.", {"A", "B", "C"}, {2, 0, 1}, "['C', 'A', 'B']"},
                    PickCase{"Options 1 and 2", {"A", "B"}, {}, nullptr},
                    PickCase{"2", {"It's fine", "Say \"hi\""}, {1}, "['Say \"hi\"']"},
                    PickCase{"1", {"It's fine"}, {0}, "[\"It's fine\"]"}));

}  // namespace
}  // namespace corvane
