// Notifications against a notification server on a private session bus that speaks the real
// interface, and the quiet answer where there is no bus at all.
#include "platform/notifications.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fixtures/private_bus.h"
#include "fixtures/test_support.h"

namespace corvane {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(Notifications, ShownWithTheOneActionAndAClickIsReportedOnlyForOurs) {
  TempDir dir;
  fixtures::PrivateBus bus(dir.path());
  fixtures::FakeNotifications server(bus.address());
  const ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address());
  // Drops any connection left from earlier, so that show() connects anew and picks up the address
  // set above.
  platform::notifications::disconnect();

  const auto shown = platform::notifications::show({.app_name = "Corvane",
                                                    .summary = "The run finished",
                                                    .body = "It applied to 3 jobs.",
                                                    .action_label = "Open Corvane"});
  // Must stop the test on failure, because the id is dereferenced below.
  ASSERT_TRUE(shown.id) << shown.problem;
  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].app_name, "Corvane");
  EXPECT_EQ(received[0].summary, "The run finished");
  EXPECT_EQ(received[0].body, "It applied to 3 jobs.");
  // Actions travel as a flat list of key and label pairs. "default" is the key the desktop
  // notification standard gives to a click on the notification itself.
  EXPECT_THAT(received[0].actions, testing::ElementsAre("default", "Open Corvane"));

  // This click is sent first, so a result holding only our id shows that the other one was passed
  // over and not merely late.
  server.click(*shown.id + 100);  // somebody else's notification
  server.click(*shown.id);
  std::vector<std::uint32_t> chosen;
  // Clicks come back as signals at some later moment, so the test polls up to 50 times, 20 ms
  // apart, about a second in all, and stops at the first result.
  for (int i = 0; i < 50 && chosen.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    chosen = platform::notifications::chosen_actions();
  }
  EXPECT_THAT(chosen, testing::ElementsAre(*shown.id));
  EXPECT_TRUE(platform::notifications::chosen_actions().empty()) << "each click is told once";
  platform::notifications::disconnect();
}

TEST(Notifications, NoBusOrNoServiceIsAReasonNotAnError) {
  TempDir dir;
  fixtures::PrivateBus bus(dir.path());  // a bus without a notification service
  // The first address has no socket behind it, so the connection fails. The second is a working
  // bus where no one answers the call.
  const std::pair<std::string, const char*> cases[] = {
      {"unix:path=" + (dir / "absent").string(), "no session bus"},
      {bus.address(), "no notification service answered"},
  };
  for (const auto& [address, reason] : cases) {
    SCOPED_TRACE(address);
    // Without this, a row could go on using the connection of the row before it and never try its
    // own address.
    platform::notifications::disconnect();
    const ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", address);
    const auto shown = platform::notifications::show(
        {.app_name = "Corvane", .summary = "s", .body = "b", .action_label = "Open Corvane"});
    EXPECT_FALSE(shown.id);
    EXPECT_THAT(shown.problem, testing::StartsWith(reason));
  }
  platform::notifications::disconnect();
}

}  // namespace
}  // namespace corvane
