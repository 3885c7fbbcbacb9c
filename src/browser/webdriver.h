#pragma once
// browser/webdriver.h: our thin W3C WebDriver client for ChromeDriver, over one keep-alive HTTP
// connection. It starts ChromeDriver as a child in its own process group, opens and quits a
// Chrome session, and offers the commands the bot needs. Failures are corvane::Error with the
// WebDriver kinds of core/error.h (no such element, stale element, click intercepted, no such
// window, browser gone, session not created, time-out, other).
// State: each Session owns its driver process and connection. Threads: one thread per Session.

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/error.h"
#include "core/time_ledger.h"
#include "platform/process.h"

namespace corvane::browser::webdriver {

// Key codes of the W3C keyboard table.
namespace keys {
inline constexpr std::string_view kNull = "\xee\x80\x80";       // U+E000
inline constexpr std::string_view kBackspace = "\xee\x80\x83";  // U+E003
inline constexpr std::string_view kTab = "\xee\x80\x84";        // U+E004
inline constexpr std::string_view kEnter = "\xee\x80\x87";      // U+E007
inline constexpr std::string_view kShift = "\xee\x80\x88";      // U+E008
inline constexpr std::string_view kControl = "\xee\x80\x89";    // U+E009
inline constexpr std::string_view kEscape = "\xee\x80\x8c";     // U+E00C
inline constexpr std::string_view kPageDown = "\xee\x80\x8f";   // U+E00F
inline constexpr std::string_view kEnd = "\xee\x80\x90";        // U+E010
inline constexpr std::string_view kHome = "\xee\x80\x91";       // U+E011
inline constexpr std::string_view kUp = "\xee\x80\x93";         // U+E013
inline constexpr std::string_view kDown = "\xee\x80\x95";       // U+E015
}  // namespace keys

struct ChromeOptions {
  std::optional<std::filesystem::path> binary;  // Chrome; absent lets ChromeDriver look
  std::vector<std::string> args;                // command-line switches, in order
};

struct DriverOptions {
  std::filesystem::path driver;                   // the ChromeDriver executable
  std::optional<std::filesystem::path> log_file;  // its output; /dev/null when absent
  std::chrono::seconds start_timeout{20};         // for ChromeDriver to answer /status
  int port = 0;  // the port to start it on; 0 picks a free one (and another when that was taken)
};

struct Session {
  std::string base_url;  // http://127.0.0.1:{port}
  std::string id;        // the WebDriver session id; empty once quit
  platform::process::Id driver_pid = 0;
  platform::process::Id browser_pid = 0;  // Chrome's process id, when the capabilities name it
  struct Transport;
  std::unique_ptr<Transport> transport;
  Session();
  // Moving takes the session over: the source is left quit, the target's own session must be
  // quit before (a window replaced by another keeps its address for everyone holding it).
  Session(Session&& other) noexcept;
  Session& operator=(Session&& other) noexcept;
  ~Session();
};

struct Element {
  Session* session = nullptr;
  std::string id;
};

// Where a search starts: the whole page, or below an element.
struct Context {
  Context(Session& s) : session(&s) {}  // NOLINT(google-explicit-constructor)
  Context(const Element& e) : session(e.session), element_id(e.id) {}  // NOLINT
  Session* session;
  std::string element_id;  // empty: the page
};

enum class By { kXPath, kCss, kLinkText, kPartialLinkText, kClassName, kTagName, kName, kId };

// True for the errors that mean the browser window or session is lost for good: the run ends.
inline bool chrome_gone(const Error& e) {
  return e.kind == ErrorKind::kChromeGone || e.kind == ErrorKind::kNoSuchWindow;
}

// For a handler that takes any failure as "not on this page": passes the error being handled on
// when it means the browser is gone. Call only inside a catch block.
inline void pass_on_if_chrome_gone(const std::exception& e) {
  if (const auto* ours = dynamic_cast<const Error*>(&e); ours && chrome_gone(*ours)) throw;
}

// Starts ChromeDriver on a free loopback port and opens a Chrome session with `chrome`.
// Throws Error(kSessionNotCreated) when Chrome does not start, Error(kChromeGone) when the
// driver never answers, Error(kIo) when the driver cannot be started.
std::unique_ptr<Session> start(const ChromeOptions& chrome, const DriverOptions& driver);

// A Session object for a driver and session that already exist (no process of ours behind it).
std::unique_ptr<Session> attach(const std::string& base_url, const std::string& session_id);

// Ends the session, makes sure its Chrome is gone, and stops the driver. Never throws.
void quit(Session& session);

// Session commands. Each throws an Error of a WebDriver kind on failure.
void navigate(Session& s, const std::string& url);
std::string current_url(Session& s);
std::string title(Session& s);
std::string page_source(Session& s);

// The first match. Throws Error(kNoSuchElement) when there is none: for an element that must be
// there. Where a page may legitimately lack it, use find_optional.
Element find_element(const Context& c, By by, const std::string& value);
std::vector<Element> find_elements(const Context& c, By by, const std::string& value);
// The first match, or nullopt when there is none (not an error). Other failures throw.
std::optional<Element> find_optional(const Context& c, By by, const std::string& value);

void click(const Element& e);
void clear(const Element& e);
// Types `text` into the element; key codes of `keys` may be mixed in (Ctrl+A is
// keys::kControl + "a", which ChromeDriver sends as a chord).
void send_keys(const Element& e, std::string_view text);
std::string text(const Element& e);
std::optional<std::string> attribute(const Element& e, const std::string& name);
// What Chrome computes for a screen reader: the element's role ("button") and accessible name.
std::string computed_role(const Element& e);
std::string computed_label(const Element& e);
nlohmann::json property(const Element& e, const std::string& name);
bool is_selected(const Element& e);
bool is_displayed(const Element& e);
bool is_enabled(const Element& e);
std::string tag_name(const Element& e);

// Runs `script` with `args` (build element arguments with element_arg). Elements in the result
// come back as element references; use as_element to read one.
nlohmann::json execute_script(Session& s, const std::string& script,
                              const std::vector<nlohmann::json>& args);
nlohmann::json execute_script(Session& s, const std::string& script);  // without arguments
// A Chrome DevTools Protocol command through ChromeDriver (goog/cdp/execute); its result.
nlohmann::json cdp(Session& s, const std::string& method, const nlohmann::json& params);
nlohmann::json element_arg(const Element& e);
std::optional<Element> as_element(Session& s, const nlohmann::json& value);

std::vector<std::string> window_handles(Session& s);
std::string current_window(Session& s);
void switch_to_window(Session& s, const std::string& handle);
void close_window(Session& s);  // the current one
void maximize_window(Session& s);
void set_window_size(Session& s, int width, int height);

std::string screenshot_png(Session& s);  // the viewport as PNG bytes
void save_screenshot(Session& s, const std::filesystem::path& path);

// A W3C action sequence. Each perform sends only what was queued since the last perform, so one
// builder can be shared and no key is ever sent twice.
struct Actions {
  Session* session = nullptr;
  struct Queue;
  std::shared_ptr<Queue> queue;  // shared: copies of a builder queue into the same sequence

  Actions& move_to_element(const Element& e);
  Actions& click();
  Actions& key_down(std::string_view key);
  Actions& key_up(std::string_view key);
  Actions& send_keys(std::string_view text);  // key down and up per character
  Actions& pause(std::chrono::milliseconds span);
  void perform();
};
Actions make_actions(Session& s);

// Polls `probe` every `interval` until it returns a value, as an explicit wait does. A probe
// says "not yet" with an empty result (find_optional); a no-such-element error counts the same,
// other errors reach the caller. Throws
// Error(kTimeout) naming `what` when time runs out.
template <class Probe>
auto wait_until(Probe&& probe, std::chrono::milliseconds timeout, std::string_view what,
                std::chrono::milliseconds interval = std::chrono::milliseconds(500)) {
  time_ledger::Frame waiting(time_ledger::Kind::kFoundWait);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    try {
      if (auto found = probe()) return *found;
    } catch (const Error& e) {
      if (e.kind != ErrorKind::kNoSuchElement) throw;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    const time_ledger::Frame poll(time_ledger::Kind::kFoundWait, /*absorbing=*/true);
    clock::sleep_for(interval);
  }
  waiting.absorb_as(time_ledger::Kind::kTimedOutWait, what);
  fail(ErrorKind::kTimeout, "Timed out after " + std::to_string(timeout.count()) +
                                " ms waiting for " + std::string(what));
}

// An explicit wait bound to a session, with its time limit.
struct Wait {
  Session* session = nullptr;
  std::chrono::milliseconds timeout{5000};
};

}  // namespace corvane::browser::webdriver
