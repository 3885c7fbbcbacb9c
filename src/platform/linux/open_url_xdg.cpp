// Opening the default browser on a Linux desktop: xdg-open, when the desktop has it.
#include <sys/wait.h>

#include <thread>

#include "platform/open_url.h"
#include "platform/process.h"

namespace corvane::platform {

bool open_url(const std::string& url) {
  const auto opener = process::find_on_path("xdg-open");
  if (!opener) return false;
  try {
    // Its own session: the browser it may start must not die with the panel.
    const auto pid =
        static_cast<pid_t>(process::spawn({opener->string(), url}, {.new_session = true}));
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();  // reaped, never a zombie
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace corvane::platform
