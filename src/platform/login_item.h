#pragma once
// platform/login_item.h: the Windows login item, a value in the current user's Run key. macOS
// keeps its item as a plain file (support/autostart writes it); other systems have none, and
// there these functions find nothing and change nothing.
// State: none. Threads: any.

#include <string>

namespace corvane::platform::login_item {

// Whether HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run holds `name`.
bool run_value_exists(const std::string& name);

// Sets that value (REG_SZ) to `data`; false on any registry error or on other systems.
bool set_run_value(const std::string& name, const std::string& data);

// Deletes that value; a missing value or any error is ignored.
void delete_run_value(const std::string& name);

}  // namespace corvane::platform::login_item
