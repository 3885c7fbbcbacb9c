#pragma once
// panel/service.h: the panel's JSON requests to the product's service, every failure turned
// into a message the page can show as it comes.
// State: none. Threads: any; one request on the calling thread.

#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace corvane::panel::service {

// POSTs `body` as JSON to the service base address followed by `path` and returns the parsed
// reply. Throws Error(kNetwork) whose text is for the user: no service address, the service's
// own error message, "The server answered N.", "Couldn't reach the server. ..." or "The server
// sent an unreadable reply. ...".
nlohmann::ordered_json server_request(const std::string& path, const nlohmann::ordered_json& body,
                                      std::chrono::seconds timeout = std::chrono::seconds(60));

}  // namespace corvane::panel::service
