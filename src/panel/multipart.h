#pragma once
// panel/multipart.h: the parts of a multipart/form-data body, as browsers send a form with a
// file in it. Only what the panel's forms need: each part's field name, file name and bytes.
// State: none. Threads: any.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::panel::multipart {

struct Part {
  std::string name;                     // the form field
  std::optional<std::string> filename;  // present for a file field (possibly empty)
  std::string content_type;             // "" when the part names none
  std::string data;
};

// The boundary of a "multipart/form-data; boundary=..." content type; nullopt for any other
// content type or a missing or unusable boundary.
std::optional<std::string> boundary_of(std::string_view content_type);

// The parts of `body`; nullopt when the content type is not multipart/form-data or the body is
// not well formed (no closing boundary, a part without its blank line, a part without a name).
std::optional<std::vector<Part>> parse(std::string_view content_type, std::string_view body);

// The first part named `name`, or nullptr.
const Part* find(const std::vector<Part>& parts, std::string_view name);

}  // namespace corvane::panel::multipart
