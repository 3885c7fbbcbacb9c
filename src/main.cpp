// The executable's entry: one binary, two processes. Plain start runs the control panel;
// "--run-bot" anywhere among the arguments runs the bot, "--check-pages" the page check.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <exception>
#include <string_view>

#include "bot/entry.h"
#include "core/error.h"
#include "panel/entry.h"
#include "platform/browser_jail.h"
#include "support/certs.h"
#include "support/http.h"
#include "support/product.h"

namespace {

struct Mode {
  std::string_view flag;  // empty: the default mode
  std::string_view help;
  int (*run)();
};

constexpr std::array kModes = {
    Mode{"--run-bot", "run the application bot", corvane::bot::run_bot},
    Mode{"--check-pages", "check that the bot still finds what it needs on LinkedIn's pages",
         corvane::bot::check_pages},
    Mode{"--standalone-panel", "run the control panel for development, on its own",
         corvane::panel::run_panel_standalone},
    Mode{"", "run the control panel", corvane::panel::run_panel},
};

const Mode& choose_mode(int argc, char** argv) {
  for (const Mode& mode : kModes) {
    if (mode.flag.empty()) continue;
    for (int i = 1; i < argc; ++i) {
      if (argv[i] == mode.flag) return mode;
    }
  }
  return kModes.back();
}

}  // namespace

int main(int argc, char** argv) {
  // The bot starts this program again to hold ChromeDriver in a network of its own.
  if (const auto helper = corvane::platform::browser_jail::run_helper(argc, argv)) return *helper;
  // Everything either process writes (settings, history, logs, screenshots, Chrome's profile) is
  // its user's alone: new files 0600, new folders 0700.
  umask(077);
  corvane::support::http::global_init();
  try {
    // Trust first: nothing may open a connection before the combined CA file is in place.
    corvane::support::certs::install();
    const auto& data_dir = corvane::support::product::current().DATA_DIR;
    if (chdir(data_dir.c_str()) != 0) {
      corvane::fail_errno(corvane::ErrorKind::kIo,
                          "Could not enter the data folder " + data_dir.string());
    }
    return choose_mode(argc, argv).run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
