#include "bot/screening.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "bot/easy_apply.h"
#include "browser/clickers_and_finders.h"
#include "browser/page_map.h"
#include "core/clock.h"
#include "core/error.h"
#include "settings/sections.h"
#include "store/history.h"
#include "support/logger.h"
#include "support/text.h"

namespace corvane::bot::screening {
namespace {

namespace cf = browser::clickers_and_finders;
using browser::webdriver::By;
using browser::webdriver::Element;

using browser::page_map::Thing;

// The job's id: the card's own attribute, else the digits of its link's /jobs/view/ address.
std::string job_id_of(const Element& card, const Element& link) {
  // An attribute that is present but empty counts as missing, so the link still gets its turn.
  if (auto id = browser::webdriver::attribute(card, "data-occludable-job-id"); id && !id->empty()) {
    return *id;
  }
  // An address holding /jobs/view/4012345/ gives "4012345". A link with no address, or with
  // another path, gives an empty id and not an error.
  const std::string href = browser::webdriver::attribute(link, "href").value_or("");
  return support::text::first_group(href, R"(/jobs/view/([0-9]++))").value_or("");
}

std::string trimmed(std::string_view s) { return std::string(support::text::trim(s)); }

std::string lower(std::string_view s) { return support::text::ascii_lower(s); }

}  // namespace

// The order matters: cutting at the first line break and trimming come before the suffix test,
// since the suffix counts only at the very end. "Data Engineer with verification\nData Engineer"
// becomes "Data Engineer". Without a line break, find gives npos and substr keeps the whole text.
std::string clean_title(std::string_view raw) {
  std::string title(raw.substr(0, raw.find('\n')));
  constexpr std::string_view kSuffix = " with verification";
  std::string t = trimmed(title);
  // The length test comes first because the sizes are unsigned: for a title shorter than the
  // suffix the subtraction would wrap round to a huge position and compare would throw.
  if (t.size() >= kSuffix.size() &&
      t.compare(t.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0) {
    return trimmed(std::string_view(t).substr(0, t.size() - kSuffix.size()));
  }
  return t;
}

// Works from the last pair of brackets, so brackets within the place survive: "Paris (Greater
// Area) (Hybrid)" splits into "Paris (Greater Area)" and "Hybrid".
std::pair<std::optional<std::string>, std::optional<std::string>> split_work_style(
    std::string_view place) {
  std::string location = trimmed(place);
  if (location.empty()) return {std::nullopt, std::nullopt};
  const auto open = location.rfind('(');
  const auto close = location.rfind(')');
  // Without a proper closing pair the whole text is the place: "Berlin (Remote" has no ")" and
  // comes back unchanged with no style. This also keeps npos and a negative length out of the
  // substr calls below.
  if (open == std::string::npos || close == std::string::npos || close < open) {
    return {location, std::nullopt};
  }
  // Text after the closing bracket is dropped. For "(Remote)" alone the place is present but an
  // empty string, unlike the nullopt of a blank card.
  const std::string style = location.substr(open + 1, close - open - 1);
  return {trimmed(std::string_view(location).substr(0, open)), style};
}

Card read_card(const Element& card) {
  Card d;
  d.link = browser::page_map::need(card, Thing::kCardTitleLink);
  const Element& link = d.link;
  cf::scroll_to_view(link, true);
  d.job_id = job_id_of(card, link);
  const std::string label = browser::webdriver::attribute(link, "aria-label").value_or("");
  d.title = clean_title(label.empty() ? browser::webdriver::text(link) : label);
  d.company = trimmed(browser::webdriver::text(browser::page_map::need(card, Thing::kCardCompany)));
  std::string place;
  if (const auto where = browser::page_map::find(card, Thing::kCardPlace))
    place = browser::webdriver::text(*where);
  std::tie(d.work_location, d.work_style) = split_work_style(place);
  const auto mark = browser::page_map::find(card, Thing::kCardAppliedMark);
  d.says_applied = mark && support::text::trim(browser::webdriver::text(*mark)) == "Applied";
  return d;
}

void open_card(const Element& card, const Card& d) {
  try {
    browser::webdriver::click(d.link);
  } catch (const Error&) {
    support::logger::log_warning("Failed to click \"{} | {}\" job on details button. Job ID: {}!",
                                 d.title, d.company, d.job_id);
    // An Easy Apply dialog left open swallows the click. It is discarded as after any job: a bare
    // Escape only brings up LinkedIn's "Discard?" confirmation, which then swallows the retry.
    easy_apply::discard_job(*card.session);
    browser::webdriver::click(d.link);
  }
  cf::pause_after_click();
}

Company read_company(browser::webdriver::Session& driver) {
  Company company{.top_card = browser::page_map::need(driver, Thing::kTopCard, 5), .about = {}};
  const Element about = browser::page_map::need(driver, Thing::kAboutCompany, 5);
  cf::scroll_to_view(about);
  company.about = browser::webdriver::text(about);
  return company;
}

Hirer read_hiring_person(browser::webdriver::Session& driver, const std::string& title,
                         const std::string& job_id) {
  const auto not_given = [&] {
    support::logger::log_each("HR info was not given for \"" + title + "\" with Job ID: " + job_id +
                              "!");
    return Hirer{};
  };
  // The company box further down the same pane was waited for already: a posting without a
  // hiring team has no card to wait for.
  const auto card = browser::page_map::find(driver, Thing::kHiringTeam);
  if (!card) return not_given();
  Hirer hirer;
  try {
    hirer.link = browser::webdriver::property(
                     browser::webdriver::find_element(*card, By::kTagName, "a"), "href")
                     .get<std::string>();
    hirer.name =
        browser::webdriver::text(browser::webdriver::find_element(*card, By::kTagName, "span"));
  } catch (const std::exception& e) {
    browser::webdriver::pass_on_if_chrome_gone(e);
    not_given();
  }
  return hirer;
}

Posted read_posting_time(const std::optional<Element>& top_card) {
  Posted posted;
  try {
    if (!top_card) fail(ErrorKind::kNoSuchElement, "No top card for this job.");
    const auto span = browser::page_map::find(*top_card, Thing::kPostedTime);
    if (!span) fail(ErrorKind::kNoSuchElement, "No posting time on the top card.");
    std::string when = browser::webdriver::text(*span);
    // Standard output only: a detail for the live view, not for the log file.
    std::printf("Time Posted: %s\n", when.c_str());
    std::fflush(stdout);
    if (const auto at = when.find("Reposted"); at != std::string::npos) {
      posted.reposted = true;
      when.erase(at, std::string_view("Reposted").size());
    }
    const auto date = calculate_date_posted(support::text::trim(when), clock::now());
    posted.date_listed = date ? store::history::local_datetime(*date) : "";
  } catch (const std::exception& e) {
    browser::webdriver::pass_on_if_chrome_gone(e);
    support::logger::log_warning("Failed to calculate the date posted! {}", e.what());
    posted.date_listed.reset();
  }
  return posted;
}

// Multiplies the count by a fixed length for its unit and subtracts that from now: "3 weeks ago"
// is 3 times 168 hours, so 504 hours back. Taking now as an argument makes the result depend on
// the inputs alone.
std::optional<std::chrono::system_clock::time_point> calculate_date_posted(
    std::string_view text, std::chrono::system_clock::time_point now) {
  // Digits are ASCII on purpose: Unicode digits would not read as a number. A match starts only
  // where a run of digits starts, and no part gives back what it took: page text is outside
  // input, and a pattern that backtracks over a long run of blanks or digits costs time
  // quadratic in its length.
  const auto groups = support::text::first_groups(
      text, R"((?<![0-9])([0-9]++)\s++(second|minute|hour|day|week|month|year)s?\s++ago)", 2);
  // A count beyond six digits is no real posting age.
  if (!groups || (*groups)[0].size() > 6) return std::nullopt;
  // Cannot throw: the pattern lets only digits through and the length test above caps them at
  // 999999.
  const long long amount = std::stoll((*groups)[0]);
  const std::string unit = lower((*groups)[1]);
  using namespace std::chrono;
  // The last branch stands for "year", the one unit left of the seven in the pattern. A unit added
  // to the pattern needs a branch here, or it would count as 365 days.
  const seconds per_unit = unit == "second"   ? seconds(1)
                           : unit == "minute" ? minutes(1)
                           : unit == "hour"   ? hours(1)
                           : unit == "day"    ? hours(24)
                           : unit == "week"   ? hours(24 * 7)
                           : unit == "month"  ? hours(24 * 30)
                                              : hours(24 * 365);
  // Nor is one beyond a century, and a time point holds only about three.
  const seconds age = per_unit * amount;
  // Must come before the subtraction: 999999 years still fits in seconds but not in a time point.
  // "100 years ago" equals the limit and passes, while "101 years ago" gives nullopt.
  if (age > hours(24 * 365 * 100)) return std::nullopt;
  return now - age;
}

Description read_description(browser::webdriver::Session& driver) {
  const Element box = browser::page_map::need(driver, Thing::kDescription, 5);
  try {
    return {.text = browser::webdriver::text(box), .error = {}};
  } catch (const Error& e) {
    if (browser::webdriver::chrome_gone(e)) throw;
    support::logger::log_warning("Unable to extract job description! {}", e.what());
    return {.text = std::nullopt, .error = e.what()};
  } catch (const std::exception& e) {
    support::logger::log_warning("Unable to extract job description! {}", e.what());
    return {.text = std::nullopt, .error = e.what()};
  }
}

}  // namespace corvane::bot::screening
