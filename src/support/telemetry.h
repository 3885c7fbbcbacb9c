#pragma once
// support/telemetry.h: the usage event the bot sends to the product's service after each
// recorded Easy Apply submission.
// State: none. Threads: any; each event is sent from a short-lived thread of its own.

#include <string>

namespace corvane::support::telemetry {

// Fire and forget: with a service base address, POSTs {"type": "applied"} to /api/event from a
// background thread (8 s time-out, reply dropped, every error ignored). Without one it does
// nothing. Nothing waits for the sender, and it never keeps the process alive.
void report_applied();

// The same, to `base_url`, returning once the request is done (tests and the sender itself).
void send_applied(const std::string& base_url);

}  // namespace corvane::support::telemetry
