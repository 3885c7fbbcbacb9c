// Open at login: nothing to manage on Linux, and the portable parts of the other systems' items.
#include "support/autostart.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using product::Platform;

TEST(Autostart, LinuxHasNoItemToManage) {
  EXPECT_FALSE(autostart::sync(true, true));
  EXPECT_FALSE(autostart::sync(false, true));
}

TEST(Autostart, OnlyAnInstalledBuildWithItsOwnDataFolderHasATarget) {
  struct Case {
    const char* name;
    autostart::TargetInputs inputs;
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
      {"Linux", {Platform::kLinux, true, false, "/usr/bin/corvane"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto target = autostart::app_target(c.inputs);
    EXPECT_EQ(target ? std::optional<std::string>(target->string()) : std::nullopt, c.target);
  }
}

TEST(Autostart, ItemsNameTheTargetAsTheSystemsExpect) {
  const std::string plist =
      autostart::launch_agent_plist("com.corvane.app", "/Applications/A & B <x>.app");
  EXPECT_NE(plist.find("<key>Label</key>\n  <string>com.corvane.app.autostart</string>\n"
                       "  <key>ProgramArguments</key>\n  <array>\n"
                       "    <string>/usr/bin/open</string>\n    <string>-a</string>\n"
                       "    <string>/Applications/A &amp; B &lt;x&gt;.app</string>\n  </array>\n"
                       "  <key>RunAtLoad</key>\n  <true/>"),
            std::string::npos)
      << plist;
  EXPECT_EQ(autostart::plist_path("/Users/ada", "com.corvane.app"),
            "/Users/ada/Library/LaunchAgents/com.corvane.app.autostart.plist");
  EXPECT_EQ(autostart::run_value_data("C:\\Program Files\\Corvane\\corvane.exe"),
            "\"C:\\Program Files\\Corvane\\corvane.exe\"");
}

}  // namespace
}  // namespace corvane
