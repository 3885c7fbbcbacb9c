#pragma once
// platform/process.h: child processes in a session (and so a process group) of their own, and
// stopping such a group: SIGTERM first, SIGKILL when it has not ended after a grace period. On
// Windows a group is a Job object that ends its processes when it closes, asked first with
// Ctrl+Break.
// State: none. Threads: any.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace corvane::platform::process {

// A process's id as the system numbers it (a pid on Linux, a process id on Windows): the same
// type everywhere, so the layers above never name a system's own.
using Id = std::int64_t;

// This process's id.
Id current_id();

// Whether a process of this id exists now (another user's counts; a zombie counts).
bool exists(Id pid);

// The account a process runs as: the user id on Linux, the security identifier ("S-1-5-21-…")
// on Windows. Only ever compared.
struct Owner {
  std::string id;
  bool operator==(const Owner&) const = default;
};

// The account this process runs as.
Owner this_user();

// The account process `pid` runs as; nullopt when it is gone or not ours to look at.
std::optional<Owner> owner_of(Id pid);

// The program file process `pid` runs; nullopt when it is gone or not ours to look at.
std::optional<std::filesystem::path> executable_of(Id pid);

// Asks process `pid` to end (SIGTERM on Linux; Windows has no such request for a program
// without a window, so there it is ended).
void ask_to_end(Id pid);

struct SpawnOptions {
  std::optional<std::filesystem::path> working_dir;
  std::optional<std::filesystem::path> output;  // stdout and stderr appended here; else /dev/null
  bool new_session = true;                      // its own session and process group
  // Killed when the thread that started it ends (the whole process, when that is its main
  // thread), however that ends: a helper such as ChromeDriver must not outlive a crashed parent.
  bool die_with_parent = false;
  // The child's descriptors 0, 1, 2, 3, … in this order, each one of this process's; when set,
  // `output` is unused and the child's standard input is not /dev/null.
  std::vector<int> descriptors;
  // The child starts in a network of its own (new user and network namespaces, with only its
  // own loopback up): nothing it listens on can be reached from outside it. Needs a kernel that
  // lets a plain user make namespaces (see private_network_refused); spawn throws otherwise.
  bool private_network = false;
};

// Starts argv[0] (looked up on PATH when it has no "/"). Throws Error(kIo) when it cannot start.
Id spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// Why this computer gives a plain user's program no network of its own (the kernel's refusal,
// in its words), or nullopt when it does. Tries it once per process, in a short-lived child.
std::optional<std::string> private_network_refused();

// True while the process exists and has not been reaped (a zombie child is reaped here).
bool is_running(Id pid);

// SIGTERM to the process group `pid` leads, then SIGKILL to the group after `grace`. Reaps the
// leader when it is our child. Returns once the leader is gone.
void stop_group(Id pid, std::chrono::milliseconds grace = std::chrono::seconds(5));

// SIGKILL to what is left of the process group `pid` once its leader has ended (helpers that
// outlived it), then waits, up to two seconds, until nothing of the group is left.
void end_group(Id pid);

// SIGKILL to one process when it still exists (not to its group).
void kill_process(Id pid);

// Runs argv (stdin and stderr on /dev/null) and returns what it printed on stdout, at most
// 64 KiB; nullopt when it cannot start, exits with a failure, or has not ended within `timeout`
// (it is killed then).
std::optional<std::string> output_of(const std::vector<std::string>& argv,
                                     std::chrono::milliseconds timeout);

// The first executable file named `name` on PATH.
std::optional<std::filesystem::path> find_on_path(const std::string& name);

// A program started without a console (a desktop's menu entry, a login item) has no standard
// output: what it prints then goes to the end of `log`. Standard streams it has stay as they are.
void send_missing_output_to(const std::filesystem::path& log);

// A TCP port on 127.0.0.1 that was free a moment ago.
int free_loopback_port();

// What asks a program to end.
enum class EndRequest {
  kStop,       // SIGTERM; on Windows the Ctrl+Break its parent sends (stop_group)
  kInterrupt,  // SIGINT: Ctrl+C
  kHangUp,     // SIGHUP; on Windows the console closing, signing out or shutting down
};

// Runs `handler` on a thread of its own at the first of `requests` that arrives: what it may do
// is then not limited to async-signal-safe calls. On Linux the signals are blocked in this thread
// (and so in every thread it starts afterwards): call before any other thread exists; children
// started with spawn get the default handling back.
void watch_end_requests(std::initializer_list<EndRequest> requests, void (*handler)());

}  // namespace corvane::platform::process
