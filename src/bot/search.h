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

// Where a results page stands among the pages of its search.
struct PageInfo {
  std::optional<browser::webdriver::Element> bar;  // the page bar
  std::optional<int> current;                      // the page open now
  std::optional<int> last;  // the number of pages, where the bar says "Page 2 of 40"
};

// The page bar and the current page; all nullopt (with a warning) when there is none. Throws
// only when the browser is gone.
PageInfo get_page_info(browser::webdriver::Session& driver);

// The control that opens the page after `page.current`: its own button or link, else the bar's
// Next; nullopt on the last page. `page` has a bar and a current page.
std::optional<browser::webdriver::Element> next_page_control(const PageInfo& page);

// The page and the number of pages a page bar's text or name gives: "2", "Page 2" and "Page 2 of
// 40" (the last with the number of pages).
std::pair<std::optional<int>, std::optional<int>> page_numbers(std::string_view text);

}  // namespace corvane::bot::search
