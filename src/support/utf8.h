#pragma once
// support/utf8.h: small UTF-8 helpers. State: none. Threads: any.

#include <string>
#include <string_view>
#include <vector>

namespace corvane::support::utf8 {

// The text split into its characters (code points), each kept as its UTF-8 bytes. A broken
// sequence at the end is kept as it is.
std::vector<std::string> characters(std::string_view text);

// The first `count` characters (code points) of the text; all of it when it is shorter.
std::string prefix(std::string_view text, std::size_t count);

}  // namespace corvane::support::utf8
