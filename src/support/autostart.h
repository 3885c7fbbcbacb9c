#pragma once
// support/autostart.h: the "open at login" item that starts the control panel when the user
// signs in. macOS keeps it as a LaunchAgent property list, Windows as a value under the user's
// Run key; a Linux desktop has no item this product manages, so sync there changes nothing.
// State: none. Threads: any.

#include <filesystem>
#include <string>

namespace corvane::autostart {

// Brings the login item in line with `wanted`. Returns true when an item now exists as wanted
// and false when this system has no item to manage (Linux) or it could not be changed; with
// `quiet`, failures are not reported. Never throws.
bool sync(bool wanted, bool quiet);

// The LaunchAgent property list that opens `executable` at login (macOS), as its file's text.
std::string launch_agent_plist(const std::string& label, const std::filesystem::path& executable);

// The Run value's data that starts `executable` at login (Windows): the path in double quotes.
std::string run_value_data(const std::filesystem::path& executable);

}  // namespace corvane::autostart
