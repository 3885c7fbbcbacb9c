// Child processes on Windows, for real: output read through a pipe, a failing child refused, and
// a child's group (its Job object) ended with what it started; keeping the computer awake.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/error.h"
#include "platform/keep_awake.h"
#include "platform/process.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

TEST(WindowsProcesses, OutputIsReadAFailureIsNoneAndAGroupEnds) {
  const auto cmd = platform::process::find_on_path("cmd");
  ASSERT_TRUE(cmd) << "cmd.exe is not on PATH";
  EXPECT_EQ(cmd->extension(), ".exe");
  EXPECT_EQ(platform::process::output_of({"cmd.exe", "/c", "echo", "hello"}, 20s), "hello\r\n");
  // Arguments with blanks, quotes and backslashes reach a program as they were given: this test
  // program names its filter back.
  const auto self = platform::process::executable_of(platform::process::current_id());
  ASSERT_TRUE(self);
  const std::string filter = R"(No such test, "quoted" \ and \"*)";
  const auto named =
      platform::process::output_of({self->string(), "--gtest_filter=" + filter}, 60s);
  ASSERT_TRUE(named);
  EXPECT_NE(named->find("Note: Google Test filter = " + filter), std::string::npos) << *named;
  EXPECT_FALSE(platform::process::output_of({"cmd.exe", "/c", "exit", "3"}, 20s));
  EXPECT_FALSE(platform::process::output_of({"no-such-program.exe"}, 20s));
  // Cut off once its time is up.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(
      platform::process::output_of({"cmd.exe", "/c", "ping", "-n", "30", "127.0.0.1"}, 1s));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);

  // cmd.exe starts ping.exe: ending the group ends both, and the leader is seen gone.
  const auto pid = platform::process::spawn({"cmd.exe", "/c", "ping", "-n", "60", "127.0.0.1"}, {});
  EXPECT_TRUE(platform::process::is_running(pid));
  EXPECT_TRUE(platform::process::exists(pid));
  EXPECT_EQ(platform::process::owner_of(pid), platform::process::this_user());
  EXPECT_EQ(platform::process::executable_of(pid)->filename(), "cmd.exe");
  platform::process::stop_group(pid, 1s);
  EXPECT_FALSE(platform::process::is_running(pid));
  EXPECT_FALSE(platform::process::exists(pid));
  EXPECT_THROW(platform::process::spawn({"no-such-program.exe"}, {}), Error);
}

TEST(WindowsKeepAwake, AHoldIsKeptOnceAndReleased) {
  EXPECT_EQ(platform::keep_awake::hold("Corvane", "Applying to jobs"), std::nullopt);
  EXPECT_TRUE(platform::keep_awake::is_held());
  EXPECT_EQ(platform::keep_awake::hold("Corvane", "Applying to jobs"), std::nullopt);
  platform::keep_awake::release();
  EXPECT_FALSE(platform::keep_awake::is_held());
}

}  // namespace
}  // namespace corvane
