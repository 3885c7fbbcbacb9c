#pragma once
// support/http.h: the one HTTP client of both processes, over libcurl (WinHTTP on Windows). Every
// request verifies TLS against the process's trust set (support/certs.h), has a time-out, follows
// redirects between http and https only, and can cap how much of the body it reads. State: one
// cached connection per thread for request(); a Connection keeps its own. Threads: any; a
// Connection is used by one thread at a time.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::support::http {

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;           // "Name: value"
  std::string body;                           // sent for every method but GET and HEAD
  std::chrono::milliseconds timeout{30'000};  // the whole exchange
  std::chrono::milliseconds connect_timeout{10'000};
  std::size_t max_bytes = 0;  // 0: read the whole body; else stop reading after this many bytes
  bool follow_redirects = true;
  std::optional<std::string> user_agent;  // default: the product's APP_NAME/VERSION
  // A local (Unix) socket to connect to instead of the URL's host and port, which then only
  // name the request.
  std::string unix_socket;
};

struct Response {
  long status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>>
      headers;             // of the last response; lower-case names
  bool truncated = false;  // the body was cut at max_bytes
  std::string effective_url;

  // The first header of that name (case-insensitive), if any.
  std::optional<std::string> header(std::string_view name) const;
};

// A persistent (keep-alive) connection for callers that make many requests to one peer.
class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Throws Error(kNetwork) with curl's description when no HTTP answer came back; an HTTP
  // error status is an answer, not an error.
  Response perform(const Request& request);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One request on this thread's shared connection. Throws like Connection::perform.
Response request(const Request& request);

// Percent-encodes every byte but letters, digits, "_", ".", "-", "~" and "/" (a space is %20).
std::string percent_encode(std::string_view s);

// Whether a link from outside (a service's reply, a page the bot read) may become a link on our
// pages: an http or https address without blanks or control characters. Anything else
// (javascript:, data:, file:) could run or open something when clicked.
bool is_web_link(std::string_view link);

// The time an HTTP date names (RFC 9110: "Sun, 06 Nov 1994 08:49:37 GMT", and the obsolete
// "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994"); nullopt for anything else.
std::optional<std::chrono::system_clock::time_point> parse_date(std::string_view text);

// Sets up the HTTP library once per process; main calls it before any thread starts.
void global_init();

}  // namespace corvane::support::http
