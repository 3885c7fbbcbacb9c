#pragma once
// support/certs.h: the process's TLS trust. On Windows, WinHTTP verifies against the system's
// trust store and nothing here changes it. On Linux, at start-up it writes one combined CA file
// (the public bundle followed by the Let's Encrypt Gen Y roots, which OpenSSL 3.0 cannot reach
// through the cross-signed older roots) and every HTTPS request of the process then trusts, in
// order: the caller's CA or the system default, the combined file, the user's SSL_CERT_FILE and the
// user's SSL_CERT_DIR.
// State: the combined file's path and the user's two variables as found at start-up.
// Threads: install() runs once on the main thread before other threads; the rest is read-only.

#if !defined(_WIN32)
#include <openssl/ssl.h>
#endif

#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include "core/c_handles.h"
#endif

namespace corvane::support::certs {

namespace fs = std::filesystem;

struct Sources {
  std::vector<fs::path> public_bundles;         // the first readable one is used
  fs::path extra_roots;                         // letsencrypt-gen-y.pem
  fs::path folder;                              // where "{file_prefix}{pid}.pem" is written
  std::string file_prefix = "corvane-cacert-";  // the product's name, lower case, "-cacert-"
};

// The product's own sources: the system's CA bundle, the resource folder's Gen Y file, and the
// user's runtime folder (XDG_RUNTIME_DIR, private to the user) or else the data folder: a shared
// temporary folder would let another account plant the file first under its predictable name.
Sources default_sources();

// Builds the combined file, sets SSL_CERT_FILE to it when the user set neither SSL_CERT_FILE
// nor SSL_CERT_DIR, and makes every later HTTPS request use the trust set above. Never fails:
// on any problem the process keeps its default trust.
void install(const Sources& sources);
void install();

// The combined file, when it was built.
std::optional<fs::path> ca_file();

// A counter that changes at every install(), so cached connections can tell their trust is old.
unsigned generation();

#if !defined(_WIN32)
// Adds the combined file, the user's SSL_CERT_FILE and SSL_CERT_DIR to `store`. Each is added
// only when it exists; one that fails to load is skipped silently.
void add_product_trust(X509_STORE* store);

struct ContextOptions {
  std::optional<fs::path> cafile;
  std::optional<fs::path> capath;
  std::optional<std::string> cadata;  // PEM text
};

using SslContext = CHandle<SSL_CTX, SSL_CTX_free>;

// A TLS client context with peer verification on and the trust set above. Throws
// Error(kNetwork) when OpenSSL cannot make a context.
SslContext make_context(const ContextOptions& options = {});
#endif

// For support, in this order: "openssl", "ca_file", "gen_y_roots", "env_file", "patched".
nlohmann::ordered_json info();

// Forgets the installed state (tests only; the environment is left as it is).
void reset_for_test();

}  // namespace corvane::support::certs
