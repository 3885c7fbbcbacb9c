/*
 * Builds the process's combined CA file and feeds it into OpenSSL trust stores. Installation picks
 * a readable public bundle, appends the extra roots, clears files of dead processes, writes its
 * own file and publishes the outcome in one global state. Contexts made later read that state, as
 * does the support report. The state has no lock, so it must be in place before other threads
 * start; only the generation counter is atomic.
 */
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>

#include "core/error.h"
#include "support/certs.h"
#include "support/files.h"
#include "support/product.h"
#include "support/text.h"

namespace corvane::support::certs {
namespace {

struct State {
  std::optional<fs::path> ca_file;
  // Both variables are recorded before install() sets SSL_CERT_FILE itself.
  std::optional<std::string> user_cert_file;
  std::optional<std::string> user_cert_dir;
  fs::path extra_roots;
  bool patched = false;
};

State g_state;
std::atomic<unsigned> g_generation{0};

// A variable set to nothing counts as unset.
std::optional<std::string> nonempty_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

// Certificates are ASCII; anything else (a stray byte order mark, say) is dropped.
std::string ascii_only(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x80) out += c;
  }
  return out;
}

std::optional<std::string> first_readable(const std::vector<fs::path>& candidates) {
  for (const auto& path : candidates) {
    if (auto text = files::read_file(path)) return text;
  }
  return std::nullopt;
}

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool is_dir(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

void add_file(X509_STORE* store, const fs::path& file) {
  if (!is_file(file)) return;
  // A failed load leaves entries in this thread's OpenSSL error queue, where a later TLS call
  // could take them for its own failure.
  if (X509_STORE_load_file(store, file.c_str()) != 1) ERR_clear_error();
}

void add_dir(X509_STORE* store, const fs::path& dir) {
  if (!is_dir(dir)) return;
  if (X509_STORE_load_path(store, dir.c_str()) != 1) ERR_clear_error();
}

void add_pem_text(X509_STORE* store, const std::string& pem) {
  // The BIO reads straight from pem's memory without copying it, so pem must outlive it.
  const CHandle<BIO, BIO_free> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    // The store takes its own reference, so ours is released right after.
    X509_STORE_add_cert(store, cert);
    X509_free(cert);
  }
  // The loop ends when no further certificate can be read, and even a normal end of text queues an
  // error.
  ERR_clear_error();
}

// What earlier versions named the file: theirs are cleared as stale like our own.
constexpr std::string_view kEarlierPrefix = "tessary-cacert-";

// The runtime folder only when it is a directory of this user that nobody else may enter.
fs::path private_folder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    struct stat info {};
    // The mask 077 covers all group and other bits: mode 0700 passes, 0750 falls back to the data
    // folder.
    if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
        (info.st_mode & 077) == 0) {
      return runtime;
    }
  }
  return product::current().DATA_DIR;
}

// Each process writes its own file; those of processes that ended (a killed bot leaves one
// behind) would otherwise pile up in the data folder.
void remove_stale_files(const fs::path& folder, std::string_view own_prefix) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    const std::string_view prefix = name.starts_with(own_prefix) ? own_prefix : kEarlierPrefix;
    if (!name.starts_with(prefix) || !name.ends_with(".pem")) continue;
    // The 4 is the length of ".pem": "corvane-cacert-1234.pem" yields "1234". Names with anything
    // but digits there are left alone.
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    // Signal 0 delivers nothing and only tests whether the process exists. Only ESRCH proves it
    // gone; EPERM means it runs under another user, so its file stays. Zero is excluded because
    // kill would then address our own process group.
    if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) fs::remove(entry.path(), ec);
  }
}

}  // namespace

Sources default_sources() {
  return Sources{
      .public_bundles = {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                         "/etc/ssl/cert.pem", "/etc/ssl/ca-bundle.pem"},
      .extra_roots = product::current().RESOURCE_DIR / "letsencrypt-gen-y.pem",
      .folder = private_folder(),
      .file_prefix = text::ascii_lower(product::current().APP_NAME) + "-cacert-",
  };
}

void install(const Sources& sources) {
  State state;
  state.user_cert_file = nonempty_env("SSL_CERT_FILE");
  state.user_cert_dir = nonempty_env("SSL_CERT_DIR");
  state.extra_roots = sources.extra_roots;
  try {
    if (auto bundle = first_readable(sources.public_bundles)) {
      // The newline keeps the bundle's last END line apart from the first BEGIN line that follows,
      // should the bundle lack a final line break.
      std::string combined = ascii_only(*bundle) + "\n";
      // When the extra roots cannot be read, the bundle is still written without them.
      if (auto extra = files::read_file(sources.extra_roots)) combined += ascii_only(*extra);
      remove_stale_files(sources.folder, sources.file_prefix);
      const fs::path target =
          sources.folder / (sources.file_prefix + std::to_string(getpid()) + ".pem");
      files::write_file_atomic(target, combined);
      // Set only once the write has succeeded, so a recorded path names a complete file.
      state.ca_file = target;
    }
  } catch (const Error&) {
    state.ca_file.reset();  // an unwritable folder leaves the default trust
  }
  if (state.ca_file) {
    // Libraries and child processes that read the variable get the combined file as well.
    if (!state.user_cert_file && !state.user_cert_dir) {
      // Overwriting matters when the variable exists but is empty, which was counted as unset
      // above.
      setenv("SSL_CERT_FILE", state.ca_file->c_str(), 1);
    }
    state.patched = true;
  }
  g_state = std::move(state);
  // Raised after the new state is in place, and also when no file was built.
  ++g_generation;
}

void install() { install(default_sources()); }

std::optional<fs::path> ca_file() { return g_state.ca_file; }

unsigned generation() { return g_generation.load(); }

void add_product_trust(X509_STORE* store) {
  if (g_state.ca_file) add_file(store, *g_state.ca_file);
  if (g_state.user_cert_file) add_file(store, *g_state.user_cert_file);
  if (g_state.user_cert_dir) add_dir(store, *g_state.user_cert_dir);
}

SslContext make_context(const ContextOptions& options) {
  SslContext ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) fail(ErrorKind::kNetwork, "Could not create a TLS context.");
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  // The context owns this store; it must not be freed here.
  X509_STORE* store = SSL_CTX_get_cert_store(ctx.get());
  const bool asked = options.cafile || options.capath || options.cadata;
  // Any CA option replaces the system defaults, even one whose file turns out to be missing. The
  // product's trust is added in either case.
  if (!asked) {
    // The library's default locations honour SSL_CERT_FILE and SSL_CERT_DIR.
    if (X509_STORE_set_default_paths(store) != 1) ERR_clear_error();
  }
  if (options.cafile) add_file(store, *options.cafile);
  if (options.capath) add_dir(store, *options.capath);
  if (options.cadata) add_pem_text(store, *options.cadata);
  add_product_trust(store);
  return ctx;
}

nlohmann::ordered_json info() {
  nlohmann::ordered_json out;
  out["openssl"] = OpenSSL_version(OPENSSL_VERSION);
  out["ca_file"] = g_state.ca_file ? nlohmann::ordered_json(g_state.ca_file->string())
                                   : nlohmann::ordered_json(nullptr);
  // Before install() no path is recorded, so the default location is checked instead.
  out["gen_y_roots"] = is_file(g_state.extra_roots.empty()
                                   ? product::current().RESOURCE_DIR / "letsencrypt-gen-y.pem"
                                   : g_state.extra_roots);
  // Read afresh from the environment, so it shows the combined file once install() has set the
  // variable.
  const auto env_file = nonempty_env("SSL_CERT_FILE");
  out["env_file"] = env_file ? nlohmann::ordered_json(*env_file) : nlohmann::ordered_json(nullptr);
  out["patched"] = g_state.patched;
  return out;
}

void reset_for_test() {
  g_state = State{};
  // The counter moves on rather than back to zero, so a number seen earlier does not come to stand
  // for the cleared state.
  ++g_generation;
}

}  // namespace corvane::support::certs
