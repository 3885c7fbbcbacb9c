// The HTTP client over WinHTTP, which verifies TLS against the system's trust store.
#include <windows.h>
// After windows.h, which these need.
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/error.h"
#include "platform/windows/wide.h"
#include "support/http.h"
#include "support/product.h"
#include "support/text.h"

namespace corvane::support::http {
namespace {

using platform::windows::narrow;
using platform::windows::wide;

// Carries out HTTP requests with blocking WinHTTP calls and returns the status, headers, body and
// final address. Connection::perform() splits the URL, opens a request under a session it keeps
// for later calls, sets the options, sends, and then reads the headers before the body. Redirects
// are followed inside WinHTTP, and a callback keeps track of the address meanwhile. Handles sit in
// a move-only owner that closes them on destruction, so an early exit releases them too. request()
// gives each thread a Connection of its own.
struct InternetHandle {
  HINTERNET handle = nullptr;
  explicit InternetHandle(HINTERNET h = nullptr) : handle(h) {}
  ~InternetHandle() {
    if (handle) WinHttpCloseHandle(handle);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  InternetHandle(InternetHandle&& other) noexcept : handle(std::exchange(other.handle, nullptr)) {}
  // Swapping hands the old handle to `other`, whose destructor closes it; nothing is closed here.
  InternetHandle& operator=(InternetHandle&& other) noexcept {
    std::swap(handle, other.handle);
    return *this;
  }
};

// The code comes in as an argument, so GetLastError() is read before building the message can
// change it. read_body() passes a timeout code of its own.
[[noreturn]] void failed(const Request& req, DWORD code) {
  fail(ErrorKind::kNetwork,
       req.method + " " + req.url + " failed: " + platform::windows::system_message(code));
}

struct Target {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // with the query
  bool secure = false;
};

Target target_of(const Request& req) {
  const std::wstring url = wide(req.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A non-zero length beside a null pointer makes WinHttpCrackUrl point into `url` instead of
  // copying. The pieces are therefore not null-terminated, need their lengths, and are valid only
  // while `url` lives. For "/a?b=1" the path is "/a" and the extra info "?b=1", joined again
  // below.
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
  parts.dwSchemeLength = 1;
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    failed(req, GetLastError());
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    fail(ErrorKind::kNetwork, req.method + " " + req.url + " failed: only http and https");
  }
  Target t{.host = std::wstring(parts.lpszHostName, parts.dwHostNameLength),
           .port = parts.nPort,
           .path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                   std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength),
           .secure = parts.nScheme == INTERNET_SCHEME_HTTPS};
  if (t.path.empty()) t.path = L"/";
  return t;
}

// Keeps the value between 1 ms and 24 hours (86,400,000 ms), which fits an int. A zero becomes 1
// ms, because WinHTTP takes zero as no time limit.
int millis(std::chrono::milliseconds wait) {
  return static_cast<int>(std::clamp<long long>(wait.count(), 1, 24LL * 3600 * 1000));
}

// The session's agent is the first request's; a request's own goes in as its header.
std::wstring header_block(const Request& req, const std::string& agent) {
  std::string block = "User-Agent: " + agent + "\r\n";
  for (const auto& line : req.headers) block += line + "\r\n";
  return wide(block);
}

// The address a Location names, read against the address that answered with it: absolute,
// without a scheme ("//host/path"), or a path of that host.
std::string resolved(const std::string& base, std::string location) {
  while (!location.empty() && location.back() == '\0') location.pop_back();
  if (location.find("://") != std::string::npos) return location;
  const auto scheme_end = base.find("://");
  if (scheme_end == std::string::npos) return location;
  // The +1 keeps the scheme's colon; the location brings its own slashes.
  if (location.starts_with("//")) return base.substr(0, scheme_end + 1) + location;
  // The +3 steps over "://", so the slash found is the one that starts the path. Without one,
  // host_end is npos and the whole base becomes the origin.
  const auto host_end = base.find('/', scheme_end + 3);
  const std::string origin = base.substr(0, host_end);
  if (location.starts_with("/")) return origin + location;
  const std::string path = host_end == std::string::npos ? "/" : base.substr(host_end);
  // The search for the last slash starts at the query, so slashes inside the query don't count.
  // With path "/a/b?x=/c" and location "d", query is 4, the slash found is at 2, the folder is
  // "/a/" and the result ends in "/a/d".
  const auto query = path.find_first_of("?#");
  const std::string folder = path.substr(0, path.rfind('/', query) + 1);
  return origin + folder + location;
}

// Each redirect WinHTTP follows names where it goes next: the last is where the answer came
// from.
void CALLBACK on_redirect(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  if (status != WINHTTP_CALLBACK_STATUS_REDIRECT || !context || !info) return;
  // The context is the address of last_url in perform(). It holds the address reached so far, so
  // each hop is resolved against the one before it.
  auto* url = reinterpret_cast<std::string*>(context);
  *url = resolved(*url, narrow(std::wstring_view(static_cast<const wchar_t*>(info), length)));
}

// The raw header block of the last response: the status line, then "Name: value" lines.
void read_headers(HINTERNET request, Response& response) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                      WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  // The call without a buffer is expected to fail this way and leave the needed byte count in
  // `size`. On any other outcome the headers stay empty and the request still succeeds.
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return;
  std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                           raw.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    return;
  }
  // After a successful call `size` is the byte count without the terminator, so this cuts off the
  // spare characters.
  raw.resize(size / sizeof(wchar_t));
  const std::string text = narrow(raw);
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find("\r\n", start);
    const std::string_view line(text.data() + start,
                                (end == std::string::npos ? text.size() : end) - start);
    // `start > 0` leaves out the status line even if it contains a colon. Only the first colon
    // splits, so a value may contain more of them, and a repeated name gets an entry for each
    // line.
    if (const auto colon = line.find(':'); colon != std::string_view::npos && start > 0) {
      response.headers.emplace_back(text::ascii_lower(text::trim(line.substr(0, colon))),
                                    std::string(text::trim(line.substr(colon + 1))));
    }
    if (end == std::string::npos) break;
    start = end + 2;
  }
}

void read_body(const Request& req, HINTERNET request, Response& response,
               std::chrono::steady_clock::time_point deadline) {
  char buffer[1 << 16];
  for (;;) {
    // WinHTTP's receive timeout applies to each read, so a body that trickles in could go on far
    // longer; this check bounds the total between reads.
    if (std::chrono::steady_clock::now() > deadline) failed(req, ERROR_WINHTTP_TIMEOUT);
    DWORD got = 0;
    if (!WinHttpReadData(request, buffer, sizeof buffer, &got)) failed(req, GetLastError());
    if (got == 0) return;
    // A limit of 0 means none. With a limit of 100000 and two reads of 65536, the second adds only
    // 34464 bytes and sets `truncated`. A body of exactly the limit is not marked. The body never
    // exceeds the limit, so the subtraction can't wrap.
    if (req.max_bytes > 0 && response.body.size() + got > req.max_bytes) {
      response.body.append(buffer, req.max_bytes - response.body.size());
      response.truncated = true;
      return;  // the caller wanted no more than this
    }
    response.body.append(buffer, got);
  }
}

}  // namespace

struct Connection::Impl {
  InternetHandle session;
};

Connection::Connection() : impl_(std::make_unique<Impl>()) {}
// Defaulted here because destroying impl_ needs the complete Impl.
Connection::~Connection() = default;

Response Connection::perform(const Request& req) {
  if (!req.unix_socket.empty()) {
    fail(ErrorKind::kNetwork, req.method + " " + req.url + " failed: Windows has no local sockets");
  }
  // Counted from before the connection is made, so time spent connecting and waiting for headers
  // leaves less for the body.
  const auto deadline = std::chrono::steady_clock::now() + req.timeout;
  const std::string agent_text = req.user_agent.value_or(product::user_agent());
  const std::wstring agent = wide(agent_text);
  if (!impl_->session.handle) {
    // WinHTTP keeps a pool of live connections per session, as curl does per handle.
    impl_->session = InternetHandle(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                                WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!impl_->session.handle) failed(req, GetLastError());
  }
  const Target target = target_of(req);
  // This only records host and port; the network is first used when the request is sent. Declared
  // before `request`, it is closed after it.
  const InternetHandle connect(
      WinHttpConnect(impl_->session.handle, target.host.c_str(), target.port, 0));
  if (!connect.handle) failed(req, GetLastError());
  const std::wstring verb = wide(req.method);
  const InternetHandle request(WinHttpOpenRequest(
      connect.handle, verb.c_str(), target.path.c_str(), nullptr, WINHTTP_NO_REFERER,
      WINHTTP_DEFAULT_ACCEPT_TYPES, target.secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request.handle) failed(req, GetLastError());
  const int whole = millis(req.timeout);
  // Resolving and connecting each get the connect timeout, sending and receiving each the whole
  // one.
  WinHttpSetTimeouts(request.handle, millis(req.connect_timeout), millis(req.connect_timeout),
                     whole, whole);
  // The wait for the answer's headers has a limit of its own, 90 s unless set.
  DWORD header_wait = static_cast<DWORD>(whole);
  WinHttpSetOption(request.handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &header_wait,
                   sizeof header_wait);
  // Starts as the requested address, which stays the answer when nothing redirects. It has to live
  // through the send and receive calls, since on_redirect writes to it.
  std::string last_url = req.url;
  WinHttpSetStatusCallback(request.handle, on_redirect, WINHTTP_CALLBACK_FLAG_REDIRECT, 0);
  DWORD policy = req.follow_redirects ? WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS
                                      : WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(request.handle, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  // WinHTTP decodes compressed bodies itself, so max_bytes counts decoded bytes.
  DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
  WinHttpSetOption(request.handle, WINHTTP_OPTION_DECOMPRESSION, &decompression,
                   sizeof decompression);
  const std::wstring headers = header_block(req, agent_text);
  // A body set on a GET or HEAD request is ignored.
  const bool with_body = req.method != "GET" && req.method != "HEAD";
  const DWORD body_size = with_body ? static_cast<DWORD>(req.body.size()) : 0;
  // Receiving runs only if sending succeeded, and either failure is reported through the same last
  // error.
  if (!WinHttpSendRequest(request.handle,
                          headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                          static_cast<DWORD>(headers.size()),
                          body_size ? const_cast<char*>(req.body.data()) : WINHTTP_NO_REQUEST_DATA,
                          body_size, body_size, reinterpret_cast<DWORD_PTR>(&last_url)) ||
      !WinHttpReceiveResponse(request.handle, nullptr)) {
    failed(req, GetLastError());
  }
  Response response;
  DWORD status = 0, size = sizeof status;
  WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  response.status = static_cast<long>(status);
  read_headers(request.handle, response);
  if (req.method != "HEAD") read_body(req, request.handle, response, deadline);
  response.effective_url = last_url;
  return response;
}

Response request(const Request& req) {
  // Not a thread-local object: MinGW-w64's thread-local destructors crash the process when the
  // thread ends. Each thread's session stays open until the process ends.
  thread_local Connection* shared = new Connection();
  return shared->perform(req);
}

// Nothing to prepare: perform() opens its session on first use.
void global_init() {}

}  // namespace corvane::support::http
