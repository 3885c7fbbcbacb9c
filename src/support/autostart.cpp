#include "support/autostart.h"

#include <cstdlib>

#include "platform/login_item.h"
#include "support/files.h"
#include "support/text.h"

namespace corvane::autostart {

std::optional<fs::path> app_target(const TargetInputs& in) {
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

fs::path plist_path(const fs::path& home, const std::string& bundle_id) {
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

namespace {

// The item of this system, found and changed through the file system (macOS) or the Run key
// (Windows). Every error counts as "no item" or "not changed".
struct Item {
  product::Platform platform;
  std::optional<fs::path> target;
  fs::path plist;
  std::string bundle_id, app_name;

  bool is_enabled() const {
    std::error_code ec;
    if (platform == product::Platform::kMacOS) return fs::exists(plist, ec);
    if (platform == product::Platform::kWindows)
      return platform::login_item::run_value_exists(app_name);
    return false;
  }
  bool enable() const {
    if (!target) return false;
    if (platform == product::Platform::kWindows) {
      return platform::login_item::set_run_value(app_name, run_value_data(*target));
    }
    if (platform != product::Platform::kMacOS) return false;
    try {
      fs::create_directories(plist.parent_path());
      files::write_file_atomic(plist, launch_agent_plist(bundle_id, *target));
      return true;
    } catch (...) {
      return false;
    }
  }
  void disable() const {
    std::error_code ec;
    if (platform == product::Platform::kMacOS) fs::remove(plist, ec);
    if (platform == product::Platform::kWindows) platform::login_item::delete_run_value(app_name);
  }
};

constexpr product::Platform kThisPlatform =
#if defined(__APPLE__)
    product::Platform::kMacOS;
#elif defined(_WIN32)
    product::Platform::kWindows;
#else
    product::Platform::kLinux;
#endif

}  // namespace

bool sync(bool wanted, bool has_applied) {
  // Linux desktops differ in how they start programs at login, and none of those places is
  // ours to edit behind the user's back: there is no item to manage, and nothing is touched.
  if (kThisPlatform == product::Platform::kLinux) return false;
  try {
    const auto& info = product::current();
    const char* data_dir = std::getenv("CORVANE_DATA_DIR");
    std::error_code ec;
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    const auto bundle = info.PRODUCT.find("bundle_id");
    const Item item{
        .platform = kThisPlatform,
        .target = app_target({.platform = kThisPlatform,
                              .frozen = info.FROZEN,
                              .data_dir_overridden = data_dir && *data_dir,
                              .executable = executable}),
        .plist = plist_path(std::getenv("HOME") ? std::getenv("HOME") : "",
                            bundle != info.PRODUCT.end() ? bundle->second : kDefaultBundleId),
        .bundle_id = bundle != info.PRODUCT.end() ? bundle->second : kDefaultBundleId,
        .app_name = info.APP_NAME,
    };
    if (wanted && has_applied) {
      if (!item.is_enabled()) (void)item.enable();
    } else if (item.is_enabled()) {
      item.disable();
    }
    return item.is_enabled();
  } catch (...) {
    return false;
  }
}

}  // namespace corvane::autostart
