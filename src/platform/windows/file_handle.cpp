// Files through Windows handles. Every file is opened so that others may read, write, delete and
// rename it meanwhile, as on Linux: a rewrite renames a new file over one a reader holds open.
// The lock is a byte range far past any data, so it keeps other lockers out and blocks nobody's
// reads and writes, which a lock on the data would.
#include <windows.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "core/error.h"
#include "platform/file.h"
#include "platform/windows/wide.h"

namespace corvane::platform::file {
namespace {

constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;  // beyond any file this program writes
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handle_of(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

HANDLE open_native(const fs::path& path, Access access) {
  // A handle that may only append has every write land at the end, as one piece (O_APPEND).
  const DWORD rights = access == Access::kRead     ? GENERIC_READ
                       : access == Access::kAppend ? GENERIC_READ | FILE_APPEND_DATA
                                                   : GENERIC_READ | GENERIC_WRITE;
  const DWORD disposition = access == Access::kRead ? OPEN_EXISTING : OPEN_ALWAYS;
  return CreateFileW(path.wstring().c_str(), rights, kShareAll, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

[[noreturn]] void fail_last(std::string_view verb, const fs::path& path) {
  const DWORD code = GetLastError();
  fail(ErrorKind::kIo, std::string(verb) + " " + utf8(path) + ": " + windows::system_message(code));
}

bool lock_range(HANDLE file, DWORD flags) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

}  // namespace

Handle::Handle(const fs::path& path, Access access, bool /*owner_only*/)
    : path_(path), access_(access) {
  const HANDLE file = open_native(path, access);
  if (file == INVALID_HANDLE_VALUE) fail_at("open");
  native_ = reinterpret_cast<std::intptr_t>(file);
}

std::optional<Handle> Handle::open(const fs::path& path, Access access, bool /*owner_only*/) {
  const HANDLE file = open_native(path, access);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  Handle handle;
  handle.path_ = path;
  handle.access_ = access;
  handle.native_ = reinterpret_cast<std::intptr_t>(file);
  return handle;
}

Handle::~Handle() {
  if (native_ != -1) CloseHandle(handle_of(native_));
}

Handle::Handle(Handle&& other) noexcept
    : path_(std::move(other.path_)),
      access_(other.access_),
      native_(std::exchange(other.native_, -1)) {}

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    if (native_ != -1) CloseHandle(handle_of(native_));
    path_ = std::move(other.path_);
    access_ = other.access_;
    native_ = std::exchange(other.native_, -1);
  }
  return *this;
}

void Handle::fail_at(std::string_view verb) const { fail_last(verb, path_); }

void Handle::lock() {
  if (!lock_range(handle_of(native_), LOCKFILE_EXCLUSIVE_LOCK)) fail_at("lock");
}

bool Handle::try_lock(bool exclusive) {
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (lock_range(handle_of(native_), flags)) return true;
  if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING) return false;
  fail_at("lock");
}

std::uint64_t Handle::size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_of(native_), &size)) fail_at("stat");
  return static_cast<std::uint64_t>(size.QuadPart);
}

Identity Handle::identity() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle_of(native_), &info)) fail_at("stat");
  return {.device = info.dwVolumeSerialNumber,
          .index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::size_t Handle::read_at(std::uint64_t offset, char* into, std::size_t count) const {
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>((offset + done) & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - done, 1 << 20));
    if (!ReadFile(handle_of(native_), into + done, want, &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      fail_at("read");
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

void Handle::write_all(std::string_view bytes, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>((offset + done) & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD wrote = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    OVERLAPPED* where = access_ == Access::kAppend ? nullptr : &at;
    if (!WriteFile(handle_of(native_), bytes.data() + done, want, &wrote, where) || wrote == 0) {
      fail_at("write");
    }
    done += wrote;
  }
}

void Handle::truncate(std::uint64_t size) {
  // An appending handle may not move the end back: a writing one of the same file does it.
  const HANDLE writer =
      access_ == Access::kAppend ? open_native(path_, Access::kReadWrite) : handle_of(native_);
  if (writer == INVALID_HANDLE_VALUE) fail_at("write");
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  const bool cut = SetFileInformationByHandle(writer, FileEndOfFileInfo, &end, sizeof end);
  const DWORD code = GetLastError();
  if (writer != handle_of(native_)) CloseHandle(writer);
  SetLastError(code);
  if (!cut) fail_at("write");
}

void Handle::sync() {
  if (!FlushFileBuffers(handle_of(native_))) fail_at("sync");
}

std::optional<Identity> identity_of(const fs::path& path) {
  const auto file = Handle::open(path, Access::kRead);
  if (!file) return std::nullopt;
  try {
    return file->identity();
  } catch (const Error&) {
    return std::nullopt;
  }
}

namespace {

// Windows 10's rename with POSIX semantics replaces a file that others hold open (with
// FILE_SHARE_DELETE), as Linux's does; older systems and Wine refuse it.
bool posix_rename(HANDLE from, const fs::path& to) {
  const std::wstring name = to.wstring();
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  constexpr DWORD kReplaceIfExists = 0x1, kPosixSemantics = 0x2;  // FILE_RENAME_FLAG_*
  info->Flags = kReplaceIfExists | kPosixSemantics;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, name.data(), info->FileNameLength);
  constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  return SetFileInformationByHandle(from, kFileRenameInfoEx, info,
                                    static_cast<DWORD>(buffer.size())) != 0;
}

// The classic rename, again while a reader has the target open (for up to two seconds).
bool move_over(const fs::path& from, const fs::path& to) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (MoveFileExW(from.wstring().c_str(), to.wstring().c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    const DWORD code = GetLastError();
    if (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

void replace_with(const fs::path& target, std::string_view bytes) {
  // The new file sits beside the target, on the same volume, so the rename replaces it whole.
  std::random_device random;
  const fs::path temp =
      target.wstring() + L".tmp-" + std::to_wstring(random()) + std::to_wstring(random());
  const HANDLE file = CreateFileW(temp.wstring().c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail_last("write", target);
  DWORD wrote = 0;
  const bool written =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) &&
      wrote == bytes.size() && FlushFileBuffers(file);
  DWORD code = GetLastError();
  const bool renamed = written && posix_rename(file, target);
  CloseHandle(file);
  if (renamed) return;
  if (written && move_over(temp, target)) return;
  if (written) code = GetLastError();
  DeleteFileW(temp.wstring().c_str());
  fail(ErrorKind::kIo, "write " + utf8(target) + ": " + windows::system_message(code));
}

// MOVEFILE_WRITE_THROUGH has the rename on the disk when it returns, and NTFS journals its
// folders' entries: there is nothing left to sync.
void sync_folder(const fs::path&) {}

void make_new_files_private() {}

bool renames_over_open_files() { return false; }

std::string path_for_browser(const fs::path& path) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  static const auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!to_unix) return utf8(path);
  std::error_code ec;
  const fs::path whole = fs::absolute(path, ec);
  char* host = to_unix((ec ? path : whole).wstring().c_str());
  if (!host) return utf8(path);
  std::string out(host);
  HeapFree(GetProcessHeap(), 0, host);
  return out;
}

bool is_executable(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && path.extension() == ".exe";
}

void keep_to_owner(const fs::path&) {}

}  // namespace corvane::platform::file
