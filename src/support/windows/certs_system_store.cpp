// Windows' TLS trust is the system's store, which WinHTTP verifies against: nothing is written
// and no variable is set. The support view says so.
#include <atomic>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <system_error>

#include "support/certs.h"
#include "support/product.h"

namespace corvane::support::certs {
namespace {

// Holds the path of an extra roots file and a counter that rises on every install and reset, so a
// caller can compare generation() values to notice that the sources were set again. Of the sources
// passed to install(), only extra_roots is kept, and only info() reads it.
std::atomic<unsigned> g_generation{0};
fs::path g_extra_roots;

}  // namespace

Sources default_sources() {
  return Sources{.public_bundles = {},
                 .extra_roots = product::current().RESOURCE_DIR / "letsencrypt-gen-y.pem",
                 .folder = product::current().DATA_DIR};
}

void install(const Sources& sources) {
  g_extra_roots = sources.extra_roots;
  ++g_generation;
}

void install() { install(default_sources()); }

std::optional<fs::path> ca_file() { return std::nullopt; }

unsigned generation() { return g_generation.load(); }

nlohmann::ordered_json info() {
  nlohmann::ordered_json out;
  out["openssl"] = "none: WinHTTP with the Windows trust store";
  out["ca_file"] = nullptr;
  std::error_code ec;
  // Before an install, or after a reset, the stored path is empty and the default location is
  // checked. The error_code overload makes a failed lookup read as false instead of throwing.
  out["gen_y_roots"] = fs::is_regular_file(
      g_extra_roots.empty() ? product::current().RESOURCE_DIR / "letsencrypt-gen-y.pem"
                            : g_extra_roots,
      ec);
  const char* env_file = std::getenv("SSL_CERT_FILE");
  out["env_file"] =
      env_file && *env_file ? nlohmann::ordered_json(env_file) : nlohmann::ordered_json(nullptr);
  out["patched"] = false;
  return out;
}

void reset_for_test() {
  g_extra_roots.clear();
  ++g_generation;
}

}  // namespace corvane::support::certs
