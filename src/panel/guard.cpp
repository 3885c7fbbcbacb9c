/*
 * Provides the tests a request is measured against, and the token one of them needs.
 * make_session_token turns random bytes into text that token_matches can later compare, while the
 * host, method and peer checks each judge their arguments alone. Nothing is kept between calls, so
 * the caller holds the token and combines the answers.
 */
#include "panel/guard.h"

#include <array>

#include "core/error.h"
#include "platform/crypto.h"
#include "platform/process.h"
#include "platform/sockets.h"

namespace corvane::panel::guard {
namespace {

std::string base64url(const unsigned char* data, std::size_t size) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  // Three bytes become four characters of six bits each. A 32-byte token has ten such groups,
  // giving 40 characters, and its two leftover bytes add three more.
  for (; i + 3 <= size; i += 3) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(v >> shift) & 63];
  }
  if (size - i == 1) {
    const unsigned v = data[i] << 16;
    for (int shift : {18, 12}) out += kAlphabet[(v >> shift) & 63];
  } else if (size - i == 2) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8);
    for (int shift : {18, 12, 6}) out += kAlphabet[(v >> shift) & 63];
  }
  return out;
}

}  // namespace

std::string make_session_token() {
  std::array<unsigned char, 32> bytes{};
  platform::crypto::random_bytes(bytes.data(), bytes.size());
  return base64url(bytes.data(), bytes.size());
}

bool host_allowed(std::string_view host) {
  if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.remove_prefix(1);
  while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.remove_suffix(1);
  return host == "127.0.0.1" || host == "localhost";
}

bool peer_is_our_user(const std::string& peer_address, int peer_port,
                      const std::string& our_address, int our_port) {
  const auto peer = platform::sockets::endpoint(peer_address, peer_port);
  const auto ours = platform::sockets::endpoint(our_address, our_port);
  if (!peer || !ours) return false;
  const auto owner = platform::sockets::peer_owner(*peer, *ours);
  return owner && *owner == platform::process::this_user();
}

bool is_safe_method(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

bool token_matches(std::string_view given, std::string_view expected) {
  // An empty expected token matches nothing, otherwise an empty guess would pass before a token
  // was set.
  if (given.size() != expected.size() || expected.empty()) return false;
  // Every byte is compared, so the time taken tells nothing of where a guess went wrong.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

}  // namespace corvane::panel::guard
