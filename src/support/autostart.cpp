#include "support/autostart.h"

#include "support/text.h"

namespace corvane::autostart {

std::optional<fs::path> _app_target(const TargetInputs& in) {
  if (!in.frozen || in.data_dir_overridden) return std::nullopt;
  switch (in.platform) {
    case product::Platform::kWindows:
      return in.executable;
    case product::Platform::kMacOS:
      for (fs::path p = in.executable; !p.empty() && p != p.root_path(); p = p.parent_path()) {
        if (p.extension() != ".app") continue;
        if (p.string().rfind("/Volumes/", 0) == 0) return std::nullopt;  // a disk image
        return p;
      }
      return std::nullopt;
    case product::Platform::kLinux:
      break;
  }
  return std::nullopt;
}

std::string plist_label(const std::string& bundle_id) { return bundle_id + ".autostart"; }

fs::path _plist_path(const fs::path& home, const std::string& bundle_id) {
  return home / "Library" / "LaunchAgents" / (plist_label(bundle_id) + ".plist");
}

std::string launch_agent_plist(const std::string& bundle_id, const fs::path& target) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n"
         "  <key>Label</key>\n  <string>" +
         text::html_escaped(plist_label(bundle_id)) +
         "</string>\n"
         "  <key>ProgramArguments</key>\n  <array>\n"
         "    <string>/usr/bin/open</string>\n    <string>-a</string>\n"
         "    <string>" +
         text::html_escaped(target.string()) +
         "</string>\n  </array>\n"
         "  <key>RunAtLoad</key>\n  <true/>\n"
         "</dict>\n</plist>\n";
}

std::string run_value_data(const fs::path& target) { return "\"" + target.string() + "\""; }

bool sync(bool /*wanted*/, bool /*has_applied*/) {
  // Linux desktops differ in how they start programs at login, and none of those places is
  // ours to edit behind the user's back: there is no item to manage.
  return false;
}

}  // namespace corvane::autostart
