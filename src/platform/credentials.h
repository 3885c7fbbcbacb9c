#pragma once
// platform/credentials.h: the operating system's credential store (Secret Service on Linux; the
// macOS Keychain and the Windows Credential Manager have no backend in this build).
// State: none. Threads: any; each call is one blocking round trip to the store.

#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform::credentials {

// Stores `secret` under (service, account), replacing an earlier one.
// Throws Error(kKeyring) with the store's own reason when it cannot be reached or refuses.
void store(std::string_view service, std::string_view account, std::string_view secret);

// The stored secret; nullopt when none is stored or the store cannot be reached.
std::optional<std::string> lookup(std::string_view service, std::string_view account);

// Removes the secret. Returns false when nothing was removed (none stored, or no store).
bool remove(std::string_view service, std::string_view account);

}  // namespace corvane::platform::credentials
