#include "panel/fit_scores.h"

#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/file.h"

namespace corvane::panel::fit_scores {
namespace {

namespace fs = std::filesystem;

// What tells one state of the file from another without reading it. The bot appends (the size
// grows); a rewrite renames a new file over it (another identity); a change of the same size in
// place still moves the time of last change.
struct Look {
  fs::path file;
  std::optional<platform::file::Identity> identity;  // nullopt: no file
  std::uintmax_t size = 0;
  fs::file_time_type changed{};
  bool operator==(const Look&) const = default;
};

Look look_at(const fs::path& file) {
  Look look{.file = file, .identity = platform::file::identity_of(file)};
  if (!look.identity) return look;
  std::error_code ec;
  look.size = fs::file_size(file, ec);
  look.changed = fs::last_write_time(file, ec);
  return look;
}

std::mutex g_lock;
std::optional<Look> g_seen;  // the file as it was when g_scores were read; nullopt: never read
Scores g_scores;
std::uint64_t g_generation = 0;

}  // namespace

void with_scores(const std::function<void(const Scores&, std::uint64_t)>& use) {
  const std::lock_guard guard(g_lock);
  const Look now = look_at(store::job_fit::scores_file());
  if (!g_seen || !(*g_seen == now)) {
    try {
      g_scores = now.identity ? store::job_fit::read_scores() : Scores{};
      g_seen = now;
    } catch (const std::exception&) {
      // A file that cannot be read now (a rename caught half way) is looked at again next time.
      g_scores.clear();
      g_seen.reset();
    }
    ++g_generation;
  }
  use(g_scores, g_generation);
}

}  // namespace corvane::panel::fit_scores
