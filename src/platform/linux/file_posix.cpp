// Files through POSIX descriptors; the lock is flock(), which a rename over the name leaves on
// the file that was opened.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/error.h"
#include "platform/file.h"

namespace corvane::platform::file {
namespace {

// Read access never creates the file, so opening a missing one fails; the other two modes create
// it. The last return is reached only by a value outside the three cases.
int flags_for(Access access) {
  switch (access) {
    case Access::kRead:
      return O_RDONLY;
    case Access::kReadWrite:
      return O_RDWR | O_CREAT;
    case Access::kAppend:
      return O_RDWR | O_APPEND | O_CREAT;
  }
  return O_RDONLY;
}

int fd_of(std::intptr_t native) { return static_cast<int>(native); }

}  // namespace

// path_ is set before the open so that fail_at can name the file. The 0600 or 0644 mode matters
// only when the call creates the file, and the umask narrows it further.
Handle::Handle(const fs::path& path, Access access, bool owner_only)
    : path_(path), access_(access) {
  const int fd = ::open(path.c_str(), flags_for(access) | O_CLOEXEC, owner_only ? 0600 : 0644);
  if (fd < 0) fail_at("open");
  native_ = fd;
}

// Same open as the constructor, but any failure, not just a missing file, comes back as nullopt.
std::optional<Handle> Handle::open(const fs::path& path, Access access, bool owner_only) {
  Handle handle;
  handle.path_ = path;
  handle.access_ = access;
  const int fd = ::open(path.c_str(), flags_for(access) | O_CLOEXEC, owner_only ? 0600 : 0644);
  if (fd < 0) return std::nullopt;
  handle.native_ = fd;
  return handle;
}

Handle::~Handle() {
  // A negative native_ means there is nothing to close. Closing the last descriptor of the open
  // file also releases its flock lock.
  if (native_ >= 0) ::close(fd_of(native_));
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
Handle::Handle(Handle&& other) noexcept
    : path_(std::move(other.path_)),
      access_(other.access_),
      native_(std::exchange(other.native_, -1)) {}

Handle& Handle::operator=(Handle&& other) noexcept {
  // Without this check a self-move would close the descriptor.
  if (this != &other) {
    if (native_ >= 0) ::close(fd_of(native_));
    path_ = std::move(other.path_);
    access_ = other.access_;
    native_ = std::exchange(other.native_, -1);
  }
  return *this;
}

// Call this straight after the failed system call, while errno still holds the cause.
void Handle::fail_at(std::string_view verb) const {
  fail_errno(ErrorKind::kIo, std::string(verb) + " " + path_.string());
}

void Handle::lock() {
  while (flock(fd_of(native_), LOCK_EX) != 0) {
    if (errno != EINTR) fail_at("lock");
  }
}

bool Handle::try_lock(bool exclusive) {
  // LOCK_NB makes a conflicting lock show up as EWOULDBLOCK, the one failure answered with false.
  // An interrupted call is tried again.
  while (flock(fd_of(native_), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) fail_at("lock");
  }
  return true;
}

std::uint64_t Handle::size() const {
  struct stat st {};
  if (fstat(fd_of(native_), &st) != 0) fail_at("stat");
  return static_cast<std::uint64_t>(st.st_size);
}

// Compared with identity_of on the same path, this tells whether the name still leads to the open
// file: after a rename over it, the path has another inode while the handle keeps the old one.
Identity Handle::identity() const {
  struct stat st {};
  if (fstat(fd_of(native_), &st) != 0) fail_at("stat");
  return {.device = static_cast<std::uint64_t>(st.st_dev),
          .index = static_cast<std::uint64_t>(st.st_ino)};
}

// Returns less than count only at the end of the file. With 1000 bytes, offset 950 and count 100,
// the first pread gives 50, the next gives 0, and 50 is returned.
std::size_t Handle::read_at(std::uint64_t offset, char* into, std::size_t count) const {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::pread(fd_of(native_), into + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_at("read");
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// In append mode the offset is ignored, since the kernel puts the bytes at the end of the file.
void Handle::write_all(std::string_view bytes, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = access_ == Access::kAppend
                          ? ::write(fd_of(native_), bytes.data() + done, bytes.size() - done)
                          : ::pwrite(fd_of(native_), bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as an error too, or the loop could spin without progress.
    if (n <= 0) fail_at("write");
    done += static_cast<std::size_t>(n);
  }
}

void Handle::truncate(std::uint64_t size) {
  if (::ftruncate(fd_of(native_), static_cast<off_t>(size)) != 0) fail_at("write");
}

void Handle::sync() {
  if (::fsync(fd_of(native_)) != 0) fail_at("sync");
}

std::optional<Identity> identity_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Identity{.device = static_cast<std::uint64_t>(st.st_dev),
                  .index = static_cast<std::uint64_t>(st.st_ino)};
}

// Readers of the target see the old content or the new, never a part. The fsync has to come before
// the rename, or a crash could leave the name on data that never reached the disk.
void replace_with(const fs::path& target, std::string_view bytes) {
  // The temp file sits beside the target, so it is on the same filesystem and rename() is atomic.
  std::string temp = target.string() + ".tmp-XXXXXX";
  // mkstemp fills in the X characters in place, so temp holds the real name from here on.
  const int fd = mkstemp(temp.data());
  if (fd < 0) fail_errno(ErrorKind::kIo, "write " + target.string());
  // close and unlink can overwrite errno, so the cause is kept across them. Pass false once close
  // has been called, even if it failed, because Linux has released the descriptor by then.
  const auto give_up = [&](bool opened) {
    const int saved = errno;
    if (opened) close(fd);
    unlink(temp.c_str());
    errno = saved;
    fail_errno(ErrorKind::kIo, "write " + target.string());
  };
  // mkstemp creates 0600: the files written this way are the user's own.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      give_up(true);
    }
    done += static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0) give_up(true);
  if (close(fd) != 0) give_up(false);
  if (rename(temp.c_str(), target.c_str()) != 0) give_up(false);
}

// Holds for the whole process: a file asked for with 0644 is then created as 0600.
void make_new_files_private() { ::umask(077); }

bool renames_over_open_files() { return true; }

std::string path_for_browser(const fs::path& path) { return path.string(); }

bool is_executable(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

void keep_to_owner(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || info.st_uid != geteuid()) return;
  // Clears the group and other bits and gives the owner full access, keeping the special bits:
  // 0755 becomes 0700, and 02775 becomes 02700.
  if ((info.st_mode & 077) != 0) ::chmod(folder.c_str(), (info.st_mode & 07777 & ~077) | 0700);
}

// Syncing a file does not make its name durable; after a rename or a creation, the folder has to
// be synced as well.
void sync_folder(const fs::path& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) fail_errno(ErrorKind::kIo, "open the folder " + folder.string());
  const int synced = ::fsync(dir);
  const int saved = errno;
  ::close(dir);
  errno = saved;
  if (synced != 0) fail_errno(ErrorKind::kIo, "sync the folder " + folder.string());
}

}  // namespace corvane::platform::file
