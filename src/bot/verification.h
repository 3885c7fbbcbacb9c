#pragma once
// bot/verification.h: LinkedIn's security check ("Let's do a quick security check", an e-mail
// code, a puzzle), which only the person can finish. While it shows, the bot touches nothing:
// it reads the address about once a second, tells the panel it is waiting, and goes on where it
// was once the address leaves the check.
// State: none of its own (waiting.json in the data folder while it waits).
// Threads: the bot's main thread.

#include <chrono>
#include <string>
#include <string_view>

#include "bot/run_state.h"

namespace corvane::bot::verification {

// How long the bot waits for the person before it ends the run.
using store::runctl::kSecurityCheckPatience;

inline constexpr std::string_view kWaitingLine =
    "LinkedIn wants to confirm it's you. Finish the check in the Chrome window; the bot goes on "
    "by itself.";
// Names the check first: whoever reads the log learns what LinkedIn wants before why the run
// cannot give it, and the setting by its label on its tab.
inline constexpr std::string_view kNobodyCanSeeLine =
    "LinkedIn wants to confirm it's you, but Chrome runs in the background, so nobody can finish "
    "the check. Turn off \"Run in background\" on the Run settings tab and start again.";

// A challenge page (a path under /checkpoint/, except the password reset under /checkpoint/rp/),
// the sign-in wall (/authwall), or a page titled "Security Verification".
bool is_security_check(std::string_view url, std::string_view title);

// Whether the desktop has a display a window could show on (DISPLAY or WAYLAND_DISPLAY set).
bool has_display();

// When the current page is the check, waits for the person to finish it and returns true once
// the address has left it (and, given `resume_url`, after going back there when LinkedIn sent
// the window elsewhere). Returns false when the run must end: nobody can see a background
// window, or kSecurityCheckPatience passed; run.stop_now is then set and the log says why.
// `read_title` also reads the page's title (one more request), for the places a check by title may
// appear.
bool wait_if_checked(RunState& run, bool read_title = true, std::string_view resume_url = {});

}  // namespace corvane::bot::verification
