// The browser jail on Linux: ChromeDriver in new user and network namespaces, reached over local
// sockets; Chrome handed back to the bot to start outside them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "core/error.h"
#include "platform/browser_jail.h"
#include "platform/process.h"

namespace corvane::platform::browser_jail {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kJailFlag = "--browser-jail";
// Set for ChromeDriver by the jail: the "Chrome" it starts is this executable, as the hand-off.
constexpr const char* kHandoffVariable = "CORVANE_BROWSER_HANDOFF";
// Inside the private network every port is free, and nobody else is there to take one.
constexpr int kDriverPort = 9515;
// What a hand-off may carry: standard input, output and error and ChromeDriver's two pipes.
constexpr int kMaxDescriptors = 5;
constexpr std::size_t kMaxHandoff = std::size_t{256} * 1024;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

sockaddr_un local_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    fail(ErrorKind::kIo, "The socket path " + path + " is too long.");
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

Descriptor listen_local(const std::string& path, int type) {
  const sockaddr_un address = local_address(path);
  Descriptor fd(socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
  if (!fd || bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd.get(), 16) != 0) {
    fail_errno(ErrorKind::kIo, "Could not listen on " + path);
  }
  return fd;
}

Descriptor connect_local(const std::string& path, int type) {
  const sockaddr_un address = local_address(path);
  Descriptor fd(socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
  if (!fd || connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    fail_errno(ErrorKind::kIo, "Could not connect to " + path);
  }
  return fd;
}

// The process at the other end of a local connection, when it runs as this process's user.
std::optional<pid_t> peer_of_ours(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
    return std::nullopt;
  }
  return peer.pid;
}

bool peer_is_us(int fd) { return peer_of_ours(fd).has_value(); }

// Whether a process that is not our child has ended (a zombie has ended too).
bool vanished(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

// Waits up to `limit` for `ended` to hold.
template <class Check>
void wait_until(Check&& ended, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
}

// Waits up to `timeout` for `fd` to be readable or closed at the other end.
bool readable(int fd, std::chrono::milliseconds timeout) {
  pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
  return poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// ---- the jail: in the private network, between the bot's socket and ChromeDriver's port ----

// Copies both ways until both sides have finished sending; a side that ends its half is told
// to the other, as HTTP clients and servers expect.
void relay(Descriptor client) {
  Descriptor upstream(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kDriverPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (!upstream ||
      connect(upstream.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return;
  }
  std::array<pollfd, 2> ends{pollfd{.fd = client.get(), .events = POLLIN, .revents = 0},
                             pollfd{.fd = upstream.get(), .events = POLLIN, .revents = 0}};
  std::array<char, std::size_t{64} * 1024> buffer{};
  int open_halves = 2;
  while (open_halves > 0) {
    if (poll(ends.data(), ends.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (std::size_t i = 0; i < ends.size(); ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      const int to = i == 0 ? upstream.get() : client.get();
      const ssize_t n = recv(ends[i].fd, buffer.data(), buffer.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        shutdown(to, SHUT_WR);
        ends[i].fd = -1;
        --open_halves;
      } else if (!write_all(to, buffer.data(), static_cast<std::size_t>(n))) {
        return;
      }
    }
  }
}

int run_jail(const fs::path& folder, const std::vector<std::string>& driver_argv) {
  const std::string handoff = (folder / "handoff.sock").string();
  setenv(kHandoffVariable, handoff.c_str(), 1);
  Descriptor listener = listen_local((folder / "webdriver.sock").string(), SOCK_STREAM);
  const process::Id driver =
      process::spawn(driver_argv, {.new_session = false,  // in the jail's group: stopped with it
                                   .die_with_parent = true,
                                   .descriptors = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}});
  while (process::is_running(driver)) {
    if (!readable(listener.get(), 250ms)) continue;
    Descriptor client(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client || !peer_is_us(client.get())) continue;
    std::thread(relay, std::move(client)).detach();
  }
  return 0;
}

// ---- the hand-off: started by ChromeDriver as its Chrome, passes everything to the bot ----

int run_handoff(const std::string& socket_path, int argc, char** argv) {
  // Ends with ChromeDriver, so the bot's Chrome is stopped when its driver is gone.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::string message;
  std::vector<int> descriptors;
  for (int fd = 0; fd < kMaxDescriptors; ++fd) {
    if (fcntl(fd, F_GETFD) < 0) break;  // the child's descriptors are 0, 1, 2, … in order
    descriptors.push_back(fd);
  }
  for (int i = 1; i < argc; ++i) {
    message += argv[i];
    message += '\0';
  }
  if (message.size() > kMaxHandoff) return 1;
  Descriptor bot;
  try {
    bot = connect_local(socket_path, SOCK_SEQPACKET);
  } catch (const Error&) {
    return 1;
  }
  iovec part{.iov_base = message.data(), .iov_len = message.size()};
  std::array<char, CMSG_SPACE(sizeof(int) * kMaxDescriptors)> control{};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control.data();
  header.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
  cmsghdr* rights = CMSG_FIRSTHDR(&header);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
  std::memcpy(CMSG_DATA(rights), descriptors.data(), sizeof(int) * descriptors.size());
  if (sendmsg(bot.get(), &header, MSG_NOSIGNAL) < 0) return 1;
  // Chrome holds the pipes now: ChromeDriver must see them close when Chrome ends, not when this
  // stand-in does.
  for (const int fd : descriptors) {
    if (fd > STDERR_FILENO) close(fd);
  }
  int status = 1;
  if (recv(bot.get(), &status, sizeof status, MSG_WAITALL) != static_cast<ssize_t>(sizeof status)) {
    return 1;
  }
  return status;
}

// What the bot received from a hand-off: Chrome's arguments and its descriptors.
struct Handoff {
  std::vector<std::string> args;
  std::vector<Descriptor> descriptors;
};

std::optional<Handoff> receive_handoff(int fd) {
  std::string buffer(kMaxHandoff, '\0');
  iovec part{.iov_base = buffer.data(), .iov_len = buffer.size()};
  std::array<char, CMSG_SPACE(sizeof(int) * kMaxDescriptors)> control{};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control.data();
  header.msg_controllen = control.size();
  const ssize_t n = recvmsg(fd, &header, MSG_CMSG_CLOEXEC);
  if (n < 0) return std::nullopt;
  Handoff handoff;
  for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int received = -1;
      std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof received);
      handoff.descriptors.emplace_back(received);
    }
  }
  if ((header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(n));
  std::size_t start = 0;
  while (start < buffer.size()) {
    const std::size_t end = buffer.find('\0', start);
    if (end == std::string::npos) return std::nullopt;
    handoff.args.push_back(buffer.substr(start, end - start));
    start = end + 1;
  }
  return handoff;
}

}  // namespace

std::optional<int> run_helper(int argc, char** argv) {
  if (argc >= 4 && argv[1] == kJailFlag) {
    std::vector<std::string> driver_argv{argv[3], "--port=" + std::to_string(kDriverPort)};
    for (int i = 4; i < argc; ++i) driver_argv.emplace_back(argv[i]);
    try {
      return run_jail(argv[2], driver_argv);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  if (const char* handoff = std::getenv(kHandoffVariable); handoff != nullptr) {
    return run_handoff(handoff, argc, argv);
  }
  return std::nullopt;
}

struct Jail::Impl {
  fs::path folder;
  std::string webdriver_socket;
  fs::path self;
  fs::path browser;
  Descriptor listener;
  process::Id jail = 0;
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  std::mutex mutex;
  std::vector<std::thread> browsers;  // one per Chrome started, for as long as it runs
  std::vector<pid_t> stand_ins;       // the hand-offs ChromeDriver started

  void accept_handoffs() {
    while (!stopping) {
      if (!readable(listener.get(), 200ms)) continue;
      Descriptor connection(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      const auto stand_in = connection ? peer_of_ours(connection.get()) : std::nullopt;
      if (!stand_in) continue;
      auto handoff = receive_handoff(connection.get());
      if (!handoff) continue;
      const std::lock_guard lock(mutex);
      stand_ins.push_back(*stand_in);
      browsers.emplace_back([this, c = std::move(connection), h = std::move(*handoff)]() mutable {
        run_browser(std::move(c), std::move(h));
      });
    }
  }

  // Starts the real Chrome with what ChromeDriver gave its stand-in, and keeps the two tied:
  // Chrome's end is told to the stand-in, and the stand-in's end (ChromeDriver gave up on it, or
  // ended) stops Chrome. This thread lives as long as Chrome: Chrome dies with it.
  void run_browser(Descriptor connection, Handoff handoff) {
    std::vector<std::string> argv{browser.string()};
    argv.insert(argv.end(), handoff.args.begin(), handoff.args.end());
    std::vector<int> descriptors;
    for (const Descriptor& d : handoff.descriptors) descriptors.push_back(d.get());
    process::Id chrome = 0;
    try {
      chrome = process::spawn(
          argv, {.new_session = true, .die_with_parent = true, .descriptors = descriptors});
    } catch (const Error&) {
      return;  // the stand-in sees the connection close and ends with a failure
    }
    handoff.descriptors.clear();
    while (true) {
      if (stopping || readable(connection.get(), 200ms)) {
        process::stop_group(chrome, 5s);
        process::end_group(chrome);
        return;
      }
      if (!process::is_running(chrome)) {
        process::end_group(chrome);
        const int status = 0;
        write_all(connection.get(), reinterpret_cast<const char*>(&status), sizeof status);
        return;
      }
    }
  }
};

Jail::Jail(const Options& options) : impl_(std::make_unique<Impl>()) {
  Impl& jail = *impl_;
  std::error_code ec;
  jail.self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) fail(ErrorKind::kIo, "Could not find this program's own file: " + ec.message());
  jail.browser = options.browser;
  // The user's alone, and short: a local socket's path has a limit of about a hundred bytes,
  // which a long TMPDIR would break.
  fs::path base = fs::temp_directory_path(ec);
  if (ec || base.string().size() > 64) base = "/tmp";
  std::string folder = (base / "corvane-driver-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    fail_errno(ErrorKind::kIo, "Could not make a private folder for ChromeDriver");
  }
  jail.folder = folder;
  jail.webdriver_socket = (jail.folder / "webdriver.sock").string();
  jail.listener = listen_local((jail.folder / "handoff.sock").string(), SOCK_SEQPACKET);
  jail.acceptor = std::thread([&jail] { jail.accept_handoffs(); });
  std::vector<std::string> argv{jail.self.string(), std::string(kJailFlag), jail.folder.string(),
                                options.driver.string()};
  argv.insert(argv.end(), options.driver_args.begin(), options.driver_args.end());
  try {
    jail.jail = process::spawn(argv, {.output = options.log_file,
                                      .new_session = true,
                                      .die_with_parent = true,
                                      .private_network = true});
  } catch (...) {
    jail.stopping = true;
    jail.acceptor.join();
    fs::remove_all(jail.folder, ec);
    throw;
  }
}

Jail::~Jail() {
  Impl& jail = *impl_;
  jail.stopping = true;
  jail.acceptor.join();
  {
    const std::lock_guard lock(jail.mutex);
    for (std::thread& browser : jail.browsers) browser.join();
  }
  process::stop_group(jail.jail, 2s);
  process::end_group(jail.jail);
  // A hand-off ends with ChromeDriver, a moment after it: nothing of the run outlives the jail.
  for (const pid_t stand_in : jail.stand_ins) {
    if (vanished(stand_in)) continue;
    kill(stand_in, SIGKILL);
    wait_until([&] { return vanished(stand_in); }, 1s);
  }
  std::error_code ec;
  fs::remove_all(jail.folder, ec);
}

const std::string& Jail::socket_path() const { return impl_->webdriver_socket; }

std::string Jail::base_url() const { return "http://127.0.0.1:" + std::to_string(kDriverPort); }

const fs::path& Jail::browser_stand_in() const { return impl_->self; }

process::Id Jail::pid() const { return impl_->jail; }

}  // namespace corvane::platform::browser_jail
