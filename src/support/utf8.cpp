/*
 * Walks UTF-8 text one character at a time, taking each length from the lead byte alone.
 */
#include "support/utf8.h"

#include <algorithm>

namespace corvane::support::utf8 {

std::vector<std::string> characters(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // A stray continuation byte (0x80 to 0xBF) counts as one character, so the loop still
    // advances.
    const std::size_t len = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::size_t take = std::min(len, text.size() - i);
    out.emplace_back(text.substr(i, take));
    i += take;
  }
  return out;
}

std::string prefix(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t taken = 0; end < text.size() && taken < count; ++taken) {
    const auto lead = static_cast<unsigned char>(text[end]);
    end += lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }
  // A cut-off last character can carry end past the text: bytes E2 82 give 3, clamped to 2.
  return std::string(text.substr(0, std::min(end, text.size())));
}

}  // namespace corvane::support::utf8
