// Child processes on Windows: each one started in a Job object of its own, which stands for the
// process group: ending the job ends the child and everything it started, and a child that must
// not outlive us is in a job that ends when our last handle to it closes, which the system does
// for us however we end.
#include <windows.h>
// After windows.h, which these need.
#include <sddl.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "core/error.h"
#include "platform/process.h"
#include "platform/windows/wide.h"

namespace corvane::platform::process {
namespace {

using windows::narrow;
using windows::wide;

struct Child {
  HANDLE process = nullptr;
  HANDLE job = nullptr;
};

std::mutex g_children_mutex;
std::map<Id, Child> g_children;

std::optional<Child> child_of(Id pid) {
  const std::lock_guard lock(g_children_mutex);
  const auto it = g_children.find(pid);
  if (it == g_children.end()) return std::nullopt;
  return it->second;
}

void forget(Id pid) {
  const std::lock_guard lock(g_children_mutex);
  const auto it = g_children.find(pid);
  if (it == g_children.end()) return;
  CloseHandle(it->second.process);
  CloseHandle(it->second.job);
  g_children.erase(it);
}

// One argument as the C runtime's parser reads it back (the rules CommandLineToArgvW follows):
// quotes around it when it holds a blank or a quote, backslashes doubled only before a quote.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

std::wstring command_line(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const auto& argument : argv) {
    if (!line.empty()) line += L' ';
    line += quoted(wide(argument));
  }
  return line;
}

[[noreturn]] void could_not_start(const std::string& program, DWORD code) {
  fail(ErrorKind::kIo, "Could not start " + program + ": " + windows::system_message(code));
}

HANDLE inheritable_file(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{.nLength = sizeof(SECURITY_ATTRIBUTES), .bInheritHandle = TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

struct Started {
  PROCESS_INFORMATION info{};
  HANDLE job = nullptr;
};

// Starts the child suspended, puts it in its job, and only then lets it run: nothing it starts
// can slip out of the job first.
Started start(const std::vector<std::string>& argv, const SpawnOptions& options, HANDLE out,
              HANDLE in) {
  const std::string program = find_on_path(argv[0]).value_or(argv[0]).string();
  std::wstring line = command_line(argv);
  const std::wstring application = wide(program);
  STARTUPINFOW startup{.cb = sizeof(STARTUPINFOW)};
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = out;
  const std::wstring folder = options.working_dir ? options.working_dir->wstring() : L"";
  DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW;
  if (options.new_session) flags |= CREATE_NEW_PROCESS_GROUP;
  Started started;
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &started.info)) {
    could_not_start(program, GetLastError());
  }
  started.job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  if (options.die_with_parent) {
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  }
  if (!started.job ||
      !SetInformationJobObject(started.job, JobObjectExtendedLimitInformation, &limits,
                               sizeof limits) ||
      !AssignProcessToJobObject(started.job, started.info.hProcess)) {
    const DWORD code = GetLastError();
    TerminateProcess(started.info.hProcess, 1);
    CloseHandle(started.info.hThread);
    CloseHandle(started.info.hProcess);
    if (started.job) CloseHandle(started.job);
    could_not_start(program, code);
  }
  ResumeThread(started.info.hThread);
  CloseHandle(started.info.hThread);
  return started;
}

bool has_ended(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

bool wait_for(HANDLE process, std::chrono::milliseconds wait) {
  return WaitForSingleObject(process, static_cast<DWORD>(wait.count())) == WAIT_OBJECT_0;
}

struct Handle {
  HANDLE value = nullptr;
  explicit Handle(HANDLE h) : value(h) {}
  ~Handle() {
    if (value && value != INVALID_HANDLE_VALUE) CloseHandle(value);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  explicit operator bool() const { return value && value != INVALID_HANDLE_VALUE; }
};

std::optional<Owner> owner_of_process(HANDLE process) {
  HANDLE token_handle = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token_handle)) return std::nullopt;
  const Handle token(token_handle);
  DWORD size = 0;
  GetTokenInformation(token.value, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token.value, TokenUser, buffer.data(), size, &size)) {
    return std::nullopt;
  }
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    return std::nullopt;
  }
  Owner owner{narrow(text)};
  LocalFree(text);
  return owner;
}

void start_winsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

EndRequest g_wanted[3];
std::size_t g_wanted_count = 0;
void (*g_end_handler)() = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  const EndRequest request = event == CTRL_C_EVENT       ? EndRequest::kInterrupt
                             : event == CTRL_BREAK_EVENT ? EndRequest::kStop
                                                         : EndRequest::kHangUp;
  for (std::size_t i = 0; i < g_wanted_count; ++i) {
    if (g_wanted[i] == request && g_end_handler) {
      g_end_handler();
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

Id current_id() { return static_cast<Id>(GetCurrentProcessId()); }

bool exists(Id pid) {
  if (pid <= 0) return false;
  const Handle process(
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  return GetExitCodeProcess(process.value, &code) && code == STILL_ACTIVE;
}

Owner this_user() { return owner_of_process(GetCurrentProcess()).value_or(Owner{}); }

std::optional<Owner> owner_of(Id pid) {
  if (pid <= 0) return std::nullopt;
  const Handle process(
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
  if (!process) return std::nullopt;
  return owner_of_process(process.value);
}

std::optional<std::filesystem::path> executable_of(Id pid) {
  if (pid <= 0) return std::nullopt;
  const Handle process(
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
  if (!process) return std::nullopt;
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process.value, 0, path.data(), &size)) return std::nullopt;
  path.resize(size);
  return std::filesystem::path(path);
}

void ask_to_end(Id pid) { kill_process(pid); }

Id spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
  if (argv.empty()) fail(ErrorKind::kIo, "Nothing to start.");
  if (options.private_network) {
    fail(ErrorKind::kIo, "Could not start " + argv[0] + ": " + *private_network_refused());
  }
  if (!options.descriptors.empty()) {
    fail(ErrorKind::kIo, "Could not start " + argv[0] + ": Windows passes no descriptors");
  }
  const Handle null_in(inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING));
  const Handle out(options.output
                       ? inheritable_file(options.output->wstring(), FILE_APPEND_DATA, OPEN_ALWAYS)
                       : inheritable_file(L"NUL", GENERIC_WRITE, OPEN_EXISTING));
  if (!out || !null_in) could_not_start(argv[0], GetLastError());
  const Started started = start(argv, options, out.value, null_in.value);
  const Id pid = static_cast<Id>(started.info.dwProcessId);
  const std::lock_guard lock(g_children_mutex);
  g_children[pid] = Child{.process = started.info.hProcess, .job = started.job};
  return pid;
}

std::optional<std::string> private_network_refused() {
  return std::string("Windows gives no program a network of its own");
}

bool is_running(Id pid) {
  if (pid <= 0) return false;
  if (const auto child = child_of(pid)) return !has_ended(child->process);
  return exists(pid);
}

void stop_group(Id pid, std::chrono::milliseconds grace) {
  if (pid <= 0) return;
  const auto child = child_of(pid);
  if (!child) {
    kill_process(pid);
    return;
  }
  // The group's Ctrl+Break is the polite request; a child without our console never hears it,
  // and then the grace runs out.
  GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(pid));
  if (!wait_for(child->process, grace)) TerminateJobObject(child->job, 1);
  // Helpers of the group that outlived their leader end with the job.
  TerminateJobObject(child->job, 1);
  wait_for(child->process, std::chrono::seconds(5));
  forget(pid);
}

void end_group(Id pid) {
  if (const auto child = child_of(pid)) {
    TerminateJobObject(child->job, 1);
    wait_for(child->process, std::chrono::seconds(2));
  }
}

void kill_process(Id pid) {
  if (pid <= 0) return;
  if (const auto child = child_of(pid)) {
    TerminateProcess(child->process, 1);
    return;
  }
  const Handle process(OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid)));
  if (process) TerminateProcess(process.value, 1);
}

std::optional<std::string> output_of(const std::vector<std::string>& argv,
                                     std::chrono::milliseconds timeout) {
  if (argv.empty()) return std::nullopt;
  SECURITY_ATTRIBUTES inherit{.nLength = sizeof(SECURITY_ATTRIBUTES), .bInheritHandle = TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return std::nullopt;
  const Handle reader(read_end);
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  const Handle null_in(inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING));
  Started started;
  try {
    started = start(argv, SpawnOptions{.new_session = true, .die_with_parent = true}, write_end,
                    null_in.value);
  } catch (const Error&) {
    CloseHandle(write_end);
    return std::nullopt;
  }
  CloseHandle(write_end);  // the child holds the only writing end now: its end is our EOF
  const Handle process(started.info.hProcess);
  const Handle job(started.job);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string out;
  constexpr std::size_t kMaxOutput = 64 * 1024;
  for (;;) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &waiting, nullptr)) break;  // ended
    if (waiting > 0) {
      char buffer[4096];
      DWORD got = 0;
      if (!ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
      out.append(buffer, std::min<std::size_t>(got, kMaxOutput - std::min(out.size(), kMaxOutput)));
      continue;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      TerminateJobObject(job.value, 1);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!wait_for(process.value, std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::max(deadline - std::chrono::steady_clock::now(),
                                            std::chrono::steady_clock::duration::zero())))) {
    TerminateJobObject(job.value, 1);
    return std::nullopt;
  }
  DWORD code = 1;
  if (!GetExitCodeProcess(process.value, &code) || code != 0) return std::nullopt;
  return out;
}

std::optional<std::filesystem::path> find_on_path(const std::string& name) {
  const std::filesystem::path asked(wide(name));
  if (asked.has_parent_path()) return std::nullopt;
  const wchar_t* path = _wgetenv(L"PATH");
  if (!path) return std::nullopt;
  std::vector<std::wstring> names = {asked.wstring()};
  if (!asked.has_extension()) names.push_back(asked.wstring() + L".exe");
  const std::wstring list(path);
  std::size_t start = 0;
  while (start <= list.size()) {
    const auto end = list.find(L';', start);
    const std::wstring folder = list.substr(start, end == std::wstring::npos ? end : end - start);
    for (const auto& file : names) {
      std::error_code ec;
      const std::filesystem::path candidate = std::filesystem::path(folder) / file;
      if (!folder.empty() && candidate.has_extension() &&
          std::filesystem::is_regular_file(candidate, ec)) {
        return candidate;
      }
    }
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

void send_missing_output_to(const std::filesystem::path& log) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    _wfreopen(log.wstring().c_str(), L"a", stdout);
    _wfreopen(log.wstring().c_str(), L"a", stderr);
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

int free_loopback_port() {
  start_winsock();
  const SOCKET sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock == INVALID_SOCKET) {
    fail(ErrorKind::kIo, "Could not open a socket: " + windows::system_message(WSAGetLastError()));
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  const bool found = ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                     ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  const DWORD code = WSAGetLastError();
  ::closesocket(sock);
  if (!found) fail(ErrorKind::kIo, "Could not find a free port: " + windows::system_message(code));
  return ntohs(addr.sin_port);
}

void watch_end_requests(std::initializer_list<EndRequest> requests, void (*handler)()) {
  g_wanted_count = 0;
  for (const EndRequest request : requests) {
    if (g_wanted_count < std::size(g_wanted)) g_wanted[g_wanted_count++] = request;
  }
  g_end_handler = handler;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace corvane::platform::process
