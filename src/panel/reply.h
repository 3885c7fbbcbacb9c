#pragma once
// panel/reply.h: what a route of the panel receives and answers, free of the HTTP server's own
// types, so routes can be written and tested without a server.
// State: none. Threads: any.

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::panel {

// One part of a multipart/form-data body.
struct FormPart {
  std::string name;      // the form field
  std::string filename;  // "" for a field that is no file, or a file sent without a name
  std::string content_type;
  std::string data;
};

struct Request {
  std::string method;  // upper case, as sent
  std::string path;
  std::multimap<std::string, std::string> query;  // decoded query parameters
  std::string body;                               // read in full, at most the body limit
  std::string content_type;                       // the Content-Type header, "" when none
  std::optional<std::vector<FormPart>> form;      // the parts of a multipart/form-data body
  std::string param;  // the last path segment of a route such as /applied-jobs/<job_id>
};

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

// A JSON reply: `body` dumped compactly, non-ASCII characters as they are.
Reply json_reply(int status, const nlohmann::ordered_json& body);

// A JSON reply {"error": message}.
Reply error_reply(int status, const std::string& message);

// The first part of the form named `name`; nullptr when there is none or no form.
const FormPart* form_part(const Request& request, std::string_view name);

// The first value of query parameter `name`, or "" when it is absent.
std::string query_value(const Request& request, const std::string& name);

}  // namespace corvane::panel
