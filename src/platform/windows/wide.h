#pragma once
// platform/windows/wide.h: our interfaces speak UTF-8 and Windows speaks UTF-16; the conversions
// between the two, and Windows' own words for an error code. Built on Windows only.
// State: none. Threads: any.

#include <windows.h>

#include <string>
#include <string_view>

namespace corvane::platform::windows {

// `utf8` in UTF-16. Bytes that are not UTF-8 become U+FFFD rather than an error: what reaches
// Windows is a name or a message, and a replaced character beats losing all of it.
inline std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = static_cast<int>(utf8.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (size <= 0) return {};
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), size);
  return out;
}

// `utf16` in UTF-8; an unpaired surrogate becomes U+FFFD.
inline std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int length = static_cast<int>(utf16.size());
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, out.data(), size, nullptr, nullptr);
  return out;
}

// What Windows says about `code` (a GetLastError value), in the user's language and without the
// line break it ends with; "Windows error N" when it has no words for it.
inline std::string system_message(DWORD code) {
  // WinHTTP's codes (12000 to 12199) have their words in its own module, not the system's.
  const HMODULE winhttp =
      code >= 12000 && code < 12200 ? GetModuleHandleW(L"winhttp.dll") : nullptr;
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                         (winhttp ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM),
                     winhttp, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return "Windows error " + std::to_string(code);
  std::wstring text(buffer, length);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  return narrow(text);
}

}  // namespace corvane::platform::windows
