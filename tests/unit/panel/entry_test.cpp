// The panel's port: PORT when it is a run of digits, else the preferred port when free, else one
// the system assigns.
#include "panel/entry.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fixtures/test_support.h"
#include "platform/process.h"

namespace corvane {
namespace {

using testing_support::ScopedEnv;

// Holds a port taken on 127.0.0.1 for the life of the object.
struct TakenPort {
  TakenPort() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd, 1);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~TakenPort() { close(fd); }
  int fd = -1;
  int port = 0;
};

TEST(PanelPort, DigitsInPortWinWithoutProbingAnythingElseFallsBack) {
  const TakenPort taken;
  {
    const ScopedEnv port("PORT", " " + std::to_string(taken.port) + " ");
    EXPECT_EQ(panel::resolve_port(5000), taken.port);  // used as it is, even though taken
  }
  const int free_port = platform::process::free_loopback_port();
  for (const char* bad : {"", "  ", "12a", "-5", "+80", "8080.0", "0x50"}) {
    SCOPED_TRACE(bad);
    const ScopedEnv port("PORT", std::string(bad));
    EXPECT_EQ(panel::resolve_port(free_port), free_port);
    const int fallback = panel::resolve_port(taken.port);
    EXPECT_NE(fallback, taken.port);
    EXPECT_GT(fallback, 0);
  }
}

}  // namespace
}  // namespace corvane
