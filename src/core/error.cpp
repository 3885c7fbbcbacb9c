#include "core/error.h"

#include <cxxabi.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <execinfo.h>
#endif

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace corvane {
namespace {

#if !defined(_WIN32)
// "binary(_ZN...+0x1f) [0x...]" becomes "corvane::fail(...) +0x1f in binary"; frames without a
// symbol keep their raw form.
std::string readable_frame(const char* raw) {
  const std::string_view frame(raw);
  const auto open = frame.find('(');
  const auto plus = frame.find('+', open == std::string_view::npos ? 0 : open);
  const auto close = frame.find(')', plus == std::string_view::npos ? 0 : plus);
  if (open == std::string_view::npos || plus == std::string_view::npos || plus == open + 1 ||
      close == std::string_view::npos) {
    return std::string(frame);
  }
  const std::string mangled(frame.substr(open + 1, plus - open - 1));
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
  std::string function = status == 0 && name ? name.get() : mangled;
  // The parameter list of a template-heavy signature buries the name; the name is what helps.
  if (const auto paren = function.find('('); paren != std::string::npos) function.resize(paren);
  return function + " " + std::string(frame.substr(plus, close - plus)) + " in " +
         std::string(frame.substr(0, open));
}

// Frames are symbolised at once: a later report may run after the code has moved on.
std::vector<std::string> capture_trace() {
  std::array<void*, 32> frames{};
  const int count = backtrace(frames.data(), static_cast<int>(frames.size()));
  std::vector<std::string> out;
  const std::unique_ptr<char*, decltype(&std::free)> symbols(
      backtrace_symbols(frames.data(), count), &std::free);
  if (!symbols) return out;
  // Skip the frames of this helper and of the constructor itself.
  for (int i = 2; i < count; ++i) out.push_back(readable_frame(symbols.get()[i]));
  return out;
}
#else
// MinGW's debug information is DWARF, which the system's symbol reader does not read: a frame
// is its module and offset, which a developer resolves with addr2line against the build.
std::vector<std::string> capture_trace() {
  std::array<void*, 32> frames{};
  const USHORT count =
      CaptureStackBackTrace(2, static_cast<DWORD>(frames.size()), frames.data(), nullptr);
  std::vector<std::string> out;
  for (USHORT i = 0; i < count; ++i) {
    HMODULE module = nullptr;
    char name[MAX_PATH] = "?";
    if (GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(frames[i]), &module)) {
      GetModuleFileNameA(module, name, sizeof name);
    }
    const auto offset =
        reinterpret_cast<std::uintptr_t>(frames[i]) - reinterpret_cast<std::uintptr_t>(module);
    char line[MAX_PATH + 32];
    std::snprintf(line, sizeof line, "+0x%llx in %s", static_cast<unsigned long long>(offset),
                  name);
    out.emplace_back(line);
  }
  return out;
}
#endif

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
    case ErrorKind::kNoSuchElement:
      return "no such element";
    case ErrorKind::kStaleElement:
      return "stale element";
    case ErrorKind::kClickIntercepted:
      return "click intercepted";
    case ErrorKind::kNoSuchWindow:
      return "no such window";
    case ErrorKind::kChromeGone:
      return "browser gone";
    case ErrorKind::kSessionNotCreated:
      return "session not created";
    case ErrorKind::kTimeout:
      return "time-out";
    case ErrorKind::kWebDriver:
      return "browser error";
    case ErrorKind::kLlm:
      return "AI error";
    case ErrorKind::kPdf:
      return "PDF error";
    case ErrorKind::kPageChanged:
      return "page changed";
  }
  return "error";
}

// "Not found" is an answer that a wait polls for many times over, not a fault to trace: the
// stack walk and symbol lookup would cost more than the WebDriver round trip it follows.
Error::Error(ErrorKind k, const std::string& message)
    : std::runtime_error(message),
      kind(k),
      trace(k == ErrorKind::kNoSuchElement ? std::vector<std::string>() : capture_trace()) {}

// By value in the header every unit includes; next to the throw, the copy costs nothing.
void fail(ErrorKind kind, std::string message) {  // NOLINT(performance-unnecessary-value-param)
  throw Error(kind, message);
}

void fail_errno(ErrorKind kind, std::string_view what) {
  const int saved = errno;
  throw Error(kind, std::string(what) + ": " + std::strerror(saved));
}

}  // namespace corvane
