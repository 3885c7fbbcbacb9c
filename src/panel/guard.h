#pragma once
// panel/guard.h: the checks every request to the panel passes before any route sees it: the
// account at the other end of the connection (on a shared computer every account reaches
// 127.0.0.1), the Host header (against DNS rebinding) and, for state-changing methods, the
// session token (against cross-site request forgery).
// State: none. Threads: any.

#include <string>
#include <string_view>

namespace corvane::panel::guard {

inline constexpr std::string_view kForbidden = "Forbidden";
inline constexpr std::string_view kOutOfDate = "This page is out of date. Reload it and try again.";

// 32 bytes from the system's secure random source as URL-safe Base64 without padding (43
// characters). Throws Error(kIo) when the source cannot be read.
std::string make_session_token();

// True when the Host header, without its port and brackets, is exactly "127.0.0.1" or
// "localhost".
bool host_allowed(std::string_view host_header);

// True for the methods that never change anything: GET, HEAD and OPTIONS.
bool is_safe_method(std::string_view method);

// True when the connection's other end is a socket of this process's own user, looked up afresh
// in the kernel's socket tables. Addresses and ports as the server saw the connection; anything
// that cannot be looked up is refused.
bool peer_is_our_user(const std::string& peer_address, int peer_port,
                      const std::string& our_address, int our_port);

// Compares in constant time for tokens of the same length.
bool token_matches(std::string_view given, std::string_view expected);

}  // namespace corvane::panel::guard
