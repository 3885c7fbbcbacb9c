#include "support/files.h"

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
  platform::file::replace_with(target, bytes);
}

ExclusiveLock::ExclusiveLock(const std::filesystem::path& lock_file)
    : file_(lock_file, platform::file::Access::kReadWrite, /*owner_only=*/true) {
  file_.lock();
}

}  // namespace corvane::support::files
