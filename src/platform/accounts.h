#pragma once
// platform/accounts.h: the other people who can sign in to this computer. Some of what the bot
// runs (ChromeDriver's port) is reachable by every account here, which matters only where there
// are others.
// State: none; every call reads the account database afresh. Threads: any.

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::platform::accounts {

// The names of the accounts other than this process's own that a person signs in with: an
// ordinary user id and a login shell (system and service accounts, and "nobody", are left out).
std::vector<std::string> other_people();

// This user's home folder: HOME, else the account database's (Linux); the user's profile folder
// (Windows).
std::filesystem::path home_folder();

}  // namespace corvane::platform::accounts
