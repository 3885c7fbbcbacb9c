// The browser jail on Windows: there is none. Windows gives a plain user's program no network of
// its own, so ChromeDriver cannot be put where other accounts' programs do not reach its port.
#include <filesystem>
#include <string>

#include "core/error.h"
#include "platform/browser_jail.h"

namespace corvane::platform::browser_jail {

// Nothing starts this executable as the jail or the hand-off here: every run is the product's own.
std::optional<int> run_helper(int /*argc*/, char** /*argv*/) { return std::nullopt; }

struct Jail::Impl {};

Jail::Jail(const Options& /*options*/) {
  fail(ErrorKind::kIo,
       "ChromeDriver cannot start in a network of its own: Windows has none to give one program.");
}

Jail::~Jail() = default;

// No Jail is ever made, so nothing below is reached; the class must still be whole to link.
const std::string& Jail::socket_path() const {
  static const std::string kNone;
  return kNone;
}

std::string Jail::base_url() const { return {}; }

const std::filesystem::path& Jail::browser_stand_in() const {
  static const std::filesystem::path kNone;
  return kNone;
}

process::Id Jail::pid() const { return 0; }

}  // namespace corvane::platform::browser_jail
