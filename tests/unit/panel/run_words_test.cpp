// What the dashboard and the notifications say of a paused or waiting run.
#include "panel/run_words.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

using store::runctl::PauseReason;
using store::runctl::WaitReason;
using testing::HasSubstr;
using testing::Not;

// Every reason has its words, each placeholder filled; the numbers are the bot's own.
TEST(RunWords, EveryReasonIsWordedWithTheRunsOwnNumbers) {
  struct Case {
    PauseReason reason;
    // For a changed page this is a whole sentence, for a language only its name; the other reasons
    // leave it empty.
    std::string detail;
    std::vector<std::string> text_says;
    bool restart;
  };
  // Taken from the constant, so the expected sentence follows when the limit changes.
  const std::string in_a_row = std::to_string(store::runctl::kPageChangesBeforeStop);
  // Each pause below is built with 7 applications, which is where the 7 in the first two texts
  // comes from. For a changed page, the words after "couldn't find" in the detail move into the
  // sentence; with no detail, "what it needs" stands in their place.
  const std::vector<Case> cases = {
      {PauseReason::kSpeed, "", {"after 7 applications", "Run settings"}, true},
      {PauseReason::kLinkedInLimit, "", {"(7 sent in this run)", "restart tomorrow"}, true},
      {PauseReason::kPageChanged,
       "LinkedIn's page changed: couldn't find the Easy Apply button",
       {"On " + in_a_row + " jobs in a row the bot couldn't find the Easy Apply button on"},
       false},
      // A pause.json written by hand, or by an earlier version, may lack the sentence.
      {PauseReason::kPageChanged, "", {"the bot couldn't find what it needs on"}, false},
      {PauseReason::kLanguage,
       "German",
       {"LinkedIn shows its pages in German", "Account preferences, Display, Language"},
       false},
      {PauseReason::kLanguage, "", {"LinkedIn shows its pages in another language"}, false},
  };
  for (const Case& c : cases) {
    const auto words =
        panel::run_words::pause({.reason = c.reason, .applied = 7, .at = 1, .detail = c.detail});
    for (const std::string& part : c.text_says) EXPECT_THAT(words.text, HasSubstr(part));
    for (const std::string& said : {words.title, words.text, words.notice}) {
      EXPECT_FALSE(said.empty()) << words.text;
      // Any opening brace counts as an unfilled placeholder, so the wording itself cannot contain
      // one.
      EXPECT_THAT(said, Not(HasSubstr("{"))) << "a placeholder left unfilled";
    }
    // Restart is true for the speed and LinkedIn limits, and false where the page or its language
    // stopped the bot.
    EXPECT_EQ(words.restart, c.restart) << words.text;
  }

  // The bare count is compared with a sentence that speaks of minutes, so the two agree only while
  // the constant is held in minutes.
  const std::string patience = std::to_string(store::runctl::kSecurityCheckPatience.count());
  const auto check = panel::run_words::waiting({.reason = WaitReason::kSecurityCheck, .since = 1});
  EXPECT_EQ(check.title, "LinkedIn wants to confirm it's you");
  EXPECT_THAT(check.text, HasSubstr("After " + patience + " minutes it stops the run"));
  const auto sign_in = panel::run_words::waiting({.reason = WaitReason::kSignIn, .since = 1});
  EXPECT_EQ(sign_in.title, "Sign in to LinkedIn");
  EXPECT_THAT(sign_in.notice, HasSubstr("Chrome window"));
}

}  // namespace
}  // namespace corvane
