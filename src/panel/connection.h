#pragma once
// panel/connection.h: one connection the panel accepted, served request after request as httplib
// would, with three differences that keep another account (or a stuck client) from holding the
// panel: the account at the other end is asked once, before a byte is read; a request's line and
// headers are held to a size, a count of lines and a deadline; and a kept connection carries many
// requests, so a busy page does not cost a new connection every few requests.
// Only panel/server.cpp includes this header (it brings in httplib).
// State: none beyond each Stream. Threads: one per connection.

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace corvane::panel::connection {

struct Limits {
  std::size_t header_bytes = 64 * 1024;  // request line and headers together
  std::size_t header_lines = 100;
  std::chrono::milliseconds header_deadline{10'000};  // from the request's first byte
  std::chrono::milliseconds idle{5'000};  // how long a kept connection waits for its next request
  std::chrono::milliseconds io_timeout{5'000};  // one read of a body or one write
  std::size_t requests = 1'000;                 // on one connection
};

// The socket as httplib's request processing reads and writes it: buffered reads, each waiting at
// most the I/O time-out, and while a request's head is read, the limits of Limits.
class Stream final : public httplib::Stream {
 public:
  Stream(socket_t fd, const Limits& limits);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

  // Whether both ends' addresses could be read when the connection was taken.
  bool addressed() const { return addressed_; }

  // Waits up to `wait` for the next request's first byte; false when none came or the peer left.
  bool next_request_arrives(std::chrono::milliseconds wait);
  // The next reads are a request's line and headers, held to the limits from now.
  void begin_head();
  // The head is read; the body is read without them.
  void end_head() { in_head_ = false; }
  // Whether the head ran over a limit; the connection must then end.
  bool head_refused() const { return head_refused_; }

 private:
  bool wait_readable(std::chrono::milliseconds wait) const;
  ssize_t fill();

  socket_t fd_;
  Limits limits_;
  bool addressed_ = false;
  std::string remote_ip_, local_ip_;
  int remote_port_ = 0, local_port_ = 0;
  char buffer_[16 * 1024];
  std::size_t begin_ = 0, end_ = 0;
  bool in_head_ = false, head_refused_ = false;
  std::size_t head_bytes_ = 0, head_lines_ = 0;
  std::chrono::steady_clock::time_point head_deadline_{};
};

// Processes one request read from the stream, as httplib::Server::process_request does:
// (stream, close the connection after it, set when the peer asked to close, called once the
// head is read) -> whether the connection may go on.
using ProcessRequest =
    std::function<bool(httplib::Stream&, bool close_connection, bool& connection_closed,
                       const std::function<void(httplib::Request&)>& on_head)>;

// Who may talk on the connection: (peer address, peer port, our address, our port).
using Admit = std::function<bool(const std::string&, int, const std::string&, int)>;

// Serves the connection on `fd` until it ends, its requests allow no more, or a head breaks a
// limit. A peer that `admit` refuses gets a bare 403 and is not read from at all. Leaves `fd`
// open for the caller.
void serve(socket_t fd, const Limits& limits, const Admit& admit, const ProcessRequest& process);

}  // namespace corvane::panel::connection
