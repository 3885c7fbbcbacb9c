#pragma once
// platform/browser_jail.h: ChromeDriver in a network of its own, so that no other account on the
// computer can reach its port (and through it the user's LinkedIn session, or a new session
// that starts any program as the user). Chrome itself must reach the web, so it starts outside:
//
//   bot ──local socket──▶ jail (this executable, in the private network) ──▶ ChromeDriver's port
//   ChromeDriver starts "Chrome" = this executable again, as the hand-off: it passes Chrome's
//   arguments and the pipes ChromeDriver speaks over to the bot, which starts the real Chrome.
//
// Both sockets live in a folder only the user can open, and the bot also checks the account at
// the other end of each hand-off. Everything ends with the bot: the jail, ChromeDriver and the
// hand-off die with their parents, and Chrome with the bot's thread that started it.
// State: a Jail owns its processes, threads and folder. Threads: a Jail is used by one thread.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace corvane::platform::browser_jail {

// When this process was started as the jail or the hand-off, runs it and returns its exit code;
// nullopt otherwise. Every entry point that may start a Jail calls it first, before any thread.
std::optional<int> run_helper(int argc, char** argv);

struct Options {
  std::filesystem::path driver;                   // ChromeDriver
  std::vector<std::string> driver_args;           // after --port, which the jail chooses
  std::filesystem::path browser;                  // the real Chrome, started by the bot
  std::optional<std::filesystem::path> log_file;  // the jail's and ChromeDriver's output
};

class Jail {
 public:
  // Starts the jail and ChromeDriver in it. Throws Error(kIo) when they cannot start (the
  // computer's refusal of a private network among the reasons: check
  // process::private_network_refused() first).
  explicit Jail(const Options& options);
  ~Jail();
  Jail(const Jail&) = delete;
  Jail& operator=(const Jail&) = delete;

  // Where a WebDriver client connects (HTTP over a local socket) to reach ChromeDriver.
  const std::string& socket_path() const;
  // The address to name in requests: ChromeDriver's, inside the private network.
  std::string base_url() const;
  // The program ChromeDriver must start as its Chrome: the hand-off.
  const std::filesystem::path& browser_stand_in() const;
  // The jail's process; its group holds ChromeDriver.
  process::Id pid() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::platform::browser_jail
