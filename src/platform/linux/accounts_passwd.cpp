// The accounts of a Linux computer, from its account database (/etc/passwd and what NSS adds).
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/accounts.h"

namespace corvane::platform::accounts {
namespace {

// The first id an ordinary account gets on Debian and most distributions (login.defs UID_MIN).
constexpr uid_t kFirstPersonId = 1000;
constexpr uid_t kNobody = 65534;

bool signs_in(std::string_view shell) {
  return !shell.empty() && !shell.ends_with("/nologin") && !shell.ends_with("/false");
}

}  // namespace

std::vector<std::string> other_people() {
  // getpwent walks one process-wide cursor.
  static std::mutex cursor;
  const std::lock_guard lock(cursor);
  std::vector<std::string> people;
  const uid_t self = geteuid();
  setpwent();
  while (const passwd* account = getpwent()) {
    if (account->pw_uid < kFirstPersonId || account->pw_uid == kNobody || account->pw_uid == self ||
        !signs_in(account->pw_shell ? account->pw_shell : "")) {
      continue;
    }
    people.emplace_back(account->pw_name);
  }
  endpwent();
  return people;
}

std::filesystem::path home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

}  // namespace corvane::platform::accounts
