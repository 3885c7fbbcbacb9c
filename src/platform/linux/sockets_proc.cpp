/*
 * Tells which user owns the far end of a local TCP connection, which listeners can be reached from
 * loopback, and whether a process holds a given socket. Addresses enter through endpoint, which
 * stores IPv4 in its IPv6-mapped form, so one comparison serves both families. peer_owner asks the
 * kernel through diag_owner and falls back to the /proc/net tables only when no lookup found the
 * socket and one could not be answered. The listener query always reads those tables.
 */
#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/sockets.h"

namespace corvane::platform::sockets {
namespace {

std::vector<Entry> table() { return entries_of({"/proc/net/tcp", "/proc/net/tcp6"}); }

enum class Lookup { kFound, kNone, kUnavailable };

// The default is kUnavailable, so an early empty return from diag_owner means "could not tell" and
// not "no such socket".
struct Found {
  Lookup result = Lookup::kUnavailable;
  uid_t uid = 0;
};

// The kernel's exact lookup of one TCP socket of `family` by its endpoints (sock_diag, as `ss`
// uses it): microseconds, where reading /proc/net/tcp walks every bucket of the TCP hash table,
// about 10 ms on a machine with much memory, too slow to do for every request.
Found diag_owner(int family, const Endpoint& local, const Endpoint& remote) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return {};
  // Closes the netlink socket on every return path below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // Without a dump flag the kernel looks up this one socket and sends a single reply.
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.request.sdiag_family = static_cast<std::uint8_t>(family);
  message.request.sdiag_protocol = IPPROTO_TCP;
  // All bits set, so no connection state is excluded.
  message.request.idiag_states = ~0U;
  inet_diag_sockid& id = message.request.id;
  id.idiag_sport = htons(local.port);
  id.idiag_dport = htons(remote.port);
  // An IPv4 address sits in the last 4 of the 16 bytes: AF_INET copies bytes 12 to 15, and
  // AF_INET6 copies all 16.
  const std::size_t from = family == AF_INET ? 12 : 0;
  std::memcpy(id.idiag_src, local.address.data() + from, 16 - from);
  std::memcpy(id.idiag_dst, remote.address.data() + from, 16 - from);
  // Tells the kernel to match by endpoints alone, without a socket cookie.
  id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof message)) {
    return {};
  }
  alignas(nlmsghdr) char reply[8192];
  ssize_t got = -1;
  do {
    got = ::recv(fd, reply, sizeof reply, 0);
  } while (got < 0 && errno == EINTR);
  if (got < static_cast<ssize_t>(sizeof(nlmsghdr))) return {};
  const auto* header = reinterpret_cast<const nlmsghdr*>(reply);
  if (!NLMSG_OK(header, static_cast<unsigned>(got))) return {};
  if (header->nlmsg_type == NLMSG_ERROR) {
    const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
    // ENOENT is a real answer: the kernel looked and found nothing. Other errors mean that the
    // lookup itself did not work.
    return {.result = error->error == -ENOENT ? Lookup::kNone : Lookup::kUnavailable};
  }
  if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    return {};
  }
  const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
  return {.result = Lookup::kFound, .uid = found->idiag_uid};
}

}  // namespace

std::optional<Endpoint> endpoint(const std::string& address, int port) {
  if (port < 0 || port > 65535) return std::nullopt;
  Endpoint e;
  e.port = static_cast<std::uint16_t>(port);
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
    e.address[10] = e.address[11] = 0xff;
    std::memcpy(e.address.data() + 12, &v4, 4);
    return e;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
    std::memcpy(e.address.data(), &v6, 16);
    return e;
  }
  return std::nullopt;
}

std::optional<Owner> peer_owner(const Endpoint& peer, const Endpoint& ours) {
  // An IPv4 connection is in the IPv4 table, or in the IPv6 one for a dual-stack socket.
  bool answered = true;
  for (const int family : {AF_INET, AF_INET6}) {
    // The IPv4 lookup makes sense only if both ends are IPv4 addresses.
    if (family == AF_INET && !(is_ipv4_mapped(peer) && is_ipv4_mapped(ours))) continue;
    // The socket wanted is the peer's own, so its local end is the peer and its remote end is
    // ours.
    const Found owner = diag_owner(family, peer, ours);
    if (owner.result == Lookup::kFound) return Owner{std::to_string(owner.uid)};
    if (owner.result == Lookup::kUnavailable) answered = false;
  }
  if (answered) return std::nullopt;
  // A kernel without socket diagnostics: the tables say the same, slowly.
  for (const Entry& entry : table()) {
    if (entry.local == peer && entry.remote == ours) return entry.owner;
  }
  return std::nullopt;
}

// Tests by binding and then lets go of the port; false can also mean that no socket could be made.
bool loopback_port_free(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

std::vector<Entry> listeners_reached_from_loopback(int port) {
  return reached_from_loopback(table(), port);
}

// Each open socket appears in the process's fd folder as a link such as "socket:[12345]", with the
// inode in brackets. A folder that cannot be read gives no entries, so false can also mean that
// the process could not be inspected.
bool holds_socket(process::Id pid, const Entry& entry) {
  const std::string wanted = "socket:[" + std::to_string(entry.inode) + "]";
  std::error_code ec;
  for (const auto& fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code link_error;
    if (std::filesystem::read_symlink(fd.path(), link_error).string() == wanted) return true;
  }
  return false;
}

}  // namespace corvane::platform::sockets
