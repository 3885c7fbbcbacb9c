/*
 * Posts one JSON body to the configured server and returns the parsed reply, turning each failure
 * it checks for into an error with text for the page. The checks run in order: missing address,
 * failed request, status of 400 or more, unparsable body. Error bodies come in several shapes, so
 * a helper picks the most specific text it finds.
 */
#include "panel/service.h"

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "support/http.h"
#include "support/json_input.h"
#include "support/product.h"

namespace corvane::panel::service {
namespace {

using Json = nlohmann::ordered_json;

// What the service says went wrong, from its error body.
std::string error_message(long status, const std::string& body) {
  const Json reply = support::json_input::parse<Json>(body);
  // An HTML page or a bare array sent with status 502 gives "The server answered 502."
  if (reply.is_discarded() || !reply.is_object()) {
    return "The server answered " + std::to_string(status) + ".";
  }
  Json message = reply;
  // A null, "" or {} error counts as absent: {"error": "", "message": "Busy"} still gives "Busy".
  if (const auto error = reply.find("error");
      error != reply.end() && !error->is_null() &&
      !(error->is_string() && error->get_ref<const std::string&>().empty()) &&
      !(error->is_object() && error->empty())) {
    message = *error;
  }
  if (message.is_object()) {
    const auto inner = message.find("message");
    if (inner != message.end() && inner->is_string() && !inner->get<std::string>().empty()) {
      return inner->get<std::string>();
    }
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  if (message.is_string()) return message.get<std::string>();
  // Other kinds are shown as JSON, so {"error": 42} gives "42".
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Json server_request(const std::string& path, const Json& body, std::chrono::seconds timeout) {
  const auto& info = support::product::current();
  if (info.SERVER_URL.empty()) {
    fail(ErrorKind::kNetwork, "This copy of the app isn't configured with a server address.");
  }
  support::http::Response response;
  try {
    response =
        support::http::request({.method = "POST",
                                .url = info.SERVER_URL + path,
                                .headers = {"Content-Type: application/json"},
                                .body = body.dump(-1, ' ', false, Json::error_handler_t::replace),
                                .timeout = timeout,
                                .user_agent = info.APP_NAME + "/" + info.VERSION});
  } catch (const std::exception& e) {
    fail(ErrorKind::kNetwork, std::string("Couldn't reach the server. Check your internet "
                                          "connection. (") +
                                  e.what() + ")");
  }
  // Kept outside the try, so the server's own message isn't wrapped in "Couldn't reach the
  // server".
  if (response.status >= 400)
    fail(ErrorKind::kNetwork, error_message(response.status, response.body));
  Json reply = support::json_input::parse<Json>(response.body);
  if (reply.is_discarded()) {
    fail(ErrorKind::kNetwork, "The server sent an unreadable reply. Try again in a minute.");
  }
  // Any valid JSON gets here, even null or an array; callers must check its kind.
  return reply;
}

}  // namespace corvane::panel::service
