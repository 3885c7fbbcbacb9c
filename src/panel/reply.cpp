#include "panel/reply.h"

#include <nlohmann/json.hpp>

namespace corvane::panel {

Reply json_reply(int status, const nlohmann::ordered_json& body) {
  // Replacement of invalid UTF-8 keeps a reply possible for any text a file gave us.
  return Reply{.status = status,
               .body = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
}

Reply error_reply(int status, const std::string& message) {
  return json_reply(status, nlohmann::ordered_json{{"error", message}});
}

const FormPart* form_part(const Request& request, std::string_view name) {
  if (!request.form) return nullptr;
  for (const FormPart& part : *request.form) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

std::string query_value(const Request& request, const std::string& name) {
  const auto it = request.query.find(name);
  return it == request.query.end() ? std::string() : it->second;
}

}  // namespace corvane::panel
