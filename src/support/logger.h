#pragma once
// support/logger.h: the bot's logger (a console sink with the bare message and a rotating
// log.txt with time and level) and the small folder helper it needs at set-up.
// State: one logger per process: its threshold, its two sinks and the file sink's write-failure
// flag. Threads: every call takes the logger's lock; the bot logs from its main thread only.

#include <fmt/core.h>

#include <concepts>
#include <exception>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane::support::logger {

// The standard ladder; a threshold may also be any other number.
inline constexpr int kDebug = 10;
inline constexpr int kInfo = 20;
inline constexpr int kWarning = 30;
inline constexpr int kError = 40;
inline constexpr int kCritical = 50;

inline constexpr std::size_t kMaxLogBytes = 5'000'000;
inline constexpr int kLogBackups = 3;

// The log file in the folder the setting `logs_folder_path` names: the folder followed by
// "/log.txt", every "//" collapsed. A setting that is not text is reported on the error stream
// and gives "logs/log.txt".
std::string get_log_path(const nlohmann::ordered_json& logs_folder_path);

using LevelSpec = std::variant<int, std::string>;

// Resolves a level name (any case; WARN and FATAL too) or number; anything else gives INFO.
int resolve_level(const LevelSpec& level);

// The level the setting `log_level` asks for: a number, or a name (anything else is a name that
// resolve_level reads as INFO).
LevelSpec level_from_setting(const nlohmann::ordered_json& log_level);

// (Re)builds the logger: threshold from `level`, the console sink first, then the rotating file
// sink on `path`. Calling it again replaces both sinks. The file is opened at the first record,
// not here. The caller hands both over, so the logger depends on nothing above it.
void setup_logging(const std::string& path, const LevelSpec& level);

// True when records of `level` pass the threshold (check before costly formatting).
bool enabled(int level);

// One record to both sinks. `error`, when given, has its report appended on the lines after
// the message.
void log(int level, std::string_view message, std::exception_ptr error = nullptr);

template <class... Args>
void log_debug(fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(kDebug)) log(kDebug, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void log_info(fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(kInfo)) log(kInfo, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void log_warning(fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(kWarning)) log(kWarning, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void log_error(fmt::format_string<Args...> format, Args&&... args) {
  if (enabled(kError)) log(kError, fmt::format(format, std::forward<Args>(args)...));
}

// One value of log_each: its plain text, and for structured values their readable rendering.
struct LogValue {
  std::string plain;
  std::optional<std::string> rendered;  // set for structured values (mappings, lists)
  bool is_text = false;                 // texts are quoted and wrapped when pretty
};

LogValue log_value(std::string_view text);
LogValue log_value(const char* text);
LogValue log_value(const std::string& text);
LogValue log_value(const std::exception& error);
LogValue log_value(const nlohmann::ordered_json& value);
LogValue log_value(bool value);
template <class T>
requires(std::integral<T> || std::floating_point<T>) LogValue log_value(T number) {
  return LogValue{.plain = fmt::format("{}", number)};
}

struct PrintOptions {
  std::string end = "\n";      // console terminator of each value's record
  bool pretty = false;         // readable rendering, at most 80 columns; always ends with "\n"
  bool from_critical = false;  // ERROR instead of INFO
};

// Each value becomes one record of its own, in order.
void print_values(const std::vector<LogValue>& values, const PrintOptions& options);

// Logs each value as an INFO record of its own, in order: texts as they are, structured values
// (mappings, lists, errors) in their readable form.
template <class... T>
void log_each(const T&... values) {
  print_values({log_value(values)...}, PrintOptions{});
}
template <class... T>
void log_each(const PrintOptions& options, const T&... values) {
  print_values({log_value(values)...}, options);
}

// One ERROR record: the reason, with the error's report (kind, text, trace) under it.
void log_failure(std::string_view possible_reason, std::exception_ptr error);

// A readable multi-line report of an error: its kind and text, then where it arose.
std::string error_report(std::exception_ptr error);

// Creates the folder of each path (the parent, when the last component holds a "."), after
// expanding a leading "~" and collapsing "//". Never fails: a folder that cannot be made is
// reported on standard output and the next path is taken.
void make_directories(const std::vector<std::string>& paths);

// Collapses every "//" to "/".
std::string collapse_slashes(std::string path);

}  // namespace corvane::support::logger
