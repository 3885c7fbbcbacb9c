#pragma once
// panel/entry.h: the control panel process's entry: the single-instance rule between panels,
// the port, the start-up line, the user's browser, the idle watchdog, then serving.
// State: the panel's own (panel/server.h). Threads: the main thread serves.

#include <string>

namespace corvane::panel {

// Runs the control panel in this process; returns its exit code when it cannot serve.
int run_panel();

// The development start: no single-instance probe, no .panel_port, no stream redirection, no
// open-at-login sync, no idle watchdog; opens the browser only when PANEL_OPEN_BROWSER says so.
int run_panel_standalone();

// The port: PORT when it is a run of digits (used without probing), else `preferred` when it is
// free on 127.0.0.1, else one the system assigns.
int resolve_port(int preferred);

// The address of a running panel of this version when .panel_port names one (the caller then
// hands over to it); a panel of another version is asked to end first, if it is this product's
// panel of this user. nullopt-like "" when no panel of this version answers.
std::string existing_panel_url();

}  // namespace corvane::panel
