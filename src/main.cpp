// The executable's entry: one binary, two processes. Plain start runs the control panel;
// "--run-bot" anywhere among the arguments runs the bot, "--check-pages" the page check;
// "--help" and "--version" answer and exit, and an argument it does not know starts nothing.
#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bot/entry.h"
#include "core/error.h"
#include "panel/entry.h"
#include "platform/browser_jail.h"
#include "platform/file.h"
#include "support/certs.h"
#include "support/command_line.h"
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

// The environment variables the manual page lists.
constexpr std::array<corvane::support::command_line::Entry, 6> kVariables = {{
    {"CORVANE_DATA_DIR", "the data folder, instead of the one under XDG_DATA_HOME"},
    {"PORT", "the panel's port (else 5000, or a free one when 5000 is taken)"},
    {"CORVANE_PANEL_IDLE_SECONDS", "how long an idle panel waits before it ends (180)"},
    {"GOOGLE_API_KEY", "a Gemini API key; it wins over the key saved in the panel"},
    {"SSL_CERT_FILE", "extra trusted certificates, beside the system's"},
    {"SSL_CERT_DIR", "a folder of extra trusted certificates"},
}};

constexpr std::string_view kSummary =
    "Applies to LinkedIn Easy Apply jobs for you. Started without options it opens its control\n"
    "panel in your web browser, where everything is set up.";

// What the command line asks for: an exit code when it is answered here (help, version, a usage
// error), else the mode to run.
struct Asked {
  std::optional<int> exit_code;
  const Mode* mode = &kModes.back();
};

Asked answer_command_line(int argc, char** argv) {
  namespace cl = corvane::support::command_line;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::vector<cl::Entry> modes;
  modes.reserve(kModes.size());
  for (const Mode& mode : kModes) modes.push_back({mode.flag, mode.help});
  const cl::Choice choice = cl::parse(args, modes);
  const std::string program =
      argc > 0 ? std::filesystem::path(argv[0]).filename().string() : std::string("corvane");
  switch (choice.action) {
    case cl::Action::kHelp:
      std::fputs(cl::usage(program, kSummary, modes, kVariables).c_str(), stdout);
      return {.exit_code = 0};
    case cl::Action::kVersion: {
      const auto& product = corvane::support::product::current();
      std::printf("%s %s\n", product.APP_NAME.c_str(), product.VERSION.c_str());
      return {.exit_code = 0};
    }
    case cl::Action::kUsageError:
      std::fprintf(stderr, "%s: unknown option \"%s\"\n\n%s", program.c_str(),
                   choice.unknown.c_str(), cl::usage(program, kSummary, modes, kVariables).c_str());
      return {.exit_code = 2};
    case cl::Action::kRun:
      break;
  }
  Asked asked;
  for (const Mode& mode : kModes) {
    if (mode.flag == choice.mode) asked.mode = &mode;
  }
  return asked;
}

}  // namespace

int main(int argc, char** argv) {
  // The bot starts this program again to hold ChromeDriver in a network of its own.
  if (const auto helper = corvane::platform::browser_jail::run_helper(argc, argv)) return *helper;
  Asked asked;
  try {
    asked = answer_command_line(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  if (asked.exit_code) return *asked.exit_code;
  // Everything either process writes (settings, history, logs, screenshots, Chrome's profile) is
  // its user's alone.
  corvane::platform::file::make_new_files_private();
  corvane::support::http::global_init();
  try {
    // Trust first: nothing may open a connection before the combined CA file is in place.
    corvane::support::certs::install();
    const auto& data_dir = corvane::support::product::current().DATA_DIR;
    std::error_code entered;
    std::filesystem::current_path(data_dir, entered);
    if (entered) {
      corvane::fail(corvane::ErrorKind::kIo, "Could not enter the data folder " +
                                                 data_dir.string() + ": " + entered.message());
    }
    return asked.mode->run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
