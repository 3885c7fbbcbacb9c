#include "support/autostart.h"

#include "support/text.h"

namespace corvane::autostart {
bool sync(bool /*wanted*/, bool /*quiet*/) {
  // Linux: desktops differ in how they start programs at login, and none of them is ours to
  // edit behind the user's back, so there is no item to manage.
  return false;
}

std::string launch_agent_plist(const std::string& label, const std::filesystem::path& executable) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n"
         "  <key>Label</key>\n  <string>" +
         text::html_escaped(label) +
         "</string>\n"
         "  <key>ProgramArguments</key>\n  <array>\n"
         "    <string>" +
         text::html_escaped(executable.string()) +
         "</string>\n  </array>\n"
         "  <key>RunAtLoad</key>\n  <true/>\n"
         "</dict>\n</plist>\n";
}

std::string run_value_data(const std::filesystem::path& executable) {
  return "\"" + executable.string() + "\"";
}

}  // namespace corvane::autostart
