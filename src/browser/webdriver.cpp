#include "browser/webdriver.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "platform/browser_jail.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/sockets.h"
#include "support/http.h"
#include "support/json_input.h"
#include "support/logger.h"
#include "support/utf8.h"

namespace corvane::browser::webdriver {

using json = nlohmann::json;

struct Session::Transport {
  support::http::Connection connection;
  // Set when ChromeDriver runs in a network of its own: it is reached through the jail's local
  // socket, and the jail ends with the session.
  std::unique_ptr<platform::browser_jail::Jail> jail;
  std::string unix_socket;
};

// The two lists grow in step: entry number n of each belongs to the same tick, so they always have
// the same length. Add to them only through queue_pointer and queue_key.
struct Actions::Queue {
  json pointer = json::array();
  json keyboard = json::array();
};

namespace {

// The key under which an element's id travels in JSON; to_element reads it from replies and
// element_arg writes it into script arguments and pointer moves.
constexpr std::string_view kElementKey = "element-6066-11e4-a52e-4f735466cecf";
constexpr auto kCommandTimeout = std::chrono::seconds(180);

// W3C error codes, and the few "unknown error" messages that mean the browser is gone.
ErrorKind kind_of(const std::string& code, const std::string& message) {
  if (code == "no such element") return ErrorKind::kNoSuchElement;
  if (code == "stale element reference") return ErrorKind::kStaleElement;
  if (code == "element click intercepted") return ErrorKind::kClickIntercepted;
  if (code == "no such window") return ErrorKind::kNoSuchWindow;
  if (code == "invalid session id") return ErrorKind::kChromeGone;
  if (code == "session not created") return ErrorKind::kSessionNotCreated;
  if (code == "timeout" || code == "script timeout") return ErrorKind::kTimeout;
  // Reached only by codes not matched above, so a timeout whose message mentions "disconnected:"
  // remains kTimeout.
  if (message.find("chrome not reachable") != std::string::npos ||
      message.find("disconnected:") != std::string::npos) {
    return ErrorKind::kChromeGone;
  }
  return ErrorKind::kWebDriver;
}

// "POST element/click" for POST /session/<id>/element/<id>/click: the command without its ids.
std::string endpoint_of(std::string_view method, std::string_view path) {
  std::string out(method);
  std::size_t start = 0;
  int segment = 0;
  // For "/status" the passes see an empty part, then "status", and then start is 8, past the size
  // of 7, which ends the loop.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    // Ids follow "session", "element" and "shadow"; they are not part of the command.
    const bool id = segment > 0 && part.size() > 16;
    // The first part kept is joined to the method with a space and later ones with a slash. As
    // "session" is dropped too, creating a session is labelled plain "POST" and ending one plain
    // "DELETE".
    if (!part.empty() && !id && part != "session")
      out += (out.size() == method.size() ? " " : "/") + std::string(part);
    ++segment;
    start = end + 1;
  }
  return out;
}

// One command. Transport failures mean the driver (and with it the browser) is gone.
json command(Session& s, const std::string& method, const std::string& path,
             const json& body = json::object()) {
  if (s.id.empty() && path.rfind("/session/", 0) == 0) {
    fail(ErrorKind::kChromeGone, "The browser session has already ended.");
  }
  const time_ledger::Frame round_trip(time_ledger::Kind::kWebDriver, /*absorbing=*/true,
                                      time_ledger::recording() ? endpoint_of(method, path) : "");
  support::http::Response response;
  try {
    response = s.transport->connection.perform(support::http::Request{
        .method = method,
        .url = s.base_url + path,
        .headers = {"Content-Type: application/json; charset=utf-8"},
        .body = method == "GET" ? std::string() : body.dump(),
        .timeout = kCommandTimeout,
        .connect_timeout = std::chrono::seconds(5),
        .follow_redirects = false,
        .unix_socket = s.transport->unix_socket,
    });
  } catch (const Error& e) {
    fail(ErrorKind::kChromeGone,
         std::string("The browser's driver stopped answering: ") + e.what());
  }
  json reply = support::json_input::parse<json>(response.body);
  if (reply.is_discarded() || !reply.is_object()) {
    fail(ErrorKind::kWebDriver, "The browser's driver answered " + std::to_string(response.status) +
                                    " with something that is not JSON.");
  }
  json value = reply.contains("value") ? reply["value"] : json();
  if (response.status >= 400 || (value.is_object() && value.contains("error"))) {
    const std::string code = value.is_object() ? value.value("error", "unknown error") : "";
    const std::string message = value.is_object() ? value.value("message", "") : "";
    fail(kind_of(code, message), code + ": " + message);
  }
  return value;
}

std::string session_path(const Session& s) { return "/session/" + s.id; }

// Without an element id the search covers the whole page; with one, the driver starts it at that
// element.
std::string scope_path(const Context& c) {
  std::string path = session_path(*c.session);
  if (!c.element_id.empty()) path += "/element/" + c.element_id;
  return path;
}

std::string element_path(const Element& e) { return session_path(*e.session) + "/element/" + e.id; }

// Class names and names are searched with CSS; the identifier is escaped for it.
std::string css_escape(const std::string& identifier) {
  std::string out;
  for (const char c : identifier) {
    // std::isalnum is undefined for negative values, which a plain char can hold for bytes above
    // 0x7f. Those bytes belong to UTF-8 letters and are copied unescaped.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_' || u >= 0x80) {
      out += c;
    } else {
      // For example, "a:b" becomes "a\:b", so the colon is read as part of the name and not as the
      // start of a pseudo-class.
      out += '\\';
      out += c;
    }
  }
  return out;
}

std::string css_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The protocol has no strategies for class, name or id, so these become CSS: the id "email" is
// sent as "#email". A class value is one class name; a space in it is escaped and does not
// separate two classes.
json locator(By by, const std::string& value) {
  switch (by) {
    case By::kXPath:
      return {{"using", "xpath"}, {"value", value}};
    case By::kCss:
      return {{"using", "css selector"}, {"value", value}};
    case By::kLinkText:
      return {{"using", "link text"}, {"value", value}};
    case By::kPartialLinkText:
      return {{"using", "partial link text"}, {"value", value}};
    case By::kTagName:
      return {{"using", "tag name"}, {"value", value}};
    case By::kClassName:
      return {{"using", "css selector"}, {"value", "." + css_escape(value)}};
    case By::kName:
      return {{"using", "css selector"}, {"value", "[name=" + css_string(value) + "]"}};
    case By::kId:
      return {{"using", "css selector"}, {"value", "#" + css_escape(value)}};
  }
  return {};
}

// Throws when the reply is not an element reference; as_element is the variant for results that
// may be something else. The element borrows the session's address.
Element to_element(Session& s, const json& reference) {
  if (!reference.is_object() || !reference.contains(kElementKey)) {
    fail(ErrorKind::kWebDriver, "The browser's driver returned no element reference.");
  }
  return Element{.session = &s, .id = reference[std::string(kElementKey)].get<std::string>()};
}

// Standard base64 with its padding, as WebDriver sends screenshots. EVP_DecodeBlock would do,
// but Windows builds have no OpenSSL.
std::string base64_decode(const std::string& text) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto invalid = [] { fail(ErrorKind::kWebDriver, "The screenshot was not valid base64."); };
  std::string_view rest(text);
  while (rest.ends_with('=') && text.size() - rest.size() < 2) rest.remove_suffix(1);
  if (text.size() % 4 != 0) invalid();
  std::string out;
  out.reserve(rest.size() * 3 / 4);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : rest) {
    const auto value = kAlphabet.find(c);
    if (value == std::string_view::npos) invalid();
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// Waits until the socket listening on the driver's port is the driver's own. Another account on
// this computer could take the port between our choosing it and the driver binding it, and would
// then receive every command, the typed password included: nothing is sent before this check.
// True when the port is the driver's; false when something else holds it.
bool port_is_drivers(const Session& s, int port, std::chrono::steady_clock::time_point deadline) {
  while (std::chrono::steady_clock::now() < deadline) {
    const auto listeners = platform::sockets::listeners_reached_from_loopback(port);
    std::size_t drivers = 0;
    for (const auto& listener : listeners) {
      // The driver makes its socket itself, so a listener it does not hold is someone else's.
      if (!platform::sockets::holds_socket(s.driver_pid, listener)) return false;
      ++drivers;
    }
    if (drivers > 0) return true;
    if (!platform::process::is_running(s.driver_pid)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  fail(ErrorKind::kChromeGone, "The Chrome driver did not start.");
}

void wait_for_driver(Session& s, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    try {
      const json status = command(s, "GET", "/status");
      if (status.value("ready", false)) return;
    } catch (const Error&) {
      // not listening yet
    }
    if (s.driver_pid > 0 && !platform::process::is_running(s.driver_pid)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  fail(ErrorKind::kChromeGone, "The Chrome driver did not start.");
}

// The port of a ChromeDriver already running on this computer that CORVANE_CHROMEDRIVER_URL
// names ("http://127.0.0.1:PORT"), used instead of starting one: a Windows program under Wine can
// start the host's driver but not watch or end it, so the Windows program's whole runs are
// handed the host's. Nothing but this computer's own address is taken.
std::optional<int> running_driver_port() {
  const char* url = std::getenv("CORVANE_CHROMEDRIVER_URL");
  if (!url || !*url) return std::nullopt;
  constexpr std::string_view kLoopback = "http://127.0.0.1:";
  const std::string_view text(url);
  const std::string_view digits = text.substr(std::min(text.size(), kLoopback.size()));
  if (!text.starts_with(kLoopback) || digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    fail(ErrorKind::kSessionNotCreated,
         "CORVANE_CHROMEDRIVER_URL must be http://127.0.0.1: and a port, not " + std::string(url));
  }
  return std::stoi(std::string(digits));
}

// Uses the running driver once every socket listening on its port is this user's: one of
// another account would receive every command, the typed password included.
void attach_to_running_driver(Session& session, int port, std::chrono::seconds limit) {
  const auto listeners = platform::sockets::listeners_reached_from_loopback(port);
  const bool ours = !listeners.empty() && std::ranges::all_of(listeners, [](const auto& listener) {
    return listener.owner == platform::process::this_user();
  });
  if (!ours) {
    fail(ErrorKind::kSessionNotCreated,
         "Nothing of this user's listens on port " + std::to_string(port) +
             ", the port CORVANE_CHROMEDRIVER_URL names, so the bot sends it nothing.");
  }
  session.base_url = "http://127.0.0.1:" + std::to_string(port);
  wait_for_driver(session, limit);
}

// Starts ChromeDriver on a free port of its own and waits until it answers. A port someone else
// took first is given up for another one, at most three times.
void start_driver(Session& session, const DriverOptions& driver) {
  const auto deadline = std::chrono::steady_clock::now() + driver.start_timeout;
  for (int attempt = 1;; ++attempt) {
    const int port = driver.port > 0 ? driver.port : platform::process::free_loopback_port();
    session.base_url = "http://127.0.0.1:" + std::to_string(port);
    session.driver_pid = platform::process::spawn(
        {driver.driver.string(), "--port=" + std::to_string(port)},
        {.output = driver.log_file, .new_session = true, .die_with_parent = true});
    if (port_is_drivers(session, port, deadline)) break;
    platform::process::stop_group(session.driver_pid, std::chrono::seconds(2));
    session.driver_pid = 0;
    const std::string taken = "Another program on this computer is listening on port " +
                              std::to_string(port) +
                              ", the one chosen for ChromeDriver, so the bot sends it nothing";
    if (driver.port > 0 || attempt == 3) {
      fail(ErrorKind::kSessionNotCreated,
           taken + ". Close programs of other accounts on this computer and start again.");
    }
    support::logger::log_warning("{}; trying another port.", taken);
  }
  wait_for_driver(session, std::chrono::duration_cast<std::chrono::seconds>(
                               deadline - std::chrono::steady_clock::now()) +
                               std::chrono::seconds(1));
}

// Starts ChromeDriver in a network of its own, so that no other account on the computer reaches
// its port; Chrome is then started by the jail's hand-off. False where that cannot be: the
// computer refuses a private network (the caller has told the user), or no Chrome is known to
// hand over to.
bool start_jailed_driver(Session& session, const ChromeOptions& chrome,
                         const DriverOptions& driver) {
  // Without a Chrome to hand over to, ChromeDriver says so itself, at once.
  if (!chrome.binary || !platform::file::is_executable(*chrome.binary) || driver.port > 0 ||
      platform::process::private_network_refused()) {
    return false;
  }
  auto jail = std::make_unique<platform::browser_jail::Jail>(
      platform::browser_jail::Options{.driver = driver.driver,
                                      .driver_args = {},
                                      .browser = *chrome.binary,
                                      .log_file = driver.log_file});
  session.base_url = jail->base_url();
  session.driver_pid = jail->pid();
  session.transport->unix_socket = jail->socket_path();
  session.transport->jail = std::move(jail);
  wait_for_driver(session, driver.start_timeout + std::chrono::seconds(1));
  return true;
}

}  // namespace

Session::Session() = default;

Session::Session(Session&& other) noexcept { *this = std::move(other); }

// Takes over the ids and leaves other with zero pids and no transport, so its destructor does
// nothing and the driver is not stopped under the new owner. Elements, contexts and actions made
// earlier still point at the old object and must not be used after a move.
Session& Session::operator=(Session&& other) noexcept {
  base_url = std::move(other.base_url);
  id = std::exchange(other.id, {});
  driver_pid = std::exchange(other.driver_pid, 0);
  browser_pid = std::exchange(other.browser_pid, 0);
  transport = std::move(other.transport);
  return *this;
}

Session::~Session() { quit(*this); }

std::unique_ptr<Session> start(const ChromeOptions& chrome, const DriverOptions& driver) {
  auto session = std::make_unique<Session>();
  session->transport = std::make_unique<Session::Transport>();
  const auto running = running_driver_port();
  const bool jailed = !running && start_jailed_driver(*session, chrome, driver);
  if (running) {
    attach_to_running_driver(
        *session, *running, std::chrono::duration_cast<std::chrono::seconds>(driver.start_timeout));
  } else if (!jailed) {
    start_driver(*session, driver);
  }

  json chrome_options = {{"args", chrome.args}};
  // From its jail ChromeDriver can reach Chrome only over the pipes it hands over, never a port.
  if (jailed && std::find(chrome.args.begin(), chrome.args.end(), "--remote-debugging-pipe") ==
                    chrome.args.end()) {
    chrome_options["args"].push_back("--remote-debugging-pipe");
  }
  if (jailed) {
    chrome_options["binary"] = session->transport->jail->browser_stand_in().string();
  } else if (chrome.binary) {
    chrome_options["binary"] = chrome.binary->string();
  }
  const json request = {{"capabilities",
                         {{"alwaysMatch",
                           {{"browserName", "chrome"},
                            {"pageLoadStrategy", "normal"},
                            {"goog:chromeOptions", chrome_options}}}}}};
  const json created = command(*session, "POST", "/session", request);
  session->id = created.value("sessionId", "");
  if (session->id.empty()) fail(ErrorKind::kSessionNotCreated, "No session id came back.");
  const json& caps = created.contains("capabilities") ? created["capabilities"] : json();
  if (caps.is_object() && caps.contains("goog:processID") && caps["goog:processID"].is_number()) {
    session->browser_pid = caps["goog:processID"].get<platform::process::Id>();
  }
  return session;
}

// Sends nothing and records no process ids. quit, and so the destructor, still ends the browser
// session with DELETE but leaves the driver process running.
std::unique_ptr<Session> attach(const std::string& base_url, const std::string& session_id) {
  auto session = std::make_unique<Session>();
  session->transport = std::make_unique<Session::Transport>();
  session->base_url = base_url;
  session->id = session_id;
  return session;
}

void quit(Session& s) {
  if (!s.transport) return;
  const time_ledger::Frame stopping(time_ledger::Kind::kChromeStartStop, /*absorbing=*/true);
  if (!s.id.empty()) {
    try {
      command(s, "DELETE", session_path(s));
    } catch (...) {
      // already gone
    }
    s.id.clear();
  }
  // Now and then Chrome outlives DELETE /session; make sure it does not linger.
  if (platform::process::exists(s.browser_pid)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    platform::process::kill_process(s.browser_pid);
  }
  s.browser_pid = 0;
  if (s.transport->jail) {
    s.transport->jail.reset();  // the jail's group holds the driver
  } else if (s.driver_pid > 0) {
    platform::process::stop_group(s.driver_pid, std::chrono::seconds(5));
  }
  s.driver_pid = 0;
}

void navigate(Session& s, const std::string& url) {
  command(s, "POST", session_path(s) + "/url", {{"url", url}});
}
std::string current_url(Session& s) {
  return command(s, "GET", session_path(s) + "/url").get<std::string>();
}
std::string title(Session& s) {
  return command(s, "GET", session_path(s) + "/title").get<std::string>();
}
std::string page_source(Session& s) {
  return command(s, "GET", session_path(s) + "/source").get<std::string>();
}

// No match is an Error(kNoSuchElement) here; find_optional gives nullopt and find_elements an
// empty list for the same outcome.
Element find_element(const Context& c, By by, const std::string& value) {
  return to_element(*c.session,
                    command(*c.session, "POST", scope_path(c) + "/element", locator(by, value)));
}

std::vector<Element> find_elements(const Context& c, By by, const std::string& value) {
  const json found = command(*c.session, "POST", scope_path(c) + "/elements", locator(by, value));
  std::vector<Element> out;
  for (const json& reference : found) out.push_back(to_element(*c.session, reference));
  return out;
}

std::optional<Element> find_optional(const Context& c, By by, const std::string& value) {
  // "Find elements" answers an empty list where "find element" answers an error, so nothing is
  // thrown for an outcome that is an ordinary answer. Its first match is the same element.
  const json found = command(*c.session, "POST", scope_path(c) + "/elements", locator(by, value));
  if (!found.is_array() || found.empty()) return std::nullopt;
  return to_element(*c.session, found.front());
}

namespace {

// Whether a pointer pressed at the element's centre lands on it: it has a box, it is in view
// (scrolled there when it is not, as Element Click would), and the element found at that point
// is the element or inside it. An option of a closed drop-down has no box of its own. Anything
// else is left to Element Click, which reports it as WebDriver does.
constexpr const char* kPointerLandsScript = R"(
  const e = arguments[0];
  if (!e.isConnected || e.tagName === 'OPTION') return false;
  let box = e.getClientRects()[0];
  if (!box || box.width === 0 || box.height === 0) return false;
  if (box.top < 0 || box.left < 0 || box.bottom > innerHeight || box.right > innerWidth) {
    e.scrollIntoView({block: 'end', inline: 'nearest'});
    box = e.getClientRects()[0];
  }
  const x = box.left + box.width / 2, y = box.top + box.height / 2;
  if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) return false;
  const hit = document.elementFromPoint(x, y);
  return !!hit && (hit === e || e.contains(hit));)";

}  // namespace

void click(const Element& e) {
  // A person's click is a press and a release over the element. Sent as one pointer sequence it
  // costs a tenth of Element Click, whose own hit test and waits made clicks the largest
  // WebDriver cost of a run; the events are the browser's own (trusted) either way.
  if (execute_script(*e.session, kPointerLandsScript, {element_arg(e)}) == true) {
    const json pointer{{"type", "pointer"},
                       {"id", "mouse"},
                       {"parameters", {{"pointerType", "mouse"}}},
                       {"actions",
                        {{{"type", "pointerMove"},
                          {"duration", 0},
                          {"origin", element_arg(e)},
                          {"x", 0},
                          {"y", 0}},
                         {{"type", "pointerDown"}, {"button", 0}},
                         {{"type", "pointerUp"}, {"button", 0}}}}};
    command(*e.session, "POST", session_path(*e.session) + "/actions",
            {{"actions", json::array({pointer})}});
    return;
  }
  command(*e.session, "POST", element_path(e) + "/click");
}
void clear(const Element& e) { command(*e.session, "POST", element_path(e) + "/clear"); }
void send_keys(const Element& e, std::string_view text) {
  command(*e.session, "POST", element_path(e) + "/value", {{"text", std::string(text)}});
}
std::string text(const Element& e) {
  return command(*e.session, "GET", element_path(e) + "/text").get<std::string>();
}
std::optional<std::string> attribute(const Element& e, const std::string& name) {
  const json value = command(*e.session, "GET", element_path(e) + "/attribute/" + name);
  if (value.is_null()) return std::nullopt;
  return value.is_string() ? value.get<std::string>() : value.dump();
}
std::string computed_role(const Element& e) {
  return command(*e.session, "GET", element_path(e) + "/computedrole").get<std::string>();
}
std::string computed_label(const Element& e) {
  return command(*e.session, "GET", element_path(e) + "/computedlabel").get<std::string>();
}
json cdp(Session& s, const std::string& method, const json& params) {
  return command(s, "POST", session_path(s) + "/goog/cdp/execute",
                 {{"cmd", method}, {"params", params}});
}
json property(const Element& e, const std::string& name) {
  return command(*e.session, "GET", element_path(e) + "/property/" + name);
}
bool is_selected(const Element& e) {
  return command(*e.session, "GET", element_path(e) + "/selected").get<bool>();
}
bool is_displayed(const Element& e) {
  // The legacy endpoint still answers and runs ChromeDriver's own visibility atom.
  return command(*e.session, "GET", element_path(e) + "/displayed").get<bool>();
}
bool is_enabled(const Element& e) {
  return command(*e.session, "GET", element_path(e) + "/enabled").get<bool>();
}
std::string tag_name(const Element& e) {
  return command(*e.session, "GET", element_path(e) + "/name").get<std::string>();
}

json execute_script(Session& s, const std::string& script, const std::vector<json>& args) {
  return command(s, "POST", session_path(s) + "/execute/sync",
                 {{"script", script}, {"args", args}});
}
json execute_script(Session& s, const std::string& script) { return execute_script(s, script, {}); }
// Wraps an element so that a script receives the DOM node itself; as_element does the reverse for
// a node that a script returns.
json element_arg(const Element& e) { return {{std::string(kElementKey), e.id}}; }
std::optional<Element> as_element(Session& s, const json& value) {
  if (!value.is_object() || !value.contains(kElementKey)) return std::nullopt;
  return to_element(s, value);
}

std::vector<std::string> window_handles(Session& s) {
  return command(s, "GET", session_path(s) + "/window/handles").get<std::vector<std::string>>();
}
std::string current_window(Session& s) {
  return command(s, "GET", session_path(s) + "/window").get<std::string>();
}
void switch_to_window(Session& s, const std::string& handle) {
  command(s, "POST", session_path(s) + "/window", {{"handle", handle}});
}
// The session has no current window afterwards, so call switch_to_window before the next page
// command, which would otherwise fail with kNoSuchWindow.
void close_window(Session& s) { command(s, "DELETE", session_path(s) + "/window"); }
void maximize_window(Session& s) { command(s, "POST", session_path(s) + "/window/maximize"); }
void set_window_size(Session& s, int width, int height) {
  command(s, "POST", session_path(s) + "/window/rect", {{"width", width}, {"height", height}});
}

std::string screenshot_png(Session& s) {
  return base64_decode(command(s, "GET", session_path(s) + "/screenshot").get<std::string>());
}

void save_screenshot(Session& s, const std::filesystem::path& path) {
  // Taken before the file is opened, so a failed capture neither creates a file nor empties an
  // existing one.
  const std::string png = screenshot_png(s);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  if (!out) fail(ErrorKind::kIo, "Could not write the screenshot " + path.string());
}

// The queue is shared, so copies of an Actions add to the same pending list, and perform on one of
// them empties it for all.
Actions make_actions(Session& s) {
  return Actions{.session = &s, .queue = std::make_shared<Actions::Queue>()};
}

namespace {

// Every tick has one action per source; the idle source pauses, which keeps their order.
void queue_pointer(Actions::Queue& q, json action) {
  q.pointer.push_back(std::move(action));
  q.keyboard.push_back({{"type", "pause"}, {"duration", 0}});
}
void queue_key(Actions::Queue& q, json action) {
  q.keyboard.push_back(std::move(action));
  q.pointer.push_back({{"type", "pause"}, {"duration", 0}});
}

}  // namespace

// Offsets 0 and 0 with an element as the origin mean the middle of that element, not its corner.
Actions& Actions::move_to_element(const Element& e) {
  queue_pointer(
      *queue,
      {{"type", "pointerMove"}, {"duration", 100}, {"origin", element_arg(e)}, {"x", 0}, {"y", 0}});
  return *this;
}

// Presses and releases wherever the pointer is, in two ticks; queue move_to_element first to
// choose the target.
Actions& Actions::click() {
  queue_pointer(*queue, {{"type", "pointerDown"}, {"button", 0}});
  queue_pointer(*queue, {{"type", "pointerUp"}, {"button", 0}});
  return *this;
}

// The key stays down until a key_up for it is performed, even across separate calls of perform.
// This is how a modifier is held around other keys.
Actions& Actions::key_down(std::string_view key) {
  queue_key(*queue, {{"type", "keyDown"}, {"value", std::string(key)}});
  return *this;
}

Actions& Actions::key_up(std::string_view key) {
  queue_key(*queue, {{"type", "keyUp"}, {"value", std::string(key)}});
  return *this;
}

Actions& Actions::send_keys(std::string_view text) {
  // Goes by character and not by byte, so "né" queues 4 ticks: down and up for each of the two
  // letters.
  for (const std::string& c : support::utf8::characters(text)) key_down(c).key_up(c);
  return *this;
}

// Queued on the pointer side. A span above zero makes that source count as active, so perform
// sends it and the wait also takes place between typed keys.
Actions& Actions::pause(std::chrono::milliseconds span) {
  queue_pointer(*queue, {{"type", "pause"}, {"duration", span.count()}});
  return *this;
}

namespace {

// A source that only waits out the other's ticks: ChromeDriver takes a third less time for a
// typed key without one.
bool idle(const json& actions) {
  // True for an empty list as well. A pause with a duration above zero is real waiting and does
  // not count as idle.
  return std::all_of(actions.begin(), actions.end(), [](const json& action) {
    return action.value("type", "") == "pause" && action.value("duration", 0) == 0;
  });
}

}  // namespace

void Actions::perform() {
  if (queue->pointer.empty() && queue->keyboard.empty()) return;
  json sources = json::array();
  // After send_keys("ab") the pointer list holds 4 pauses of zero length and is left out, and only
  // the 4 keyboard actions are sent. When both sources are active both lists go out whole, which
  // keeps their ticks aligned.
  if (!idle(queue->pointer)) {
    sources.push_back({{"type", "pointer"},
                       {"id", "mouse"},
                       {"parameters", {{"pointerType", "mouse"}}},
                       {"actions", queue->pointer}});
  }
  if (!idle(queue->keyboard)) {
    sources.push_back({{"type", "key"}, {"id", "keyboard"}, {"actions", queue->keyboard}});
  }
  // Cleared first: a failed perform must not resend its keys with the next one.
  queue->pointer = json::array();
  queue->keyboard = json::array();
  // Reached when only pauses of zero length were queued; there is nothing to do, so no command is
  // sent.
  if (sources.empty()) return;
  command(*session, "POST", session_path(*session) + "/actions", {{"actions", sources}});
}

}  // namespace corvane::browser::webdriver
