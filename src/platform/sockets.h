#pragma once
// platform/sockets.h: who owns a TCP socket on this computer. The panel serves only its own
// user, and the bot sends WebDriver commands only to the driver it started: on a shared computer
// every other account can reach 127.0.0.1 too. On Linux the kernel names each socket's owner and
// inode: one socket through its socket diagnostics, all of them in the tables under /proc/net.
// State: none; every lookup asks the kernel afresh. Threads: any.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform::sockets {

// An address and port; IPv4 addresses in their IPv4-mapped IPv6 form (::ffff:a.b.c.d), so a
// socket reads the same from either table.
struct Endpoint {
  std::array<std::uint8_t, 16> address{};
  std::uint16_t port = 0;
  bool operator==(const Endpoint&) const = default;
};

// One socket of the table.
struct Entry {
  Endpoint local, remote;
  int state = 0;  // the kernel's TCP state; 0x0A is listening
  uid_t uid = 0;
  unsigned long inode = 0;
};

inline constexpr int kListening = 0x0A;

// One line of /proc/net/tcp or /proc/net/tcp6; nullopt for the header and anything malformed.
std::optional<Entry> parse_line(std::string_view line);

// The endpoint of a textual address ("127.0.0.1", "::1", "::ffff:127.0.0.1") and a port.
std::optional<Endpoint> endpoint(const std::string& address, int port);

// The owner of the socket at the other end of a connection this process accepted, its two
// endpoints as this process sees them; nullopt when the tables hold no such socket.
std::optional<uid_t> peer_owner(const Endpoint& peer, const Endpoint& ours);

// Every socket listening on `port` that a connection to 127.0.0.1 reaches: on that address, on
// every IPv4 address, or on every address of a dual-stack IPv6 socket.
std::vector<Entry> listeners_reached_from_loopback(int port);

// Whether process `pid` holds the socket with this inode among its descriptors.
bool holds_socket(pid_t pid, unsigned long inode);

}  // namespace corvane::platform::sockets
