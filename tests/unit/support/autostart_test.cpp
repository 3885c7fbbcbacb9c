// Open at login: the XDG autostart entry written and removed on a temporary config folder, and the
// portable parts of the other systems' items.
#include "support/autostart.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "fixtures/test_support.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using support::product::Platform;
using testing_support::read_text;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// The two that write the XDG entry are Linux's; the Windows item is the Run key
// (tests/unit/windows).
#if !defined(_WIN32)
TEST(Autostart, LinuxEntryIsWrittenStartsThisExecutableAndIsRemoved) {
  // The whole test works in a temporary config folder, so the entry of the person running it is
  // untouched.
  TempDir config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());
  // Must be unset: with a data folder override, sync() leaves the entry alone and the first check
  // would fail.
  ScopedEnv data("CORVANE_DATA_DIR", std::nullopt);
  const fs::path entry =
      config / "autostart" /
      support::autostart::desktop_file_name(support::autostart::kDefaultBundleId);

  // The first argument is whether the entry is wanted, the second whether there has been an
  // application yet. The result tells whether the entry is in place afterwards.
  ASSERT_TRUE(support::autostart::sync(true, true));
  const std::string text = read_text(entry);
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\n")) << text;
  const auto program = support::autostart::exec_program(text);
  ASSERT_TRUE(program) << text;
  // The running program here is the test binary, so the entry must name that one, with the symlink
  // resolved.
  EXPECT_EQ(*program, fs::read_symlink("/proc/self/exe"));
  EXPECT_EQ(access(program->c_str(), X_OK), 0) << *program;

  EXPECT_TRUE(support::autostart::sync(true, true)) << "a second sync keeps the entry";
  EXPECT_FALSE(support::autostart::sync(false, true));
  EXPECT_FALSE(fs::exists(entry));
  // Wanted, but with no application yet: nothing is written and the result is false.
  EXPECT_FALSE(support::autostart::sync(true, false)) << "nothing before a first application";
  EXPECT_FALSE(fs::exists(entry));
}

// Goes through three states: overridden with no entry, not overridden so that an entry gets
// written, then overridden again with that entry present.
TEST(Autostart, ACopyWithAnotherDataFolderNeitherWritesNorRemovesTheUsersEntry) {
  TempDir config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());
  const fs::path entry =
      config / "autostart" /
      support::autostart::desktop_file_name(support::autostart::kDefaultBundleId);
  {
    ScopedEnv data("CORVANE_DATA_DIR", (config / "data").string());
    EXPECT_FALSE(support::autostart::sync(true, true));
    // Not even the folder may be created, which shows that sync() gives up before touching the
    // disk.
    EXPECT_FALSE(fs::exists(config / "autostart"));
  }
  {
    ScopedEnv data("CORVANE_DATA_DIR", std::nullopt);
    ASSERT_TRUE(support::autostart::sync(true, true));
  }
  // From here the copy is overridden again, while the entry written in the block above still
  // exists.
  ScopedEnv data("CORVANE_DATA_DIR", (config / "data").string());
  // True although false was asked for: the result reports the entry that is still there, not the
  // wish.
  EXPECT_TRUE(support::autostart::sync(false, true)) << "a test's panel must not remove it";
  EXPECT_TRUE(fs::exists(entry));
}
#endif

// Writes an entry and reads the program back out of it. The third path holds the characters that
// need escaping inside a quoted Exec value, plus the percent sign.
TEST(Autostart, ExecQuotingKeepsAnyPathReadableBack) {
  for (const std::string path :
       {"/usr/bin/corvane", "/home/ada/my builds/corvane", "/opt/a\"b`c$d\\e%f/corvane"}) {
    SCOPED_TRACE(path);
    const std::string entry = support::autostart::desktop_entry("Corvane", path);
    EXPECT_EQ(support::autostart::exec_program(entry), fs::path(path)) << entry;
  }
  // Pins the exact bytes. The dollar sign gets two backslashes in the file, one for the Exec
  // quoting and one because the desktop file's string values escape backslashes themselves. The
  // percent sign is doubled so that %c is not taken as a field code.
  EXPECT_NE(support::autostart::desktop_entry("Corvane", "/opt/a$b %c/corvane")
                .find("Exec=\"/opt/a\\\\$b %%c/corvane\"\n"),
            std::string::npos);
  EXPECT_EQ(support::autostart::autostart_dir(nullptr, "/home/ada"), "/home/ada/.config/autostart");
  // A relative XDG_CONFIG_HOME counts as unset, as the XDG rules ask, so the home folder's .config
  // is used.
  EXPECT_EQ(support::autostart::autostart_dir("relative", "/home/ada"),
            "/home/ada/.config/autostart");
  EXPECT_EQ(support::autostart::autostart_dir("/x/config", "/home/ada"), "/x/config/autostart");
}

// An overridden data folder rules out a target on Windows and Linux. A build from source has none
// on Windows but does have one on Linux. On macOS the target is the .app folder around the
// executable, so a bare binary has none, and neither has an app run from a mounted image under
// /Volumes.
TEST(Autostart, OnlyAnInstalledBuildWithItsOwnDataFolderHasATarget) {
  struct Case {
    const char* name;
    support::autostart::TargetInputs inputs;
    std::optional<std::string> target;
  };
  const Case cases[] = {
      {"WindowsInstalled",
       {Platform::kWindows, true, false, "C:/Program Files/Corvane/corvane.exe"},
       "C:/Program Files/Corvane/corvane.exe"},
      {"WindowsFromSource", {Platform::kWindows, false, false, "C:/src/corvane.exe"}, std::nullopt},
      {"WindowsDataOverridden", {Platform::kWindows, true, true, "C:/x/corvane.exe"}, std::nullopt},
      {"MacBundle",
       {Platform::kMacOS, true, false, "/Applications/Corvane.app/Contents/MacOS/corvane"},
       "/Applications/Corvane.app"},
      {"MacDiskImage",
       {Platform::kMacOS, true, false, "/Volumes/Corvane/Corvane.app/Contents/MacOS/corvane"},
       std::nullopt},
      {"MacNoBundle", {Platform::kMacOS, true, false, "/usr/local/bin/corvane"}, std::nullopt},
      {"LinuxInstalled", {Platform::kLinux, true, false, "/usr/bin/corvane"}, "/usr/bin/corvane"},
      {"LinuxFromSource",
       {Platform::kLinux, false, false, "/src/build/corvane"},
       "/src/build/corvane"},
      {"LinuxDataOverridden", {Platform::kLinux, true, true, "/usr/bin/corvane"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto target = support::autostart::app_target(c.inputs);
    // The path is turned into a string first, so that it compares with the expected text and an
    // absent target stays absent.
    EXPECT_EQ(target ? std::optional<std::string>(target->string()) : std::nullopt, c.target);
  }
}

TEST(Autostart, ItemsNameTheTargetAsTheSystemsExpect) {
  const std::string plist =
      support::autostart::launch_agent_plist("com.corvane.app", "/Applications/A & B <x>.app");
  // The path must be XML-escaped: a raw ampersand or angle bracket would make the plist
  // unreadable. It is handed to open -a as an argument of its own, so its spaces need no quoting.
  EXPECT_NE(plist.find("<key>Label</key>\n  <string>com.corvane.app.autostart</string>\n"
                       "  <key>ProgramArguments</key>\n  <array>\n"
                       "    <string>/usr/bin/open</string>\n    <string>-a</string>\n"
                       "    <string>/Applications/A &amp; B &lt;x&gt;.app</string>\n  </array>\n"
                       "  <key>RunAtLoad</key>\n  <true/>"),
            std::string::npos)
      << plist;
  EXPECT_EQ(support::autostart::plist_path("/Users/ada", "com.corvane.app"),
            "/Users/ada/Library/LaunchAgents/com.corvane.app.autostart.plist");
  // The Run key holds a command line, so the path is quoted; without quotes Windows could split it
  // at the space in "Program Files".
  EXPECT_EQ(support::autostart::run_value_data("C:\\Program Files\\Corvane\\corvane.exe"),
            "\"C:\\Program Files\\Corvane\\corvane.exe\"");
}

}  // namespace
}  // namespace corvane
