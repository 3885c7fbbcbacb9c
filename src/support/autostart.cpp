/*
 * Makes the program start at sign-in, using the mechanism of each system: a Run value on Windows,
 * a launch agent property list on macOS, a desktop entry on Linux. The free functions build paths
 * and file contents from their arguments alone. The work starts in sync, which gathers the facts
 * about this process, lets app_target decide whether this copy may register itself, and then
 * creates or removes the item through Item. Failures never reach the caller as exceptions; sync
 * reports whether the item is there at the end.
 */
#include "support/autostart.h"

#include <cstdlib>

#include "platform/accounts.h"
#include "platform/login_item.h"
#include "platform/process.h"
#include "support/files.h"
#include "support/text.h"

namespace corvane::support::autostart {

// Gives what the sign-in item should open, or nullopt when this copy must not register itself. A
// copy with its own data folder is refused first, whatever the system.
std::optional<fs::path> app_target(const TargetInputs& in) {
  if (in.data_dir_overridden) return std::nullopt;
  // An unfrozen copy is accepted on Linux only; on the other systems it gets no target.
  if (!in.frozen && in.platform != product::Platform::kLinux) return std::nullopt;
  switch (in.platform) {
    case product::Platform::kWindows:
      return in.executable;
    case product::Platform::kMacOS:
      // Climbs from the executable to the nearest enclosing bundle:
      // /Applications/Demo.app/Contents/MacOS/demo passes MacOS and Contents and stops at
      // Demo.app. The root test ends the climb, because the parent of "/" is "/" again.
      for (fs::path p = in.executable; !p.empty() && p != p.root_path(); p = p.parent_path()) {
        if (p.extension() != ".app") continue;
        if (p.string().rfind("/Volumes/", 0) == 0) return std::nullopt;  // a disk image
        return p;
      }
      return std::nullopt;
    case product::Platform::kLinux:
      return in.executable;
  }
  return std::nullopt;
}

std::string plist_label(const std::string& bundle_id) { return bundle_id + ".autostart"; }

fs::path plist_path(const fs::path& home, const std::string& bundle_id) {
  return home / "Library" / "LaunchAgents" / (plist_label(bundle_id) + ".plist");
}

// The agent runs "open -a" on the target, so it must be the bundle that app_target finds, not the
// executable inside it. Label and path are escaped because a bare "&" in either would make the XML
// malformed.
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

// The quotes keep a path with spaces together as one program name.
std::string run_value_data(const fs::path& target) { return "\"" + target.string() + "\""; }

fs::path autostart_dir(const char* xdg_config_home, const fs::path& home) {
  // An unset, empty or relative value is ignored in favour of ~/.config, so the result does not
  // depend on the current directory.
  if (xdg_config_home && *xdg_config_home == '/') return fs::path(xdg_config_home) / "autostart";
  return home / ".config" / "autostart";
}

std::string desktop_file_name(const std::string& bundle_id) {
  return plist_label(bundle_id) + ".desktop";
}

namespace {

// Inside double quotes the Exec field escapes ", `, $ and \ with a backslash; a string value then
// escapes every backslash once more, and a literal "%" is "%%" (a field code otherwise).
std::string exec_quoted(const std::string& program) {
  // For example, /opt/a$b comes out as "/opt/a\\$b" with two backslashes, a single backslash comes
  // out as four, and 50% as 50%%. exec_program undoes exactly these steps, so the two must change
  // together.
  std::string out = "\"";
  for (const char c : program) {
    if (c == '"' || c == '`' || c == '$') out += "\\\\";
    if (c == '\\') out += "\\\\\\";
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

// Line breaks would end the value and start a key of their own.
std::string one_line(std::string value) {
  for (char& c : value) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return value;
}

}  // namespace

std::string desktop_entry(const std::string& app_name, const fs::path& target) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         one_line(app_name) +
         "\n"
         "Comment=Opens the " +
         one_line(app_name) +
         " control panel when you sign in\n"
         "Exec=" +
         one_line(exec_quoted(target.string())) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

// Reads the program back out of a desktop entry by undoing the two escape levels in reverse order:
// first the string value, then the quoting. So "/opt/a\\$b" becomes "/opt/a\$b" and then /opt/a$b.
std::optional<fs::path> exec_program(const std::string& entry) {
  // The leading line break keeps keys that merely end in Exec=, such as TryExec=, from matching.
  // It is also why the value starts 6 characters on.
  const std::size_t key = entry.find("\nExec=");
  if (key == std::string::npos) return std::nullopt;
  const std::size_t start = key + 6;
  const std::string value = entry.substr(start, entry.find('\n', start) - start);
  std::string unescaped;  // the string-value level: "\\" is one backslash
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Skips the first of a pair and keeps the second, so four backslashes become two; a lone
    // backslash stays.
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') ++i;
    unescaped += value[i];
  }
  if (unescaped.empty() || unescaped.front() != '"') {
    // An unquoted program ends at the first space, and what follows is taken as arguments; without
    // a space the whole value is the program.
    return fs::path(unescaped.substr(0, unescaped.find(' ')));
  }
  std::string program;
  for (std::size_t i = 1; i < unescaped.size(); ++i) {
    const char c = unescaped[i];
    if (c == '"') return fs::path(program);
    // A backslash takes the next character as it is; "%%" is one "%".
    const bool escaped =
        i + 1 < unescaped.size() && (c == '\\' || (c == '%' && unescaped[i + 1] == '%'));
    program += escaped ? unescaped[++i] : c;
  }
  return std::nullopt;  // no closing quote
}

namespace {

// The item of this system, found and changed through the file system (macOS, Linux) or the Run
// key (Windows). Every error counts as "no item" or "not changed".
struct Item {
  product::Platform platform;
  std::optional<fs::path> target;
  fs::path file;  // the property list or the desktop entry
  std::string bundle_id, app_name;

  // Only tells whether the item exists; its contents are not compared with the target.
  bool is_enabled() const {
    std::error_code ec;
    if (platform == product::Platform::kWindows)
      return platform::login_item::run_value_exists(app_name);
    return fs::exists(file, ec);
  }
  bool enable() const {
    if (!target) return false;
    if (platform == product::Platform::kWindows) {
      return platform::login_item::set_run_value(app_name, run_value_data(*target));
    }
    try {
      fs::create_directories(file.parent_path());
      files::write_file_atomic(file, platform == product::Platform::kMacOS
                                         ? launch_agent_plist(bundle_id, *target)
                                         : desktop_entry(app_name, *target));
      return true;
    } catch (...) {
      return false;
    }
  }
  void disable() const {
    std::error_code ec;
    if (platform == product::Platform::kWindows) {
      platform::login_item::delete_run_value(app_name);
    } else {
      fs::remove(file, ec);
    }
  }
};

using product::kThisPlatform;

}  // namespace

bool sync(bool wanted, bool has_applied) {
  try {
    const auto& info = product::current();
    const char* data_dir = std::getenv("CORVANE_DATA_DIR");
    const fs::path executable =
        platform::process::executable_of(platform::process::current_id()).value_or(fs::path());
    const auto bundle = info.PRODUCT.find("bundle_id");
    const std::string bundle_id = bundle != info.PRODUCT.end() ? bundle->second : kDefaultBundleId;
    const fs::path home = platform::accounts::home_folder();
    const Item item{
        .platform = kThisPlatform,
        .target = app_target({.platform = kThisPlatform,
                              .frozen = info.FROZEN,
                              .data_dir_overridden = data_dir && *data_dir,
                              .executable = executable}),
        .file = kThisPlatform == product::Platform::kMacOS
                    ? plist_path(home, bundle_id)
                    : autostart_dir(std::getenv("XDG_CONFIG_HOME"), home) /
                          desktop_file_name(bundle_id),
        .bundle_id = bundle_id,
        .app_name = info.APP_NAME,
    };
    // Another copy (a test's, one with its own data folder) leaves the user's item as it is.
    if (!item.target) return item.is_enabled();
    // Both conditions must hold for the item to exist. If it is wanted but has_applied is false,
    // an item already present is removed.
    if (wanted && has_applied) {
      if (!item.is_enabled()) (void)item.enable();
    } else if (item.is_enabled()) {
      item.disable();
    }
    // Looked up again instead of assumed, so a failed enable returns false and a failed removal
    // returns true.
    return item.is_enabled();
  } catch (...) {
    return false;
  }
}

}  // namespace corvane::support::autostart
