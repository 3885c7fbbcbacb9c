#pragma once
// platform/dialogs.h: the desktop dialogs the bot shows (alerts and confirmations). On Linux the
// facility is a prompt on the terminal, available when standard input and output are terminals;
// on Windows a message box.
// In a non-interactive run every dialog is replaced by one log line and yields no choice.
// State: the interactive switch and, for tests, replacement streams. Threads: the bot's main
// thread.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform::dialogs {

// The bot decides once whether its session is interactive; until then dialogs are suppressed.
void set_interactive(bool interactive);
bool interactive();

// Where the line that replaces a suppressed dialog goes: the bot hands over its logger, so the
// line reaches the log file too. nullptr (the start) prints it on standard output.
void set_reporter(void (*report)(std::string_view line));

// Whether a dialog can be shown at all on this machine right now.
bool facility_available();

// Shows `text` under `title` and waits until the user dismisses it.
void alert(std::string_view text, std::string_view title, std::string_view button = "OK");

// Shows `text` under `title` with `buttons`; the label the user chose, or nullopt when the
// dialog was suppressed or could not be answered.
std::optional<std::string> confirm(std::string_view text, std::string_view title,
                                   const std::vector<std::string>& buttons);

// An alert shown whenever the facility is available, interactive or not (used before the
// session's interactivity is known). Logged when it cannot be shown.
void alert_always(std::string_view text, std::string_view title, std::string_view button = "OK");

// Routes the terminal prompt through these streams (tests); nullptr restores the terminal.
void set_streams_for_test(std::istream* in, std::ostream* out);

// What each system's backend gives the rules above (platform/<system>/dialogs_*.cpp): whether it
// can show a dialog now, an alert, and a choice among `buttons` (nullopt when none was made).
namespace native {
bool available();
void alert(std::string_view text, std::string_view title, std::string_view button);
std::optional<std::string> confirm(std::string_view text, std::string_view title,
                                   const std::vector<std::string>& buttons);
}  // namespace native

// The line that stands for a dialog not shown, `why` saying why; to the reporter.
void report_not_shown(std::string_view why, std::string_view title, std::string_view text);

// The terminal prompt, on the test's streams when set, else standard input and output.
void prompt_alert(std::string_view text, std::string_view title, std::string_view button);
std::optional<std::string> prompt_confirm(std::string_view text, std::string_view title,
                                          const std::vector<std::string>& buttons);

}  // namespace corvane::platform::dialogs
