/*
 * Saves timed screenshots of one bound browser session into a folder named by an environment
 * variable. The first use of the shared state reads that folder, attach then binds a session, and
 * frame writes images until then and without a folder it does nothing. The session is kept as a
 * plain pointer, so it must outlive the calls to frame.
 */
#include "browser/recorder.h"

#include <fmt/core.h>

#include <cstdlib>

namespace corvane::browser::recorder {
namespace {

constexpr auto kMinimumGap = std::chrono::milliseconds(120);

std::optional<std::filesystem::path> read_record_dir() {
  const char* raw = std::getenv("CORVANE_RECORD_DIR");
  std::string value = raw ? raw : "";
  const auto first = value.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  value = value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
  return std::filesystem::path(value);
}

struct State {
  bool dir_read = false;
  std::optional<std::filesystem::path> dir;
  webdriver::Session* session = nullptr;
  std::optional<clock::Time> last;
};

State& state() {
  static State s;
  if (!s.dir_read) {
    s.dir = read_record_dir();
    s.dir_read = true;
  }
  return s;
}

}  // namespace

const std::optional<std::filesystem::path>& record_dir() { return state().dir; }

void attach(webdriver::Session& session) {
  State& s = state();
  if (!s.dir) return;
  // Comes before the binding, so if the folder cannot be made the recorder stays unbound.
  std::filesystem::create_directories(*s.dir);
  s.session = &session;
}

std::string frame_name(clock::Time when) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  return fmt::format("{:013d}.png", ms);
}

void frame(bool force) {
  State& s = state();
  if (!s.session || !s.dir) return;
  const clock::Time now = clock::now();
  if (!force && s.last && now - *s.last < kMinimumGap) return;
  // Set before the capture, so a failed screenshot also starts the 120 ms gap.
  s.last = now;
  try {
    webdriver::save_screenshot(*s.session, *s.dir / frame_name(now));
  } catch (...) {
    // A missed frame costs nothing; a broken run would.
  }
}

void reset_for_test(std::optional<std::filesystem::path> dir) {
  State& s = state();
  s.dir = std::move(dir);
  s.session = nullptr;
  s.last.reset();
}

}  // namespace corvane::browser::recorder
