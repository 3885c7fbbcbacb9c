// Which listeners of a socket table a connection to 127.0.0.1 reaches: the one rule both
// systems' tables go through, before the panel or the bot trusts a port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sockets.h"

namespace corvane {
namespace {

using platform::sockets::Endpoint;
using platform::sockets::Entry;

Endpoint at(const char* address, int port) { return *platform::sockets::endpoint(address, port); }

Entry listener(const char* address, int port, const char* owner) {
  return {.local = at(address, port),
          .remote = at("0.0.0.0", 0),
          .state = platform::sockets::kListening,
          .owner = {owner}};
}

TEST(LoopbackListeners, OnlyListenersALoopbackConnectionReaches) {
  Entry connected = listener("127.0.0.1", 5000, "mine");
  connected.state = 0x01;  // an established connection on the same port is no listener
  const std::vector<Entry> table = {
      listener("127.0.0.1", 5000, "mine"),
      listener("0.0.0.0", 5000, "every IPv4 address"),
      listener("::", 5000, "every address, dual-stack"),
      listener("127.0.0.2", 5000, "another loopback address"),
      listener("::1", 5000, "IPv6 loopback"),
      listener("192.168.1.4", 5000, "a network address"),
      listener("127.0.0.1", 5001, "another port"),
      connected,
  };
  std::vector<std::string> reached;
  for (const Entry& entry : platform::sockets::reached_from_loopback(table, 5000)) {
    reached.push_back(entry.owner.id);
  }
  // Any listener of 127.0.0.0/8 counts, on the safe side: one that is not ours makes the port
  // not ours. ::1 and a network address are never reached by a connection to 127.0.0.1.
  EXPECT_EQ(reached,
            (std::vector<std::string>{"mine", "every IPv4 address", "every address, dual-stack",
                                      "another loopback address"}));
  EXPECT_TRUE(platform::sockets::reached_from_loopback(table, 6000).empty());
}

}  // namespace
}  // namespace corvane
