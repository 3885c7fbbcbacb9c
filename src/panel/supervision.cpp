#include "panel/supervision.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "browser/driver_manager.h"
#include "browser/open_chrome.h"
#include "core/error.h"
#include "panel/notifier.h"
#include "panel/pdf_text.h"
#include "panel/run_words.h"
#include "panel/settings_api.h"
#include "platform/process.h"
#include "settings/sections.h"
#include "settings/table.h"
#include "settings/validator.h"
#include "store/answer_memory.h"
#include "store/run_lock.h"
#include "store/runctl.h"
#include "support/autostart.h"
#include "support/files.h"
#include "support/http.h"
#include "support/json_file.h"
#include "support/json_input.h"
#include "support/product.h"
#include "support/text.h"

namespace corvane::panel::supervision {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::mutex g_bot_lock;
platform::process::Id g_bot_pid = 0;  // the tracked bot; 0 when none
bool g_checking = false;              // the tracked process is the page check, not a run
std::chrono::steady_clock::time_point g_autostart_checked{};
bool g_autostart_ever = false;

fs::path log_path() { return support::product::current().DATA_DIR / ".bot_run.log"; }
fs::path pid_path() { return support::product::current().DATA_DIR / ".bot_run.pid"; }

void remove_pid_file() {
  std::error_code ec;
  fs::remove(pid_path(), ec);
}

// How long a stopped bot may take to close Chrome before it is forced: its DELETE of the
// WebDriver session waits up to 10 s and ChromeDriver's end 2 s more (bot/cycles.cpp). Forcing
// it earlier loses nothing now (ChromeDriver and Chrome end with the bot), but its last lines.
constexpr auto kStopGrace = std::chrono::seconds(13);

// Requires g_bot_lock. A bot this panel did not start (the panel before it was killed or closed
// while it ran) is found through the lock it holds, and looked after as this panel's own.
bool running_locked() {
  if (g_bot_pid == 0) {
    const auto holder = store::run_lock::holder();
    if (!holder || holder->pid <= 0 || holder->pid == platform::process::current_id()) return false;
    g_bot_pid = holder->pid;
    g_checking = holder->kind == store::run_lock::Kind::kPageCheck;
  }
  if (platform::process::is_running(g_bot_pid)) return true;
  g_bot_pid = 0;
  remove_pid_file();
  return false;
}

// Requires g_bot_lock.
void terminate_locked() {
  if (g_bot_pid != 0 && platform::process::is_running(g_bot_pid)) {
    platform::process::stop_group(g_bot_pid, kStopGrace);
  }
  g_bot_pid = 0;
}

fs::path own_executable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) fail(ErrorKind::kIo, "Could not find this program's own file: " + ec.message());
  return exe;
}

// Requires g_bot_lock. Starts this executable with `flag` in a session of its own, its output in
// the run log; the error's text when it could not start.
std::optional<std::string> spawn_locked(const char* flag, bool checking) {
  try {
    { std::ofstream truncate(log_path(), std::ios::binary | std::ios::trunc); }
    g_bot_pid = platform::process::spawn({own_executable().string(), flag},
                                         {.working_dir = support::product::current().DATA_DIR,
                                          .output = log_path(),
                                          .new_session = true});
  } catch (const std::exception& e) {
    return e.what();
  }
  g_checking = checking;
  try {
    support::files::write_file_atomic(pid_path(), std::to_string(g_bot_pid));
  } catch (...) {
    // Only a record for outside tools: the start itself succeeded.
  }
  return std::nullopt;
}

std::string text_of(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

std::string trimmed_text(const Json& config, const char* section, const char* key) {
  const auto s = config.find(section);
  if (s == config.end() || !s->is_object()) return "";
  const auto v = s->find(key);
  return v == s->end() ? "" : std::string(support::text::trim(text_of(*v)));
}

bool resume_uploaded(const Json& overlay) {
  const std::string path = trimmed_text(overlay, "questions", "default_resume_path");
  if (path.empty()) return false;
  fs::path file(path);
  if (file.is_relative()) file = support::product::current().DATA_DIR / file;
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

// Whether a setting the readiness list names is still blank, or holds what the bot's start-up
// check would refuse.
bool not_ready(const settings::Setting& setting, const Json& config) {
  Json value;
  if (const auto section = config.find(std::string(setting.section)); section != config.end()) {
    value = section->value(std::string(setting.key), Json());
  }
  if (value.is_string()) value = std::string(support::text::trim(value.get<std::string>()));
  if (settings::blank(value)) return true;  // null and other kinds: the check refuses them
  try {
    settings::validator::check_setting(setting, value);
    return false;
  } catch (const Error&) {
    return true;
  }
}

Json item(std::string field, std::string message) {
  return Json{{"field", field.empty() ? Json() : Json(std::move(field))},
              {"message", std::move(message)}};
}

std::optional<std::string> browser_problem(const Json& effective) {
  try {
    const Json& settings = effective.at("settings");
    const auto auto_manage = settings.find("auto_manage_driver");
    return browser::driver_manager::readiness_problem(
        auto_manage == settings.end() || !auto_manage->is_boolean() || auto_manage->get<bool>());
  } catch (...) {
    return std::nullopt;  // a search that cannot run must not block the user
  }
}

// The sentences for the user's files that are there but cannot be read.
std::vector<std::string> damaged_files() {
  std::vector<std::string> found;
  if (const auto problem = settings::user_config_problem()) found.push_back(*problem);
  for (std::string& problem : store::answer_memory::problems()) found.push_back(std::move(problem));
  return found;
}

// What stands before a start: a file of the user's that cannot be read comes first (the bot
// would refuse it, and a save would be refused too), then what is still to be filled in.
Json setup_problems(const std::vector<std::string>& damaged) {
  Json missing = Json::array();
  for (const std::string& problem : damaged) missing.push_back(item("", problem));
  for (Json& entry :
       missing_setup(settings_api::effective_config(), settings::load_user_config())) {
    missing.push_back(std::move(entry));
  }
  return missing;
}

// The pause as the dashboard shows it: its words, whether a restart can help, and its time for
// the page to show in the person's own format.
Json pause_reply(const std::optional<store::runctl::Pause>& pause) {
  if (!pause) return Json();
  const run_words::Words words = run_words::pause(*pause);
  return Json{{"reason", store::runctl::spelling(pause->reason)},
              {"applied", pause->applied},
              {"at", pause->at},
              {"title", words.title},
              {"text", words.text},
              {"restart", words.restart}};
}

Json waiting_reply(const std::optional<store::runctl::Waiting>& waiting) {
  if (!waiting) return Json();
  const run_words::Words words = run_words::waiting(*waiting);
  return Json{{"reason", store::runctl::spelling(waiting->reason)},
              {"since", waiting->since},
              {"title", words.title},
              {"text", words.text}};
}

}  // namespace

Json missing_setup(const Json& effective, const Json& overlay) {
  Json missing = Json::array();
  if (!resume_uploaded(overlay)) {
    // Where no résumé text can be read, the profile is the person's to type: say so up front.
    missing.push_back(item("questions.default_resume_path",
                           reads_pdf_text() ? "Upload your resume (Get started tab)"
                                            : "Upload your resume (Get started tab), then fill in "
                                              "the Profile tab yourself: on Windows Corvane "
                                              "cannot read the text of a PDF"));
  }
  for (const settings::Setting& setting : settings::table()) {
    if (setting.readiness.empty() || !not_ready(setting, effective)) continue;
    // First and last name share one line, which takes the user to the first of them.
    const std::string message(setting.readiness);
    if (!missing.empty() && missing.back()["message"] == message) continue;
    missing.push_back(item(setting.field(), message));
  }
  if (const auto problem = browser_problem(effective)) missing.push_back(item("", *problem));
  return missing;
}

Reply start() {
  store::runctl::clear_pause();
  store::runctl::clear_ask();
  store::runctl::clear_waiting();
  const auto missing = setup_problems(damaged_files());
  if (!missing.empty()) {
    return json_reply(
        400, Json{{"running", false}, {"error", "Finish setting up first."}, {"missing", missing}});
  }
  const std::lock_guard lock(g_bot_lock);
  if (running_locked() && g_checking) {
    return json_reply(409, Json{{"running", false},
                                {"error",
                                 "LinkedIn's pages are being checked. Start the bot "
                                 "when the check has finished, in a minute or two."}});
  }
  if (running_locked()) {
    return json_reply(
        200,
        Json{{"running", true}, {"pid", g_bot_pid}, {"message", "The tool is already running."}});
  }
  if (const auto failure = spawn_locked("--run-bot", false)) {
    return json_reply(500, Json{{"running", false}, {"error", *failure}});
  }
  return json_reply(200, Json{{"running", true}, {"pid", g_bot_pid}});
}

Reply start_page_check() {
  const std::lock_guard lock(g_bot_lock);
  if (running_locked()) {
    return json_reply(409, Json{{"running", g_checking},
                                {"error", g_checking ? "The page check is already running."
                                                     : "The bot is running. Stop it first: the "
                                                       "check and a run can't share Chrome."}});
  }
  if (const auto failure = spawn_locked("--check-pages", true)) {
    return json_reply(500, Json{{"running", false}, {"error", *failure}});
  }
  return json_reply(200, Json{{"running", true}});
}

Reply page_check() {
  bool running = false;
  {
    const std::lock_guard lock(g_bot_lock);
    running = running_locked() && g_checking;
  }
  Json reply{{"running", running}, {"checked_at", Json()}, {"items", Json::array()}};
  std::error_code ec;
  if (!fs::exists(store::runctl::page_check_path(), ec)) return json_reply(200, reply);
  try {
    const Json found = support::json_file::read_object(store::runctl::page_check_path());
    reply["checked_at"] = found.value("checked_at", Json());
    reply["items"] = found.value("items", Json::array());
    if (found.contains("error")) reply["error"] = found["error"];
    if (found.contains("language")) reply["language"] = found["language"];
  } catch (const std::exception& e) {
    reply["error"] = "The last check's result could not be read: " + std::string(e.what());
  }
  return json_reply(200, reply);
}

platform::process::Id running_run_pid() {
  const std::lock_guard lock(g_bot_lock);
  return running_locked() && !g_checking ? g_bot_pid : 0;
}

Reply stop() {
  const std::lock_guard lock(g_bot_lock);
  if (running_locked() && !g_checking) notifier::run_stopped_by_person();
  terminate_locked();
  remove_pid_file();
  return json_reply(200, Json{{"running", false}});
}

Reply status() {
  const std::lock_guard lock(g_bot_lock);
  const bool running = running_locked();
  sync_autostart(false);
  Json reply{{"running", running}, {"pid", running ? Json(g_bot_pid) : Json()}};
  Json ask = running ? store::runctl::pending().value_or(Json()) : Json();
  // The job's link comes from the page the bot read: only a web address becomes a link.
  if (ask.is_object() && !support::http::is_web_link(support::json_file::text_member(ask, "link")))
    ask["link"] = "";
  reply["ask"] = std::move(ask);
  reply["paused"] = running ? Json() : pause_reply(store::runctl::paused());
  reply["waiting"] = running ? waiting_reply(store::runctl::waiting()) : Json();
  return json_reply(200, reply);
}

Reply logs(const std::string& offset_text) {
  long long offset = 0;
  try {
    std::size_t used = 0;
    offset = std::stoll(offset_text, &used);
    if (used != offset_text.size() || offset < 0) offset = 0;
  } catch (...) {
    offset = 0;
  }
  std::error_code ec;
  if (!fs::exists(log_path(), ec))
    return json_reply(200, Json{{"content", ""}, {"next_offset", 0}});
  std::ifstream in(log_path(), std::ios::binary);
  in.seekg(0, std::ios::end);
  const long long size = in ? static_cast<long long>(in.tellg()) : -1;
  if (!in || size < 0) {
    return json_reply(200, Json{{"content", ""},
                                {"next_offset", offset},
                                {"error", "The run log could not be read."}});
  }
  if (offset > size) offset = 0;  // a new start truncated the log
  in.seekg(offset);
  std::string bytes(static_cast<std::size_t>(size - offset), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return json_reply(200, Json{{"content", support::text::to_valid_utf8(bytes)},
                              {"next_offset", offset + static_cast<long long>(bytes.size())}});
}

Reply ready() {
  const auto damaged = damaged_files();
  const auto missing = setup_problems(damaged);
  // Also apart, for the page to say at its top: a form of empty fields must not look like a
  // profile that was lost.
  // What a run can do but the person should know first; none of it stops a start.
  Json warnings = Json::array();
  if (const auto warning = browser::open_chrome::reachable_driver_warning()) {
    warnings.push_back(*warning);
  }
  return json_reply(200, Json{{"ready", missing.empty()},
                              {"missing", missing},
                              {"damaged", damaged},
                              {"warnings", warnings}});
}

Reply ask(const std::string& body_text) {
  Json body = support::json_input::parse<Json>(body_text);
  if (body.is_discarded() || !body.is_object()) body = Json::object();
  const auto field = [&](const char* name) {
    const auto it = body.find(name);
    if (it == body.end() || it->is_null() || (it->is_boolean() && !it->get<bool>())) {
      return std::string();
    }
    return text_of(*it);
  };
  try {
    if (!store::runctl::answer(field("id"), field("decision"))) {
      return error_reply(409, "That application isn't waiting any more.");
    }
  } catch (const std::exception& e) {
    return error_reply(500, e.what());
  }
  return json_reply(200, Json{{"ok", true}});
}

bool is_running() {
  const std::lock_guard lock(g_bot_lock);
  return running_locked();
}

void stop_for_shutdown() {
  const std::lock_guard lock(g_bot_lock);
  terminate_locked();
  remove_pid_file();
}

void sync_autostart_soon() {
  std::thread([] {
    const std::lock_guard lock(g_bot_lock);  // the status poll syncs under the same lock
    sync_autostart(true);
  }).detach();
}

void sync_autostart(bool force) {
  const auto now = std::chrono::steady_clock::now();
  if (!force && g_autostart_ever && now - g_autostart_checked < std::chrono::seconds(30)) return;
  g_autostart_checked = now;
  g_autostart_ever = true;
  // Only this key is needed: no credential store lookup on the status poll.
  (void)support::autostart::sync(settings_api::settings_switch("open_at_startup", true), true);
}

}  // namespace corvane::panel::supervision
