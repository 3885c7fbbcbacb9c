#include "support/logger.h"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <typeinfo>

#include "core/clock.h"
#include "core/error.h"
#include "platform/file.h"
#include "support/text.h"

namespace corvane::support::logger {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPrettyWidth = 80;

// The rotating log file. It is opened at the first record, so a run that logs nothing leaves
// no file behind.
struct FileSink {
  std::string path;
  std::optional<platform::file::Handle> file;
  bool failure_reported = false;

  void close_file() { file.reset(); }

  bool open_file() {
    file = platform::file::Handle::open(path, platform::file::Access::kAppend);
    return file.has_value();
  }

  // Backups shift up by one: the oldest (.3) goes, the live file becomes .1.
  bool rotate() {
    close_file();
    std::error_code ec;
    for (int i = kLogBackups - 1; i >= 1; --i) {
      const fs::path from = path + "." + std::to_string(i);
      const fs::path to = path + "." + std::to_string(i + 1);
      if (!fs::exists(from, ec)) continue;
      fs::remove(to, ec);
      fs::rename(from, to, ec);
      if (ec) return false;
    }
    const fs::path first = path + ".1";
    fs::remove(first, ec);
    fs::rename(path, first, ec);
    if (ec) return false;
    return open_file();
  }

  // Any failure is reported once; the sink stays, and later records try the file again.
  void report_log_failure_once() {
    close_file();
    if (failure_reported) return;
    failure_reported = true;
    std::fprintf(stderr,
                 "Could not write to \"%s\" - it may be open in another program. Continuing with "
                 "console output only.\n",
                 path.c_str());
    std::fflush(stderr);
  }

  void write(std::string_view line) {
    if (!file && !open_file()) return report_log_failure_once();
    try {
      const std::uint64_t size = file->size();
      // Rotation only ever happens between records, so one record is never split.
      if (size > 0 && size + line.size() >= kMaxLogBytes && !rotate()) {
        return report_log_failure_once();
      }
      file->write_all(line);
    } catch (const Error&) {
      report_log_failure_once();
    }
  }
};

struct Logger {
  std::mutex mutex;
  int threshold = kInfo;
  bool console = false;
  std::unique_ptr<FileSink> file;
};

Logger& logger() {
  static Logger instance;
  return instance;
}

std::string level_name(int level) {
  switch (level) {
    case kDebug:
      return "DEBUG";
    case kInfo:
      return "INFO";
    case kWarning:
      return "WARNING";
    case kError:
      return "ERROR";
    case kCritical:
      return "CRITICAL";
    default:
      return "Level " + std::to_string(level);
  }
}

std::string local_timestamp() { return clock::local_text(std::time(nullptr), "%Y-%m-%d %H:%M:%S"); }

std::string with_report(std::string_view message, std::exception_ptr error) {
  std::string text(message);
  if (error) text += "\n" + error_report(error);
  return text;
}

// Writes under the logger's lock. The console stream is looked up at every write: the entry may
// have replaced standard output after set-up.
void emit_locked(Logger& l, int level, const std::string& text, std::string_view end) {
  if (level < l.threshold) return;
  if (l.console) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fwrite(end.data(), 1, end.size(), stdout);
    std::fflush(stdout);
  }
  if (l.file) {
    std::string padded = level_name(level);
    if (padded.size() < 8) padded.resize(8, ' ');
    l.file->write(local_timestamp() + "  " + padded + "  " + text + "\n");
  }
}

// A long text comes out as quoted pieces broken at spaces, each line at most 80 columns.
std::string pretty_text(std::string_view text) {
  std::string whole = text::py_quoted(text);
  if (whole.size() <= kPrettyWidth) return whole;
  constexpr std::size_t kPieceWidth = kPrettyWidth - 4;  // "(" or " ", two quotes, ")"
  std::vector<std::string> pieces;
  std::string current;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = text.find(' ', start);
    next = next == std::string_view::npos ? text.size() : next + 1;
    const std::string word(text.substr(start, next - start));
    if (!current.empty() && text::py_quoted(current + word).size() - 2 > kPieceWidth) {
      pieces.push_back(current);
      current.clear();
    }
    current += word;
    start = next;
  }
  if (!current.empty()) pieces.push_back(current);
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    out += (i == 0 ? "(" : " ") + text::py_quoted(pieces[i]);
    out += i + 1 == pieces.size() ? ")" : "\n";
  }
  return out;
}

std::string demangle(const char* name) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

}  // namespace

std::string collapse_slashes(std::string path) {
  for (auto at = path.find("//"); at != std::string::npos; at = path.find("//", at)) {
    path.erase(at, 1);
  }
  return path;
}

std::string get_log_path(const nlohmann::ordered_json& logs_folder_path) {
  if (logs_folder_path.is_string()) {
    return collapse_slashes(logs_folder_path.get<std::string>() + "/log.txt");
  }
  // No sink exists yet at this point, so the report goes straight to the error stream.
  std::fprintf(stderr,
               "Failed getting log path! So assigning default logs path: './logs/log.txt'\n"
               "The setting \"logs_folder_path\" must be text, not %s.\n",
               logs_folder_path.dump().c_str());
  std::fflush(stderr);
  return "logs/log.txt";
}

int resolve_level(const LevelSpec& level) {
  if (const int* number = std::get_if<int>(&level)) return *number;
  std::string name = std::get<std::string>(level);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (name == "DEBUG") return kDebug;
  if (name == "INFO") return kInfo;
  if (name == "WARNING" || name == "WARN") return kWarning;
  if (name == "ERROR") return kError;
  if (name == "CRITICAL" || name == "FATAL") return kCritical;
  return kInfo;
}

LevelSpec level_from_setting(const nlohmann::ordered_json& log_level) {
  if (log_level.is_number_integer()) return log_level.get<int>();
  if (log_level.is_string()) return log_level.get<std::string>();
  return log_level.dump();
}

void setup_logging(const std::string& path, const LevelSpec& level) {
  Logger& l = logger();
  const int threshold = resolve_level(level);
  make_directories({path});
  const std::lock_guard lock(l.mutex);
  l.threshold = threshold;
  l.file.reset();
  l.console = true;
  l.file = std::make_unique<FileSink>();
  l.file->path = path;
}

bool enabled(int level) {
  Logger& l = logger();
  const std::lock_guard lock(l.mutex);
  return level >= l.threshold;
}

void log(int level, std::string_view message, std::exception_ptr error) {
  Logger& l = logger();
  const std::string text = with_report(message, error);
  const std::lock_guard lock(l.mutex);
  emit_locked(l, level, text, "\n");
}

LogValue log_value(std::string_view text) {
  return LogValue{.plain = std::string(text), .is_text = true};
}
LogValue log_value(const char* text) { return log_value(std::string_view(text)); }
LogValue log_value(const std::string& text) { return log_value(std::string_view(text)); }
LogValue log_value(const std::exception& error) { return LogValue{.plain = error.what()}; }
LogValue log_value(bool value) { return LogValue{.plain = value ? "True" : "False"}; }
LogValue log_value(const nlohmann::ordered_json& value) {
  if (value.is_string()) return log_value(value.get<std::string>());
  const auto replace = nlohmann::ordered_json::error_handler_t::replace;
  return LogValue{.plain = value.dump(-1, ' ', false, replace),
                  .rendered = value.dump(2, ' ', false, replace)};
}

void print_values(const std::vector<LogValue>& values, const PrintOptions& options) {
  Logger& l = logger();
  const int level = options.from_critical ? kError : kInfo;
  for (const LogValue& value : values) {
    std::string text = value.plain;
    if (options.pretty) {
      if (value.rendered) {
        text = *value.rendered;
      } else if (value.is_text) {
        text = pretty_text(value.plain);
      }
    }
    const std::lock_guard lock(l.mutex);
    emit_locked(l, level, text, options.pretty ? std::string_view("\n") : options.end);
  }
}

void log_failure(std::string_view possible_reason, std::exception_ptr error) {
  log(kError, possible_reason, error);
}

std::string error_report(std::exception_ptr error) {
  if (!error) return "";
  try {
    std::rethrow_exception(error);
  } catch (const Error& e) {
    std::string report = std::string(kind_name(e.kind)) + ": " + e.what();
    if (e.trace.empty()) return report;
    report += "\nRaised at:";
    constexpr std::size_t kShownFrames = 12;
    for (std::size_t i = 0; i < e.trace.size() && i < kShownFrames; ++i) {
      report += "\n  " + e.trace[i];
    }
    return report;
  } catch (const std::exception& e) {
    return demangle(typeid(e).name()) + ": " + e.what() + "\n(no trace recorded)";
  } catch (...) {
    return "unknown error\n(no trace recorded)";
  }
}

namespace {

std::string expand_home(std::string path) {
  if (path.empty() || path[0] != '~') return path;
  if (path.size() > 1 && path[1] != '/') return path;  // "~user" is not ours to expand
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + path.substr(1);
}

}  // namespace

void make_directories(const std::vector<std::string>& paths) {
  for (const std::string& original : paths) {
    std::string path = collapse_slashes(expand_home(original));
    fs::path folder = path;
    const std::string last = fs::path(path).filename().string();
    // A last component with a "." is taken as a file name; only its folder is made.
    if (last.find('.') != std::string::npos) folder = fs::path(path).parent_path();
    if (folder.empty()) continue;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      std::printf("Could not create the directory \"%s\": %s\n", folder.string().c_str(),
                  ec.message().c_str());
      std::fflush(stdout);
    }
  }
}

}  // namespace corvane::support::logger
