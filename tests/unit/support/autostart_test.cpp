// Open at login: nothing to manage on Linux, and the portable parts of the other systems' items.
#include "support/autostart.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Autostart, LinuxHasNoItemToManage) {
  EXPECT_FALSE(autostart::sync(true, true));
  EXPECT_FALSE(autostart::sync(false, true));
}

TEST(Autostart, PortableItemTextsQuoteThePathSafely) {
  const std::string plist =
      autostart::launch_agent_plist("com.corvane.panel", "/Applications/A & B <x>/Corvane");
  EXPECT_NE(plist.find("<string>com.corvane.panel</string>"), std::string::npos) << plist;
  EXPECT_NE(plist.find("<string>/Applications/A &amp; B &lt;x&gt;/Corvane</string>"),
            std::string::npos)
      << plist;
  EXPECT_NE(plist.find("<key>RunAtLoad</key>\n  <true/>"), std::string::npos);
  EXPECT_EQ(autostart::run_value_data("C:\\Program Files\\Corvane\\corvane.exe"),
            "\"C:\\Program Files\\Corvane\\corvane.exe\"");
}

}  // namespace
}  // namespace corvane
