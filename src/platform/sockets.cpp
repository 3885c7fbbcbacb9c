#include "platform/sockets.h"

#include <algorithm>

namespace corvane::platform::sockets {

bool is_ipv4_mapped(const Endpoint& e) {
  return e.address[10] == 0xff && e.address[11] == 0xff &&
         std::all_of(e.address.begin(), e.address.begin() + 10,
                     [](std::uint8_t b) { return b == 0; });
}

namespace {

bool is_unspecified(const Endpoint& e) {
  static const Endpoint any_v6{};
  Endpoint any_v4{};
  any_v4.address[10] = any_v4.address[11] = 0xff;
  any_v4.port = e.port;
  Endpoint v6 = any_v6;
  v6.port = e.port;
  return e == any_v4 || e == v6;
}

// 127.0.0.0/8 in its IPv4-mapped form.
bool is_ipv4_loopback(const Endpoint& e) { return is_ipv4_mapped(e) && e.address[12] == 127; }

}  // namespace

std::vector<Entry> reached_from_loopback(const std::vector<Entry>& table, int port) {
  std::vector<Entry> found;
  for (const Entry& entry : table) {
    if (entry.state == kListening && entry.local.port == port &&
        (is_ipv4_loopback(entry.local) || is_unspecified(entry.local))) {
      found.push_back(entry);
    }
  }
  return found;
}

}  // namespace corvane::platform::sockets
