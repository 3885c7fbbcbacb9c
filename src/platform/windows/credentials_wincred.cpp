// The Windows Credential Manager backend: one generic credential per (service, account), kept in
// the user's profile on this computer.
#include <windows.h>
// After windows.h, whose types it uses:
#include <wincred.h>

#include <string>

#include "core/c_handles.h"
#include "core/error.h"
#include "platform/credentials.h"
#include "platform/windows/wide.h"

namespace corvane::platform::credentials {
namespace {

// What the Credential Manager keeps of one secret (CRED_MAX_CREDENTIAL_BLOB_SIZE in Windows' own
// SDK; MinGW's header still has the older 512).
constexpr std::size_t kMaxSecretBytes = 5 * 512;

using Credential = CHandle<CREDENTIALW, CredFree>;

// "service/account", with the service's own "%" and "/" escaped: the first "/" always ends the
// service, so ("a/b", "c") and ("a", "b/c") are two credentials, not one.
std::wstring target(std::string_view service, std::string_view account) {
  std::string name;
  for (const char c : service) {
    if (c == '%') {
      name += "%25";
    } else if (c == '/') {
      name += "%2F";
    } else {
      name += c;
    }
  }
  name += '/';
  name += account;
  return windows::wide(name);
}

}  // namespace

void store(std::string_view service, std::string_view account, std::string_view secret) {
  if (secret.size() > kMaxSecretBytes) {
    fail(ErrorKind::kKeyring,
         "the Windows Credential Manager keeps at most " + std::to_string(kMaxSecretBytes) +
             " bytes of a secret, and this one has " + std::to_string(secret.size()));
  }
  std::wstring name = target(service, account);
  std::wstring user = windows::wide(account);
  // The secret's bytes as they are, not UTF-16: lookup gives back exactly what was stored.
  // CredWriteW only reads the blob, whatever its pointer type says.
  CREDENTIALW credential{
      .Type = CRED_TYPE_GENERIC,
      .TargetName = name.data(),
      .CredentialBlobSize = static_cast<DWORD>(secret.size()),
      .CredentialBlob = reinterpret_cast<BYTE*>(const_cast<char*>(secret.data())),
      .Persist = CRED_PERSIST_LOCAL_MACHINE,
      .UserName = user.data(),
  };
  if (!CredWriteW(&credential, 0)) {
    const DWORD error = GetLastError();
    fail(ErrorKind::kKeyring, windows::system_message(error));
  }
}

std::optional<std::string> lookup(std::string_view service, std::string_view account) {
  CREDENTIALW* found = nullptr;
  if (!CredReadW(target(service, account).c_str(), CRED_TYPE_GENERIC, 0, &found)) {
    return std::nullopt;
  }
  const Credential credential(found);
  if (credential->CredentialBlobSize == 0) return std::string();
  return std::string(reinterpret_cast<const char*>(credential->CredentialBlob),
                     credential->CredentialBlobSize);
}

bool remove(std::string_view service, std::string_view account) {
  return CredDeleteW(target(service, account).c_str(), CRED_TYPE_GENERIC, 0) != FALSE;
}

}  // namespace corvane::platform::credentials
