// The question, answer and pause files between the panel and the bot.
#include "store/runctl.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "core/clock.h"
#include "fixtures/test_support.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::read_text;
using testing_support::write_text;

// The bot's sleeps go through this hook, so a 900 s wait takes no real time; the hook can act
// as the panel at a chosen poll.
std::function<void(int)> g_on_poll;
// Counts polls only while a hook is set, because the increment sits inside the hook call; the
// slept time adds up either way.
int g_polls = 0;
std::chrono::nanoseconds g_slept{0};
// Stands in for the real sleep: it returns at once and lets the hook run where the bot would be
// waiting. Polls are numbered from 1.
void fake_sleep(std::chrono::nanoseconds span) {
  g_slept += span;
  if (g_on_poll) g_on_poll(++g_polls);
}

// Points the store at a fresh folder and swaps the clock's sleeper. The counters are globals
// because the sleeper is a plain function, so they have to be reset before each test.
class RunControl : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::use_data_dir(dir_.path());
    g_polls = 0;
    g_slept = 0ns;
    g_on_poll = nullptr;
    clock::set_sleeper_for_test(fake_sleep);
  }
  // The sleeper outlives the fixture, so it is put back here; otherwise later tests would go on
  // sleeping through this hook.
  void TearDown() override { clock::set_sleeper_for_test(nullptr); }
  bool exists(const char* name) const { return fs::exists(dir_ / name); }
  // Dereferences the pending question unchecked, so call it only while ask() is waiting, as from
  // the poll hook.
  std::string pending_id() const { return (*store::runctl::pending())["id"].get<std::string>(); }
  testing_support::TempDir dir_;
};

// The hook reads the question at poll 1 and never answers, so ask() runs to its limit and falls
// back to "skip".
TEST_F(RunControl, NoAnswerMeansSkipAfterTheFullWaitAndNoFilesLeft) {
  std::optional<nlohmann::ordered_json> seen;
  g_on_poll = [&](int poll) {
    if (poll == 1) seen = store::runctl::pending();
  };
  EXPECT_EQ(store::runctl::ask({.title = "Engineer", .company = "Acme", .link = "https://x/1"}),
            "skip");
  // 900 s slept over 900 polls: the wait goes in steps of one second, which bounds how late an
  // answer is noticed.
  EXPECT_EQ(g_slept, 900s);
  EXPECT_EQ(g_polls, 900);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ((*seen)["title"], "Engineer");
  EXPECT_EQ((*seen)["company"], "Acme");
  EXPECT_EQ((*seen)["link"], "https://x/1");
  EXPECT_TRUE((*seen)["asked_at"].is_number_float());
  const std::string id = (*seen)["id"].get<std::string>();
  // The id is 12 lowercase hex digits, new for the question, and answer() compares against it.
  EXPECT_EQ(id.size(), 12u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_FALSE(exists("ask.json"));
  EXPECT_FALSE(exists("answer.json"));
  // After the wait ran out, an answer to the old question is refused.
  EXPECT_FALSE(store::runctl::answer(id, "submit"));
  EXPECT_FALSE(exists("answer.json"));
}

// Makes one try per poll. The first three must be refused and leave ask() waiting; the fourth ends
// it.
TEST_F(RunControl, OnlyTheRightIdAndAnExactDecisionCount) {
  g_on_poll = [&](int poll) {
    const std::string id = pending_id();
    // Wrong id, wrong letter case, not a decision, then the right answer.
    const std::pair<std::string, std::string> tries[] = {
        {"000000000000", "submit"}, {id, "Submit"}, {id, "approve"}, {id, "submit"}};
    // Poll 1 takes row 0. The table needs a row for each poll that happens, so the accepted answer
    // has to come last.
    const auto& [try_id, decision] = tries[poll - 1];
    EXPECT_EQ(store::runctl::answer(try_id, decision), poll == 4) << poll;
  };
  EXPECT_EQ(store::runctl::ask({.title = "Engineer"}), "submit");
  EXPECT_EQ(g_polls, 4);
  EXPECT_FALSE(exists("ask.json"));
  EXPECT_FALSE(exists("answer.json"));
}

// The leftover says "submit" and the real answer says "skip", so the returned value shows which of
// them was used.
TEST_F(RunControl, AnAnswerLeftFromAnEarlierQuestionIsIgnoredAndDeleted) {
  write_text(dir_ / "answer.json", R"({"id": "abcdefabcdef", "decision": "submit"})");
  g_on_poll = [&](int poll) {
    // Holds from the first poll on: ask() deletes the old answer before it first sleeps.
    EXPECT_FALSE(exists("answer.json"));
    // Waiting until poll 2 proves that poll 1 passed without the leftover ending the question.
    if (poll == 2) {
      EXPECT_TRUE(store::runctl::answer(pending_id(), "skip"));
    }
  };
  EXPECT_EQ(store::runctl::ask({}), "skip");
  // A timeout also returns "skip"; stopping after 2 polls shows that the answer was read.
  EXPECT_EQ(g_polls, 2);
}

TEST_F(RunControl, FilesAreOneLineAsciiJson) {
  g_on_poll = [&](int) {
    const std::string text = read_text(dir_ / "ask.json");
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // The name is UTF-8 in this source, yet the file must hold the six ASCII characters of the
    // escape.
    EXPECT_NE(text.find("\\u00fc"), std::string::npos) << text;  // "ü" escaped
    store::runctl::answer(pending_id(), "submit");
  };
  EXPECT_EQ(store::runctl::ask({.company = "Zürich AG"}), "submit");
}

// The files keep the spellings the other process and earlier versions read and wrote; what
// this version cannot read as a reason is no record at all.
TEST_F(RunControl, PauseWaitingAndRunNotesKeepTheirSpellingsInTheFiles) {
  using store::runctl::PauseReason;
  using store::runctl::RunEnd;
  using store::runctl::WaitReason;
  EXPECT_EQ(store::runctl::paused(), std::nullopt);
  for (const auto& [reason, spelled] : {std::pair{PauseReason::kLinkedInLimit, "linkedin_limit"},
                                        std::pair{PauseReason::kSpeed, "speed"},
                                        std::pair{PauseReason::kPageChanged, "page_changed"},
                                        std::pair{PauseReason::kLanguage, "language"}}) {
    // These two reasons carry a detail text. For the others an empty detail is passed, and the key
    // must then be absent from the file, not present and empty.
    const bool detailed = reason == PauseReason::kPageChanged || reason == PauseReason::kLanguage;
    store::runctl::set_pause(reason, 12, detailed ? "lost" : "");
    const auto file = nlohmann::json::parse(read_text(dir_ / "pause.json"));
    EXPECT_EQ(file["reason"], spelled);
    EXPECT_EQ(file["applied"], 12);
    EXPECT_EQ(file.contains("detail"), detailed) << file.dump();
    const auto pause = store::runctl::paused();
    ASSERT_TRUE(pause.has_value()) << spelled;
    EXPECT_EQ(pause->reason, reason);
    EXPECT_EQ(pause->applied, 12);
    EXPECT_GT(pause->at, 0);
  }
  store::runctl::clear_pause();
  EXPECT_EQ(store::runctl::paused(), std::nullopt);
  // In turn: an array, cut-off JSON, an empty file, null, an unknown reason and a reason that is
  // not a string. Each must read as not paused, without throwing.
  for (const char* broken :
       {"[1, 2]", "{\"reason\": ", "", "null", R"({"reason": "holiday"})", R"({"reason": 7})"}) {
    write_text(dir_ / "pause.json", broken);
    EXPECT_EQ(store::runctl::paused(), std::nullopt) << broken;
  }
  // Here the reason is good and the other fields are bad, so the pause still counts: 1e300 fits no
  // integer count and becomes 0, and the text in "at" does not void the record.
  write_text(dir_ / "pause.json", R"({"reason": "speed", "applied": 1e300, "at": "soon"})");
  ASSERT_TRUE(store::runctl::paused().has_value());
  EXPECT_EQ(store::runctl::paused()->applied, 0) << "a count beyond reason reads as none";

  for (const auto& [reason, spelled] : {std::pair{WaitReason::kSecurityCheck, "verification"},
                                        std::pair{WaitReason::kSignIn, "sign_in"}}) {
    store::runctl::set_waiting(reason);
    EXPECT_EQ(nlohmann::json::parse(read_text(dir_ / "waiting.json"))["reason"], spelled);
    ASSERT_TRUE(store::runctl::waiting().has_value());
    EXPECT_EQ(store::runctl::waiting()->reason, reason);
  }
  // As with pauses, an unknown reason voids the whole record, even beside a usable "since".
  write_text(dir_ / "waiting.json", R"({"reason": "coffee", "since": 5})");
  EXPECT_EQ(store::runctl::waiting(), std::nullopt);

  // A run still going is written as an empty "ended", so the empty string has to read back as
  // running and not as unreadable.
  for (const auto& [end, spelled] :
       {std::pair{RunEnd::kRunning, ""}, std::pair{RunEnd::kFinished, "finished"},
        std::pair{RunEnd::kError, "error"}}) {
    store::runctl::note_run({.started = "2026-12-18 09:00:00", .ended = end, .applied = 4});
    EXPECT_EQ(nlohmann::json::parse(read_text(dir_ / "last_run.json"))["ended"], spelled);
    ASSERT_TRUE(store::runctl::last_run().has_value());
    EXPECT_EQ(store::runctl::last_run()->ended, end);
    EXPECT_EQ(store::runctl::last_run()->applied, 4);
  }
  // A note of another shape: what can be read is, the rest reads as nothing.
  write_text(dir_ / "last_run.json", R"({"started": 5, "skipped_for_questions": "2"})");
  ASSERT_TRUE(store::runctl::last_run().has_value());
  EXPECT_EQ(store::runctl::last_run()->started, "");
  // The count was written as the string "2" and still reads as 2, while the number given for
  // "started" reads as empty text.
  EXPECT_EQ(store::runctl::last_run()->skipped_for_questions, 2);
}

TEST_F(RunControl, ClearAskRemovesBothFilesAndAnswerNeedsAQuestion) {
  EXPECT_FALSE(store::runctl::answer("abcdefabcdef", "submit"));
  EXPECT_FALSE(exists("answer.json"));
  // An id alone is enough for answer(); the question's other fields play no part in accepting it.
  write_text(dir_ / "ask.json", R"({"id": "abcdefabcdef"})");
  EXPECT_TRUE(store::runctl::answer("abcdefabcdef", "skip"));
  // No ask() is running to consume the answer, so clear_ask() has to remove it along with the
  // question.
  store::runctl::clear_ask();
  EXPECT_FALSE(exists("ask.json"));
  EXPECT_FALSE(exists("answer.json"));
}

}  // namespace
}  // namespace corvane
