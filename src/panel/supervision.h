#pragma once
// panel/supervision.h: the bot as the panel sees it: started as this executable with --run-bot
// in a session of its own (so its process group holds ChromeDriver and Chrome), its output in
// .bot_run.log, its pid in .bot_run.pid, stopped with SIGTERM to the group and SIGKILL after
// 5 s; the missing set-up in the user's words; the test-mode answer; open-at-login kept in line
// with the setting.
// State: the tracked bot (one at most) under one mutex; when open-at-login was last synced.
// Threads: any; every start, stop and status decision holds the mutex.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "panel/reply.h"
#include "platform/process.h"

namespace corvane::panel::supervision {

Reply start();                          // POST /api/run
Reply stop();                           // POST /api/stop
Reply status();                         // GET /api/status
Reply logs(const std::string& offset);  // GET /api/logs?offset=...
Reply ready();                          // GET /api/ready
Reply ask(const std::string& body);     // POST /api/ask
Reply start_page_check();               // POST /api/page-check
Reply page_check();                     // GET /api/page-check

// What is still missing before the bot can start, for these effective settings and this overlay,
// in a fixed order: [{"field": "personals.phone_number" (null where no setting helps), "message":
// the line for the user}, ...]. The settings it names are the table's required ones.
nlohmann::ordered_json missing_setup(const nlohmann::ordered_json& effective,
                                     const nlohmann::ordered_json& overlay);

// Whether the tracked bot still runs (an ended one is forgotten and its pid file deleted).
bool is_running();

// The pid of a run that goes on (not of the page check); 0 when none.
platform::process::Id running_run_pid();

// Stops a tracked bot with the terminate sequence and deletes .bot_run.pid (the panel's
// shutdown).
void stop_for_shutdown();

// Brings open-at-login in line with settings.open_at_startup; unless `force`, at most once in
// 30 s. Never fails.
void sync_autostart(bool force);

// The same, forced, on a thread of its own: the panel's start does it beside its first answers
// instead of before them.
void sync_autostart_soon();

}  // namespace corvane::panel::supervision
