// The accounts of a Windows computer, from its own account database (domain accounts that sign
// in here are not in it), and this user's profile folder.
#include <windows.h>
// After windows.h, whose types they use:
#include <lm.h>
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accounts.h"
#include "platform/windows/wide.h"

namespace corvane::platform::accounts {
namespace {

// The relative ids Windows gives its built-in accounts that nobody signs in with: Guest,
// DefaultAccount and WDAGUtilityAccount. Their names are translated (Guest is "Gast" in German)
// and may be renamed; their ids are not. Administrator (500) is a person's account when enabled.
constexpr std::array<DWORD, 3> kBuiltInIds = {501, 503, 504};
// Their English names, for when an account's id cannot be read.
constexpr std::array<std::wstring_view, 3> kBuiltInNames = {L"Guest", L"DefaultAccount",
                                                            L"WDAGUtilityAccount"};

bool same_name(std::wstring_view a, std::wstring_view b) {
  // Account names are compared without case, as Windows compares them at sign-in.
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring own_name() {
  std::array<wchar_t, UNLEN + 1> name{};
  DWORD size = static_cast<DWORD>(name.size());
  if (!GetUserNameW(name.data(), &size)) return {};
  return name.data();
}

std::wstring computer_name() {
  std::array<wchar_t, MAX_COMPUTERNAME_LENGTH + 1> name{};
  DWORD size = static_cast<DWORD>(name.size());
  if (!GetComputerNameW(name.data(), &size)) return {};
  return name.data();
}

// The last part of the local account's security id: its id on this computer.
std::optional<DWORD> relative_id(const std::wstring& computer, const std::wstring& name) {
  // Qualified by the computer, so that a domain account of the same name is not the one found.
  const std::wstring qualified = computer + L"\\" + name;
  DWORD sid_size = 0;
  DWORD domain_size = 0;
  SID_NAME_USE use{};
  LookupAccountNameW(nullptr, qualified.c_str(), nullptr, &sid_size, nullptr, &domain_size, &use);
  if (sid_size == 0) return std::nullopt;
  std::vector<BYTE> sid(sid_size);
  std::wstring domain(domain_size, L'\0');
  if (!LookupAccountNameW(nullptr, qualified.c_str(), sid.data(), &sid_size, domain.data(),
                          &domain_size, &use)) {
    return std::nullopt;
  }
  const UCHAR parts = *GetSidSubAuthorityCount(sid.data());
  if (parts == 0) return std::nullopt;
  return *GetSidSubAuthority(sid.data(), parts - 1);
}

bool built_in(const std::wstring& computer, const std::wstring& name) {
  if (const auto id = relative_id(computer, name)) {
    return std::find(kBuiltInIds.begin(), kBuiltInIds.end(), *id) != kBuiltInIds.end();
  }
  return std::any_of(kBuiltInNames.begin(), kBuiltInNames.end(),
                     [&](std::wstring_view builtin) { return same_name(name, builtin); });
}

struct Accounts {
  std::wstring self;
  std::wstring computer;
  std::vector<std::string> people;
};

std::optional<std::wstring> environment(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);  // with the terminating NUL
  if (size <= 1) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  if (length == 0 || length >= size) return std::nullopt;
  value.resize(length);
  return value;
}

void take_page(const USER_INFO_1* users, DWORD count, Accounts& accounts) {
  for (DWORD i = 0; i < count; ++i) {
    const USER_INFO_1& user = users[i];
    if (user.usri1_name == nullptr || (user.usri1_flags & UF_ACCOUNTDISABLE) != 0) continue;
    const std::wstring name = user.usri1_name;
    if (same_name(name, accounts.self) || built_in(accounts.computer, name)) continue;
    accounts.people.push_back(windows::narrow(name));
  }
}

}  // namespace

std::vector<std::string> other_people() {
  Accounts accounts{.self = own_name(), .computer = computer_name()};
  DWORD resume = 0;
  NET_API_STATUS status = 0;
  do {
    BYTE* page = nullptr;
    DWORD read = 0;
    DWORD total = 0;
    // Ordinary accounts only: no trust accounts of other computers or domains.
    status = NetUserEnum(nullptr, 1, FILTER_NORMAL_ACCOUNT, &page, MAX_PREFERRED_LENGTH, &read,
                         &total, &resume);
    if ((status == NERR_Success || status == ERROR_MORE_DATA) && page != nullptr) {
      take_page(reinterpret_cast<const USER_INFO_1*>(page), read, accounts);
    }
    if (page != nullptr) NetApiBufferFree(page);
  } while (status == ERROR_MORE_DATA);
  // A database that cannot be read names nobody, as a computer with no one else on it would.
  return accounts.people;
}

// USERPROFILE first, as HOME comes first on Linux: what the person set for this run wins.
std::filesystem::path home_folder() {
  if (const auto profile = environment(L"USERPROFILE")) return *profile;
  std::array<wchar_t, MAX_PATH> path{};
  if (SUCCEEDED(
          SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, path.data()))) {
    return path.data();
  }
  // As Linux falls back to "/": the root of the drive Windows is on.
  if (GetWindowsDirectoryW(path.data(), MAX_PATH) > 0) {
    return std::filesystem::path(path.data()).root_path();
  }
  return L"C:\\";
}

}  // namespace corvane::platform::accounts
