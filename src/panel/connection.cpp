/*
 * Serves one accepted socket: the peer is admitted or refused by its address, then requests go one
 * at a time to the callback until a limit, an error or either side ends the connection. Stream
 * stands between the socket and httplib and hands out bytes from a fixed buffer that fill refills,
 * so the start of a following request that came early waits there. serve marks a request's head
 * with begin_head and the on_head callback; in between, read counts bytes and lines while fill
 * watches the deadline. The platform block at the top gives the rest one set of socket calls.
 */
#include "panel/connection.h"

#if !defined(_WIN32)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvane::panel::connection {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What the two systems' sockets spell differently (httplib has brought in Winsock on Windows).
#if defined(_WIN32)
int poll_sockets(pollfd* fds, unsigned long count, int millis) {
  return WSAPoll(fds, count, millis);
}
// Signals do not cut Winsock calls short, so the retry loops have nothing to repeat here.
bool interrupted() { return false; }
bool would_block() { return WSAGetLastError() == WSAEWOULDBLOCK; }
void set_send_timeout(socket_t sock, milliseconds timeout) {
  const auto millis = static_cast<DWORD>(timeout.count());
  setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&millis), sizeof millis);
}
// Windows has no per-call MSG_DONTWAIT: a read only follows a poll that found bytes.
ssize_t receive_now(socket_t sock, char* into, std::size_t size) {
  pollfd one{.fd = sock, .events = POLLIN, .revents = 0};
  if (WSAPoll(&one, 1, 0) <= 0) {
    // Sets the code that would_block looks for, so fill goes on to wait with a poll just as it
    // does after EAGAIN elsewhere.
    WSASetLastError(WSAEWOULDBLOCK);
    return -1;
  }
  return ::recv(sock, into, static_cast<int>(size), 0);
}
ssize_t send_now(socket_t sock, const char* data, std::size_t size) {
  return ::send(sock, data, static_cast<int>(size), 0);
}
#else
int poll_sockets(pollfd* fds, nfds_t count, int millis) { return ::poll(fds, count, millis); }
bool interrupted() { return errno == EINTR; }
bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }
void set_send_timeout(socket_t sock, milliseconds timeout) {
  timeval value{};
  // The time-out is split into whole seconds and microseconds: 1,500 ms becomes 1 s and 500,000
  // µs.
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}
ssize_t receive_now(socket_t sock, char* into, std::size_t size) {
  // Returns at once when no bytes are there, which leaves the length of the wait to the poll in
  // fill.
  return ::recv(sock, into, size, MSG_DONTWAIT);
}
ssize_t send_now(socket_t sock, const char* data, std::size_t size) {
  // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE, which ends the
  // process by default.
  return ::send(sock, data, size, MSG_NOSIGNAL);
}
#endif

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

// poll takes a negative time-out as "wait for ever", so the floor is 0; the cap of one day,
// 86,400,000 ms, keeps the value inside an int.
int poll_millis(milliseconds wait) {
  return static_cast<int>(std::clamp<long long>(wait.count(), 0, 24LL * 3600 * 1000));
}

}  // namespace

Stream::Stream(socket_t fd, const Limits& limits) : fd_(fd), limits_(limits) {
  sockaddr_storage peer{}, ours{};
  socklen_t peer_size = sizeof peer, our_size = sizeof ours;
  // The chain stops at the first failure and leaves addressed_ false; serve then returns without a
  // reply, since admit would have no addresses to judge.
  addressed_ = getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) == 0 &&
               getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &our_size) == 0 &&
               address_of(peer, remote_ip_, remote_port_) &&
               address_of(ours, local_ip_, local_port_);
  // Writes wait at most the I/O time-out: a peer that stops reading cannot hold the worker.
  set_send_timeout(fd, limits_.io_timeout);
}

bool Stream::wait_readable(milliseconds wait) const {
  pollfd one{.fd = fd_, .events = POLLIN, .revents = 0};
  for (;;) {
    const int ready = poll_sockets(&one, 1, poll_millis(wait));
    if (ready < 0 && interrupted()) continue;
    // Also true when the peer has hung up or the socket has failed; the receive that follows tells
    // these apart from data.
    return ready > 0;
  }
}

// Buffered bytes are looked at first, because poll does not know of them and could wait out the
// time-out with data already in hand.
bool Stream::is_readable() const { return begin_ < end_ || wait_readable(limits_.io_timeout); }

bool Stream::is_writable() const {
  pollfd one{.fd = fd_, .events = POLLOUT, .revents = 0};
  // A hang-up or an error also makes poll return a positive count, so the POLLOUT bit itself is
  // tested.
  return poll_sockets(&one, 1, poll_millis(limits_.io_timeout)) > 0 && (one.revents & POLLOUT) != 0;
}

// Overwrites the buffer from its start, so it may be called only when begin_ equals end_. Gives
// the bytes received, 0 when the peer has closed, and -1 on an error or a time-out.
ssize_t Stream::fill() {
  milliseconds wait = limits_.io_timeout;
  if (in_head_) {
    // The remaining time shrinks from one fill to the next, so a peer that drips its headers gains
    // nothing: with 2 s left, the wait is 2 s and not the 5 s of the default I/O time-out.
    const auto left = std::chrono::duration_cast<milliseconds>(head_deadline_ - Clock::now());
    if (left <= milliseconds(0)) return -1;
    wait = std::min(wait, left);
  }
  for (;;) {
    // Most reads find their bytes there already; poll only when they have not come yet.
    const ssize_t got = receive_now(fd_, buffer_, sizeof buffer_);
    if (got > 0) {
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
      return got;
    }
    if (got == 0) return 0;
    if (interrupted()) continue;
    if (!would_block()) return -1;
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
    // Counts bytes as they are handed out, not as they arrive, so a body that came in the same
    // packet is not charged to the head.
    head_bytes_ += n;
    head_lines_ +=
        static_cast<std::size_t>(std::count(buffer_ + begin_, buffer_ + begin_ + n, '\n'));
    // The limits themselves are still allowed: by default 65,536 bytes and 100 lines pass, and one
    // more of either is refused. The flag stays set, which makes serve end the connection.
    if (head_bytes_ > limits_.header_bytes || head_lines_ > limits_.header_lines) {
      head_refused_ = true;
      return -1;
    }
  }
  std::memcpy(ptr, buffer_ + begin_, n);
  begin_ += n;
  return static_cast<ssize_t>(n);
}

// May send less than size; the count goes back to the caller, who has to send the rest.
ssize_t Stream::write(const char* ptr, size_t size) {
  for (;;) {
    const ssize_t sent = send_now(fd_, ptr, size);
    if (sent < 0 && interrupted()) continue;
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

// Called once the first bytes are in, so the idle wait before a request does not use up the
// deadline for its head.
void Stream::begin_head() {
  in_head_ = true;
  head_bytes_ = 0;
  head_lines_ = 0;
  head_deadline_ = Clock::now() + limits_.header_deadline;
}

void serve(socket_t fd, const Limits& limits, const Admit& admit, const ProcessRequest& process) {
  Stream stream(fd, limits);
  if (!stream.addressed()) return;
  std::string peer_ip, our_ip;
  int peer_port = 0, our_port = 0;
  stream.get_remote_ip_and_port(peer_ip, peer_port);
  stream.get_local_ip_and_port(our_ip, our_port);
  if (!admit(peer_ip, peer_port, our_ip, our_port)) {
    static constexpr char kRefused[] =
        "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)send_now(fd, kRefused, sizeof kRefused - 1);
    return;
  }
  // Runs between head and body and lifts the head's limits, which would otherwise stop a body
  // larger than header_bytes.
  const auto on_head = [&stream](httplib::Request&) { stream.end_head(); };
  for (std::size_t left = limits.requests; left > 0; --left) {
    if (!stream.next_request_arrives(limits.idle)) return;
    stream.begin_head();
    bool closed = false;
    // The second argument is true for the last request allowed, so that its reply can announce the
    // close.
    const bool go_on = process(stream, left == 1, closed, on_head);
    // The refusal is checked apart from the callback's verdict, so a head over its limit ends the
    // connection whatever process returned.
    if (!go_on || closed || stream.head_refused()) return;
  }
}

}  // namespace corvane::panel::connection
