// The inbox of open questions and the saved answers: one question recognised across forms by
// its normalised label and kind, sightings merged, and two processes writing at once.
#include "store/answer_memory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "fixtures/test_support.h"
#include "panel/questions_api.h"
#include "panel/supervision.h"

namespace corvane {
namespace {

using Json = nlohmann::ordered_json;
using store::answer_memory::question_key;
using testing_support::read_text;
using testing_support::write_text;

// Keys are compared with each other, not with a fixed text, so this table fixes which labels count
// as one question and leaves the key's exact form open. The two false rows guard against matching
// too loosely: "Java" is a prefix of "JavaScript", and the visa questions differ in one word.
TEST(AnswerMemory, OneQuestionHasOneKeyWhateverItsDecoration) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"How many years of Python experience do you have?",
       "  how many years of PYTHON experience do you have  ", true},
      {"Notice period *", "Notice period", true},
      {"Notice period (required)", "Notice period:", true},
      {"Salary expectation?*", "Salary expectation", true},
      {"Years of Java", "Years of  Java.", true},
      {"Years of Java", "Years of JavaScript", false},
      {"Do you have a visa?", "Do you need a visa?", false},
      {"Ciudad*", "ciudad", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(question_key(c.a, "text") == question_key(c.b, "text"), c.same);
  }
  // The kind is part of the question: a drop-down and a text box with one label are two.
  EXPECT_NE(question_key("Notice period", "text"), question_key("Notice period", "select"));
  // The id is worked out from the key alone, so two spellings that share a key share an id.
  // MatchesRegex has to match the whole string, so exactly 16 lowercase hex digits pass. The
  // store's files use these ids as member names.
  const std::string id = store::answer_memory::question_id(question_key("Notice period", "text"));
  EXPECT_THAT(id, testing::MatchesRegex("[0-9a-f]{16}"));
  EXPECT_EQ(id, store::answer_memory::question_id(question_key("notice PERIOD *", "text")));
}

class QuestionStore : public testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so dir_ is a fresh folder by the time
  // the store is pointed at it, and no test sees another's files.
  void SetUp() override { testing_support::use_data_dir(dir_.path()); }
  // Goes through question_key, so a test may leave out the decoration: id_of("Sponsorship",
  // "radio") finds the question noted as "Sponsorship?".
  static std::string id_of(const char* label, const char* kind) {
    return store::answer_memory::question_id(question_key(label, kind));
  }
  // Sends the answer as request text through the panel's handler, then puts the reply's status
  // into the parsed body so a test can check both in one value. The parse throws on a body that is
  // not JSON, so refusals must answer in JSON too.
  static Json post_answer(const std::string& id, const Json& answer) {
    const panel::Reply reply =
        panel::questions_api::answer_question(Json{{"id", id}, {"answer", answer}}.dump());
    Json body = Json::parse(reply.body);
    body["status"] = reply.status;
    return body;
  }
  testing_support::TempDir dir_;
};

// The star on the first label does not make a second question. Options are joined in the order
// first seen, with "Fluent" kept once, while the job and the time come from the second sighting.
TEST_F(QuestionStore, SightingsMergeTheirOptionsAndKeepTheLatestJob) {
  store::answer_memory::note_open_question({.label = "English level*",
                                            .kind = "select",
                                            .options = {"Basic", "Fluent"},
                                            .job = {"Data Engineer", "Acme", "https://x/1"}},
                                           "2026-12-01 10:00:00");
  store::answer_memory::note_open_question({.label = "English level",
                                            .kind = "select",
                                            .options = {"Fluent", "Native"},
                                            .job = {"Analyst", "Beta", "https://x/2"}},
                                           "2026-12-02 11:00:00");
  // Held by value, not by reference: the parsed document is a temporary that is gone at the end of
  // this statement.
  const Json waiting = Json::parse(panel::questions_api::list_questions().body)["waiting"];
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0]["id"], id_of("English level", "select"));
  EXPECT_EQ(waiting[0]["label"], "English level");
  EXPECT_EQ(waiting[0]["options"], (Json{"Basic", "Fluent", "Native"}));
  EXPECT_EQ(waiting[0]["seen"], 2);
  EXPECT_EQ(waiting[0]["last_seen"], "2026-12-02 11:00:00");
  EXPECT_EQ(waiting[0]["job"],
            (Json{{"title", "Analyst"}, {"company", "Beta"}, {"link", "https://x/2"}}));
  // A broken file lists nothing and is kept as it is: the next sighting is refused, not
  // written over it.
  write_text(dir_ / "questions_inbox.json", "{ broken");
  const Json listed = Json::parse(panel::questions_api::list_questions().body);
  EXPECT_EQ(listed["waiting"], Json::array());
  EXPECT_THAT(listed["problems"].dump(),
              testing::HasSubstr("questions_inbox.json can't be read: there is a mistake at line "
                                 "1, column 3."));
  // Listing reports the damage as a problem in its reply, but noting a sighting throws, since it
  // would have to write the file.
  EXPECT_THROW(store::answer_memory::note_open_question({.label = "City", .kind = "text"},
                                                        "2026-12-03 09:00:00"),
               Error);
  EXPECT_EQ(read_text(dir_ / "questions_inbox.json"), "{ broken");
}

TEST_F(QuestionStore, AnswersAreCheckedSavedEditedAndForgotten) {
  store::answer_memory::note_open_question(
      {.label = "Sponsorship?", .kind = "radio", .options = {"Yes", "No"}}, "2026-12-01");
  store::answer_memory::note_open_question(
      {.label = "Tools", .kind = "checkbox group", .options = {"SQL", "dbt", "Excel"}},
      "2026-12-01");
  store::answer_memory::note_open_question({.label = "Notice period", .kind = "text"},
                                           "2026-12-01");
  const std::string radio = id_of("Sponsorship", "radio");
  const std::string tools = id_of("Tools", "checkbox group");
  const std::string notice = id_of("Notice period", "text");
  // Taken after the three sightings, so the byte comparison after the refusals shows up even a
  // rewrite that changes only the layout.
  const std::string before_inbox = read_text(dir_ / "questions_inbox.json");

  // An answer that does not fit its question is a 400, an id that nobody asked about a 404. In
  // TickOutsideOptions "SQL" is a real option, yet one wrong tick refuses the whole answer. Text
  // made only of spaces counts as empty.
  const struct {
    const char* name;
    std::string id;
    Json answer;
    int status;
  } refused[] = {
      {"NotAnOption", radio, "Maybe", 400},
      {"ChoiceNotText", radio, 1, 400},
      {"TickOutsideOptions", tools, Json{"SQL", "Python"}, 400},
      {"NoTick", tools, Json::array(), 400},
      {"EmptyText", notice, "  ", 400},
      {"UnknownId", "0123456789abcdef", "x", 404},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    const Json reply = post_answer(r.id, r.answer);
    EXPECT_EQ(reply["status"], r.status);
    EXPECT_FALSE(reply.value("error", "").empty());
  }
  // In turn: no text, text that is not JSON, JSON that is not an object, an object without an id,
  // and an id that is not text. Both handlers must turn these into a 400 and not let a parse error
  // escape.
  for (const char* bad :
       {"", "not json", "[]", R"({"answer": "x"})", R"({"id": 5, "answer": 1})"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(panel::questions_api::answer_question(bad).status, 400);
    EXPECT_EQ(panel::questions_api::forget_question(bad).status, 400);
  }
  EXPECT_EQ(read_text(dir_ / "questions_inbox.json"), before_inbox) << "refusals change nothing";
  // The first accepted answer creates this file, so its absence shows that no refusal got as far
  // as saving.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "saved_answers.json"));

  EXPECT_EQ(post_answer(radio, "No")["status"], 200);
  // Ticked in another order than the options were offered (SQL, dbt, Excel); the saved answer
  // keeps the order given here.
  EXPECT_EQ(post_answer(tools, Json{"dbt", "SQL"})["status"], 200);
  // The reply to an answer carries both lists as they stand afterwards. This is the third of three
  // answers, so nothing is waiting any more, and the spaces around "30 days" are trimmed before
  // saving.
  Json lists = post_answer(notice, " 30 days ");
  EXPECT_EQ(lists["waiting"], Json::array());
  ASSERT_EQ(lists["saved"].size(), 3u);
  EXPECT_EQ(lists["saved"][0]["answer"], "No");
  EXPECT_EQ(lists["saved"][1]["answer"], (Json{"dbt", "SQL"}));
  EXPECT_EQ(lists["saved"][2]["answer"], "30 days");
  EXPECT_EQ(lists["saved"][2]["options"], Json::array());

  // Editing a saved answer; forgetting one; an unknown id to forget.
  EXPECT_EQ(post_answer(radio, "Yes")["saved"][0]["answer"], "Yes");
  // The question left the inbox when it was answered, so forgetting works on the saved answers:
  // three become two, and a second try with the same id finds nothing and gets a 404.
  const Json after =
      Json::parse(panel::questions_api::forget_question(Json{{"id", tools}}.dump()).body);
  EXPECT_EQ(after["saved"].size(), 2u);
  EXPECT_EQ(panel::questions_api::forget_question(Json{{"id", tools}}.dump()).status, 404);
}

TEST_F(QuestionStore, AMemberOfTheWrongTypeReadsAsMissingAndThePageStillLoads) {
  // As a hand edit or another version may leave them: every member of the wrong type.
  const std::string odd = id_of("Team size", "select");
  // The odd entry is written first and the sound one second, so the order checked below can only
  // come from sorting. "often" reads as 0 sightings, which puts it behind the 3 of "Notice
  // period".
  write_text(dir_ / "questions_inbox.json",
             Json{{odd,
                   {{"key", 7},
                    {"label", 2},
                    {"kind", Json::array()},
                    {"seen", "often"},
                    {"last_seen", 5},
                    {"job", "Acme"}}},
                  {id_of("Notice period", "text"),
                   {{"label", "Notice period"}, {"kind", "text"}, {"seen", 3}}}}
                 .dump());
  write_text(dir_ / "saved_answers.json",
             Json{{"0123456789abcdef", {{"label", true}, {"kind", 1.5}, {"answer", "x"}}}}.dump());

  const panel::Reply listed = panel::questions_api::list_questions();
  ASSERT_EQ(listed.status, 200) << listed.body;
  const Json lists = Json::parse(listed.body);
  ASSERT_EQ(lists["waiting"].size(), 2u);
  EXPECT_EQ(lists["waiting"][0]["label"], "Notice period") << "the most seen first";
  // Each wrong member falls back to the empty value of its own type, and the missing options to an
  // empty list. ordered_json keeps members in sequence, so their order counts in this comparison
  // as well.
  EXPECT_EQ(lists["waiting"][1], (Json{{"id", odd},
                                       {"label", ""},
                                       {"kind", ""},
                                       {"options", Json::array()},
                                       {"seen", 0},
                                       {"last_seen", ""},
                                       {"job", {{"title", ""}, {"company", ""}, {"link", ""}}}}));
  EXPECT_EQ(lists["saved"][0]["label"], "");

  // The odd question can still be answered, as text, and is saved in the sound form.
  const Json saved = post_answer(odd, "Small");
  EXPECT_EQ(saved["status"], 200) << saved.dump();
  const Json file = Json::parse(read_text(dir_ / "saved_answers.json"));
  EXPECT_EQ(file[odd]["answer"], "Small");
  EXPECT_EQ(file[odd]["key"], "");
  EXPECT_EQ(file[odd]["kind"], "");
}

// A saved-answers file a hand edit broke: the bot's next open question, the page's next answer
// and its "forget" all leave it as it is, and the page and the bot say which file and what to do.
TEST_F(QuestionStore, ASavedAnswersFileThatCannotBeReadIsNeverWrittenOver) {
  const std::string notice = id_of("Notice period", "text");
  const std::string damaged = "{\"" + notice +
                              "\": {\"key\": \"notice period\\ntext\", \"label\": \"Notice "
                              "period\", \"kind\": \"text\", \"answer\": \"30\"},}";
  write_text(dir_ / "saved_answers.json", damaged);
  const std::string sentence =
      "Your saved answers file saved_answers.json can't be read: there is a mistake at line 1, "
      "column " +
      std::to_string(damaged.size()) +
      ". Corvane has not written over it, so what it holds is still there. Mend it in a text "
      "editor, or move it out of the folder " +
      dir_.path().string() + " to start again without it.";

  // Exactly one problem: the inbox does not exist yet, and a missing file is not a fault.
  EXPECT_EQ(store::answer_memory::problems(), std::vector<std::string>{sentence});
  try {
    (void)store::answer_memory::saved_answers();
    ADD_FAILURE() << "a broken file read as no saved answers";
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), sentence);
  }
  // "Team size" has no entry in the damaged file, and still the sighting is refused. The check
  // further down that no inbox file exists shows that it stopped before writing anything.
  EXPECT_THROW(store::answer_memory::note_open_question(
                   {.label = "Team size", .kind = "text", .options = {}, .job = {}}, "2026-12-18"),
               Error);
  // A 409 and not a 404, though this question is not in the inbox: the unreadable file is reported
  // ahead of the unknown id.
  const Json answered = post_answer(notice, "45");
  EXPECT_EQ(answered["status"], 409);
  EXPECT_EQ(answered["error"], sentence);
  const panel::Reply forgotten = panel::questions_api::forget_question(Json{{"id", notice}}.dump());
  EXPECT_EQ(forgotten.status, 409);
  EXPECT_EQ(read_text(dir_ / "saved_answers.json"), damaged);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "questions_inbox.json"));

  const Json listed = Json::parse(panel::questions_api::list_questions().body);
  EXPECT_EQ(listed["problems"], Json::array({sentence}));
  const Json ready = Json::parse(panel::supervision::ready().body);
  EXPECT_THAT(ready["missing"].dump(), testing::HasSubstr("saved_answers.json can't be read"));
}

TEST_F(QuestionStore, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kRounds = 120;
  // The bot's side: a new question per round, and a repeated one.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < kRounds; ++i) {
      store::answer_memory::note_open_question(
          {.label = "Question " + std::to_string(i), .kind = "text"}, "2026-12-01");
      store::answer_memory::note_open_question({.label = "Always asked", .kind = "text"},
                                               "2026-12-01");
    }
    // _exit runs no destructors, so the child does not delete the temporary folder that the parent
    // is still using.
    _exit(0);
  }
  // The panel's side: answer every question it sees, as they come.
  int answered = 0;
  // The cap on spins makes a lost question end in a failed count below instead of a loop that
  // never stops.
  for (int spins = 0; answered < kRounds && spins < 100000; ++spins) {
    const Json waiting = Json::parse(panel::questions_api::list_questions().body)["waiting"];
    for (const Json& question : waiting) {
      // Left unanswered on purpose: an answer would take it out of the inbox, and its count of
      // sightings has to build up to the end.
      if (question["label"] == "Always asked") continue;
      if (post_answer(question["id"], "answer")["status"] == 200) ++answered;
    }
    // Both files are whole at every moment.
    for (const char* name : {"questions_inbox.json", "saved_answers.json"}) {
      if (!std::filesystem::exists(dir_ / name)) continue;
      // Read straight from the disk, not through the store. With exceptions turned off, a
      // half-written file parses to a discarded value and fails the check without ending the test.
      EXPECT_FALSE(Json::parse(read_text(dir_ / name), nullptr, false).is_discarded()) << name;
    }
  }
  int status = 0;
  // Waiting comes before the final reads, because the child may still be noting the last repeated
  // sighting after its last new question has been answered.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  const Json saved = store::answer_memory::read_saved();
  const Json inbox = store::answer_memory::read_inbox();
  EXPECT_EQ(answered, kRounds);
  EXPECT_EQ(saved.size(), static_cast<std::size_t>(kRounds));
  // The 120 numbered questions have moved to the saved answers, which leaves the repeated one
  // alone, seen once in each of the 120 rounds.
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox.begin().value()["seen"], kRounds) << "no sighting of the repeated one is lost";
}

}  // namespace
}  // namespace corvane
