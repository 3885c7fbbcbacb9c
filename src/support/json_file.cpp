/*
 * Turns JSON text or a file into an object, and leaves an empty object when that can't be done.
 * Both file readers pass their bytes to one internal parse step, which checks the nesting before
 * the parser runs. load_object keeps that step's verdict, while read_object and parse_object drop
 * it and return just the object. The rest words the damage for the user, reads single members and
 * writes JSON as text.
 */
#include "support/json_file.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "support/files.h"
#include "support/text.h"

namespace corvane::support::json_file {
namespace {

using Json = nlohmann::ordered_json;

// "line 3, column 5" of the byte at `offset` (1-based, as the parser counts).
std::string place_of(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i + 1 < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;  // a character, not each byte of one
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The object of `text` into `object`, or what keeps it from being one.
Loaded parsed(std::string_view text, Json& object) {
  object = Json::object();
  // Damaged is the starting verdict, so each early return and the catch below need only add the
  // reason.
  Loaded loaded{.state = Loaded::State::kDamaged, .problem = {}};
  if (too_deep(text)) {
    loaded.problem = std::string(kTooDeep);
    return loaded;
  }
  try {
    Json value = Json::parse(text);
    if (!value.is_object()) {
      loaded.problem = "it does not hold one { } block as Corvane writes it";
      return loaded;
    }
    loaded.state = Loaded::State::kRead;
    object = std::move(value);
  } catch (const nlohmann::json::parse_error& e) {
    loaded.problem = "there is a mistake at " + place_of(text, e.byte);
  }
  return loaded;
}

}  // namespace

bool too_deep(std::string_view text) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      // The character after a backslash is passed over whatever it is, so in "a\"[" the inner
      // quote doesn't end the string and the bracket stays uncounted.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // The 64th open level still passes and the 65th returns true. Closed levels are given back,
      // so arrays side by side do not add up.
      if (++depth > kMaxNesting) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

nlohmann::ordered_json parse_object(std::string_view text) {
  // A half-written or hand-broken file must read as "nothing set".
  Json object;
  (void)parsed(text, object);
  return object;
}

nlohmann::ordered_json read_object(const std::filesystem::path& path) {
  const auto bytes = files::read_file(path);
  if (!bytes) return nlohmann::ordered_json::object();
  return parse_object(*bytes);
}

Loaded load_object(const std::filesystem::path& path, Json& object) {
  object = Json::object();
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // Comes before the test of ec because status() can report a missing path through ec as well; the
  // other way round, a first start could read as damaged.
  if (status.type() == std::filesystem::file_type::not_found) {
    return Loaded{.state = Loaded::State::kMissing, .problem = {}};
  }
  if (ec) {
    return Loaded{.state = Loaded::State::kDamaged,
                  .problem = "it could not be opened (" + ec.message() + ")"};
  }
  const auto bytes = files::read_file(path);
  if (!bytes) {
    return Loaded{.state = Loaded::State::kDamaged, .problem = "it could not be opened or read"};
  }
  return parsed(*bytes, object);
}

std::string damaged_sentence(std::string_view what, const std::filesystem::path& path,
                             const Loaded& loaded) {
  return "Your " + std::string(what) + " file " + path.filename().string() +
         " can't be read: " + loaded.problem +
         ". Corvane has not written over it, so what it holds is still there. Mend it in a text "
         "editor, or move it out of the folder " +
         path.parent_path().string() + " to start again without it.";
}

std::string dump_pretty(const nlohmann::ordered_json& value) {
  // The replace handler writes U+FFFD for bytes that are not UTF-8, where the default one would
  // throw.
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
    // strtod stops at the first character it can't use, so "12 km" leaves end just after the 2 and
    // gives nullopt rather than 12.
    if (end != written.c_str() + written.size()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (std::isnan(value)) return std::nullopt;
  return value;
}

}  // namespace corvane::support::json_file
