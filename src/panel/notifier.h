#pragma once
// panel/notifier.h: desktop notifications while a run goes on, for a person who is doing
// something else: the bot needs them (an application to approve in test mode, LinkedIn's check,
// a sign-in) or stopped by itself (a pause, a problem, the end with its count). A click opens the
// panel. The "Desktop notifications" setting turns them off; without a session bus or a
// notification service there is one line in the panel's output and nothing else.
// State: what was told for the current run; the watch thread. Threads: its own, plus
// run_stopped_by_person from any.

#include <string>

namespace corvane::panel::notifier {

// Starts the watch (once): a look at the run about once a second. A click on a notification
// opens `panel_url`.
void start(const std::string& panel_url);

// The person stopped the run on the dashboard: its end needs no notification.
void run_stopped_by_person();

}  // namespace corvane::panel::notifier
