#pragma once
// platform/file.h: an open file with what the stores need of it beyond streams: an advisory
// lock between processes, reads at an offset, appends that land whole at the end, the file's
// identity (to tell a file renamed over a name from the one opened), and syncing to the disk.
// On Linux a descriptor with flock(); on Windows a handle with a lock on a byte range past any
// data, so the lock keeps other lockers out without blocking anyone's reads and writes.
// State: a Handle owns its descriptor; closing it releases the lock. Threads: one at a time.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform::file {

namespace fs = std::filesystem;

enum class Access {
  kRead,       // an existing file, read only
  kReadWrite,  // read and write at any offset; created when missing
  kAppend,     // read anywhere, every write lands at the end; created when missing
};

// What names one file on its disk, whatever name it has now.
struct Identity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const Identity&) const = default;
};

class Handle {
 public:
  // Opens `path`. A file this creates is the owner's alone when `owner_only`, else readable by
  // everyone (Linux's 0644). Throws Error(kIo) "open <path>: <the system's reason>".
  Handle(const fs::path& path, Access access, bool owner_only = false);
  // The same, nullopt where the constructor throws.
  static std::optional<Handle> open(const fs::path& path, Access access, bool owner_only = false);
  ~Handle();
  Handle(Handle&& other) noexcept;
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  // Waits for the exclusive lock.
  void lock();
  // Takes the lock (exclusive or shared) when no other holder is in its way; false when one is.
  bool try_lock(bool exclusive);

  std::uint64_t size() const;
  Identity identity() const;
  // Up to `count` bytes from `offset`; fewer only at the end of the file.
  std::size_t read_at(std::uint64_t offset, char* into, std::size_t count) const;
  // The whole file from its start.
  std::string read_all() const;
  // Writes every byte: at the end for kAppend, else at `offset`.
  void write_all(std::string_view bytes, std::uint64_t offset = 0);
  void truncate(std::uint64_t size);
  // Makes the written bytes reach the disk.
  void sync();

  const fs::path& path() const { return path_; }

 private:
  Handle() = default;
  [[noreturn]] void fail_at(std::string_view verb) const;

  fs::path path_;
  Access access_ = Access::kRead;
  std::intptr_t native_ = -1;  // a descriptor on Linux, a HANDLE on Windows
};

// A file that appenders and a rewriter take turns on, under an exclusive lock that holds across
// the rewriter's rename of a new file over it. On Linux the lock is on the file itself, taken
// again when a rename replaced the file meanwhile; on Windows, where a file that is open cannot
// be renamed over, it is on a lock file beside it ("<name>.lock"), and the file is closed
// before it is replaced.
class GuardedFile {
 public:
  // Waits for the lock, then opens `file` (created for kReadWrite and kAppend).
  GuardedFile(const fs::path& file, Access access);

  Handle& file() { return *file_; }

  // Replaces the file with `bytes` (as replace_with), still under the lock; file() is then no
  // longer open.
  void replace(std::string_view bytes);

 private:
  fs::path path_;
  std::optional<Handle> lock_;  // the lock file, where the lock is not on the file itself
  std::optional<Handle> file_;
};

// The identity of the file that `path` names now; nullopt when there is none.
std::optional<Identity> identity_of(const fs::path& path);

// Writes `bytes` to a new file beside `target` (the owner's alone) and renames it over
// `target`, so a reader sees the old file or the new one, never a part. On Windows a reader
// that has the target open holds the rename back for a moment; it is tried again for up to
// two seconds. Throws Error(kIo) "write <target>: <reason>".
void replace_with(const fs::path& target, std::string_view bytes);

// Whether a file that is open can be renamed over (Linux), or not (Windows).
bool renames_over_open_files();

// Makes a folder's entries (a rename into it) reach the disk. Throws Error(kIo).
void sync_folder(const fs::path& folder);

// Whether `path` is a program this user may start (on Windows: an existing .exe file).
bool is_executable(const fs::path& path);

// Makes every file and folder this process creates from now on its user's alone (Linux: a umask
// of 077; Windows: what the user's profile folders give them already).
void make_new_files_private();

// Makes a folder of this user's the user's alone. On Linux a folder with looser bits (made by an
// older version) is tightened, someone else's left as it is; on Windows a folder under the
// user's profile already is, through the profile's own permissions.
void keep_to_owner(const fs::path& folder);

// The path as the browser reads it: the path itself, except under Wine, where the browser is the
// host's (Chrome for Windows does not run there) and reads the host's path of the file.
std::string path_for_browser(const fs::path& path);

// The path as UTF-8 text, on every system (a Windows path is UTF-16 inside).
std::string utf8(const fs::path& path);

}  // namespace corvane::platform::file
