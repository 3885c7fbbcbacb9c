#include "store/run_lock.h"

#include <cstdio>
#include <string>
#include <thread>

#include "core/error.h"
#include "platform/file.h"
#include "support/product.h"

namespace corvane::store::run_lock {
namespace {

namespace fs = std::filesystem;

fs::path lock_path() { return support::product::current().DATA_DIR / ".bot.lock"; }

// Never closed: the lock lasts as long as the process.
std::optional<platform::file::Handle>& held() {
  static auto* file = new std::optional<platform::file::Handle>();
  return *file;
}

// "<pid> run" or "<pid> check", as the holder wrote it.
Holder read_holder(const platform::file::Handle& file) {
  char text[64] = {};
  Holder holder;
  if (file.read_at(0, text, sizeof text - 1) == 0) return holder;
  long long pid = 0;
  char kind[16] = {};
  if (std::sscanf(text, "%lld %15s", &pid, kind) >= 1 && pid > 0) {
    holder.pid = pid;
    holder.kind = std::string(kind) == "check" ? Kind::kPageCheck : Kind::kRun;
  }
  return holder;
}

}  // namespace

std::optional<Holder> take(Kind kind, std::chrono::milliseconds patience) {
  if (held()) return std::nullopt;
  platform::file::Handle file(lock_path(), platform::file::Access::kReadWrite,
                              /*owner_only=*/true);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!file.try_lock(/*exclusive=*/true)) {
    if (std::chrono::steady_clock::now() >= deadline) return read_holder(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string line = std::to_string(platform::process::current_id()) +
                           (kind == Kind::kPageCheck ? " check\n" : " run\n");
  // A line shorter than a dead holder's must not leave the end of that one behind.
  try {
    file.truncate(0);
    file.write_all(line, 0);
  } catch (const Error&) {
    // The lock itself holds; only a panel's view of who holds it is missing.
  }
  held() = std::move(file);
  return std::nullopt;
}

std::optional<Holder> holder() {
  auto file = platform::file::Handle::open(lock_path(), platform::file::Access::kRead);
  if (!file) return std::nullopt;
  // A shared lock only for the look: it cannot be had while a bot holds the exclusive one.
  try {
    if (file->try_lock(/*exclusive=*/false)) return std::nullopt;
  } catch (const Error&) {
    return std::nullopt;
  }
  return read_holder(*file);
}

}  // namespace corvane::store::run_lock
