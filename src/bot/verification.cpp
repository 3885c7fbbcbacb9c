#include "bot/verification.h"

#include <cstdlib>

#include "core/clock.h"
#include "core/error.h"
#include "store/runctl.h"
#include "support/logger.h"

namespace corvane::bot::verification {
namespace {

std::string_view path_of(std::string_view url) {
  const auto scheme = url.find("://");
  const auto start = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  if (start == std::string_view::npos) return "/";
  const auto end = url.find_first_of("?#", start);
  return url.substr(start, end == std::string_view::npos ? url.npos : end - start);
}

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Reads the address once a second until it leaves the check or patience runs out.
bool wait_for_person(RunState& run, const std::string& check_url, bool by_title_only) {
  const auto since = clock::now();
  while (clock::now() - since < kSecurityCheckPatience) {
    if (run.stop_now) return false;
    clock::sleep_for(std::chrono::seconds(1));
    const std::string url = browser::webdriver::current_url(*run.driver);
    const bool still = by_title_only ? url == check_url : is_security_check(url, "");
    if (!still) return true;
  }
  return false;
}

}  // namespace

bool is_security_check(std::string_view url, std::string_view title) {
  if (title == "Security Verification") return true;
  const std::string_view path = path_of(url);
  if (path.starts_with("/checkpoint/rp/")) return false;
  return path.starts_with("/checkpoint/") || path == "/authwall" || path.starts_with("/authwall/");
}

bool has_display() { return set("DISPLAY") || set("WAYLAND_DISPLAY"); }

bool wait_if_checked(RunState& run, bool read_title, std::string_view resume_url) {
  browser::webdriver::Session& driver = *run.driver;
  std::string url = browser::webdriver::current_url(driver);
  const bool by_address = is_security_check(url, "");
  if (!by_address && !(read_title && is_security_check(url, browser::webdriver::title(driver)))) {
    return true;
  }
  if (run.config->settings.run_in_background) {
    if (!has_display() || !run.show_window || !run.show_window(url)) {
      support::logger::log_each(std::string(kNobodyCanSeeLine));
      run.stop_now = true;
      run.run_note.ended = store::runctl::RunEnd::kError;
      return false;
    }
    support::logger::log_each("Opened a Chrome window for LinkedIn's check.");
  }
  support::logger::log_each(std::string(kWaitingLine));
  store::runctl::set_waiting(store::runctl::WaitReason::kSecurityCheck);
  const bool finished = wait_for_person(run, url, !by_address);
  store::runctl::clear_waiting();
  if (!finished) {
    if (!run.stop_now) {
      support::logger::log_each(
          "LinkedIn's check wasn't finished within " +
          std::to_string(kSecurityCheckPatience.count()) +
          " minutes, so the run has ended. Finish the check in the Chrome window (or sign in to "
          "LinkedIn there), then press Start again.");
    }
    run.stop_now = true;
    run.run_note.ended = store::runctl::RunEnd::kError;
    return false;
  }
  support::logger::log_each("LinkedIn's check is done; the bot goes on where it was.");
  if (!resume_url.empty() && browser::webdriver::current_url(*run.driver) != resume_url) {
    browser::webdriver::navigate(*run.driver, std::string(resume_url));
  }
  return true;
}

}  // namespace corvane::bot::verification
