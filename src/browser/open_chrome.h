#pragma once
// browser/open_chrome.h: opens the bot's one Chrome session: its working folders, switches,
// profile, driver and a single maximised window, with the retry and the explanation a user
// needs when Chrome will not start.
// State: none beyond the session it returns. Threads: the bot's main thread.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/webdriver.h"
#include "settings/sections.h"
#include "support/product.h"

namespace corvane::browser::open_chrome {

namespace fs = std::filesystem;

// The four objects the rest of the bot uses.
struct ChromeSession {
  webdriver::ChromeOptions options;
  std::unique_ptr<webdriver::Session> driver;
  webdriver::Actions actions;
  webdriver::Wait wait;
};

// Opens the session with the switches and folders of `config`, read tolerantly (a value of
// another kind counts as its default: the start-up check explains it once Chrome is open).
// `is_retry` opens without a profile folder. Without `driver` the driver manager chooses one
// (Error(kIo) with its sentence when there is none). Errors reach the caller.
ChromeSession create_chrome_session(const settings::Snapshot& config, bool is_retry = false,
                                    const std::optional<fs::path>& driver = std::nullopt);

// create_chrome_session with the start-up recovery: no driver for this Chrome ends the process
// with the driver manager's sentence; a session-not-created error is logged and
// retried once with a throwaway profile (whose failure reaches the caller); any other failure is
// explained in the log and a dialog, and the process ends.
ChromeSession open_or_exit(const settings::Snapshot& config);

// The switches of a session, in order (the profile switch and CORVANE_CHROME_ARGS included).
struct SwitchInputs {
  bool run_in_background = false;
  bool recorder_on = false;
  bool disable_extensions = false;
  std::optional<fs::path> profile_dir;  // "--user-data-dir=" when set
  std::string extra_args;               // CORVANE_CHROME_ARGS, whitespace-separated
};
std::vector<std::string> chrome_switches(const SwitchInputs& inputs);

// Which profile folder a session uses, and the line to print about it (may be empty).
struct ProfileChoice {
  std::optional<fs::path> folder;
  std::string message;
};
struct ProfileInputs {
  bool frozen = false;
  bool data_dir_overridden = false;  // CORVANE_DATA_DIR set and not blank
  bool is_retry = false;
  bool safe_mode = true;
  fs::path chrome_profile_dir;          // CHROME_PROFILE_DIR
  std::optional<fs::path> own_profile;  // find_default_profile_directory()
  fs::path guest_profile;               // get_default_temp_profile()
};
ProfileChoice choose_profile(const ProfileInputs& inputs);

// The user's own Chrome user-data folder: the first candidate that exists, if any.
std::optional<fs::path> find_default_profile_directory(support::product::Platform platform,
                                                       const fs::path& home);
std::optional<fs::path> find_default_profile_directory();

// The fixed guest profile folder. Only its path: the folder is made when that profile is chosen,
// so a user who never needs it never finds it in their home folder.
fs::path get_default_temp_profile(support::product::Platform platform, const fs::path& home);
fs::path get_default_temp_profile();

// Makes a chosen profile folder; a failure is printed, and Chrome then tries on its own.
void create_profile_folder(const fs::path& folder);

// Records in a profile that its last session ended normally; never fails.
void mark_profile_clean(const fs::path& user_data_dir);

// Closes every window but the first and returns to it; never fails (logs instead).
void keep_single_window(webdriver::Session& driver);

// The warning for a computer that gives the bot's ChromeDriver no network of its own, so that
// every account can reach its port; `others` names the other people who sign in to it, when any
// are known.
std::string reachable_driver_warning(const std::vector<std::string>& others);

// That warning where it applies to this computer, nullopt where ChromeDriver gets a network of
// its own.
std::optional<std::string> reachable_driver_warning();

// The text shown when Chrome cannot be opened, for an error of `kind`.
std::string open_failure_message(ErrorKind kind, const std::string& support_email);

}  // namespace corvane::browser::open_chrome
