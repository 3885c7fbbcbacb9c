// Randomness and digests from OpenSSL, which the TLS client links anyway.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "core/error.h"
#include "platform/crypto.h"

namespace corvane::platform::crypto {

// RAND_bytes returns 1 only on success; zero and negative results both count as failure here.
void random_bytes(std::uint8_t* out, std::size_t count) {
  if (RAND_bytes(out, static_cast<int>(count)) != 1) {
    fail(ErrorKind::kIo, "The system's secure random source could not be read.");
  }
}

Sha256 sha256(std::string_view bytes) {
  Sha256 digest{};
  unsigned int length = 0;
  // EVP_Digest reports how many bytes it wrote; a length other than the array's size counts as
  // failure.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    fail(ErrorKind::kIo, "The SHA-256 digest could not be computed.");
  }
  return digest;
}

}  // namespace corvane::platform::crypto
