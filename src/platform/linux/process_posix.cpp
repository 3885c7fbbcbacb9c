// Child processes on POSIX systems (Linux and macOS).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#ifdef __linux__
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#endif
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/error.h"
#include "platform/process.h"

extern char** environ;

namespace corvane::platform::process {
namespace {

// Reaps `pid` if it is our child and has ended; true when it is gone.
bool reaped_or_gone(pid_t pid) {
  int status = 0;
  const pid_t r = waitpid(pid, &status, WNOHANG);
  if (r == pid) return true;
  // ECHILD means the process is not ours to wait for, or was reaped earlier. It then counts as
  // gone only if the probe says ESRCH; EPERM would mean it lives under another user.
  if (r < 0 && errno == ECHILD) return kill(pid, 0) != 0 && errno == ESRCH;
  return false;
}

// What the child of a fork does before it becomes argv: only async-signal-safe calls, since the
// parent has threads. When anything fails, the errno goes to `report` (closed by a successful
// exec) and the child ends with 127.
[[noreturn]] void give_up(int report) {
  // Read first, because the write below may change errno.
  const int error = errno;
  (void)!write(report, &error, sizeof error);
  _exit(127);
}

// What a child writes to enter a network of its own, prepared before the fork.
struct NetworkMaps {
  // Two numbers of ten digits, the spaces, the count and the newline take 24 characters, so 64 is
  // ample.
  std::array<char, 64> uid_map{};
  std::array<char, 64> gid_map{};
};

// Must run before the process enters the new namespace, where its ids read differently until they
// are mapped. User 1000 gives "1000 1000 1": id inside, id outside, and a range of one.
NetworkMaps network_maps() {
  NetworkMaps maps;
  // The user stays who they are inside: files keep their owner, and nothing gains a right.
  std::snprintf(maps.uid_map.data(), maps.uid_map.size(), "%u %u 1\n", geteuid(), geteuid());
  std::snprintf(maps.gid_map.data(), maps.gid_map.size(), "%u %u 1\n", getegid(), getegid());
  return maps;
}

#ifdef __linux__
// The kernel takes an id map in a single write, so a short write is a failure and is not
// continued. errno is kept across close for the caller to report.
bool write_whole(const char* path, const char* text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const auto size = static_cast<ssize_t>(std::strlen(text));
  const bool written = write(fd, text, static_cast<std::size_t>(size)) == size;
  const int error = errno;
  close(fd);
  errno = error;
  return written;
}

// New user and network namespaces with the user mapped to itself, and the new loopback up.
// Async-signal-safe. False, with errno set, where the kernel refuses any step (a kernel without
// unprivileged user namespaces, or a security module that takes their rights away).
bool enter_private_network(const NetworkMaps& maps) {
  // Both namespaces are made in one call, so the new user namespace owns the network one and the
  // process has the right to bring its loopback up. The kernel refuses a new user namespace to a
  // process with several threads; the child of a fork has just one.
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
  // An unprivileged process may write gid_map only after setgroups is denied, so this order
  // matters. ENOENT is accepted because older kernels do not have the file.
  if (!write_whole("/proc/self/setgroups", "deny") && errno != ENOENT) return false;
  if (!write_whole("/proc/self/uid_map", maps.uid_map.data()) ||
      !write_whole("/proc/self/gid_map", maps.gid_map.data())) {
    return false;
  }
  // Nothing is sent through this socket; the ioctl calls need one to reach the network interfaces.
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq loopback{};
  // Three bytes, to include the terminating zero.
  std::memcpy(loopback.ifr_name, "lo", 3);
  bool up = ioctl(fd, SIOCGIFFLAGS, &loopback) == 0;
  // Adds to the flags just read, so the ones already set are kept. If that read failed, up is
  // false and nothing is written back.
  loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP | IFF_RUNNING);
  up = up && ioctl(fd, SIOCSIFFLAGS, &loopback) == 0;
  const int error = errno;
  close(fd);
  errno = error;
  return up;
}
#else
bool enter_private_network(const NetworkMaps&) {
  errno = ENOSYS;
  return false;
}
#endif

// The child's descriptors 0, 1, 2, … from `from`: first out of the way (a source may be one of
// the targets), then into place; dup2 leaves the targets open across exec, the copies not.
bool place_descriptors(const std::vector<int>& from) {
  // The copies start above every target: two descriptors give 3 + 64 = 67, ten give 74. No dup2 in
  // the second loop can therefore overwrite a copy that is still needed, even when the sources are
  // 1 and 0 and have to be swapped.
  const int base = std::max(static_cast<int>(from.size()), 3) + 64;
  // A fixed array, since allocating is not allowed between fork and exec; it limits the caller to
  // 32 descriptors.
  std::array<int, 32> copies{};
  if (from.size() > copies.size()) return false;
  for (std::size_t i = 0; i < from.size(); ++i) {
    copies[i] = fcntl(from[i], F_DUPFD_CLOEXEC, base);
    if (copies[i] < 0) return false;
  }
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (dup2(copies[i], static_cast<int>(i)) < 0) return false;
  }
  return true;
}

// Everything the child needs, built before the fork so that it does not have to allocate. The
// pointers borrow from argv, options and the output string in spawn_tied, which must stay alive
// until the fork.
struct ChildPlan {
  std::vector<char*> args;
  const SpawnOptions* options = nullptr;
  const char* output = nullptr;
  NetworkMaps maps;
  pid_t parent = 0;
  int report = -1;
};

[[noreturn]] void become(const ChildPlan& plan) {
  const SpawnOptions& options = *plan.options;
  const int report = plan.report;
#ifdef __linux__
  // The kernel ties this signal to the thread that forked, so that thread has to live as long as
  // the child should.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) give_up(report);
  // The parent may have ended between fork and prctl, before the signal was asked for.
  if (getppid() != plan.parent) _exit(127);
#endif
  if (options.private_network && !enter_private_network(plan.maps)) give_up(report);
  // The child becomes leader of a new session and group whose id is its pid, which is what lets
  // stop_group and end_group reach its helpers through the negative pid.
  if (options.new_session && setsid() < 0) give_up(report);
  sigset_t none;
  sigemptyset(&none);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  // Ignored signals stay ignored across exec, so they are reset by hand. SIGKILL and SIGSTOP
  // refuse the change, which does no harm. This comes before the mask is cleared, so a signal that
  // was held back cannot run one of the parent's handlers in the child.
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &plain, nullptr);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // When descriptors are given, options.output is not used.
  if (!options.descriptors.empty()) {
    if (!place_descriptors(options.descriptors)) give_up(report);
  } else {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(plan.output, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        dup2(out, STDERR_FILENO) < 0) {
      give_up(report);
    }
  }
  // Comes after the output file is opened, so a relative output path counts from the parent's
  // folder, while a relative program path with a slash counts from the new one.
  if (options.working_dir && chdir(options.working_dir->c_str()) != 0) give_up(report);
  // execvp returns only on failure.
  execvp(plan.args[0], plan.args.data());
  give_up(report);
}

// spawn for a child that dies with its parent: posix_spawn cannot ask for the parent-death
// signal, so a fork whose child does what posix_spawn's attributes would.
pid_t spawn_tied(const std::vector<std::string>& argv, const SpawnOptions& options) {
  ChildPlan plan;
  plan.args.reserve(argv.size() + 1);
  for (const auto& a : argv) plan.args.push_back(const_cast<char*>(a.c_str()));
  plan.args.push_back(nullptr);
  // A named string, because plan.output points into it.
  const std::string output = options.output ? options.output->string() : "/dev/null";
  plan.output = output.c_str();
  plan.options = &options;
  if (options.private_network) plan.maps = network_maps();
  int report[2];
  // This pipe tells a started program from a failed one. A successful exec closes the child's
  // write end and the parent reads end of file; a failure sends an errno first.
  if (pipe2(report, O_CLOEXEC) != 0) fail_errno(ErrorKind::kIo, "Could not start " + argv[0]);
  // Taken before the fork, so the child can compare it with getppid and notice that the parent has
  // already gone.
  plan.parent = getpid();
  plan.report = report[1];
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    errno = error;
    fail_errno(ErrorKind::kIo, "Could not start " + argv[0]);
  }
  if (pid == 0) become(plan);
  // The parent's own write end must be closed before the read, or end of file would never come.
  close(report[1]);
  int error = 0;
  ssize_t got = 0;
  while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  // A whole int arrived, so the program did not start. The child is reaped here because the caller
  // never learns its pid.
  if (got == static_cast<ssize_t>(sizeof error)) {
    waitpid(pid, nullptr, 0);
    errno = error;
    fail_errno(ErrorKind::kIo, "Could not start " + argv[0]);
  }
  return pid;
}

}  // namespace

Id current_id() { return getpid(); }

// Signal 0 only probes. EPERM means the process exists but belongs to another user.
bool exists(Id pid) { return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

Owner this_user() { return {std::to_string(geteuid())}; }

std::optional<Owner> owner_of(Id pid) {
  struct stat info {};
  if (pid <= 0 || stat(("/proc/" + std::to_string(pid)).c_str(), &info) != 0) return std::nullopt;
  return Owner{std::to_string(info.st_uid)};
}

// Also nullopt when the link may not be read. For a program file that was deleted while running,
// Linux adds " (deleted)" to the link's text.
std::optional<std::filesystem::path> executable_of(Id pid) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (ec || pid <= 0) return std::nullopt;
  return exe;
}

void send_missing_output_to(const std::filesystem::path& log) {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    // F_GETFD fails only on a descriptor that is not open, so output that already leads somewhere
    // is left alone.
    if (fcntl(fd, F_GETFD) != -1) continue;
    const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file < 0) continue;
    dup2(file, fd);
    close(file);
  }
  // Line buffering makes each line reach the log when it ends, not when a block fills up.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

void ask_to_end(Id pid) {
  if (pid > 0) kill(static_cast<pid_t>(pid), SIGTERM);
}

// Options that posix_spawn cannot serve go to spawn_tied; the rest is done here. The caller has to
// see to it that the child is reaped, for example through is_running or stop_group.
Id spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
  if (argv.empty()) fail(ErrorKind::kIo, "Nothing to start.");
  if (options.die_with_parent || options.private_network || !options.descriptors.empty()) {
    return spawn_tied(argv, options);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The mask and the default set below take effect only with these flags.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);
  // The child starts with no signal blocked and default handlers, whatever the parent set up.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  const std::string output = options.output ? options.output->string() : "/dev/null";
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  // The actions run in the order they were added, so standard output already leads to the file
  // when standard error is made a copy of it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  if (options.working_dir) {
    // Added after the opens, so a relative output path is resolved in the parent's folder, as in
    // become.
    posix_spawn_file_actions_addchdir_np(&actions, options.working_dir->c_str());
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    // posix_spawnp returns the error number, while fail_errno works from errno.
    errno = rc;
    fail_errno(ErrorKind::kIo, "Could not start " + argv[0]);
  }
  return pid;
}

// nullopt means a private network works; otherwise the text says why not. The attempt is made
// once, and the answer is kept for the life of the process.
std::optional<std::string> private_network_refused() {
  static const std::optional<std::string> refused = []() -> std::optional<std::string> {
    const NetworkMaps maps = network_maps();
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return std::string(std::strerror(errno));
    // The attempt runs in a child, so this process stays in its own namespaces. The child writes
    // only on failure, so plain end of file means success.
    const pid_t pid = fork();
    if (pid == 0) {
      if (!enter_private_network(maps)) {
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
      }
      _exit(0);
    }
    close(report[1]);
    int error = 0;
    ssize_t got = -1;
    if (pid > 0) {
      while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
      }
      waitpid(pid, nullptr, 0);
    } else {
      // A failed fork is put in the same form as a child's report, so the check below handles
      // both.
      error = errno;
      got = sizeof error;
    }
    close(report[0]);
    if (got != static_cast<ssize_t>(sizeof error)) return std::nullopt;
    return std::string(std::strerror(error));
  }();
  return refused;
}

// Asking also reaps a child that has ended, and its exit status is discarded.
bool is_running(Id id) {
  if (id <= 0) return false;
  return !reaped_or_gone(static_cast<pid_t>(id));
}

// Sends SIGTERM, polls every 20 ms until the grace is over, then sends SIGKILL. With a grace of
// zero the polling is skipped and SIGKILL follows at once.
void stop_group(Id id, std::chrono::milliseconds grace) {
  if (id <= 0) return;
  const auto pid = static_cast<pid_t>(id);
  // The negative pid addresses a group. A child started without a session of its own leads none,
  // so the signal then goes to the process alone.
  if (kill(-pid, SIGTERM) != 0) kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < deadline) {
    if (reaped_or_gone(pid)) {
      kill(-pid, SIGKILL);  // helpers of the group that outlived their leader
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  // Waits at most 250 times 20 ms, about 5 seconds, for the killed process to be reaped.
  for (int i = 0; i < 250 && !reaped_or_gone(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void end_group(Id id) {
  const auto pid = static_cast<pid_t>(id);
  if (pid <= 0 || kill(-pid, SIGKILL) != 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // The probe succeeds while the group has any member, including a dead one not yet reaped, so an
  // unreaped leader can use up the full 2 seconds.
  while (kill(-pid, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void kill_process(Id pid) {
  if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
}

// Gives standard output only, and only from a program that exits with 0. A timeout, a signal, or
// output reaching 65536 bytes gives nullopt, not a shortened text.
std::optional<std::string> output_of(const std::vector<std::string>& argv,
                                     std::chrono::milliseconds timeout) {
  if (argv.empty()) return std::nullopt;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Keeping this end open would hide the end of file that finishes the loop below.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return std::nullopt;
  }
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool ended = false;
  while (!ended && text.size() < 65536) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{.fd = out[0], .events = POLLIN, .revents = 0};
    // A timeout or an interrupted poll goes back to the top, where the deadline decides.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      ended = true;
    }
  }
  close(out[0]);
  // Killed first, so that the waitpid below cannot wait on a program that is still running.
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

// Takes the first match in PATH order. Empty entries are skipped, not read as the current folder:
// "/usr/bin::/bin" tries two folders.
std::optional<std::filesystem::path> find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      const std::filesystem::path candidate = std::filesystem::path(dir) / name;
      // Folders usually pass the X_OK test as well, so they are ruled out separately.
      if (access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

// Binding to port 0 lets the kernel choose, and getsockname reads its choice. The port is not
// reserved after the return, so use it soon.
int free_loopback_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail_errno(ErrorKind::kIo, "Could not open a socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    fail_errno(ErrorKind::kIo, "Could not find a free port");
  }
  close(fd);
  return ntohs(addr.sin_port);
}

// Call this before other threads start: they inherit the blocked mask, and a thread without it
// could take the signal with its default action. The handler runs on an ordinary thread, outside
// signal context, and only for the first request.
void watch_end_requests(std::initializer_list<EndRequest> requests, void (*handler)()) {
  sigset_t set;
  sigemptyset(&set);
  for (const EndRequest request : requests) {
    sigaddset(&set, request == EndRequest::kStop        ? SIGTERM
                    : request == EndRequest::kInterrupt ? SIGINT
                                                        : SIGHUP);
  }
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, handler] {
    int signal_number = 0;
    sigwait(&set, &signal_number);
    handler();
  }).detach();
}

}  // namespace corvane::platform::process
