#pragma once
// panel/entry.h: the control panel process's entry.
// State: the panel's own. Threads: the main thread starts the server.

namespace corvane::panel {

// Runs the control panel in this process and returns its exit code.
int run_panel();

}  // namespace corvane::panel
