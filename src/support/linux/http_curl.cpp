// The HTTP client over libcurl, with OpenSSL for TLS.
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <mutex>

#include "core/c_handles.h"
#include "core/error.h"
#include "support/certs.h"
#include "support/http.h"
#include "support/product.h"
#include "support/text.h"

namespace corvane::support::http {
namespace {

using CurlEasy = CHandle<CURL, curl_easy_cleanup>;
using CurlHeaders = CHandle<curl_slist, curl_slist_free_all>;

struct Transfer {
  Response response;
  std::size_t max_bytes = 0;
  std::exception_ptr error;
};

// Callbacks never let an exception into libcurl: they store it and abort the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  try {
    if (t->max_bytes > 0 && t->response.body.size() + n > t->max_bytes) {
      t->response.body.append(data, t->max_bytes - t->response.body.size());
      t->response.truncated = true;
      return 0;  // stop reading: the caller wanted no more than this
    }
    t->response.body.append(data, n);
    return n;
  } catch (...) {
    t->error = std::current_exception();
    return 0;
  }
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  try {
    const std::string_view line(data, n);
    // Each response of a redirect chain starts with its status line; keep the last one's headers.
    if (line.rfind("HTTP/", 0) == 0) {
      t->response.headers.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      t->response.headers.emplace_back(text::ascii_lower(text::trim(line.substr(0, colon))),
                                       std::string(text::trim(line.substr(colon + 1))));
    }
    return n;
  } catch (...) {
    t->error = std::current_exception();
    return 0;
  }
}

CURLcode on_ssl_context(CURL*, void* ssl_ctx, void*) noexcept {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  // The library's default locations honour SSL_CERT_FILE and SSL_CERT_DIR.
  if (X509_STORE_set_default_paths(store) != 1) ERR_clear_error();
  certs::add_product_trust(store);
  return CURLE_OK;
}

void set_options(CURL* h, const Request& req, Transfer& t, curl_slist* headers,
                 const std::string& user_agent) {
  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(h, CURLOPT_UNIX_SOCKET_PATH,
                   req.unix_socket.empty() ? nullptr : req.unix_socket.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, req.follow_redirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout.count()));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // A cached store would outlive a later trust change.
  curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  if (const auto ca = certs::ca_file()) curl_easy_setopt(h, CURLOPT_CAINFO, ca->c_str());
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, on_ssl_context);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  if (req.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (req.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    if (req.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
}

Response run(CURL* h, const Request& req) {
  global_init();
  Transfer t{.max_bytes = req.max_bytes};
  CurlHeaders headers;
  for (const auto& line : req.headers) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) fail(ErrorKind::kNetwork, "Out of memory building request headers.");
    (void)headers.release();
    headers.reset(grown);
  }
  // A body-less POST must not announce chunked encoding or wait for 100-continue.
  if (req.method != "GET" && req.method != "HEAD") {
    curl_slist* grown = curl_slist_append(headers.get(), "Expect:");
    if (grown) {
      (void)headers.release();
      headers.reset(grown);
    }
  }
  const std::string user_agent = req.user_agent.value_or(product::user_agent());
  curl_easy_reset(h);  // keeps the live connection, drops every option of the last request
  set_options(h, req, t, headers.get(), user_agent);
  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  const CURLcode code = curl_easy_perform(h);
  if (t.error) std::rethrow_exception(t.error);
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && t.response.truncated)) {
    std::string reason = error_text[0] ? error_text : curl_easy_strerror(code);
    fail(ErrorKind::kNetwork, req.method + " " + req.url + " failed: " + reason);
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &t.response.status);
  char* effective = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  if (effective) t.response.effective_url = effective;
  return std::move(t.response);
}

}  // namespace

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Connection::Impl {
  CurlEasy handle;
  unsigned trust_generation = 0;
};

Connection::Connection() : impl_(std::make_unique<Impl>()) {}
Connection::~Connection() = default;

Response Connection::perform(const Request& req) {
  global_init();
  // A connection built before the trust changed would keep verifying against the old set.
  if (!impl_->handle || impl_->trust_generation != certs::generation()) {
    impl_->handle.reset(curl_easy_init());
    impl_->trust_generation = certs::generation();
    if (!impl_->handle) fail(ErrorKind::kNetwork, "Could not start the HTTP client.");
  }
  return run(impl_->handle.get(), req);
}

Response request(const Request& req) {
  thread_local Connection shared;
  return shared.perform(req);
}

}  // namespace corvane::support::http
