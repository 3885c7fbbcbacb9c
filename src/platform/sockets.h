#pragma once
// platform/sockets.h: who owns a TCP socket on this computer. The panel serves only its own
// user, and the bot sends WebDriver commands only to the driver it started: on a shared computer
// every other account can reach 127.0.0.1 too. On Linux the kernel names each socket's owner and
// inode: one socket through its socket diagnostics, all of them in the tables under /proc/net.
// On Windows the TCP table names each socket's process, whose token names its account.
// State: none; every lookup asks the kernel afresh. Threads: any.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace corvane::platform::sockets {

// An address and port; IPv4 addresses in their IPv4-mapped IPv6 form (::ffff:a.b.c.d), so a
// socket reads the same from either table.
struct Endpoint {
  std::array<std::uint8_t, 16> address{};
  std::uint16_t port = 0;
  bool operator==(const Endpoint&) const = default;
};

using Owner = process::Owner;

// One socket of the table.
struct Entry {
  Endpoint local, remote;
  int state = 0;  // the TCP state, in Linux's numbering; 0x0A is listening
  Owner owner;
  unsigned long inode = 0;  // Linux: the socket's inode, which its holders' descriptors name
  process::Id process = 0;  // Windows: the process the table names as its holder
};

inline constexpr int kListening = 0x0A;

// One line of /proc/net/tcp or /proc/net/tcp6; nullopt for the header and anything malformed.
std::optional<Entry> parse_line(std::string_view line);

// Every socket of the tables in those files' format (a missing file gives none).
std::vector<Entry> entries_of(const std::vector<std::filesystem::path>& tables);

// The endpoint of a textual address ("127.0.0.1", "::1", "::ffff:127.0.0.1") and a port.
std::optional<Endpoint> endpoint(const std::string& address, int port);

// The owner of the socket at the other end of a connection this process accepted, its two
// endpoints as this process sees them; nullopt when the tables hold no such socket.
std::optional<Owner> peer_owner(const Endpoint& peer, const Endpoint& ours);

// Every socket listening on `port` that a connection to 127.0.0.1 reaches: on that address, on
// every IPv4 address, or on every address of a dual-stack IPv6 socket.
std::vector<Entry> listeners_reached_from_loopback(int port);

// Whether the address is an IPv4 one (in its IPv4-mapped form).
bool is_ipv4_mapped(const Endpoint& endpoint);

// Whether this process could listen on 127.0.0.1:`port` now.
bool loopback_port_free(int port);

// The listeners among `table` that a connection to 127.0.0.1 on `port` reaches.
std::vector<Entry> reached_from_loopback(const std::vector<Entry>& table, int port);

// Whether process `pid` holds the socket `entry` (among its descriptors on Linux; as the
// table's named holder on Windows).
bool holds_socket(process::Id pid, const Entry& entry);

}  // namespace corvane::platform::sockets
