// Notifications on Windows: a balloon from our icon in the taskbar's notification area (Windows 10
// and 11 show it as a toast). The icon belongs to a hidden message-only window, whose thread of
// its own hears the shell report a click on the balloon.
#include <windows.h>
// After windows.h, whose types they use:
#include <process.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "platform/notifications.h"
#include "platform/windows/wide.h"

namespace corvane::platform::notifications {
namespace {

constexpr UINT kIconMessage = WM_APP + 1;  // how the shell tells our window about its icon
constexpr UINT kIconId = 1;                // our one icon, shared by every notice
constexpr wchar_t kWindowClass[] = L"CorvaneNotifications";

// Shared with the window's thread, which records the clicks.
std::mutex g_mutex;
std::uint32_t g_newest = 0;  // the id of the notice shown last; 0 before the first
std::vector<std::uint32_t> g_chosen;

// Only the thread that calls show, chosen_actions and disconnect uses these.
std::uint32_t g_last_id = 0;  // the last id given out; ids stay unique across disconnects
HWND g_window = nullptr;
// A thread handle rather than a std::thread: the thread still runs when the process ends, and a
// std::thread destroyed while it runs ends the process with std::terminate.
HANDLE g_thread = nullptr;
bool g_icon_added = false;

// Returns the id it replaces.
std::uint32_t make_newest(std::uint32_t id) {
  const std::lock_guard lock(g_mutex);
  return std::exchange(g_newest, id);
}

void record_click() noexcept {
  const std::lock_guard lock(g_mutex);
  // The shell says which icon, not which balloon: the click is taken to be on the newest notice,
  // whose balloon took the place of the ones before it.
  if (g_newest == 0) return;
  try {
    g_chosen.push_back(g_newest);
  } catch (const std::bad_alloc&) {
    // No exception may cross the window procedure; a click lost to a full memory ends nothing.
  }
}

// Called by Windows, through C: it throws nothing.
LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (message == kIconMessage) {
    // The event is the low word of lparam under NOTIFYICON_VERSION_4, and all of it before.
    if (LOWORD(lparam) == NIN_BALLOONUSERCLICK) record_click();
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND create_window() {
  const HINSTANCE module = GetModuleHandleW(nullptr);
  const WNDCLASSEXW type{.cbSize = sizeof(WNDCLASSEXW),
                         .lpfnWndProc = on_message,
                         .hInstance = module,
                         .lpszClassName = kWindowClass};
  // Registered once per process: a start after disconnect finds it there.
  if (RegisterClassExW(&type) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return nullptr;
  }
  return CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module,
                         nullptr);
}

struct Startup {
  HANDLE ready = nullptr;
  HWND window = nullptr;
  DWORD error = 0;
};

// The window's thread: a window's messages reach only the thread that made it.
unsigned __stdcall run_window(void* param) {
  auto* startup = static_cast<Startup*>(param);
  const HWND window = create_window();
  startup->window = window;
  startup->error = window == nullptr ? GetLastError() : 0;
  SetEvent(startup->ready);  // from here on the starter may have dropped `startup`
  if (window == nullptr) return 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

// The window and its thread; the reason in plain words when they cannot be had.
std::optional<std::string> start() {
  if (g_window != nullptr) return std::nullopt;
  Startup startup{.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  if (startup.ready == nullptr) {
    return "could not start notifications: " + windows::system_message(GetLastError());
  }
  // _beginthreadex rather than CreateThread: the thread uses the C runtime (its allocations).
  const auto thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, run_window, &startup, 0, nullptr));
  if (thread == nullptr) {
    CloseHandle(startup.ready);
    return std::string("could not start a thread for notifications");
  }
  WaitForSingleObject(startup.ready, INFINITE);
  CloseHandle(startup.ready);
  if (startup.window == nullptr) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return "no window for the notification icon: " + windows::system_message(startup.error);
  }
  g_window = startup.window;
  g_thread = thread;
  return std::nullopt;
}

// The program's own icon when it carries one, else Windows' generic one. Loaded once and kept for
// the life of the process, as the shell may draw it at any time.
HICON program_icon() {
  static const HICON icon = [] {
    std::array<wchar_t, MAX_PATH> path{};
    HICON own = nullptr;
    if (GetModuleFileNameW(nullptr, path.data(), MAX_PATH) > 0 &&
        ExtractIconExW(path.data(), 0, nullptr, &own, 1) > 0 && own != nullptr) {
      return own;
    }
    return LoadIconW(nullptr, IDI_APPLICATION);
  }();
  return icon;
}

// Copies `utf8` into one of NOTIFYICONDATAW's fixed fields, cut short with "…" when too long.
template <std::size_t N>
void copy_into(wchar_t (&field)[N], std::string_view utf8) {
  std::wstring text = windows::wide(utf8);
  if (text.size() >= N) {
    text.resize(N - 2);
    // Never half of a character that takes two UTF-16 units.
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
    text += L'\u2026';
  }
  std::copy(text.begin(), text.end(), field);
  field[text.size()] = L'\0';
}

NOTIFYICONDATAW icon_data() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = g_window;
  data.uID = kIconId;
  return data;
}

// A balloon has no buttons: the notice's one action is a click on it, and the text says so.
std::string balloon_text(const Notice& notice) {
  if (notice.action_label.empty()) return notice.body;
  return notice.body + "\n\nClick here: " + notice.action_label;
}

// Adds the icon the first time, and again when the taskbar has forgotten it (a restarted
// Explorer forgets every icon), then modifies it for each later balloon.
bool place_icon(NOTIFYICONDATAW& data) {
  if (g_icon_added && Shell_NotifyIconW(NIM_MODIFY, &data)) return true;
  if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
  g_icon_added = true;
  data.uVersion = NOTIFYICON_VERSION_4;
  // A shell that refuses keeps the older messages, which on_message reads as well.
  Shell_NotifyIconW(NIM_SETVERSION, &data);
  return true;
}

}  // namespace

Shown show(const Notice& notice) {
  if (const auto problem = start()) return {.problem = *problem};
  NOTIFYICONDATAW data = icon_data();
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP | NIF_INFO;
  data.uCallbackMessage = kIconMessage;
  data.hIcon = program_icon();
  copy_into(data.szTip, notice.app_name);
  copy_into(data.szInfoTitle, notice.summary);
  copy_into(data.szInfo, balloon_text(notice));
  data.dwInfoFlags = NIIF_INFO;
  const std::uint32_t id = g_last_id + 1;
  // The newest before the balloon appears, so that no click on it can come first; not under the
  // lock while the shell is asked, as the shell may be slow to answer.
  const std::uint32_t before = make_newest(id);
  if (!place_icon(data)) {
    make_newest(before);
    return {.problem =
                "the taskbar did not take the notification icon (it is not running, or "
                "did not answer)"};
  }
  g_last_id = id;
  return {.id = id};
}

std::vector<std::uint32_t> chosen_actions() {
  // The window's thread has recorded every click as it came: nothing is left to wait for.
  const std::lock_guard lock(g_mutex);
  std::vector<std::uint32_t> chosen;
  chosen.swap(g_chosen);
  return chosen;
}

void disconnect() {
  if (g_window == nullptr) return;
  if (g_icon_added) {
    NOTIFYICONDATAW data = icon_data();
    Shell_NotifyIconW(NIM_DELETE, &data);
    g_icon_added = false;
  }
  // Closing the window ends its thread's message loop. The wait is bounded: the notifier must go
  // on even if that thread, for whatever reason, does not end.
  if (PostMessageW(g_window, WM_CLOSE, 0, 0)) WaitForSingleObject(g_thread, 2000);
  CloseHandle(g_thread);
  g_thread = nullptr;
  g_window = nullptr;
}

}  // namespace corvane::platform::notifications
