#pragma once
// bot/entry.h: the bot process's entry.
// State: the bot's run state lives in the bot units. Threads: the bot's main thread.

namespace corvane::bot {

// Runs the bot in this process and returns its exit code.
int run_bot();

// Runs the read-only page check in this process and returns its exit code.
int check_pages();

}  // namespace corvane::bot
