// Dialogs: a terminal prompt in interactive runs, one log line otherwise.
#include "platform/dialogs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "fixtures/test_support.h"
#include "support/logger.h"

namespace corvane {
namespace {

class Dialogs : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::use_data_dir(dir_.path());
    support::logger::setup_logging((dir_ / "log.txt").string(), support::logger::LevelSpec{"INFO"});
    platform::dialogs::set_streams_for_test(&in_, &out_);
  }
  void TearDown() override {
    platform::dialogs::set_streams_for_test(nullptr, nullptr);
    platform::dialogs::set_interactive(false);
  }
  testing_support::TempDir dir_;
  std::istringstream in_;
  std::ostringstream out_;
};

TEST_F(Dialogs, NonInteractiveRunLogsOneLineAndChoosesNothing) {
  platform::dialogs::set_interactive(false);
  testing::internal::CaptureStdout();
  EXPECT_EQ(
      platform::dialogs::confirm("Check the filters.", "Please check your results", {"Looks good"}),
      std::nullopt);
  platform::dialogs::alert("Couldn't answer.", "Help Needed", "Continue");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[Dialog suppressed, non-interactive run] Please check your results: Check the "
            "filters.\n[Dialog suppressed, non-interactive run] Help Needed: Couldn't answer.\n");
  // The suppressed dialogs went to standard output as log lines; nothing may reach the prompt
  // stream.
  EXPECT_TRUE(out_.str().empty());
}

TEST_F(Dialogs, InteractiveConfirmAcceptsANumberOrALabelAndRepeatsOnNonsense) {
  platform::dialogs::set_interactive(true);
  // Only two choices exist, so "7" is refused and the prompt repeats; the next line is then
  // matched as a label.
  in_.str("7\nSkip\n");
  EXPECT_EQ(platform::dialogs::confirm("Submit?", "Confirm", {"Submit", "Skip"}), "Skip");
  // str() replaces the text but leaves the stream's end-of-file and fail flags, which would make
  // the next read fail at once.
  in_.clear();
  in_.str("1\n");
  EXPECT_EQ(platform::dialogs::confirm("Submit?", "Confirm", {"Submit", "Skip"}), "Submit");
  in_.clear();
  in_.str("");
  // End of input counts as no choice, so the prompt cannot repeat forever.
  EXPECT_EQ(platform::dialogs::confirm("Submit?", "Confirm", {"Submit", "Skip"}), std::nullopt);
  EXPECT_THAT(out_.str(), testing::HasSubstr("== Confirm ==\nSubmit?\n  1) Submit\n  2) Skip\n"));
}

TEST_F(Dialogs, AlertAlwaysShowsEvenBeforeTheRunIsKnownInteractive) {
  platform::dialogs::set_interactive(false);
  in_.str("\n");
  // The flag is off here too, yet the text reaches the prompt stream, where alert() would leave
  // only a log line.
  platform::dialogs::alert_always("Couldn't open Google Chrome.", "Error in opening chrome");
  EXPECT_THAT(out_.str(), testing::HasSubstr("Error in opening chrome"));
}

}  // namespace
}  // namespace corvane
