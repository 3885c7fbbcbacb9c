// Who owns a socket on Windows: the TCP tables name each socket's process, and the process's
// token names its account. Under Wine the tables name no process (every row reads 0); Wine's
// sockets are Linux's, so there the owners come from Linux's own tables, which Wine shows under
// \\?\unix\proc, as Linux user ids compared with this process's.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which these need.
#include <iphlpapi.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/sockets.h"

namespace corvane::platform::sockets {
namespace {

void start_winsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

// Windows numbers TCP states from 1 (closed); Linux's, which Entry speaks, from 1 (established).
int linux_state(DWORD state) {
  switch (state) {
    case MIB_TCP_STATE_ESTAB:
      return 0x01;
    case MIB_TCP_STATE_SYN_SENT:
      return 0x02;
    case MIB_TCP_STATE_SYN_RCVD:
      return 0x03;
    case MIB_TCP_STATE_FIN_WAIT1:
      return 0x04;
    case MIB_TCP_STATE_FIN_WAIT2:
      return 0x05;
    case MIB_TCP_STATE_TIME_WAIT:
      return 0x06;
    case MIB_TCP_STATE_CLOSED:
      return 0x07;
    case MIB_TCP_STATE_CLOSE_WAIT:
      return 0x08;
    case MIB_TCP_STATE_LAST_ACK:
      return 0x09;
    case MIB_TCP_STATE_LISTEN:
      return kListening;
    case MIB_TCP_STATE_CLOSING:
      return 0x0B;
    default:
      return 0;
  }
}

Endpoint v4(DWORD address, DWORD port) {
  Endpoint e;
  e.address[10] = e.address[11] = 0xff;
  std::memcpy(e.address.data() + 12, &address, 4);  // both in network order
  e.port = ntohs(static_cast<u_short>(port));
  return e;
}

Endpoint v6(const UCHAR* address, DWORD port) {
  Endpoint e;
  std::memcpy(e.address.data(), address, 16);
  e.port = ntohs(static_cast<u_short>(port));
  return e;
}

std::vector<unsigned char> table_of(ULONG family) {
  std::vector<unsigned char> buffer;
  DWORD size = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD result = GetExtendedTcpTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE,
                                             family, TCP_TABLE_OWNER_PID_ALL, 0);
    if (result == NO_ERROR) return buffer;
    if (result != ERROR_INSUFFICIENT_BUFFER) return {};
    buffer.resize(size);
  }
  return {};
}

bool under_wine() {
  static const bool wine =
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

// This process's Linux user (the effective id of /proc/self/status's "Uid:" line).
std::optional<Owner> linux_user() {
  std::ifstream in(L"\\\\?\\unix\\proc\\self\\status");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string name, real, effective;
    if (fields >> name >> real >> effective && name == "Uid:") return Owner{effective};
  }
  return std::nullopt;
}

std::vector<Entry> linux_table() {
  return entries_of({L"\\\\?\\unix\\proc\\net\\tcp", L"\\\\?\\unix\\proc\\net\\tcp6"});
}

// The owners are looked up once per process of the table, not once per socket.
std::vector<Entry> windows_table() {
  std::vector<Entry> entries;
  const auto add = [&entries](const Endpoint& local, const Endpoint& remote, DWORD state,
                              DWORD pid) {
    entries.push_back({.local = local,
                       .remote = remote,
                       .state = linux_state(state),
                       .owner = process::owner_of(pid).value_or(Owner{}),
                       .process = static_cast<process::Id>(pid)});
  };
  if (const auto buffer = table_of(AF_INET); !buffer.empty()) {
    const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
      const MIB_TCPROW_OWNER_PID& row = rows->table[i];
      add(v4(row.dwLocalAddr, row.dwLocalPort), v4(row.dwRemoteAddr, row.dwRemotePort), row.dwState,
          row.dwOwningPid);
    }
  }
  if (const auto buffer = table_of(AF_INET6); !buffer.empty()) {
    const auto* rows = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
      const MIB_TCP6ROW_OWNER_PID& row = rows->table[i];
      add(v6(row.ucLocalAddr, row.dwLocalPort), v6(row.ucRemoteAddr, row.dwRemotePort), row.dwState,
          row.dwOwningPid);
    }
  }
  return entries;
}

std::vector<Entry> table() { return under_wine() ? linux_table() : windows_table(); }

// Under Wine an owner is a Linux user, so this process's own is its Linux user too.
Owner owner_to_compare(const Owner& found) {
  if (!under_wine()) return found;
  return found == linux_user() ? process::this_user() : Owner{"linux:" + found.id};
}

}  // namespace

std::optional<Endpoint> endpoint(const std::string& address, int port) {
  if (port < 0 || port > 65535) return std::nullopt;
  start_winsock();
  Endpoint e;
  e.port = static_cast<std::uint16_t>(port);
  in_addr four{};
  if (inet_pton(AF_INET, address.c_str(), &four) == 1) {
    e.address[10] = e.address[11] = 0xff;
    std::memcpy(e.address.data() + 12, &four, 4);
    return e;
  }
  in6_addr six{};
  if (inet_pton(AF_INET6, address.c_str(), &six) == 1) {
    std::memcpy(e.address.data(), &six, 16);
    return e;
  }
  return std::nullopt;
}

std::optional<Owner> peer_owner(const Endpoint& peer, const Endpoint& ours) {
  for (const Entry& entry : table()) {
    if (entry.local == peer && entry.remote == ours && !entry.owner.id.empty()) {
      return owner_to_compare(entry.owner);
    }
  }
  return std::nullopt;
}

bool loopback_port_free(int port) {
  start_winsock();
  const SOCKET sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock == INVALID_SOCKET) return false;
  // Without it Windows lets a second socket bind a port another one holds.
  const BOOL exclusive = TRUE;
  setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
             sizeof exclusive);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::closesocket(sock);
  return ok;
}

std::vector<Entry> listeners_reached_from_loopback(int port) {
  std::vector<Entry> found = reached_from_loopback(table(), port);
  for (Entry& entry : found) entry.owner = owner_to_compare(entry.owner);
  return found;
}

// Under Wine no table names a socket's process: nothing can be shown to be a process's own.
bool holds_socket(process::Id pid, const Entry& entry) { return pid > 0 && entry.process == pid; }

}  // namespace corvane::platform::sockets
