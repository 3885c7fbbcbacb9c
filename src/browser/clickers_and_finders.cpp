#include "browser/clickers_and_finders.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "browser/recorder.h"
#include "core/clock.h"
#include "core/error.h"
#include "support/logger.h"
#include "support/text.h"
#include "support/utf8.h"

namespace corvane::browser::clickers_and_finders {
namespace {

using namespace std::chrono_literals;
using webdriver::By;

// The defaults of the settings, until the bot configures the unit at start.
struct Config {
  double click_gap = 1;
  bool smooth_scroll = false;
};

Config& config() {
  static Config c;
  return c;
}

std::mt19937& rng() {
  static std::mt19937 engine{std::random_device{}()};
  return engine;
}

int random_int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng()); }

std::string error_kind(const std::exception& e) {
  if (const auto* ours = dynamic_cast<const Error*>(&e)) return std::string(kind_name(ours->kind));
  return "error";
}

std::chrono::milliseconds to_ms(double seconds) {
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

void typing_pause() {
  clock::sleep_for(std::chrono::milliseconds(10 * random_int(4, 18)));
  if (random_int(1, 40) == 1) pause_like_a_person(1);
}

}  // namespace

void click_and_pause(const Element& element, bool top) {
  scroll_to_view(element, top);
  webdriver::click(element);
  pause_like_a_person(config().click_gap);
}

void pause_after_click() { pause_like_a_person(config().click_gap); }

void configure(double click_gap, bool smooth_scroll) {
  Config& c = config();
  c.click_gap = click_gap;
  c.smooth_scroll = smooth_scroll;
}

std::string text_xpath(std::string_view tag, std::string_view text) {
  std::string needle(support::text::trim(text));
  for (char& c : needle) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ".//" + std::string(tag) +
         "[contains(translate(normalize-space(.), \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\", "
         "\"abcdefghijklmnopqrstuvwxyz\"), \"" +
         needle + "\")]";
}

std::optional<Element> pick_first_displayed(const std::vector<Element>& elements) {
  for (const Element& element : elements) {
    try {
      if (webdriver::is_displayed(element)) return element;
    } catch (const Error& e) {
      if (e.kind != ErrorKind::kStaleElement) throw;
    }
  }
  return std::nullopt;
}

Element wait_for_displayed(const Context& context, const std::string& xpath, double seconds) {
  return webdriver::wait_until(
      [&] { return pick_first_displayed(webdriver::find_elements(context, By::kXPath, xpath)); },
      to_ms(seconds), "a visible \"" + xpath + "\"");
}

std::optional<Element> wait_span_click(const Context& context, std::string_view text,
                                       double seconds, bool click, bool scroll, bool scroll_top) {
  if (text.empty()) return std::nullopt;
  try {
    const Element element = wait_for_displayed(context, text_xpath("span", text), seconds);
    if (scroll) scroll_to_view(element, scroll_top);
    if (click) {
      webdriver::click(element);
      pause_like_a_person(config().click_gap);
    }
    return element;
  } catch (const std::exception& e) {
    support::logger::log_warning("Click Failed! Didn't find '{}' ({})", text, error_kind(e));
    return std::nullopt;
  }
}

std::optional<Element> wait_xp_click(const Context& context, const std::string& xpath,
                                     double seconds, bool scroll_top) {
  try {
    const Element element = wait_for_displayed(context, xpath, seconds);
    click_and_pause(element, scroll_top);
    return element;
  } catch (const std::exception& e) {
    support::logger::log_warning("Click Failed! Nothing visible matching \"{}\" ({})", xpath,
                                 error_kind(e));
    return std::nullopt;
  }
}

std::optional<Element> wait_click(const Context& context, page_map::Thing thing, double seconds,
                                  bool scroll_top) {
  try {
    auto element = page_map::wait_for(context, thing, seconds, /*displayed=*/true);
    if (!element) {
      support::logger::log_warning("Click Failed! Nothing visible was {}.", page_map::name(thing));
      return std::nullopt;
    }
    click_and_pause(*element, scroll_top);
    return element;
  } catch (const Error& e) {
    if (webdriver::chrome_gone(e)) throw;
    support::logger::log_warning("Click Failed on {}! ({})", page_map::name(thing), e.what());
    return std::nullopt;
  }
}

void multi_select(const Context& context, const std::vector<std::string>& texts, Actions* actions) {
  for (const std::string& text : texts) {
    try {
      const auto element = pick_first_displayed(
          webdriver::find_elements(context, By::kXPath, text_xpath("span", text)));
      if (!element) fail(ErrorKind::kNoSuchElement, "No visible span contains \"" + text + "\"");
      click_and_pause(*element, false);
    } catch (const std::exception& e) {
      if (actions) {
        company_search_click(context, *actions, text);
      } else {
        support::logger::log_warning("Click Failed! Didn't find '{}' ({})", text, error_kind(e));
      }
    }
  }
}

void boolean_button_click(const Context& context, Actions& actions, std::string_view text) {
  try {
    const Element fieldset = webdriver::find_element(
        context, By::kXPath,
        ".//fieldset[.//h3[contains(normalize-space(.), \"" + std::string(text) + "\")]]");
    const Element toggle =
        webdriver::find_element(fieldset, By::kXPath, ".//input[@role=\"switch\"]");
    scroll_to_view(toggle);
    actions.move_to_element(toggle).click().perform();
    pause_like_a_person(config().click_gap);
  } catch (const std::exception& e) {
    support::logger::log_warning("Click Failed! Didn't find '{}' ({})", text, error_kind(e));
  }
}

void scroll_to_view(const Element& element, bool top, std::optional<bool> smooth) {
  if (top) {
    webdriver::execute_script(*element.session, "arguments[0].scrollIntoView();",
                              {webdriver::element_arg(element)});
    return;
  }
  const std::string behaviour = smooth.value_or(config().smooth_scroll) ? "smooth" : "instant";
  webdriver::execute_script(
      *element.session,
      "arguments[0].scrollIntoView({block: \"center\", behavior: \"" + behaviour + "\" });",
      {webdriver::element_arg(element)});
}

std::optional<Element> try_xp(const Context& context, const std::string& xpath, bool click) {
  try {
    std::optional<Element> element = webdriver::find_optional(context, By::kXPath, xpath);
    if (!element) return std::nullopt;
    if (click) {
      webdriver::click(*element);
      pause_like_a_person(config().click_gap);
    }
    return element;
  } catch (const std::exception& e) {
    support::logger::log_warning("Failed to {} element with xpath \"{}\"! {}",
                                 click ? "click" : "find", xpath, e.what());
    return std::nullopt;
  }
}

std::optional<Element> try_link_text(const Context& context, const std::string& text) {
  try {
    return webdriver::find_optional(context, By::kLinkText, text);
  } catch (const Error& e) {
    support::logger::log_warning("Failed to find link \"{}\"! {}", text, e.what());
    return std::nullopt;
  }
}

void company_search_click(const Context& context, Actions& actions, std::string_view company) {
  wait_span_click(context, "Add a company", 1);
  const Element search =
      webdriver::find_element(context, By::kXPath, "(.//input[@placeholder='Add a company'])[1]");
  webdriver::send_keys(search, std::string(webdriver::keys::kControl) + "a");
  human_type(search, company);
  pause_like_a_person(3);
  actions.send_keys(webdriver::keys::kDown).perform();
  actions.send_keys(webdriver::keys::kEnter).perform();
  support::logger::log_each("Tried searching and adding \"" + std::string(company) + "\"");
}

void text_input(Actions& actions, const std::optional<Element>& field, std::string_view value,
                std::string_view field_name) {
  if (!field) {
    support::logger::log_warning("{} input was not given!", field_name);
    return;
  }
  clock::sleep_for(1s);
  webdriver::clear(*field);
  human_type(*field, support::text::trim(value));
  clock::sleep_for(2s);
  actions.send_keys(webdriver::keys::kEnter).perform();
}

std::pair<int, int> pause_tenths(double speed) {
  if (speed <= 0) return {0, 0};
  if (speed <= 1) return {6, 10};
  if (speed <= 2) return {10, 18};
  // Halves round to the even whole number, as the default floating-point rounding does.
  const int whole_seconds = static_cast<int>(std::nearbyint(speed));
  return {18, 10 * whole_seconds};
}

void pause_like_a_person(double speed) {
  recorder::frame(false);
  const auto [low, high] = pause_tenths(speed);
  if (high <= 0) return;
  clock::sleep_for(std::chrono::milliseconds(100 * random_int(low, high)));
}

namespace {

bool has_focus(const Element& target) {
  const auto answer =
      webdriver::execute_script(*target.session, "return document.activeElement === arguments[0];",
                                {webdriver::element_arg(target)});
  return answer.is_boolean() && answer.get<bool>();
}

// Gives the field the keyboard with the caret after what it holds, as the element's own typing
// command does first, in one round trip instead of that command's checks (which it repeats for
// every character). A field that has the keyboard keeps its selection, so typing over a
// selected text replaces it. False when the field would not take the keyboard.
bool take_keyboard(const Element& target) {
  const auto answer = webdriver::execute_script(*target.session, R"JS(
    const field = arguments[0];
    if (document.activeElement !== field) {
      field.focus();
      try {
        const end = field.value.length;
        field.setSelectionRange(end, end);
      } catch (e) {
        // Fields without a caret of their own (email, number) keep where the browser put it.
      }
    }
    return document.activeElement === field;)JS",
                                                {webdriver::element_arg(target)});
  return answer.is_boolean() && answer.get<bool>();
}

void type_with_element_commands(const Element& target, const std::vector<std::string>& characters) {
  for (const std::string& c : characters) {
    webdriver::send_keys(target, c);
    typing_pause();
  }
}

}  // namespace

void human_type(const Element& target, std::string_view text) {
  if (text.empty()) return;
  recorder::frame(true);
  const std::vector<std::string> characters = support::utf8::characters(text);
  // A key action to the field that has the keyboard costs a fifth of the element's own typing
  // command, and the page sees the same key events. A field that will not take the keyboard gets
  // the element's command, which says why in its error.
  if (!take_keyboard(target)) {
    type_with_element_commands(target, characters);
    return;
  }
  Actions keys = webdriver::make_actions(*target.session);
  for (const std::string& c : characters) {
    keys.send_keys(c).perform();
    typing_pause();
  }
  if (has_focus(target)) return;
  // The page took the keyboard elsewhere while the keys went out, so some of them missed.
  support::logger::log_warning("The field lost the keyboard while typing; typing it again.");
  webdriver::clear(target);
  type_with_element_commands(target, characters);
}

void human_type(Actions& target, std::string_view text) {
  if (text.empty()) return;
  recorder::frame(true);
  for (const std::string& c : support::utf8::characters(text)) {
    target.send_keys(c).perform();
    typing_pause();
  }
}

void seed_for_test(unsigned seed) { rng().seed(seed); }

}  // namespace corvane::browser::clickers_and_finders
