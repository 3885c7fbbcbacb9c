#pragma once
// platform/open_url.h: opening an address in the user's default browser.
// State: none. Threads: any.

#include <string>

namespace corvane::platform {

// Asks the desktop to open `url` (on Linux through xdg-open). True when the request was handed
// over; false when this system has no way to open it, which is no error. Never throws.
bool open_url(const std::string& url);

}  // namespace corvane::platform
