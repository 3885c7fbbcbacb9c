// The human pace: pause levels and typing rhythm, checked by bounds without sleeping for real.
#include <gtest/gtest.h>

#include <vector>

#include "browser/clickers_and_finders.h"
#include "browser/recorder.h"
#include "core/clock.h"
#include "fixtures/fake_webdriver.h"

namespace corvane {
namespace {

namespace cf = browser::clickers_and_finders;
using namespace std::chrono_literals;

// The pauses asked for, in order. They are recorded and not slept, so hundreds of them cost no
// time.
std::vector<std::chrono::nanoseconds> g_sleeps;
void record_sleep(std::chrono::nanoseconds span) { g_sleeps.push_back(span); }

class Pace : public testing::Test {
 protected:
  void SetUp() override {
    g_sleeps.clear();
    clock::set_sleeper_for_test(record_sleep);
    browser::recorder::reset_for_test(std::nullopt);
    // The same seed gives the same draws on each run, so the checks on random pauses below cannot
    // pass one time and fail the next.
    cf::seed_for_test(12345);
  }
  void TearDown() override { clock::set_sleeper_for_test(nullptr); }
};

TEST_F(Pace, BufferLevels) {
  struct Case {
    double speed;
    std::chrono::milliseconds low, high;
  };
  // Zero or less gives no pause, up to 1 gives 0.6 to 1 second, up to 2 gives 1 to 1.8. Above 2
  // the floor stays at 1.8 and the ceiling is the level rounded to whole seconds, halves going to
  // the even one: 2.5 gives 2, while 3.5 and 4.5 both give 4.
  const Case cases[] = {
      {0, 0ms, 0ms},         {-1, 0ms, 0ms},        {0.5, 600ms, 1000ms},  {1, 600ms, 1000ms},
      {1.5, 1000ms, 1800ms}, {2, 1000ms, 1800ms},   {2.5, 1800ms, 2000ms}, {3, 1800ms, 3000ms},
      {3.5, 1800ms, 4000ms}, {4.5, 1800ms, 4000ms}, {5, 1800ms, 5000ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    g_sleeps.clear();
    // The widest band, 1.8 to 5 seconds, holds 33 different tenths, so in 300 even draws each end
    // comes up about nine times.
    for (int i = 0; i < 300; ++i) cf::pause_like_a_person(c.speed);
    if (c.high == 0ms) {
      // No pause means the sleeper is not called at all, not that it is called with zero.
      EXPECT_TRUE(g_sleeps.empty());
      continue;
    }
    ASSERT_EQ(g_sleeps.size(), 300u);
    auto lowest = g_sleeps.front(), highest = g_sleeps.front();
    for (const auto s : g_sleeps) {
      EXPECT_EQ(s % 100ms, 0ns) << "whole tenths";
      lowest = std::min(lowest, s);
      highest = std::max(highest, s);
    }
    // Both ends are drawn over 300 tries, and nothing falls outside them.
    EXPECT_EQ(lowest, c.low);
    EXPECT_EQ(highest, c.high);
  }
}

TEST_F(Pace, TypingPausesAreHundredthsFromFourToEighteenWithAnOccasionalBuffer) {
  // The field keeps the keyboard: the focus check at the end says so.
  fixtures::FakeWebDriver fake([](const fixtures::RecordedCommand& c) {
    const bool script = c.path.ends_with("/execute/sync");
    return std::pair{200, nlohmann::json{{"value", script ? nlohmann::json(true) : nullptr}}};
  });
  auto session = fake.session();
  const browser::webdriver::Element field{.session = session.get(), .id = "f"};
  const std::string text(400, 'x');
  cf::human_type(field, text);
  std::size_t typing = 0, extra = 0;
  for (const auto s : g_sleeps) {
    // The two kinds of pause are told apart by length alone, which works because 40 to 180 ms and
    // 600 to 1000 ms do not overlap.
    if (s >= 40ms && s <= 180ms && s % 10ms == 0ns) {
      ++typing;
    } else if (s >= 600ms && s <= 1000ms) {
      ++extra;
    } else {
      ADD_FAILURE() << "unexpected pause " << s.count();
    }
  }
  // An occasional longer pause comes on top of a character's own pause and does not replace it, so
  // this count is exact. For 400 characters about 10 longer ones are expected.
  EXPECT_EQ(typing, text.size());
  EXPECT_GT(extra, 0u);  // about one in 40 characters
  EXPECT_LT(extra, 40u);
  // One round trip per character: a script gives the field the keyboard, a key action per
  // character follows with no idle pointer beside it, and a script asks whether the field kept
  // the keyboard.
  const auto commands = fake.commands();
  ASSERT_EQ(commands.size(), text.size() + 2);
  for (const auto& script : {commands.front(), commands.back()}) {
    EXPECT_EQ(script.path, "/session/fake-session/execute/sync");
    // The element is passed as an object with a single key; taking its first value gives the id
    // without naming that key.
    EXPECT_EQ(script.body["args"][0].begin().value(), "f");
  }
  for (std::size_t i = 1; i <= text.size(); ++i) {
    ASSERT_EQ(commands[i].path, "/session/fake-session/actions") << i;
    const auto& sources = commands[i].body["actions"];
    ASSERT_EQ(sources.size(), 1u) << i;
    EXPECT_EQ(sources[0]["type"], "key");
    ASSERT_EQ(sources[0]["actions"].size(), 2u) << i;
    EXPECT_EQ(sources[0]["actions"][0]["value"], "x");
  }
  session->id.clear();
}

TEST_F(Pace, HumanTypeKeepsMultiByteCharactersWholeAndSkipsEmptyText) {
  fixtures::FakeWebDriver fake;
  auto session = fake.session();
  auto actions = browser::webdriver::make_actions(*session);
  cf::human_type(actions, "");
  EXPECT_TRUE(fake.commands().empty());
  // Six bytes in UTF-8 (1 + 2 + 3) but three characters. Sending byte by byte would break the last
  // two. This overload gets actions and no field, so no focus scripts are added to the count.
  cf::human_type(actions, "Zü€");
  const auto commands = fake.commands();
  ASSERT_EQ(commands.size(), 3u);  // one perform per character
  EXPECT_EQ(commands[1].body["actions"][0]["actions"][0]["value"], "ü");
  EXPECT_EQ(commands[2].body["actions"][0]["actions"][0]["value"], "€");
  session->id.clear();
}

TEST(TextXpath, NeedleIsTrimmedAndLowerCased) {
  // XPath 1.0 has no lower-case function, so translate() maps the page's text letter by letter.
  // The needle must be lower-cased beforehand or it could never match; letters outside A to Z keep
  // their case.
  EXPECT_EQ(cf::text_xpath("span", "  Most Recent "),
            ".//span[contains(translate(normalize-space(.), \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\", "
            "\"abcdefghijklmnopqrstuvwxyz\"), \"most recent\")]");
}

TEST(Recorder, FrameNamesAreThirteenDigitMilliseconds) {
  using namespace std::chrono;
  EXPECT_EQ(browser::recorder::frame_name(clock::Time(milliseconds(1736942709123))),
            "1736942709123.png");
  // The padding to 13 digits makes names sort as text in the order of their times.
  EXPECT_EQ(browser::recorder::frame_name(clock::Time(milliseconds(5))), "0000000000005.png");
}

}  // namespace
}  // namespace corvane
