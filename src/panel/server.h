#pragma once
// panel/server.h: the panel's HTTP server on 127.0.0.1: the guard every request passes, the
// headers every response carries, and the route table (the pages are panel/pages.h, the
// panel's life and end panel/lifecycle.h).
// State: SESSION_TOKEN and the time of the last guarded request, set once at start and read by
// every request thread. Threads: one per request, plus the watchdog and the timers.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "panel/reply.h"

namespace corvane::panel::server {

inline constexpr std::size_t MAX_CONTENT_LENGTH = 15 * 1024 * 1024;

// Sets SESSION_TOKEN, the value pages send back in X-App-Token. Call before serve().
void set_session_token(std::string token);

// Answers one request that already passed the guard: its route, 404 for a path without one,
// 405 for a method the path does not serve. Exceptions of a route become 500.
Reply dispatch(const Request& request);

// Every route as (method, path); a path ending in "/" takes whatever follows it.
std::vector<std::pair<std::string, std::string>> route_list();

// Serves on 127.0.0.1:`port` until the process ends. Returns false when the port cannot be
// bound.
bool serve(int port);

}  // namespace corvane::panel::server
