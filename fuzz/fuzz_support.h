#pragma once
// What the fuzz targets share: a data folder of their own (on the memory file system when there
// is one), set before the product first reads its folders, and the input written to a file there.
// The data folder is removed when the fuzzer exits.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::fuzz {

inline const std::filesystem::path& data_dir() {
  static const std::filesystem::path dir = [] {
    std::string pattern =
        std::string(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") +
        "/corvane-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    setenv("CORVANE_DATA_DIR", pattern.c_str(), 1);
    // No service, and no session bus: the credential store fails at once instead of starting one.
    unsetenv("CORVANE_SERVER_URL");
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvane-fuzz-bus", 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(data_dir(), ec);
    });
    return std::filesystem::path(pattern);
  }();
  return dir;
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline void write_input(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The input cut at `separator`: the pieces of a structured input (a label and its options, a
// form's fields).
inline std::vector<std::string> pieces(std::string_view bytes, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const auto at = bytes.find(separator, start);
    out.emplace_back(bytes.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

}  // namespace corvane::fuzz
