#pragma once
// browser/clickers_and_finders.h: the primitives every page interaction goes through. They click
// the first *visible* match (LinkedIn renders hidden duplicates first), match texts
// case-insensitively, pause after every click and type key by key at a human pace.
// Primitives that report failure by their result log a warning; the others let the error
// reach the caller, as each declaration says.
// State: the click pause level and the smooth-scroll default (from the settings at first use),
// and the random source. Threads: the bot's main thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/page_map.h"
#include "browser/webdriver.h"

namespace corvane::browser::clickers_and_finders {

using webdriver::Actions;
using webdriver::Context;
using webdriver::Element;

// Sets the pause scale (the settings' click_gap) and smooth_scroll; until then 1 and false,
// their defaults. The bot calls it at start, tests as they need.
void configure(double click_gap, bool smooth_scroll);

// ".//{tag}[contains(translate(normalize-space(.), A-Z, a-z), "{needle}")]" with the trimmed,
// lower-cased text as needle (only ASCII capitals fold on the page's side).
std::string text_xpath(std::string_view tag, std::string_view text);

// The first element that reports itself displayed; a stale one is skipped.
std::optional<Element> pick_first_displayed(const std::vector<Element>& elements);

// Waits (polling every 0.5 s) for a visible match. Throws Error(kTimeout) when none shows.
Element wait_for_displayed(const Context& context, const std::string& xpath, double seconds);

// Waits for a visible span containing `text`, scrolls to it, clicks it and pauses. Nothing (and
// no log) for an empty text; nullopt and a warning when nothing visible was clicked in time.
std::optional<Element> wait_span_click(const Context& context, std::string_view text,
                                       double seconds = 5, bool click = true, bool scroll = true,
                                       bool scroll_top = false);

// Waits for a visible match of `xpath`, scrolls, clicks and pauses; nullopt and a warning when
// nothing visible was clicked in time.
std::optional<Element> wait_xp_click(const Context& context, const std::string& xpath,
                                     double seconds = 5, bool scroll_top = false);

// Scrolls `element` into view, clicks it and pauses as after any click. Errors reach the caller.
void click_and_pause(const Element& element, bool scroll_top = false);

// Waits for a visible `thing` of the page map, scrolls, clicks and pauses; nullopt and a warning
// when nothing visible was clicked in time.
std::optional<Element> wait_click(const Context& context, page_map::Thing thing, double seconds = 5,
                                  bool scroll_top = false);

// For each text, without waiting: clicks the first visible span containing it. A missing text
// is typed into the company filter when `actions` is given (whose errors end the loop), else
// logged.
void multi_select(const Context& context, const std::vector<std::string>& texts,
                  Actions* actions = nullptr);

// Clicks (once, whatever its state) the switch in the fieldset whose h3 contains `text`.
void boolean_button_click(const Context& context, Actions& actions, std::string_view text);

// Scrolls `element` into view: top-aligned, or centred (smooth when asked, else the setting).
// Script errors reach the caller.
void scroll_to_view(const Element& element, bool top = false,
                    std::optional<bool> smooth = std::nullopt);

// Without waiting: the first match of `xpath`, clicked (and paused after) when `click`.
// nullopt silently when there is none; nullopt and a warning for any other failure.
std::optional<Element> try_xp(const Context& context, const std::string& xpath, bool click = true);

// Without waiting: the link whose text is exactly `text`.
std::optional<Element> try_link_text(const Context& context, const std::string& text);

// Types `company` into the company filter and picks the first suggestion. A missing search box
// reaches the caller.
void company_search_click(const Context& context, Actions& actions, std::string_view company);

// Clears `field`, types the trimmed value and presses Enter; a warning when no field is given.
void text_input(Actions& actions, const std::optional<Element>& field, std::string_view value,
                std::string_view field_name = "Text");

// Records a frame, then pauses for a random while in the range the speed's level gives (see
// pause_tenths), as a person would between steps.
void pause_like_a_person(double speed = 0);

// The pause after a click, at the configured click_gap.
void pause_after_click();

// The pause range of pause_like_a_person(speed), in tenths of a second, both ends included; {0, 0}
// for none.
std::pair<int, int> pause_tenths(double speed);

// Types `text` one character at a time with 0.04-0.18 s gaps (and now and then a longer pause).
// Into an element, the field is meant to be empty or to keep what it holds before the text:
// should the page move the keyboard away mid-way, the field is cleared and typed again.
// With an action builder, each character is performed at once.
void human_type(const Element& target, std::string_view text);
void human_type(Actions& target, std::string_view text);

// Seeds the random source (tests).
void seed_for_test(unsigned seed);

}  // namespace corvane::browser::clickers_and_finders
