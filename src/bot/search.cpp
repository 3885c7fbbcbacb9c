/*
 * Builds the address of a LinkedIn job search, sets its place and filters on the page, and finds
 * the way to the next page of results. The place, sort order and other replaceable values come
 * from the run state rather than the settings, so a widening pass takes effect here. apply_filters
 * settles the place first, then works through the filter panel and shows the results. For paging,
 * get_page_info reads the bar through page_numbers, and its result feeds next_page_control. A lost
 * Chrome is thrown on to the caller, while other browser errors are mostly logged and the search
 * goes on.
 */
#include "bot/search.h"

#include <tuple>
#include <vector>

#include "bot/run_state.h"
#include "browser/clickers_and_finders.h"
#include "browser/page_map.h"
#include "core/error.h"
#include "platform/dialogs.h"
#include "search/location.h"
#include "settings/sections.h"
#include "support/http.h"
#include "support/logger.h"
#include "support/product.h"
#include "support/text.h"

namespace corvane::bot::search {
namespace {

namespace cf = browser::clickers_and_finders;
using browser::webdriver::By;

constexpr const char* kCancel = ".//button[@aria-label='Cancel']";
using browser::page_map::Thing;

void click_cancel(browser::webdriver::Session& driver) { cf::try_xp(driver, kCancel); }

void pause(int w) { cf::pause_like_a_person(w); }

// The results of a typed place come with the place in the address and the page title: says
// where LinkedIn searches now, which may be wider than what was typed.
void confirm_typed_place(browser::webdriver::Session& driver, const std::string& place) {
  try {
    // An empty optional means "not yet", so the wait goes on until the address carries a place or
    // five seconds have passed.
    browser::webdriver::wait_until(
        [&]() -> std::optional<bool> {
          if (browser::webdriver::current_url(driver).find("location=") == std::string::npos)
            return std::nullopt;
          return true;
        },
        std::chrono::seconds(5), "the typed place's results");
  } catch (const Error& e) {
    // Only a timeout is settled here; other errors go to set_search_location, which decides
    // whether the run can go on.
    if (e.kind != ErrorKind::kTimeout) throw;
    support::logger::log_warning(
        "LinkedIn didn't show results for the typed place \"{}\"; it may search its own "
        "default place instead.",
        place);
    // Leaves before the log line below, which would otherwise name a place that was never
    // confirmed.
    return;
  }
  support::logger::log_each("Searching in: \"" +
                            place_shown_in_title(browser::webdriver::title(driver), place) + "\"");
}

}  // namespace

std::string search_url(const bot::RunState& run, const std::string& term) {
  std::string url = support::product::linkedin_url() + "/jobs/search/?keywords=" +
                    support::http::percent_encode(support::text::trim(term));
  const std::string& place = run.search_location;
  // A blank place adds no location parameter at all, and set_search_location then leaves the
  // page's place alone too.
  if (!support::text::trim(place).empty()) {
    url +=
        "&location=" + support::http::percent_encode(corvane::search::location::normalize(place));
  }
  return url;
}

std::string place_shown_in_title(std::string_view page_title, std::string_view typed_place) {
  // The shortest match ends at a bracket, a bar or the end of the title: "Engineer jobs in Dubai,
  // United Arab Emirates | LinkedIn" gives "Dubai, United Arab Emirates".
  if (const auto shown =
          support::text::first_group(page_title, R"(jobs in (.+?)(?:\s*\(|\s*\||\z))")) {
    return std::string(support::text::trim(*shown));
  }
  // A title without that phrase falls back to the typed place in its normalized form.
  return corvane::search::location::normalize(typed_place);
}

void set_search_location(const bot::RunState& run, browser::webdriver::Session& driver) {
  const std::string place(support::text::trim(run.search_location));
  if (place.empty()) return;
  // An address from search_url already carries the place, so nothing is typed and the place is
  // only logged.
  if (browser::webdriver::current_url(driver).find("location=") != std::string::npos) {
    support::logger::log_each(
        "Searching in: \"" + place_shown_in_title(browser::webdriver::title(driver), place) + "\"");
    return;
  }
  support::logger::log_each("Setting search location as: \"" + place + "\"");
  try {
    auto actions = browser::webdriver::make_actions(driver);
    try {
      const auto box = browser::page_map::find(driver, Thing::kLocationBox);
      cf::text_input(actions, box, place, "Search Location");
    } catch (const Error& e) {
      // A missing or stale box, or a lost browser, goes to the outer handler; the keyboard route
      // below is for a box that is there but refuses input.
      if (e.kind == ErrorKind::kNoSuchElement || e.kind == ErrorKind::kStaleElement ||
          browser::webdriver::chrome_gone(e)) {
        throw;
      }
      // The box would not take input: reach it from the keywords field instead.
      browser::webdriver::click(browser::page_map::need(driver, Thing::kKeywordsBox));
      // Two tabs are taken to lead from the keywords field to the location box, so this depends on
      // the page's focus order.
      actions.send_keys(browser::webdriver::keys::kTab)
          .send_keys(browser::webdriver::keys::kTab)
          .perform();
      // Selects the text already in the box, so that typing replaces it instead of adding to it.
      actions.key_down(browser::webdriver::keys::kControl)
          .send_keys("a")
          .key_up(browser::webdriver::keys::kControl)
          .perform();
      cf::human_type(actions, place);
      clock::sleep_for(std::chrono::seconds(2));
      actions.send_keys(browser::webdriver::keys::kEnter).perform();
      click_cancel(driver);
    }
    // Reached after either way of typing, so both are checked against the address.
    confirm_typed_place(driver, place);
  } catch (const Error& e) {
    // Without a browser there is nothing to continue with; after any other error the search keeps
    // the default place.
    if (browser::webdriver::chrome_gone(e)) throw;
    click_cancel(driver);
    support::logger::log_warning(
        "Failed to update search location, continuing with default location! {}", e.what());
  }
}

// The wait does not grow with the gap: 0 gives 0, while 1 and 20 both give 1.
int recommended_filter_wait(long long gap) { return gap < 1 ? 0 : 1; }

void apply_filters(bot::RunState& run, browser::webdriver::Session& driver,
                   browser::webdriver::Actions& actions) {
  // Stands outside the try block, so a browser lost while setting the place goes straight to the
  // caller and brings up no filter dialog.
  set_search_location(run, driver);
  try {
    const int w = recommended_filter_wait(run.config->settings.click_gap);
    // A button that never becomes clickable is turned into an Error, so it ends in the same
    // handler as the other failures below.
    if (!cf::wait_click(driver, Thing::kAllFiltersButton, 5)) {
      fail(ErrorKind::kNoSuchElement, "The \"All filters\" button never became clickable.");
    }
    pause(w);
    cf::wait_span_click(driver, run.sort_by);
    cf::wait_span_click(driver, run.date_posted);
    pause(w);
    const auto companies = run.config->search.companies;
    cf::multi_select(driver, run.experience_level);
    cf::multi_select(driver, companies, &actions);
    // The pause follows only when there was something to select, so empty filters cost no waiting.
    if (!run.experience_level.empty() || !companies.empty()) pause(w);
    const auto job_type = run.config->search.job_type;
    cf::multi_select(driver, job_type);
    cf::multi_select(driver, run.on_site);
    if (!job_type.empty() || !run.on_site.empty()) pause(w);
    if (run.config->search.easy_apply_only) {
      cf::boolean_button_click(driver, actions, "Easy Apply");
    }
    // Handles two filter lists with one shared pause, skipped when both are empty.
    const auto pairs = [&](const settings::Texts& a, const settings::Texts& b) {
      cf::multi_select(driver, a);
      cf::multi_select(driver, b);
      if (!a.empty() || !b.empty()) pause(w);
    };
    pairs(run.config->search.location, run.config->search.industry);
    pairs(run.config->search.job_function, run.config->search.job_titles);
    if (run.config->search.under_10_applicants) {
      cf::boolean_button_click(driver, actions, "Under 10 applicants");
    }
    if (run.config->search.in_your_network) {
      cf::boolean_button_click(driver, actions, "In your network");
    }
    if (run.config->search.fair_chance_employer) {
      cf::boolean_button_click(driver, actions, "Fair Chance Employer");
    }
    cf::wait_span_click(driver, run.config->search.salary);
    pause(w);
    pairs(run.config->search.benefits, run.config->search.commitments);
    if (!cf::wait_click(driver, Thing::kShowResultsButton, 5)) {
      fail(ErrorKind::kNoSuchElement, "The show-results button never became clickable.");
    }
    cf::pause_like_a_person(3);
    if (run.pause_after_filters) {
      const auto choice = platform::dialogs::confirm(
          "These are your configured search results and filter. It is safe to change them "
          "while this dialog is open, any changes later could result in errors and skipping "
          "this search run.",
          "Please check your results", {"Turn off Pause after search", "Look's good, Continue"});
      // The text must match the button's label above exactly. Only the run's switch changes, so
      // the settings keep the pause for later runs.
      if (choice == "Turn off Pause after search") run.pause_after_filters = false;
    }
  } catch (const Error& e) {
    if (browser::webdriver::chrome_gone(e)) throw;
    support::logger::log_warning("Setting the preferences failed!");
    // The answer is not used: either button lets the function return normally, and the run goes on
    // with whatever results the person left on the page.
    platform::dialogs::confirm(
        "Faced error while applying filters. Please make sure correct filters are selected, "
        "click on show results and click on any button of this dialog, I know it sucks. Can't "
        "turn off Pause after search when error occurs! ERROR: " +
            std::string(e.what()),
        "", {"Doesn't look good, but Continue XD", "Look's good, Continue"});
  }
}

// Takes the first two runs of digits: "Page 2 of 14" gives 2 and 14, "3" gives 3 and no last page,
// and text without digits gives neither.
std::pair<std::optional<int>, std::optional<int>> page_numbers(std::string_view text) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::vector<int> numbers;
  for (std::size_t i = 0; i < text.size() && numbers.size() < 2;) {
    if (!digit(text[i])) {
      ++i;
      continue;
    }
    int value = 0;
    for (; i < text.size() && digit(text[i]); ++i) {
      // Checked before each further digit is added, so the value cannot overflow an int: "1234567"
      // is given up at its seventh digit, when the value is 123456.
      if (value > 100'000) return {std::nullopt, std::nullopt};  // no page bar counts that far
      value = value * 10 + (text[i] - '0');
    }
    numbers.push_back(value);
  }
  if (numbers.empty()) return {std::nullopt, std::nullopt};
  // The second number counts as the last page only when " of " occurs in the text; "2 14" gives
  // page 2 with the last page unknown.
  const bool of_total = numbers.size() == 2 && text.find(" of ") != std::string_view::npos;
  return {numbers[0], of_total ? std::optional<int>(numbers[1]) : std::nullopt};
}

// Needs a page whose bar and current number are set, as both are read unchecked. get_page_info
// sets both or neither, so the caller must test its result first.
std::optional<browser::webdriver::Element> next_page_control(const PageInfo& page) {
  const int next = *page.current + 1;
  // On page 14 of 14 the next would be 15, so there is none. With the last page unknown, the bar
  // itself decides.
  if (page.last && next > *page.last) return std::nullopt;
  if (auto numbered = browser::webdriver::find_optional(*page.bar, By::kXPath,
                                                        browser::page_map::page_button(next))) {
    return numbered;
  }
  // Used when the bar has no button for that number; an empty result means there is no way on.
  return browser::page_map::find(*page.bar, Thing::kNextPageButton);
}

PageInfo get_page_info(browser::webdriver::Session& driver) {
  try {
    const auto bar = browser::page_map::find(driver, Thing::kPageBar);
    if (!bar) fail(ErrorKind::kNoSuchElement, "No page bar under the results.");
    cf::scroll_to_view(*bar);
    const auto active = browser::page_map::find(*bar, Thing::kCurrentPage);
    if (!active) fail(ErrorKind::kNoSuchElement, "No current page in the page bar.");
    // A button may show only its number, or only say it in its name.
    auto [current, last] = page_numbers(browser::webdriver::text(*active));
    if (!current) {
      // Both values are replaced together, so the current and last page come from the same text.
      std::tie(current, last) =
          page_numbers(browser::webdriver::attribute(*active, "aria-label").value_or(""));
    }
    if (!current) fail(ErrorKind::kNoSuchElement, "The current page shows no number.");
    return {.bar = bar, .current = current, .last = last};
  } catch (const std::exception& e) {
    // Other exceptions are caught here too, so the cast picks out the Error that can tell of a
    // lost Chrome; that one is thrown on unchanged.
    if (const auto* error = dynamic_cast<const Error*>(&e);
        error && browser::webdriver::chrome_gone(*error)) {
      throw;
    }
    support::logger::log_warning(
        "Failed to find Pagination element, hence couldn't scroll till end!");
    support::logger::log_each(e.what());
    // All fields are empty, which tells the caller that no page bar could be read.
    return {};
  }
}

}  // namespace corvane::bot::search
