#pragma once
// platform/crypto.h: the system's secure random source and SHA-256 (OpenSSL on Linux, the CNG
// primitives of Windows).
// State: none. Threads: any.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane::platform::crypto {

// Fills `out` from the secure random source. Throws Error(kIo) when it cannot be read.
void random_bytes(std::uint8_t* out, std::size_t count);

using Sha256 = std::array<std::uint8_t, 32>;

// The SHA-256 digest of `bytes`. Throws Error(kIo) when the system cannot compute it.
Sha256 sha256(std::string_view bytes);

}  // namespace corvane::platform::crypto
