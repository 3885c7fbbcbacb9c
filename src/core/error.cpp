#include "core/error.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace corvane {
namespace {

// Frames are symbolised at once: a later report may run after the code has moved on.
std::vector<std::string> capture_trace() {
  std::array<void*, 32> frames{};
  const int count = backtrace(frames.data(), static_cast<int>(frames.size()));
  std::vector<std::string> out;
  const std::unique_ptr<char*, decltype(&std::free)> symbols(
      backtrace_symbols(frames.data(), count), &std::free);
  if (!symbols) return out;
  // Skip the frames of this helper and of the constructor itself.
  for (int i = 2; i < count; ++i) out.emplace_back(symbols.get()[i]);
  return out;
}

}  // namespace

std::string_view kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kConfig:
      return "settings error";
    case ErrorKind::kWrongType:
      return "wrong-type error";
    case ErrorKind::kBadValue:
      return "bad-value error";
    case ErrorKind::kIo:
      return "file error";
    case ErrorKind::kNetwork:
      return "network error";
    case ErrorKind::kKeyring:
      return "password store error";
    case ErrorKind::kWebDriver:
      return "browser error";
    case ErrorKind::kLlm:
      return "AI error";
    case ErrorKind::kPdf:
      return "PDF error";
    case ErrorKind::kStopped:
      return "stopped";
  }
  return "error";
}

Error::Error(ErrorKind k, const std::string& message)
    : std::runtime_error(message), kind(k), trace(capture_trace()) {}

void fail(ErrorKind kind, std::string message) { throw Error(kind, message); }

void fail_errno(ErrorKind kind, std::string_view what) {
  const int saved = errno;
  throw Error(kind, std::string(what) + ": " + std::strerror(saved));
}

}  // namespace corvane
