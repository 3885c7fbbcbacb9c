// The real program answers its command line without starting anything: the help and the version
// on standard output with exit code 0, an unknown option with the usage on standard error and
// exit code 2, and neither a panel nor a file in the data folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixtures/test_support.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

struct Ran {
  int exit_code = -1;
  std::string out, err;
};

class CommandLine : public testing::Test {
 protected:
  // Runs the program with `args` (our own constants), the data folder a fresh one of the test's.
  Ran run(const std::string& args) {
    const fs::path out = dir_ / "out.txt", err = dir_ / "err.txt";
    const std::string command = "CORVANE_DATA_DIR='" + data_.string() + "' PORT=0 '" +
                                std::string(CORVANE_BINARY) + "' " + args + " >'" + out.string() +
                                "' 2>'" + err.string() + "' </dev/null";
    const int status = std::system(command.c_str());
    Ran ran;
    ran.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.out = testing_support::read_text(out);
    ran.err = testing_support::read_text(err);
    return ran;
  }
  // Whatever a started panel or bot would leave in the data folder.
  bool data_folder_untouched() const { return !fs::exists(data_) || fs::is_empty(data_); }

  testing_support::TempDir tmp_;
  fs::path dir_ = tmp_.path();
  fs::path data_ = dir_ / "data";
};

TEST_F(CommandLine, HelpListsTheOptionsAndTheEnvironmentAndExitsZero) {
  for (const char* asked : {"--help", "-h", "--run-bot --help"}) {
    SCOPED_TRACE(asked);
    const Ran ran = run(asked);
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    for (const char* listed :
         {"--run-bot", "--check-pages", "--standalone-panel", "--help", "--version",
          "CORVANE_DATA_DIR", "PORT", "CORVANE_PANEL_IDLE_SECONDS", "GOOGLE_API_KEY",
          "SSL_CERT_FILE", "SSL_CERT_DIR"}) {
      EXPECT_THAT(ran.out, HasSubstr(listed));
    }
    EXPECT_EQ(ran.err, "");
    EXPECT_TRUE(data_folder_untouched());
  }
}

TEST_F(CommandLine, VersionPrintsTheProductsNameAndVersion) {
  const Ran ran = run("--version");
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  // The name and version product.json ships.
  EXPECT_THAT(ran.out, testing::MatchesRegex("Corvane [0-9]+\\.[0-9]+\\.[0-9]+\n"));
}

TEST_F(CommandLine, AnUnknownOptionPrintsTheUsageAndStartsNothing) {
  for (const char* asked : {"--bogus", "--run-bot --bogus", "--port=8000", "settings.json"}) {
    SCOPED_TRACE(asked);
    const Ran ran = run(asked);
    EXPECT_EQ(ran.exit_code, 2);
    EXPECT_THAT(ran.err, HasSubstr("unknown option"));
    EXPECT_THAT(ran.err, HasSubstr("Usage: corvane [option]"));
    EXPECT_EQ(ran.out, "");
    EXPECT_TRUE(data_folder_untouched());
  }
}

}  // namespace
}  // namespace corvane
