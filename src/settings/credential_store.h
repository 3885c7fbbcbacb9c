#pragma once
// settings/credential_store.h: the LinkedIn password, kept in the operating system's credential
// store under the application's name and never in user_config.json.
// State: none. Threads: any.

#include <optional>
#include <string>
#include <string_view>

namespace corvane::credential_store {

// Saves the password. Throws Error(kKeyring) with a plain message for the user when the store
// cannot be reached; there is deliberately no plain-text fallback.
void store_password(std::string_view password);

// The saved password; nullopt when none is saved or the store cannot be reached.
std::optional<std::string> stored_password();

// Forgets the saved password; false when there was none to forget.
bool delete_password();

}  // namespace corvane::credential_store
