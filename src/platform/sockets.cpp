/*
 * Turns the text of the kernel's TCP tables into Entry values and picks out the listeners a
 * loopback connection reaches. entries_of feeds each line to parse_line, which splits it into
 * fields and passes both addresses to table_endpoint; a line that fails at any step is dropped.
 * reached_from_loopback works only on the vector it is given and reads no file.
 */
#include "platform/sockets.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

namespace corvane::platform::sockets {

bool is_ipv4_mapped(const Endpoint& e) {
  return e.address[10] == 0xff && e.address[11] == 0xff &&
         std::all_of(e.address.begin(), e.address.begin() + 10,
                     [](std::uint8_t b) { return b == 0; });
}

namespace {

// A hex field of the table, whole.
template <class T>
std::optional<T> hex(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // from_chars stops at the first character that is not a digit, so the end check refuses trailing
  // text. An empty field or a number too large for T fails through the error code.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "0100007F:1F90" (IPv4) or 32 hex digits and a port (IPv6). The kernel prints each 32-bit word
// of the address as a number in this machine's byte order.
std::optional<Endpoint> table_endpoint(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view address = text.substr(0, colon);
  const auto port = hex<std::uint16_t>(text.substr(colon + 1));
  if (!port || (address.size() != 8 && address.size() != 32)) return std::nullopt;
  Endpoint e;
  e.port = *port;
  const std::size_t words = address.size() / 8;
  // An IPv4 address fills only the last four bytes, behind ten zeros and ff ff; an IPv6 one fills
  // all sixteen.
  std::uint8_t* out = words == 1 ? e.address.data() + 12 : e.address.data();
  if (words == 1) e.address[10] = e.address[11] = 0xff;
  for (std::size_t w = 0; w < words; ++w) {
    const auto word = hex<std::uint32_t>(address.substr(w * 8, 8));
    if (!word) return std::nullopt;
    // Copying the word in memory order undoes the kernel's printing: on a little-endian machine
    // 0100007F becomes the bytes 7F 00 00 01, which is 127.0.0.1. The port needs no such step:
    // 1F90 is simply 8080.
    std::memcpy(out + w * 4, &*word, 4);
  }
  return e;
}

bool is_unspecified(const Endpoint& e) {
  static const Endpoint any_v6{};
  Endpoint any_v4{};
  any_v4.address[10] = any_v4.address[11] = 0xff;
  any_v4.port = e.port;
  Endpoint v6 = any_v6;
  // Taking over the port leaves the address alone to decide the comparison.
  v6.port = e.port;
  return e == any_v4 || e == v6;
}

// 127.0.0.0/8 in its IPv4-mapped form.
bool is_ipv4_loopback(const Endpoint& e) { return is_ipv4_mapped(e) && e.address[12] == 127; }

}  // namespace

std::optional<Entry> parse_line(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
  if (!(in >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode)) {
    return std::nullopt;
  }
  // The header has enough words to get this far, but its first one does not end in a colon.
  if (slot.empty() || slot.back() != ':') return std::nullopt;
  auto l = table_endpoint(local);
  auto r = table_endpoint(remote);
  const auto st = hex<int>(state);
  unsigned long owner = 0, node = 0;
  // Unlike the addresses and the state, uid and inode are decimal.
  const auto [u_end, u_error] = std::from_chars(uid.data(), uid.data() + uid.size(), owner);
  const auto [i_end, i_error] = std::from_chars(inode.data(), inode.data() + inode.size(), node);
  if (!l || !r || !st || u_error != std::errc() || u_end != uid.data() + uid.size() ||
      i_error != std::errc() || i_end != inode.data() + inode.size()) {
    return std::nullopt;
  }
  return Entry{
      .local = *l, .remote = *r, .state = *st, .owner = {std::to_string(owner)}, .inode = node};
}

std::vector<Entry> entries_of(const std::vector<std::filesystem::path>& tables) {
  std::vector<Entry> entries;
  for (const auto& file : tables) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      if (auto entry = parse_line(line)) entries.push_back(*entry);
    }
  }
  return entries;
}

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
