#include "settings/credential_store.h"

#include "core/error.h"
#include "platform/credentials.h"
#include "support/product.h"

namespace corvane::credential_store {
namespace {

constexpr std::string_view kAccount = "linkedin";

}  // namespace

void store_password(std::string_view password) {
  try {
    platform::credentials::store(product::current().APP_NAME, kAccount, password);
  } catch (const Error& e) {
    fail(ErrorKind::kKeyring,
         "Your LinkedIn password could not be saved, because this computer's password store "
         "(the keyring) is not available (" +
             std::string(e.what()) +
             "). Leave the password blank and sign in to LinkedIn yourself in the Chrome window "
             "instead.");
  }
}

std::optional<std::string> stored_password() {
  return platform::credentials::lookup(product::current().APP_NAME, kAccount);
}

bool delete_password() {
  return platform::credentials::remove(product::current().APP_NAME, kAccount);
}

}  // namespace corvane::credential_store
