#include "support/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "core/error.h"

namespace corvane::support::files {

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  std::error_code ignored;
  // A size hint only: the file may grow or shrink while it is read (the history, the run log).
  const auto expected = std::filesystem::file_size(path, ignored);
  if (!ignored) bytes.reserve(expected);
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

void write_file_atomic(const std::filesystem::path& target, std::string_view bytes) {
  // The temp file sits beside the target, so it is on the same filesystem and rename() is atomic.
  std::string temp = target.string() + ".tmp-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) fail_errno(ErrorKind::kIo, "write " + target.string());
  const auto give_up = [&] {
    const int saved = errno;
    close(fd);
    unlink(temp.c_str());
    errno = saved;
    fail_errno(ErrorKind::kIo, "write " + target.string());
  };
  // mkstemp creates 0600; settings files are the user's own, so keep them private.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      give_up();
    }
    done += static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0) give_up();
  if (close(fd) != 0) {
    unlink(temp.c_str());
    fail_errno(ErrorKind::kIo, "write " + target.string());
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    unlink(temp.c_str());
    errno = saved;
    fail_errno(ErrorKind::kIo, "write " + target.string());
  }
}

ExclusiveLock::ExclusiveLock(const std::filesystem::path& lock_file) {
  fd_ = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) fail_errno(ErrorKind::kIo, "open " + lock_file.string());
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int saved = errno;
    ::close(fd_);
    errno = saved;
    fail_errno(ErrorKind::kIo, "lock " + lock_file.string());
  }
}

ExclusiveLock::~ExclusiveLock() { ::close(fd_); }  // closing releases the lock

}  // namespace corvane::support::files
