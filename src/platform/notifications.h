#pragma once
// platform/notifications.h: desktop notifications through the freedesktop Notifications service
// on the session bus, each with one action; a click on it is reported back.
// State: the session bus connection. Threads: one thread at a time (the panel's notifier).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::platform::notifications {

struct Notice {
  std::string app_name;
  std::string summary;
  std::string body;
  std::string action_label;  // the one action, "default" (a click on the notification itself)
};

// Shows `notice`; its id, or the reason it could not (no session bus, no notification service).
struct Shown {
  std::optional<std::uint32_t> id;
  std::string problem;
};
Shown show(const Notice& notice);

// Handles what the bus has for us, without waiting: the ids of our notifications whose action
// the person chose since the last call.
std::vector<std::uint32_t> chosen_actions();

// Closes the bus connection (the next show opens a new one).
void disconnect();

}  // namespace corvane::platform::notifications
