/*
 * Keeps two secrets as separate entries of the platform's credential store, both filed under the
 * product's APP_NAME and told apart by account name. Saving turns a platform Error into a kKeyring
 * error whose text tells the user what to do instead. Looking up and removing hand back the
 * platform layer's result unchanged.
 */
#include "settings/credential_store.h"

#include "core/error.h"
#include "platform/credentials.h"
#include "support/product.h"

namespace corvane::settings::credential_store {
namespace {

// Saved entries are found again by APP_NAME plus these names, so changing either leaves secrets
// that users have already saved unfound.
constexpr std::string_view kAccount = "linkedin";
constexpr std::string_view kAiKeyAccount = "ai-api-key";

// Gives a clause with no full stop, because both callers place it after "because" and continue
// with their own advice.
std::string unavailable_because(const Error& e) {
  return "this computer's password store (the keyring) is not available (" + std::string(e.what()) +
         ")";
}

}  // namespace

void store_password(std::string_view password) {
  try {
    platform::credentials::store(support::product::current().APP_NAME, kAccount, password);
  } catch (const Error& e) {
    fail(ErrorKind::kKeyring,
         "Your LinkedIn password could not be saved, because " + unavailable_because(e) +
             ". Leave the password blank and sign in to LinkedIn yourself in the Chrome window "
             "instead.");
  }
}

std::optional<std::string> stored_password() {
  return platform::credentials::lookup(support::product::current().APP_NAME, kAccount);
}

bool delete_password() {
  return platform::credentials::remove(support::product::current().APP_NAME, kAccount);
}

void store_ai_key(std::string_view key) {
  try {
    platform::credentials::store(support::product::current().APP_NAME, kAiKeyAccount, key);
  } catch (const Error& e) {
    fail(ErrorKind::kKeyring, "Your AI key could not be saved, because " + unavailable_because(e) +
                                  ". Use a model that needs no key, or try again after signing "
                                  "in to your desktop again.");
  }
}

std::optional<std::string> stored_ai_key() {
  return platform::credentials::lookup(support::product::current().APP_NAME, kAiKeyAccount);
}

bool delete_ai_key() {
  return platform::credentials::remove(support::product::current().APP_NAME, kAiKeyAccount);
}

}  // namespace corvane::settings::credential_store
