#pragma once
// support/files.h: whole-file reads and atomic replacement of small files that another process
// may read at any moment (settings, run-control files).
// State: none. Threads: any.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace corvane::support::files {

// The file's bytes, or nullopt when it is missing or cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Replaces `target` with `bytes` so that a reader sees the old content or the new one whole.
// Throws Error(kIo) naming the target; the old file is then untouched.
void write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// An exclusive advisory lock on a lock file of its own (created when missing, never replaced),
// held until destruction; other processes taking the same lock wait. Throws Error(kIo).
class ExclusiveLock {
 public:
  explicit ExclusiveLock(const std::filesystem::path& lock_file);

 private:
  platform::file::Handle file_;  // closing it releases the lock
};

}  // namespace corvane::support::files
