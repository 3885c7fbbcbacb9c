/*
 * Splits a multipart/form-data body into its parts. parse gets the boundary from the content type
 * through boundary_of, then walks the body from delimiter to delimiter and hands each part to
 * read_headers, which fills in the names and says where the data begins. parameter serves both
 * ends: it reads the boundary and the field names. One malformed part fails the whole parse, so a
 * caller gets the full list or nullopt.
 */
#include "panel/multipart.h"

#include "support/text.h"

namespace corvane::panel::multipart {
namespace {

// Boundaries are at most 70 characters (RFC 2046); a longer one is not a browser's.
constexpr std::size_t kMaxBoundary = 200;

// The value of parameter `name` in a header value such as `form-data; name="x"; filename=y`.
std::optional<std::string> parameter(std::string_view header, std::string_view name) {
  // Starting at the first semicolon skips the leading value, so "form-data" itself is not taken
  // for a parameter.
  std::size_t at = header.find(';');
  while (at != std::string_view::npos) {
    std::size_t start = at + 1;
    while (start < header.size() && (header[start] == ' ' || header[start] == '\t')) ++start;
    const std::size_t equals = header.find('=', start);
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = text::trim(header.substr(start, equals - start));
    std::size_t value_start = equals + 1;
    std::string value;
    std::size_t next;
    if (value_start < header.size() && header[value_start] == '"') {
      std::size_t i = value_start + 1;
      for (; i < header.size() && header[i] != '"'; ++i) {
        // A backslash passes the next character through as it is, so an escaped quote does not end
        // the value.
        if (header[i] == '\\' && i + 1 < header.size()) ++i;
        value += header[i];
      }
      // The search resumes at the closing quote, so the semicolon in filename="a;b.pdf" does not
      // cut the value short.
      next = header.find(';', i);
    } else {
      next = header.find(';', value_start);
      value = std::string(text::trim(header.substr(value_start, next - value_start)));
    }
    if (text::equal_ignoring_case(key, name)) return value;
    at = next;
  }
  return std::nullopt;
}

// The headers of one part, up to the blank line; false when there is no blank line.
bool read_headers(std::string_view part, Part& out, std::size_t& body_start) {
  const std::size_t end = part.find("\r\n\r\n");
  if (end == std::string_view::npos) return false;
  body_start = end + 4;
  // end + 2 keeps the last header's own CRLF. Each line in the loop therefore ends in one, and
  // line_end is always found.
  std::string_view headers = part.substr(0, end + 2);
  while (!headers.empty()) {
    const std::size_t line_end = headers.find("\r\n");
    const std::string_view line = headers.substr(0, line_end);
    headers.remove_prefix(line_end + 2);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = text::trim(line.substr(0, colon));
    const std::string_view value = text::trim(line.substr(colon + 1));
    if (text::equal_ignoring_case(name, "Content-Disposition")) {
      out.name = parameter(value, "name").value_or("");
      out.filename = parameter(value, "filename");
    } else if (text::equal_ignoring_case(name, "Content-Type")) {
      out.content_type = std::string(value);
    }
  }
  return !out.name.empty();
}

}  // namespace

std::optional<std::string> boundary_of(std::string_view content_type) {
  const std::size_t semicolon = content_type.find(';');
  if (!text::equal_ignoring_case(text::trim(content_type.substr(0, semicolon)),
                                 "multipart/form-data")) {
    return std::nullopt;
  }
  auto boundary = parameter(content_type, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > kMaxBoundary) return std::nullopt;
  return boundary;
}

std::optional<std::vector<Part>> parse(std::string_view content_type, std::string_view body) {
  const auto boundary = boundary_of(content_type);
  if (!boundary) return std::nullopt;
  const std::string delimiter = "--" + *boundary;
  // The first delimiter may open the body or follow a preamble; later ones follow a CRLF.
  std::size_t at = body.rfind(delimiter, 0) == 0 ? 0 : body.find("\r\n" + delimiter);
  if (at == std::string_view::npos) return std::nullopt;
  // A match after a preamble starts at the CRLF, which is two more characters to step over. From
  // here on, at stands just behind a boundary.
  at += body[at] == '\r' ? delimiter.size() + 2 : delimiter.size();
  std::vector<Part> parts;
  const std::string separator = "\r\n" + delimiter;
  while (true) {
    if (body.substr(at, 2) == "--") return parts;  // the closing delimiter
    // This also refuses a longer boundary that merely starts with ours, and a body that ends right
    // after the delimiter.
    if (body.substr(at, 2) != "\r\n") return std::nullopt;
    at += 2;
    const std::size_t end = body.find(separator, at);
    if (end == std::string_view::npos) return std::nullopt;
    Part part;
    std::size_t body_start = 0;
    if (!read_headers(body.substr(at, end - at), part, body_start)) return std::nullopt;
    // The CRLF before the next delimiter belongs to the separator, not to the data. With at 20,
    // end 100 and body_start 50, the data is the 30 bytes from 70 on.
    part.data = std::string(body.substr(at + body_start, end - at - body_start));
    parts.push_back(std::move(part));
    at = end + separator.size();
  }
}

// The pointer leads into `parts` and holds only while that vector lives and is not changed.
const Part* find(const std::vector<Part>& parts, std::string_view name) {
  for (const Part& part : parts) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

}  // namespace corvane::panel::multipart
