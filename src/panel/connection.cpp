/*
 * Serves HTTP requests over one connected socket, with limits on how long and how much a client
 * may send. serve() has the addresses admitted, then loops: wait for the next request's first
 * bytes, start the head's limits with begin_head, hand the stream to the request processor. Reads
 * come out of one buffer that fill() reloads when empty, so bytes of a following request that
 * arrived early stay there for the next round. While in_head_ is set, read() and fill() also
 * enforce the head's byte, line and time limits.
 */
#include "panel/connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvane::panel::connection {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The numeric address and port of a socket address, as httplib reports them.
bool address_of(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    if (!inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text)) return false;
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    if (!inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text)) return false;
    port = ntohs(v6.sin6_port);
  } else {
    return false;
  }
  ip = text;
  return true;
}

// poll takes a negative time-out as "wait for ever", hence the floor of 0; the cap of one day,
// 86,400,000 ms, fits an int.
int poll_millis(milliseconds wait) {
  return static_cast<int>(std::clamp<long long>(wait.count(), 0, 24LL * 3600 * 1000));
}

}  // namespace

Stream::Stream(int fd, const Limits& limits) : fd_(fd), limits_(limits) {
  sockaddr_storage peer{}, ours{};
  socklen_t peer_size = sizeof peer, our_size = sizeof ours;
  addressed_ = getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) == 0 &&
               getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &our_size) == 0 &&
               address_of(peer, remote_ip_, remote_port_) &&
               address_of(ours, local_ip_, local_port_);
  // Writes wait at most the I/O time-out: a peer that stops reading cannot hold the worker.
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(limits_.io_timeout.count() / 1000);
  timeout.tv_usec = static_cast<suseconds_t>((limits_.io_timeout.count() % 1000) * 1000);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

bool Stream::wait_readable(milliseconds wait) const {
  pollfd one{.fd = fd_, .events = POLLIN, .revents = 0};
  for (;;) {
    const int ready = poll(&one, 1, poll_millis(wait));
    if (ready < 0 && errno == EINTR) continue;
    // A hang-up or socket error also counts as ready; the recv that follows reports it.
    return ready > 0;
  }
}

bool Stream::is_readable() const { return begin_ < end_ || wait_readable(limits_.io_timeout); }

bool Stream::is_writable() const {
  pollfd one{.fd = fd_, .events = POLLOUT, .revents = 0};
  return poll(&one, 1, poll_millis(limits_.io_timeout)) > 0 && (one.revents & POLLOUT) != 0;
}

// Call only with an empty buffer, as it writes from the start. Returns 0 when the peer closed, -1
// on an error or time-out.
ssize_t Stream::fill() {
  milliseconds wait = limits_.io_timeout;
  if (in_head_) {
    // The deadline is fixed for the whole head, so a client sending a byte at a time gains
    // nothing: with 1.2 s left and an I/O time-out of 5 s, the wait is 1.2 s.
    const auto left = std::chrono::duration_cast<milliseconds>(head_deadline_ - Clock::now());
    if (left <= milliseconds(0)) return -1;
    wait = std::min(wait, left);
  }
  for (;;) {
    // Most reads find their bytes there already; poll only when they have not come yet.
    const ssize_t got = recv(fd_, buffer_, sizeof buffer_, MSG_DONTWAIT);
    if (got > 0) {
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
      return got;
    }
    if (got == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    if (!wait_readable(wait)) return -1;
  }
}

ssize_t Stream::read(char* ptr, size_t size) {
  if (begin_ == end_) {
    const ssize_t got = fill();
    if (got <= 0) return got;
  }
  const std::size_t n = std::min(size, end_ - begin_);
  if (in_head_) {
    // Counted as handed out, not as received, so later bytes still waiting in the buffer are not
    // charged to the head. Reaching a limit exactly is allowed; beyond it, nothing is copied to
    // the caller.
    head_bytes_ += n;
    head_lines_ +=
        static_cast<std::size_t>(std::count(buffer_ + begin_, buffer_ + begin_ + n, '\n'));
    if (head_bytes_ > limits_.header_bytes || head_lines_ > limits_.header_lines) {
      head_refused_ = true;
      return -1;
    }
  }
  std::memcpy(ptr, buffer_ + begin_, n);
  begin_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t Stream::write(const char* ptr, size_t size) {
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return rather than SIGPIPE, which
    // would end the process by default. May send less than size.
    const ssize_t sent = send(fd_, ptr, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    return sent;
  }
}

void Stream::get_remote_ip_and_port(std::string& ip, int& port) const {
  ip = remote_ip_;
  port = remote_port_;
}

void Stream::get_local_ip_and_port(std::string& ip, int& port) const {
  ip = local_ip_;
  port = local_port_;
}

bool Stream::next_request_arrives(milliseconds wait) {
  if (begin_ < end_) return true;  // the client sent it right behind the last one
  if (!wait_readable(wait)) return false;
  return fill() > 0;
}

void Stream::begin_head() {
  in_head_ = true;
  head_bytes_ = 0;
  head_lines_ = 0;
  head_deadline_ = Clock::now() + limits_.header_deadline;
}

void serve(int fd, const Limits& limits, const Admit& admit, const ProcessRequest& process) {
  Stream stream(fd, limits);
  if (!stream.addressed()) return;
  std::string peer_ip, our_ip;
  int peer_port = 0, our_port = 0;
  stream.get_remote_ip_and_port(peer_ip, peer_port);
  stream.get_local_ip_and_port(our_ip, our_port);
  if (!admit(peer_ip, peer_port, our_ip, our_port)) {
    // Sent without waiting, and without the array's closing null byte.
    static constexpr char kRefused[] =
        "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)send(fd, kRefused, sizeof kRefused - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    return;
  }
  const auto on_head = [&stream](httplib::Request&) { stream.end_head(); };
  for (std::size_t left = limits.requests; left > 0; --left) {
    if (!stream.next_request_arrives(limits.idle)) return;
    stream.begin_head();
    bool closed = false;
    const bool go_on = process(stream, left == 1, closed, on_head);
    // After a refused head its unread rest may still lie in the stream, so the start of a further
    // request could not be told.
    if (!go_on || closed || stream.head_refused()) return;
  }
}

}  // namespace corvane::panel::connection
