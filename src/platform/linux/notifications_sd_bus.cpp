// org.freedesktop.Notifications over sd-bus: Notify, and the ActionInvoked signal for our ids.
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstring>

#include "platform/notifications.h"

namespace corvane::platform::notifications {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// Null or set together between calls: connect fills both and disconnect clears both, so g_bus
// alone tells whether there is a connection.
sd_bus* g_bus = nullptr;
sd_bus_slot* g_match = nullptr;
std::vector<std::uint32_t> g_ours;    // ids we showed, so others' clicks are not taken for ours
std::vector<std::uint32_t> g_chosen;  // clicked since the last chosen_actions()

int on_action(sd_bus_message* m, void* /*data*/, sd_bus_error* /*error*/) {
  std::uint32_t id = 0;
  const char* key = nullptr;
  if (sd_bus_message_read(m, "us", &id, &key) < 0) return 0;
  // The match names no id, so it also passes clicks on other programs' notifications. The key is
  // read but not compared, since show offers a single action.
  if (std::find(g_ours.begin(), g_ours.end(), id) != g_ours.end()) g_chosen.push_back(id);
  return 0;
}

std::string why(const char* what, int rc, const sd_bus_error& error) {
  // An error reply from the bus carries its own text; without one, rc is a negative errno, which
  // strerror needs as a positive number.
  if (sd_bus_error_is_set(&error)) return std::string(what) + ": " + error.message;
  return std::string(what) + ": " + std::strerror(-rc);
}

// The session bus, with the match for our actions; the reason when there is none.
std::optional<std::string> connect() {
  if (g_bus) return std::nullopt;
  sd_bus_error error{nullptr, nullptr, 0};
  if (const int rc = sd_bus_open_user(&g_bus); rc < 0) {
    g_bus = nullptr;
    return why("no session bus", rc, error);
  }
  const int rc = sd_bus_add_match(g_bus, &g_match,
                                  "type='signal',interface='org.freedesktop.Notifications',"
                                  "member='ActionInvoked'",
                                  on_action, nullptr);
  if (rc < 0) {
    disconnect();
    return why("the session bus refused to pass on clicks", rc, error);
  }
  return std::nullopt;
}

}  // namespace

Shown show(const Notice& notice) {
  if (const auto problem = connect()) return {.problem = *problem};
  sd_bus_error error{nullptr, nullptr, 0};
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  int rc = sd_bus_message_new_method_call(g_bus, &call, kService, kPath, kService, "Notify");
  if (rc >= 0) {
    // The appends follow the order of Notify's arguments: program name, 0 for a new notification
    // rather than a replacement, no icon, summary, body, then actions, hints and display time.
    rc = sd_bus_message_append(call, "susss", notice.app_name.c_str(), 0u, "",
                               notice.summary.c_str(), notice.body.c_str());
  }
  // Actions travel as pairs of key and label, so one action makes an array of 2 strings.
  if (rc >= 0) rc = sd_bus_message_append(call, "as", 2, "default", notice.action_label.c_str());
  if (rc >= 0) rc = sd_bus_message_append(call, "a{sv}", 1, "urgency", "y", 1);
  if (rc >= 0) rc = sd_bus_message_append(call, "i", -1);
  // The timeout is in microseconds: the caller waits at most 5 seconds for the answer.
  if (rc >= 0) rc = sd_bus_call(g_bus, call, 5'000'000, &error, &reply);
  Shown shown;
  std::uint32_t id = 0;
  if (rc >= 0 && sd_bus_message_read(reply, "u", &id) >= 0) {
    shown.id = id;
    g_ours.push_back(id);
  } else {
    shown.problem = why("no notification service answered", rc, error);
  }
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);
  sd_bus_error_free(&error);
  return shown;
}

std::vector<std::uint32_t> chosen_actions() {
  if (g_bus) {
    int rc = 0;
    // on_action runs from inside sd_bus_process, one message at a time, and fills g_chosen; 0
    // means nothing is left to handle.
    while ((rc = sd_bus_process(g_bus, nullptr)) > 0) {
    }
    if (rc < 0) disconnect();  // the bus went away; the next notification connects anew
  }
  std::vector<std::uint32_t> out;
  out.swap(g_chosen);
  return out;
}

void disconnect() {
  // The slot holds a reference to the bus, so it goes first. Both calls accept null, so a second
  // disconnect does nothing. g_chosen is kept, so clicks already collected are still returned.
  sd_bus_slot_unref(g_match);
  g_match = nullptr;
  sd_bus_flush_close_unref(g_bus);
  g_bus = nullptr;
}

}  // namespace corvane::platform::notifications
