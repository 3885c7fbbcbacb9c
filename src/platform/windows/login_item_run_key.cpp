// The Windows login item: a REG_SZ value in the current user's Run key. Built on Windows only.
#include <windows.h>

#include <string>

#include "platform/login_item.h"
#include "platform/windows/wide.h"

namespace corvane::platform::login_item {
namespace {

using windows::wide;

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

}  // namespace

bool run_value_exists(const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return false;
  }
  // With every output null the call reports just whether the value exists, whatever its type or
  // content.
  const LONG found = RegQueryValueExW(key, wide(name).c_str(), nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return found == ERROR_SUCCESS;
}

bool set_run_value(const std::string& name, const std::string& data) {
  HKEY key = nullptr;
  // This opens an existing key and creates none; without the key nothing is written.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
    return false;
  }
  const std::wstring value = wide(data);
  // REG_SZ data is counted in bytes, terminator included: "ab" gives (2 + 1) * 2 = 6.
  const LONG set = RegSetValueExW(key, wide(name).c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return set == ERROR_SUCCESS;
}

void delete_run_value(const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, wide(name).c_str());
  RegCloseKey(key);
}

}  // namespace corvane::platform::login_item
