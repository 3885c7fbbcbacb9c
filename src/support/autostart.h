#pragma once
// support/autostart.h: the "open at login" item that starts the control panel when the user signs
// in: a LaunchAgent property list on macOS, a value under the user's Run key on Windows, an XDG
// autostart entry on Linux. Only a copy with its own data folder ever gets an item (tests that
// point the data folder elsewhere must not register themselves), and on macOS and Windows only an
// installed build.
// State: none. Threads: any.

#include <filesystem>
#include <optional>
#include <string>

#include "support/product.h"

namespace corvane::support::autostart {

namespace fs = std::filesystem;

// The bundle identifier when product.json names no "bundle_id".
inline constexpr const char* kDefaultBundleId = "app.corvane.panel";

// What decides the thing to launch at login.
struct TargetInputs {
  product::Platform platform = product::Platform::kLinux;
  bool frozen = false;               // an installed build
  bool data_dir_overridden = false;  // CORVANE_DATA_DIR set and not empty
  fs::path executable;               // absolute
};

// The launch target: on macOS the enclosing ".app" bundle (none when run from under
// "/Volumes/"), on Windows the installed executable, on Linux the executable whether installed or
// built in a checkout; absent from source on macOS and Windows, and with the data folder
// overridden.
std::optional<fs::path> app_target(const TargetInputs& inputs);

// "{bundle id}.autostart", the item's label and its file name without ".plist".
std::string plist_label(const std::string& bundle_id);

// ~/Library/LaunchAgents/{label}.plist
fs::path plist_path(const fs::path& home, const std::string& bundle_id);

// The property list that opens `target` at login: Label, ProgramArguments ("/usr/bin/open",
// "-a", target) and RunAtLoad true, in that order.
std::string launch_agent_plist(const std::string& bundle_id, const fs::path& target);

// The Run value's data that starts `target` at login: its path in double quotes.
std::string run_value_data(const fs::path& target);

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that variable is unset or relative.
fs::path autostart_dir(const char* xdg_config_home, const fs::path& home);

// "{bundle id}.autostart.desktop", the XDG entry's file name.
std::string desktop_file_name(const std::string& bundle_id);

// The XDG autostart entry that starts `target` at login, its Exec quoted as the Desktop Entry
// Specification asks, so a path with spaces, quotes or "%" still names the same file.
std::string desktop_entry(const std::string& app_name, const fs::path& target);

// The program an entry's Exec line names, unquoted: the inverse of the quoting above (for
// checks of an entry read back; arguments after the program are ignored).
std::optional<fs::path> exec_program(const std::string& entry);

// Brings the login item in line with `wanted` && `has_applied`; returns whether an item exists
// afterwards. Never throws.
bool sync(bool wanted, bool has_applied);

}  // namespace corvane::support::autostart
