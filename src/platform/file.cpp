#include "platform/file.h"

namespace corvane::platform::file {

// C++20 spells UTF-8 as char8_t; the product's text is char.
std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

fs::path from_utf8(std::string_view text) { return {std::u8string(text.begin(), text.end())}; }

}  // namespace corvane::platform::file
