// The Secret Service backend, through libsecret's synchronous password API.
#include <libsecret/secret.h>

#include <string>

#include "core/error.h"
#include "platform/credentials.h"

namespace corvane::platform::credentials {
namespace {

// The three calls below must share this schema and its two attributes, because they are the key a
// secret is found by. With SECRET_SCHEMA_NONE the schema name is matched as well, so renaming it
// would leave earlier secrets unfound.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {"app.corvane.Password",
                                       SECRET_SCHEMA_NONE,
                                       {
                                           {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

// Takes ownership of the error: the message is copied out before the error is freed, so the caller
// must not touch it afterwards. A null error gives "unknown reason".
std::string take_message(GError* error) {
  std::string message = error && error->message ? error->message : "unknown reason";
  if (error) g_error_free(error);
  return message;
}

}  // namespace

void store(std::string_view service, std::string_view account, std::string_view secret) {
  // libsecret reads C strings and a string_view need not end in a null, hence the copies.
  const std::string s(service), a(account), p(secret);
  const std::string label = s + " (" + a + ")";
  GError* error = nullptr;
  // The attributes travel as name and value pairs, and the last nullptr ends the list. The label
  // is only for display and plays no part in finding the secret.
  const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 p.c_str(), nullptr, &error, "service", s.c_str(),
                                                 "account", a.c_str(), nullptr);
  if (!ok) fail(ErrorKind::kKeyring, take_message(error));
}

std::optional<std::string> lookup(std::string_view service, std::string_view account) {
  const std::string s(service), a(account);
  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "service", s.c_str(),
                                             "account", a.c_str(), nullptr);
  // The reason is dropped, so an unreachable store and a missing secret look the same to the
  // caller.
  if (error) g_error_free(error);
  if (!found) return std::nullopt;
  std::string value(found);
  // The buffer belongs to libsecret and needs its own free function, which wipes the memory first;
  // the copy above has to come before it.
  secret_password_free(found);
  return value;
}

bool remove(std::string_view service, std::string_view account) {
  const std::string s(service), a(account);
  GError* error = nullptr;
  const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service",
                                                      s.c_str(), "account", a.c_str(), nullptr);
  if (error) g_error_free(error);
  return removed != FALSE;
}

}  // namespace corvane::platform::credentials
