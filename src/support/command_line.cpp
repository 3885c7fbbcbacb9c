/*
 * Turns the argument list into one Choice and renders the help text. The parser first notes what
 * occurs anywhere in the arguments and only then ranks the findings, so the order typed does not
 * matter. Nothing is printed and no state is kept: acting on the Choice is left to the caller.
 */
#include "support/command_line.h"

#include <algorithm>

namespace corvane::support::command_line {
namespace {

constexpr Entry kHelp{"--help", "print this help and exit"};
constexpr Entry kVersion{"--version", "print the version and exit"};

bool is_help(std::string_view arg) { return arg == kHelp.name || arg == "-h"; }
bool is_version(std::string_view arg) { return arg == kVersion.name || arg == "-V"; }

// "  name    help": the helps in one column, two blanks past the longest name.
std::string column(std::string_view name, std::string_view help, std::size_t width) {
  std::string line = "  " + std::string(name);
  // The indent and the gap are two blanks each, hence width + 4. No name may be longer than width,
  // or the unsigned subtraction wraps. With width 9, "--help" makes 8 characters and gets 5
  // blanks.
  line.append(width + 4 - line.size(), ' ');
  return line + std::string(help) + "\n";
}

}  // namespace

Choice parse(std::span<const std::string_view> args, std::span<const Entry> modes) {
  Choice choice;
  bool help = false, version = false, unknown = false;
  for (const std::string_view arg : args) {
    if (is_help(arg)) {
      help = true;
    } else if (is_version(arg)) {
      version = true;
    } else if (arg.starts_with("-psn_")) {
      continue;
    } else if (std::none_of(modes.begin(), modes.end(),
                            [&](const Entry& m) { return !m.name.empty() && m.name == arg; })) {
      if (!unknown) choice.unknown = std::string(arg);
      unknown = true;
    }
  }
  // Help outranks version and both outrank an unknown argument: "--bogus --help" gives kHelp.
  if (help) return {.action = Action::kHelp};
  if (version) return {.action = Action::kVersion};
  if (unknown) {
    choice.action = Action::kUsageError;
    return choice;
  }
  for (const Entry& mode : modes) {
    // An unnamed entry stands for the default and is never matched. The stored view points at the
    // entry's own characters, which must outlive the Choice.
    if (!mode.name.empty() && std::find(args.begin(), args.end(), mode.name) != args.end()) {
      choice.mode = mode.name;
      break;
    }
  }
  return choice;
}

std::string usage(std::string_view program, std::string_view summary, std::span<const Entry> modes,
                  std::span<const Entry> variables) {
  constexpr std::string_view kNone = "(none)";
  // "--help" can be left out because "--version" is longer.
  std::size_t width = std::max(kNone.size(), kVersion.name.size());
  for (const auto& list : {modes, variables}) {
    for (const Entry& e : list) width = std::max(width, e.name.size());
  }
  std::string text =
      "Usage: " + std::string(program) + " [option]\n" + std::string(summary) + "\n\nOptions:\n";
  for (const Entry& mode : modes) {
    text += column(mode.name.empty() ? kNone : mode.name, mode.help, width);
  }
  text += column(kHelp.name, kHelp.help, width) + column(kVersion.name, kVersion.help, width);
  text += "\nEnvironment:\n";
  for (const Entry& variable : variables) text += column(variable.name, variable.help, width);
  return text;
}

}  // namespace corvane::support::command_line
