#pragma once
// support/autostart.h: the "open at login" item that starts the installed control panel when
// the user signs in: a LaunchAgent property list on macOS, a value under the user's Run key on
// Windows. A Linux desktop has no item this product manages, so sync there changes nothing.
// Only an installed build with its own data folder ever gets an item.
// State: none. Threads: any.

#include <filesystem>
#include <optional>
#include <string>

#include "support/product.h"

namespace corvane::autostart {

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
// "/Volumes/"), on Windows the executable; absent elsewhere, from source or with the data folder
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

// Brings the login item in line with `wanted` && `has_applied`; returns whether an item exists
// afterwards. On Linux always false, touching nothing. Never throws.
bool sync(bool wanted, bool has_applied);

}  // namespace corvane::autostart
