#include "support/json_file.h"

#include <nlohmann/json.hpp>

#include "support/files.h"

namespace corvane::json_file {

nlohmann::ordered_json parse_object(std::string_view text) {
  // allow_exceptions=false: a half-written or hand-broken file must read as "nothing set".
  auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return nlohmann::ordered_json::object();
  return parsed;
}

nlohmann::ordered_json read_object(const std::filesystem::path& path) {
  const auto bytes = files::read_file(path);
  if (!bytes) return nlohmann::ordered_json::object();
  return parse_object(*bytes);
}

std::string dump_pretty(const nlohmann::ordered_json& value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace corvane::json_file
