#pragma once
// support/command_line.h: what the command line asks for, as a command line is expected to
// behave: --help prints the options and the environment variables and exits 0, --version prints
// the version, and an argument the program does not know prints the usage to standard error and
// exits 2, starting nothing.
// State: none. Threads: any.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::support::command_line {

// One option or environment variable, with the line of help printed for it.
struct Entry {
  std::string_view name;
  std::string_view help;
};

enum class Action { kRun, kHelp, kVersion, kUsageError };

struct Choice {
  Action action = Action::kRun;
  std::string_view mode;  // kRun: the option that chose it; empty for the default
  std::string unknown;    // kUsageError: the argument the program does not know
};

// The choice `args` (without the program's name) make among `modes`. A mode's option counts
// wherever it stands, and the first of `modes` given wins; --help (-h) and --version (-V) win
// over any mode; an argument macOS adds when a program starts from the Finder ("-psn_…") is
// passed over.
Choice parse(std::span<const std::string_view> args, std::span<const Entry> modes);

// The help text: the synopsis, each option and each environment variable with its line.
std::string usage(std::string_view program, std::string_view summary, std::span<const Entry> modes,
                  std::span<const Entry> variables);

}  // namespace corvane::support::command_line
