// The inhibitor lock against a fake logind on a private bus: a real dbus-daemon, and a service that
// answers Inhibit as logind does, with a descriptor whose other end tells when the lock ends.
#include "platform/keep_awake.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "fixtures/private_bus.h"
#include "fixtures/test_support.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// org.freedesktop.login1.Manager.Inhibit, as logind answers it: a descriptor per lock.
class FakeLogind {
 public:
  // The object passes itself as the user pointer, which inhibit() gets back as self_ptr.
  explicit FakeLogind(const std::string& address)
      : service_(address, "org.freedesktop.login1", "/org/freedesktop/login1",
                 "org.freedesktop.login1.Manager", kVtable, this) {}
  // The fake owns the reading end of each pipe until here; the writing end belongs to whoever
  // holds the lock.
  ~FakeLogind() {
    for (const int fd : lock_ends_) close(fd);
  }

  // Returns a copy made under the mutex, since the service's thread may be adding a call
  // meanwhile.
  std::vector<std::vector<std::string>> calls() {
    const std::lock_guard lock(mutex_);
    return calls_;
  }
  // Whether the newest lock's descriptor is still open somewhere.
  bool newest_lock_open() {
    const std::lock_guard lock(mutex_);
    if (lock_ends_.empty()) return false;
    // Nothing is ever written to the pipe, so poll can only report that the last writing end was
    // closed. A time-out (0) therefore means the lock is still held. The 200 ms give a release
    // time to take effect, and an open lock costs that full wait.
    pollfd p{.fd = lock_ends_.back(), .events = POLLIN, .revents = 0};
    return poll(&p, 1, 200) == 0;
  }

 private:
  static int inhibit(sd_bus_message* m, void* self_ptr, sd_bus_error* /*error*/) {
    auto* self = static_cast<FakeLogind*>(self_ptr);
    const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    // The four strings point into the message, so they are copied into calls_ before the handler
    // returns. A negative result makes sd-bus answer the caller with an error.
    if (const int rc = sd_bus_message_read(m, "ssss", &what, &who, &why, &mode); rc < 0) return rc;
    int ends[2];
    if (pipe(ends) != 0) return -errno;
    {
      // The call is recorded before the reply goes out, so it is already listed once hold() has
      // its answer. The block ends the lock before anything is sent.
      const std::lock_guard lock(self->mutex_);
      self->calls_.push_back({what, who, why, mode});
      self->lock_ends_.push_back(ends[0]);
    }
    const int rc = sd_bus_reply_method_return(m, "h", ends[1]);  // the bus sends a copy
    // Our own writing end must go as well. Left open, it would keep the pipe alive and
    // newest_lock_open() would stay true after a release.
    close(ends[1]);
    return rc;
  }
  // The signatures must match the code of inhibit(): four strings read, one descriptor returned.
  // The unprivileged flag lets the test process call the method without special rights.
  static constexpr sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END,
  };

  // Guards calls_ and lock_ends_, which the service's thread fills while the test reads them.
  std::mutex mutex_;
  std::vector<std::vector<std::string>> calls_;
  std::vector<int> lock_ends_;
  fixtures::BusService service_;  // last: it stops before the members its thread uses go
};

TEST(KeepAwake, HoldsASleepAndIdleLockUntilReleased) {
  TempDir dir;
  fixtures::PrivateBus bus(dir.path());
  // Set before the first hold(), so that the lock is asked for on the private bus and not on the
  // machine's own system bus.
  ScopedEnv system_bus("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
  FakeLogind logind(bus.address());

  EXPECT_EQ(platform::keep_awake::hold("Corvane", "Applying to jobs"), std::nullopt);
  EXPECT_TRUE(platform::keep_awake::is_held());
  EXPECT_EQ(platform::keep_awake::hold("Corvane", "Applying to jobs"), std::nullopt);
  EXPECT_THAT(logind.calls(), testing::ElementsAre(testing::ElementsAre(
                                  "sleep:idle", "Corvane", "Applying to jobs", "block")))
      << "a second hold keeps the one lock";
  EXPECT_TRUE(logind.newest_lock_open());

  platform::keep_awake::release();
  EXPECT_FALSE(platform::keep_awake::is_held());
  EXPECT_FALSE(logind.newest_lock_open()) << "the lock's descriptor must be closed";
}

TEST(KeepAwake, WithoutLogindTheReasonIsGivenAndNothingIsHeld) {
  TempDir dir;
  fixtures::PrivateBus bus(dir.path());
  struct Case {
    const char* name;
    std::string address;
    const char* reason;
  };
  // The first address leads to a running bus on which nobody owns logind's name, so connecting
  // works and the call fails. The second names a socket that does not exist, so connecting itself
  // fails. The two reasons keep these cases apart.
  const Case cases[] = {
      {"BusWithoutLogind", bus.address(), "logind refused"},
      {"NoBusAtAll", "unix:path=" + (dir / "absent").string(), "no system bus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv system_bus("DBUS_SYSTEM_BUS_ADDRESS", c.address);
    const auto problem = platform::keep_awake::hold("Corvane", "Applying to jobs");
    ASSERT_TRUE(problem.has_value());
    EXPECT_THAT(*problem, testing::StartsWith(c.reason));
    EXPECT_FALSE(platform::keep_awake::is_held());
  }
}

}  // namespace
}  // namespace corvane
