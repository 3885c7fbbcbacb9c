#pragma once
// support/json_input.h: JSON that comes from outside (request bodies, model replies, files,
// downloaded indexes), parsed with a bound on its nesting: nlohmann's writer and destructor and
// our own walks of a value recurse once a level, so a reply nested 100,000 deep would end the
// process on its stack. Brings in nlohmann/json.hpp: include it from .cpp files only.
// State: none. Threads: any.

#include <nlohmann/json.hpp>
#include <string_view>

#include "support/json_file.h"

namespace corvane::support::json_input {

// `text` parsed, or a discarded value (is_discarded()) when it is not JSON or nests deeper than
// json_file::kMaxNesting.
template <class Json = nlohmann::ordered_json>
Json parse(std::string_view text) {
  if (json_file::too_deep(text)) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, /*allow_exceptions=*/false);
}

// The same, throwing nlohmann's parse_error (id 101) for text that is not JSON and for text
// nested too deep, as Json::parse(text) does for the first.
template <class Json = nlohmann::ordered_json>
Json parse_or_throw(std::string_view text) {
  if (json_file::too_deep(text)) {
    throw nlohmann::json::parse_error::create(101, 0, std::string(json_file::kTooDeep), nullptr);
  }
  return Json::parse(text);
}

}  // namespace corvane::support::json_input
