#include "platform/file.h"

#include <optional>

namespace corvane::platform::file {

std::string Handle::read_all() const {
  std::string bytes;
  char buffer[1 << 16];
  for (std::uint64_t offset = 0;;) {
    const std::size_t n = read_at(offset, buffer, sizeof buffer);
    bytes.append(buffer, n);
    offset += n;
    if (n < sizeof buffer) return bytes;
  }
}

GuardedFile::GuardedFile(const fs::path& file, Access access) : path_(file) {
  if (!renames_over_open_files()) {
    fs::path lock_file = file;
    lock_file += ".lock";
    lock_.emplace(lock_file, Access::kReadWrite, /*owner_only=*/true);
    lock_->lock();
    file_.emplace(file, access);
    return;
  }
  while (true) {
    file_.emplace(file, access);
    file_->lock();
    if (identity_of(file) == file_->identity()) return;
    // replaced meanwhile: lock the file that is there now
  }
}

void GuardedFile::replace(std::string_view bytes) {
  if (lock_) file_.reset();  // the lock is beside it: the file may close
  replace_with(path_, bytes);
  // Linux: the old file, still open and locked, keeps appenders waiting until this ends.
}

// C++20 spells UTF-8 as char8_t; the product's text is char.
std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

}  // namespace corvane::platform::file
