// Opening the default browser on Windows: the shell's "open" verb, which hands a web address to
// whichever browser the user chose.
#include <windows.h>
// After windows.h, whose types they use:
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string_view>

#include "platform/open_url.h"
#include "platform/windows/wide.h"

namespace corvane::platform {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// The length of the address's "http://" or "https://", 0 when it starts with neither.
std::size_t web_scheme(std::string_view url) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (starts_with_ignoring_case(url, scheme)) return scheme.size();
  }
  return 0;
}

// Only web addresses: the "open" verb runs anything, a program's path or a "file:" address
// among them, and what this opens may come from a page or a setting.
bool web_address(std::string_view url) {
  const std::size_t scheme = web_scheme(url);
  if (scheme == 0 || url.size() == scheme) return false;
  return std::none_of(url.begin(), url.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

}  // namespace

bool open_url(const std::string& url) {
  if (!web_address(url)) return false;
  // The shell may hand the address on through COM, which the calling thread must have set up.
  // A thread already set up another way keeps its own, and the call works in it as well.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", windows::wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (SUCCEEDED(com)) CoUninitialize();
  // Not a real handle: a number, above 32 on success.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace corvane::platform
