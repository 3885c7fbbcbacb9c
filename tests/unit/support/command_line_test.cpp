/*
 * Checks how an argument list becomes an action and a mode, and what the usage text says, without
 * starting the bot or the panel. A single table of modes feeds both the parser and the usage text.
 * The parser is handed its arguments directly, so no process is launched.
 */
#include "support/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

namespace cl = support::command_line;

// The order matters, since an earlier row wins over a later one. The empty name is the mode used
// when no option is given.
constexpr cl::Entry kModes[] = {
    {"--run-bot", "run the bot"}, {"--check-pages", "check the pages"}, {"", "run the panel"}};

// An empty argument is an error although the empty name is in the table: it is not the same as no
// argument. Its unknown text is empty too, so the action alone tells the two apart.
TEST(CommandLine, EachArgumentListIsReadAsACommandLineIs) {
  struct Row {
    std::vector<std::string_view> args;
    cl::Action action;
    std::string_view mode;
    std::string unknown;
  };
  for (const Row& row : std::vector<Row>{
           {{}, cl::Action::kRun, "", ""},
           {{"--run-bot"}, cl::Action::kRun, "--run-bot", ""},
           // The first mode of the table wins, wherever its option stands.
           {{"--check-pages", "--run-bot"}, cl::Action::kRun, "--run-bot", ""},
           {{"--help"}, cl::Action::kHelp, "", ""},
           {{"-h", "--run-bot"}, cl::Action::kHelp, "", ""},
           {{"--run-bot", "--version"}, cl::Action::kVersion, "", ""},
           {{"-V"}, cl::Action::kVersion, "", ""},
           // Help wins over an unknown option: it is what the person is looking for.
           {{"--bogus", "--help"}, cl::Action::kHelp, "", ""},
           {{"--bogus"}, cl::Action::kUsageError, "", "--bogus"},
           {{"--run-bot", "extra"}, cl::Action::kUsageError, "", "extra"},
           {{"--run-bot=1"}, cl::Action::kUsageError, "", "--run-bot=1"},
           {{""}, cl::Action::kUsageError, "", ""},
           // What macOS adds to a program the Finder starts.
           {{"-psn_0_123456"}, cl::Action::kRun, "", ""},
       }) {
    std::string shown;
    // The brackets make an empty argument visible as [], while an empty list shows nothing.
    for (const auto a : row.args) shown += "[" + std::string(a) + "]";
    SCOPED_TRACE(shown);
    const cl::Choice choice = cl::parse(row.args, kModes);
    EXPECT_EQ(choice.action, row.action);
    EXPECT_EQ(choice.mode, row.mode);
    EXPECT_EQ(choice.unknown, row.unknown);
  }
}

TEST(CommandLine, TheUsageNamesEveryOptionAndVariable) {
  constexpr cl::Entry kVariables[] = {{"PORT", "the panel's port"}};
  const std::string text = cl::usage("corvane", "Applies to jobs.", kModes, kVariables);
  for (const char* expected :
       {"Usage: corvane [option]", "Applies to jobs.", "--run-bot", "run the bot", "--check-pages",
        "(none)", "run the panel", "--help", "--version", "PORT", "the panel's port"}) {
    // Looks for each piece separately, so the layout may change freely. "(none)" is how the mode
    // without an option is shown.
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
}

}  // namespace
}  // namespace corvane
