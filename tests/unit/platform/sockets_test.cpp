// The kernel's socket tables read as sockets with their owners and inodes, and the lookups the
// panel and the bot make with them, against real sockets of this process.
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {
namespace {

using platform::sockets::Endpoint;

// Only for numeric addresses and valid ports: endpoint() gives nothing for a host name or for port
// 70000, and the result is dereferenced unchecked.
Endpoint at(const char* address, int port) { return *platform::sockets::endpoint(address, port); }

TEST(Sockets, TableLinesOfEveryAddressForm) {
  struct Case {
    const char* name;
    const char* line;
    Endpoint local, remote;
    int state;
    uid_t uid;
    unsigned long inode;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"IPv4 listener",
            "   0: 0100007F:1388 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 "
            "       0 424242 1 0000000000000000 100 0 0 10 0",
            at("127.0.0.1", 5000), at("0.0.0.0", 0), 0x0A, 1000, 424242},
           {"IPv4 connection",
            "  12: 0100007F:D431 0100007F:1388 01 00000000:00000000 00:00000000 00000000 65534 "
            "       0 99 1 0000000000000000 20 4 30 10 -1",
            at("127.0.0.1", 54321), at("127.0.0.1", 5000), 0x01, 65534, 99},
           {"IPv6 loopback",
            "   1: 00000000000000000000000001000000:2329 00000000000000000000000000000000:0000 "
            "0A 00000000:00000000 00:00000000 00000000     0        0 7 1 0000000000000000 100 0 "
            "0 10 0",
            at("::1", 9001), at("::", 0), 0x0A, 0, 7},
           {"IPv4-mapped IPv6",
            "   2: 0000000000000000FFFF00000100007F:D431 0000000000000000FFFF00000100007F:1388 "
            "01 00000000:00000000 00:00000000 00000000  1000        0 31337 1 0000000000000000 "
            "20 4 30 10 -1",
            at("127.0.0.1", 54321), at("::ffff:127.0.0.1", 5000), 0x01, 1000, 31337},
       }) {
    SCOPED_TRACE(c.name);
    const auto entry = platform::sockets::parse_line(c.line);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->local, c.local);
    EXPECT_EQ(entry->remote, c.remote);
    EXPECT_EQ(entry->state, c.state);
    EXPECT_EQ(entry->owner.id, std::to_string(c.uid));
    EXPECT_EQ(entry->inode, c.inode);
  }
  for (const char* bad : {
           "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
           "timeout inode",
           "",
           "   0: 0100007F 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 1",
           "   0: 0100007G:1388 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 1",
           "   0: 0100007F:1388 00000000:0000 0A 00000000:00000000 00:00000000 00000000 x 0 1",
           "   0: 0100007F:13889 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 1",
       }) {
    EXPECT_FALSE(platform::sockets::parse_line(bad).has_value()) << bad;
  }
  EXPECT_FALSE(platform::sockets::endpoint("localhost", 1).has_value());
  EXPECT_FALSE(platform::sockets::endpoint("127.0.0.1", 70000).has_value());
}

// A listener and a connection of this process, found in the live tables by their addresses.
TEST(Sockets, LiveSocketsOfThisProcessAreFoundWithTheirOwnerAndInode) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const int port = ntohs(addr.sin_port);

  const auto listeners = platform::sockets::listeners_reached_from_loopback(port);
  ASSERT_EQ(listeners.size(), 1u);
  EXPECT_EQ(listeners[0].owner, platform::process::this_user());
  EXPECT_EQ(listeners[0].owner.id, std::to_string(geteuid()));
  EXPECT_TRUE(platform::sockets::holds_socket(getpid(), listeners[0]));
  EXPECT_FALSE(platform::sockets::holds_socket(getppid(), listeners[0]));

  const int client = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  sockaddr_in mine{};
  len = sizeof mine;
  ASSERT_EQ(getsockname(client, reinterpret_cast<sockaddr*>(&mine), &len), 0);
  const Endpoint peer = at("127.0.0.1", ntohs(mine.sin_port));
  EXPECT_EQ(platform::sockets::peer_owner(peer, at("127.0.0.1", port)),
            platform::process::this_user());
  // A connection that does not exist is no one's.
  EXPECT_FALSE(platform::sockets::peer_owner(at("127.0.0.1", 1), at("127.0.0.1", port)));
  // A dual-stack IPv6 socket reaching the IPv4 listener is found too, by the same addresses.
  const int dual = socket(AF_INET6, SOCK_STREAM, 0);
  ASSERT_GE(dual, 0);
  sockaddr_in6 mapped{};
  mapped.sin6_family = AF_INET6;
  mapped.sin6_port = htons(static_cast<std::uint16_t>(port));
  ASSERT_EQ(inet_pton(AF_INET6, "::ffff:127.0.0.1", &mapped.sin6_addr), 1);
  ASSERT_EQ(connect(dual, reinterpret_cast<sockaddr*>(&mapped), sizeof mapped), 0);
  sockaddr_in6 dual_end{};
  len = sizeof dual_end;
  ASSERT_EQ(getsockname(dual, reinterpret_cast<sockaddr*>(&dual_end), &len), 0);
  EXPECT_EQ(platform::sockets::peer_owner(at("127.0.0.1", ntohs(dual_end.sin6_port)),
                                          at("127.0.0.1", port)),
            platform::process::this_user());
  close(dual);
  close(client);
  close(listener);
  EXPECT_TRUE(platform::sockets::listeners_reached_from_loopback(port).empty());
}

}  // namespace
}  // namespace corvane
