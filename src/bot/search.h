#pragma once
// bot/search.h: opening a LinkedIn job search for one title at the configured place, setting
// every configured filter through the "All filters" panel, and finding the results' page bar.
// State: none of its own (it reads the run state's current search values). Threads: the bot's
// main thread.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bot/run_state.h"
#include "browser/webdriver.h"

namespace corvane::bot::search {

// The search address for one title (and the normalised place, when one is set).
std::string search_url(const bot::RunState& run, const std::string& term);

// The place a results page's title names ("… jobs in Berlin, Germany | LinkedIn"), or the typed
// place as it was normalised when the title names none.
std::string place_shown_in_title(std::string_view page_title, std::string_view typed_place);

// Makes sure the place took effect, typing it when LinkedIn dropped it from the address.
void set_search_location(const bot::RunState& run, browser::webdriver::Session& driver);

// 0 when `gap` < 1, else 1.
int recommended_filter_wait(long long gap);

// set_search_location, then every configured filter. Errors of the first reach the caller; a
// failure among the filters is explained in a dialog and the search goes on.
void apply_filters(bot::RunState& run, browser::webdriver::Session& driver,
                   browser::webdriver::Actions& actions);

// The page bar and the current page number; both nullopt (with a warning) when there is none.
std::pair<std::optional<browser::webdriver::Element>, std::optional<int>> get_page_info(
    browser::webdriver::Session& driver);

}  // namespace corvane::bot::search
