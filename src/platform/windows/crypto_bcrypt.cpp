// Randomness and digests from Windows' CNG primitives.
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include "core/error.h"
#include "platform/crypto.h"

namespace corvane::platform::crypto {

void random_bytes(std::uint8_t* out, std::size_t count) {
  // The null algorithm handle is allowed only together with the flag that selects the system's
  // preferred generator.
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, static_cast<ULONG>(count),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    fail(ErrorKind::kIo, "The system's secure random source could not be read.");
  }
}

Sha256 sha256(std::string_view bytes) {
  Sha256 digest{};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  // Each step runs only if the one before it succeeded, so a null handle is never passed on.
  bool done =
      BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0));
  BCRYPT_HASH_HANDLE hash = nullptr;
  // With no buffer given for the hash object, CNG allocates it and BCryptDestroyHash frees it.
  done = done && BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  done =
      done &&
      BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                    static_cast<ULONG>(bytes.size()), 0)) &&
      BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), digest.size(), 0));
  // The hash goes before the provider it was created from, and both before the check of done, so a
  // failed step leaks neither handle.
  if (hash) BCryptDestroyHash(hash);
  if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!done) fail(ErrorKind::kIo, "The SHA-256 digest could not be computed.");
  return digest;
}

}  // namespace corvane::platform::crypto
