/*
 * Signs the bot in to LinkedIn, either by typing the saved credentials or by waiting while the
 * person does it in Chrome, and moves the session to another tab when its own was closed.
 * sign_in() opens the login page and picks the way; with no usable credentials, or when the feed
 * does not open in time, it hands over to manual_login_retry(), which polls is_signed_in(). A
 * security check ends sign_in() early without an error, so its return alone does not prove that
 * the session is signed in.
 */
#include "bot/signin.h"

#include <unistd.h>

#include "bot/verification.h"
#include "browser/clickers_and_finders.h"
#include "core/clock.h"
#include "core/error.h"
#include "platform/dialogs.h"
#include "settings/sections.h"
#include "store/runctl.h"
#include "support/logger.h"
#include "support/product.h"
#include "support/text.h"

namespace corvane::bot::signin {
namespace {

namespace cf = browser::clickers_and_finders;
using browser::page_map::Thing;

}  // namespace

bool is_sample_account(std::string_view username, std::string_view password) {
  return support::text::trim(username) == "username@example.com" &&
         support::text::trim(password) == "example_password";
}

// One sign of a signed-out page is enough for false, and a page with none of them counts as signed
// in. The button lookup goes through page_map::find(), so a check that gets that far also adds to
// that thing's tally.
bool is_signed_in(browser::webdriver::Session& driver) {
  if (browser::webdriver::current_url(driver).rfind(support::product::linkedin_url() + "/feed",
                                                    0) == 0)
    return true;
  if (cf::try_link_text(driver, "Sign in")) return false;
  if (browser::page_map::find(driver, Thing::kSignInButton)) return false;
  if (cf::try_link_text(driver, "Join now")) return false;
  support::logger::log_each("Didn't find Sign in link, so assuming user is logged in!");
  return true;
}

void fill_visible_input(browser::webdriver::Session& driver, Thing field_thing,
                        const std::string& text, double seconds) {
  const auto field = browser::page_map::wait_for(driver, field_thing, seconds, /*displayed=*/true);
  if (!field) fail(ErrorKind::kPageChanged, browser::page_map::missing_sentence(field_thing));
  // Emptied first, so that text already in the field does not end up joined to the typed value.
  browser::webdriver::clear(*field);
  cf::human_type(*field, text);
}

void manual_login_retry(const std::function<bool()>& is_logged_in, int limit) {
  // The panel tells the person, and a notification calls them, while this waits for them.
  struct Waiting {
    // Tied to the object's lifetime, so the waiting mark is cleared on a normal end, on the early
    // return and when is_logged_in() throws. It is created inside the loop, so a session that is
    // already signed in never sets it.
    Waiting() { store::runctl::set_waiting(store::runctl::WaitReason::kSignIn); }
    ~Waiting() { store::runctl::clear_waiting(); }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
  };
  std::optional<Waiting> waiting;
  int count = 0;
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  while (!is_logged_in()) {
    if (!waiting) waiting.emplace();
    // Without a terminal each round lasts about 5 seconds, so 12 rounds repeat this line about
    // once a minute.
    if (count % 12 == 0)
      support::logger::log_each("Waiting for you to log into LinkedIn in the Chrome window...");
    // This branch shows no dialog and ignores `limit`: it ends only when is_logged_in() gives true
    // or throws.
    if (!terminal) {
      ++count;
      clock::sleep_for(std::chrono::seconds(5));
      continue;
    }
    const bool confirm_wording = count <= limit;
    const std::string button = confirm_wording ? "Confirm Login" : "Skip Confirmation";
    const std::string text =
        confirm_wording
            ? "After you successfully Log In, please click \"Confirm Login\" button below."
            : "If you're seeing this message even after you logged in, Click \"Skip "
              "Confirmation\". Seems like auto login confirmation failed!";
    const auto pressed = platform::dialogs::confirm(text, "Login Required", {button});
    ++count;
    // `count` has already been raised here: with a limit of 2, the third dialog makes it 3, and a
    // press on it ends the wait without a confirmed login.
    if (pressed == button && count > limit) return;
    if (!pressed && !platform::dialogs::interactive()) {
      // A hidden run with a terminal suppresses the alert; pace the checks instead.
      clock::sleep_for(std::chrono::seconds(5));
    }
  }
}

void sign_in(const settings::Snapshot& config, browser::webdriver::Session& driver) {
  browser::webdriver::navigate(driver, support::product::linkedin_url() + "/login");
  const std::string username = config->secrets.username;
  const std::string password = config->secrets.password;
  const auto signed_in = [&] { return is_signed_in(driver); };
  // Trimming serves this test only; the values are typed later exactly as they were saved.
  if (support::text::trim(username).empty() || support::text::trim(password).empty() ||
      is_sample_account(username, password)) {
    support::logger::log_each(
        ">>> Please log into LinkedIn in the Chrome window that just opened. <<<");
    support::logger::log_each(
        "    The app will continue automatically once you're logged in, and remembers the login "
        "next time.");
    manual_login_retry(signed_in, 2);
    return;
  }
  std::string first_error;
  // The "Forgot password?" link stands for a loaded form. If it or the Sign in button can't be
  // had, the outer catch tries the remembered account instead.
  try {
    (void)browser::page_map::need(driver, Thing::kForgotPasswordLink, 5);
    // Each field has its own try, so a missing one is logged and the rest of the form is still
    // attempted.
    try {
      fill_visible_input(driver, Thing::kEmailField, username);
    } catch (const std::exception& e) {
      support::logger::log_warning("Couldn't find username field. {}", e.what());
    }
    try {
      fill_visible_input(driver, Thing::kPasswordField, password);
    } catch (const std::exception& e) {
      support::logger::log_warning("Couldn't find password field. {}", e.what());
    }
    if (!cf::wait_click(driver, Thing::kSignInButton, 5)) {
      fail(ErrorKind::kNoSuchElement, "No visible Sign in button on the login page");
    }
  } catch (const std::exception& e) {
    first_error = e.what();
    try {
      browser::webdriver::click(browser::page_map::need(driver, Thing::kRememberedAccount, 5));
    } catch (const std::exception& second) {
      support::logger::log_warning("Couldn't Login! {} {}", first_error, second.what());
    }
  }
  try {
    const bool signed_in_now = browser::webdriver::wait_until(
        [&]() -> std::optional<bool> {
          const std::string url = browser::webdriver::current_url(driver);
          if (url.find(support::product::linkedin_url() + "/feed") != std::string::npos) {
            return true;
          }
          // The person finishes the check; the caller waits for it.
          if (verification::is_security_check(url, "")) return false;
          // An empty result keeps the wait polling, while true or false ends it at once.
          return std::nullopt;
        },
        std::chrono::seconds(5), "the LinkedIn feed");
    if (!signed_in_now) return;
    support::logger::log_each("Login successful!");
  } catch (const Error& e) {
    // Only a timeout leads to the manual way; other errors, such as a closed window, reach the
    // caller.
    if (e.kind != ErrorKind::kTimeout) throw;
    support::logger::log_warning(
        "Seems like login attempt failed! Possibly due to wrong credentials or already logged "
        "in! Try logging in manually! {}",
        e.what());
    manual_login_retry(signed_in, 2);
  }
}

// Reading the address is a cheap probe of the current tab. nullopt means that it still answers;
// otherwise the result is the handle of the tab switched to, for a caller that keeps one.
std::optional<std::string> recover_window(browser::webdriver::Session& driver) {
  try {
    (void)browser::webdriver::current_url(driver);
    return std::nullopt;
  } catch (const Error& e) {
    if (e.kind != ErrorKind::kNoSuchWindow) throw;
  }
  const auto handles = browser::webdriver::window_handles(driver);
  if (handles.empty()) fail(ErrorKind::kNoSuchWindow, "Chrome has no windows left");
  support::logger::log_warning("The working tab was closed; continuing in another Chrome tab.");
  browser::webdriver::switch_to_window(driver, handles.back());
  return handles.back();
}

}  // namespace corvane::bot::signin
