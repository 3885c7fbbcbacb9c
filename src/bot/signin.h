#pragma once
// bot/signin.h: signing the bot's Chrome window in to LinkedIn (with the stored account, the
// remembered-account button, or by waiting for the person) and keeping the bot on a live window
// when its tab disappears.
// State: none of its own. Threads: the bot's main thread.

#include <functional>
#include <optional>
#include <string>

#include "browser/page_map.h"
#include "browser/webdriver.h"
#include "settings/sections.h"

namespace corvane::bot::signin {

// Reads the current page only; never navigates and never waits.
bool is_signed_in(browser::webdriver::Session& driver);

// Returns when the window is signed in, or when the person confirmed or skipped the wait.
void sign_in(const settings::Snapshot& config, browser::webdriver::Session& driver);

// Types `text` into the first displayed match of the field (hidden copies never get it).
// Throws Error(kPageChanged) when none shows within `seconds`.
void fill_visible_input(browser::webdriver::Session& driver, browser::page_map::Thing field,
                        const std::string& text, double seconds = 5.0);

// Waits for a manual sign-in: a reminder once a minute without a terminal, alerts with one.
void manual_login_retry(const std::function<bool()>& is_logged_in, int limit = 2);

// Moves to another window when the working tab is gone, and returns that window's handle (nullopt
// when the working tab is alive). Throws Error(kNoSuchWindow) "Chrome has no windows left" when
// none is left; other errors reach the caller.
std::optional<std::string> recover_window(browser::webdriver::Session& driver);

// The sample account of the settings template, which counts as no account.
bool is_sample_account(std::string_view username, std::string_view password);

}  // namespace corvane::bot::signin
