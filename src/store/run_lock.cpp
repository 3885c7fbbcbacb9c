#include "store/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

#include "core/error.h"
#include "support/product.h"

namespace corvane::store::run_lock {
namespace {

std::string lock_path() { return (support::product::current().DATA_DIR / ".bot.lock").string(); }

int g_held = -1;  // never closed: the lock lasts as long as the process

// "<pid> run" or "<pid> check", as the holder wrote it.
Holder read_holder(int fd) {
  char text[64] = {};
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  Holder holder;
  if (got <= 0) return holder;
  long pid = 0;
  char kind[16] = {};
  if (std::sscanf(text, "%ld %15s", &pid, kind) >= 1 && pid > 0) {
    holder.pid = static_cast<pid_t>(pid);
    holder.kind = std::string(kind) == "check" ? Kind::kPageCheck : Kind::kRun;
  }
  return holder;
}

}  // namespace

std::optional<Holder> take(Kind kind, std::chrono::milliseconds patience) {
  if (g_held >= 0) return std::nullopt;
  const std::string path = lock_path();
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) fail_errno(ErrorKind::kIo, "open " + path);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      const int saved = errno;
      close(fd);
      errno = saved;
      fail_errno(ErrorKind::kIo, "lock " + path);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      const Holder other = read_holder(fd);
      close(fd);
      return other;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string line =
      std::to_string(getpid()) + (kind == Kind::kPageCheck ? " check\n" : " run\n");
  // A line shorter than a dead holder's must not leave the end of that one behind.
  if (ftruncate(fd, 0) != 0 || pwrite(fd, line.data(), line.size(), 0) < 0) {
    // The lock itself holds; only a panel's view of who holds it is missing.
  }
  g_held = fd;
  return std::nullopt;
}

std::optional<Holder> holder() {
  const std::string path = lock_path();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // A shared lock only for the look: it cannot be had while a bot holds the exclusive one.
  if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
    close(fd);
    return std::nullopt;
  }
  const Holder found = read_holder(fd);
  close(fd);
  return found;
}

}  // namespace corvane::store::run_lock
