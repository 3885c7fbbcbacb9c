// logind's Inhibit call: the reply carries a descriptor, and the lock lasts while it is open.
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/keep_awake.h"

namespace corvane::platform::keep_awake {
namespace {

int g_lock_fd = -1;

struct Bus {
  sd_bus* bus = nullptr;
  sd_bus_error error{nullptr, nullptr, 0};  // SD_BUS_ERROR_NULL is a C compound literal
  sd_bus_message* reply = nullptr;
  ~Bus() {
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
  }
};

std::string reason(const char* what, int rc, const sd_bus_error& error) {
  if (sd_bus_error_is_set(&error)) return std::string(what) + ": " + error.message;
  return std::string(what) + ": " + std::strerror(-rc);
}

}  // namespace

std::optional<std::string> hold(const std::string& who, const std::string& why) {
  if (g_lock_fd >= 0) return std::nullopt;
  Bus b;
  // DBUS_SYSTEM_BUS_ADDRESS, when set, names the bus (a private one in tests).
  if (const int rc = sd_bus_open_system(&b.bus); rc < 0) {
    return reason("no system bus", rc, b.error);
  }
  const int rc = sd_bus_call_method(b.bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                    "org.freedesktop.login1.Manager", "Inhibit", &b.error, &b.reply,
                                    "ssss", "sleep:idle", who.c_str(), why.c_str(), "block");
  if (rc < 0) return reason("logind refused", rc, b.error);
  int fd = -1;
  if (const int read = sd_bus_message_read(b.reply, "h", &fd); read < 0) {
    return reason("logind's answer had no lock", read, b.error);
  }
  // The reply owns its descriptor and closes it with the message.
  g_lock_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (g_lock_fd < 0) return std::string("could not keep the lock: ") + std::strerror(errno);
  return std::nullopt;
}

void release() {
  if (g_lock_fd < 0) return;
  close(g_lock_fd);
  g_lock_fd = -1;
}

bool is_held() { return g_lock_fd >= 0; }

}  // namespace corvane::platform::keep_awake
