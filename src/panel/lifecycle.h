#pragma once
// panel/lifecycle.h: how the panel lives and ends: the time of the last guarded request, the idle
// watchdog, the quit route, the shutdown, and the HTTPS diagnosis.
// State: the time of the last guarded request. Threads: any; the watchdog runs on its own.

#include <chrono>
#include <filesystem>

#include "panel/reply.h"

namespace corvane::panel::lifecycle {

// Notes that a guarded request arrived now: the idle watchdog counts from the latest one.
void note_request();

// POST /api/quit: answers, then shuts the panel down half a second later.
Reply quit();

// GET /api/diag/https: the trust store in use and a probe of the product's service.
Reply diag_https();

// Stops a running bot (its whole process group), deletes .bot_run.pid and the port file and ends
// the process with exit code 0 at once.
[[noreturn]] void shutdown();

// The port file naming this panel's port: removed when the panel ends, so that a later start
// never probes a port that anyone may be listening on by then. A file that names another port
// (a newer panel's) is left.
void own_port_file(std::filesystem::path file, int port);
void release_port_file();

// Ends the panel on SIGTERM, SIGINT or SIGHUP, removing the port file and leaving a running bot
// alone, as those signals did before.
void end_on_signals();

// Ends the panel after `idle` without a guarded request while no bot runs, checking every
// `interval`. Runs on a thread of its own that never keeps the process alive.
void start_idle_watchdog(std::chrono::seconds idle, std::chrono::seconds interval);

}  // namespace corvane::panel::lifecycle
