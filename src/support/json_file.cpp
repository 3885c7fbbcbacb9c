#include "support/json_file.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "support/files.h"
#include "support/text.h"

namespace corvane::support::json_file {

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

std::string text_member(const nlohmann::ordered_json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<double> number_member(const nlohmann::ordered_json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return 0.0;
  double value = 0;
  if (it->is_number()) {
    value = it->get<double>();
  } else if (it->is_string()) {
    const std::string written(text::trim(it->get<std::string>()));
    if (written.empty()) return 0.0;
    char* end = nullptr;
    value = std::strtod(written.c_str(), &end);
    if (end != written.c_str() + written.size()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (std::isnan(value)) return std::nullopt;
  return value;
}

}  // namespace corvane::support::json_file
