#pragma once
// settings/credential_store.h: the LinkedIn password and the key of the user's own AI model,
// kept in the operating system's credential store under the application's name and never in
// user_config.json.
// State: none. Threads: any.

#include <optional>
#include <string>
#include <string_view>

namespace corvane::settings::credential_store {

// Saves the password. Throws Error(kKeyring) with a plain message for the user when the store
// cannot be reached; there is deliberately no plain-text fallback.
void store_password(std::string_view password);

// The saved password; nullopt when none is saved or the store cannot be reached.
std::optional<std::string> stored_password();

// Forgets the saved password; false when there was none to forget.
bool delete_password();

// The AI model's API key, as the three above. store_ai_key's message names the key.
void store_ai_key(std::string_view key);
std::optional<std::string> stored_ai_key();
bool delete_ai_key();

}  // namespace corvane::settings::credential_store
