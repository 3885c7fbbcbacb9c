#pragma once
// bot/screening.h: reading a job card and its details pane: what the job is, its company's About
// text, its hirer, its posting time and its description. Whether the job is worth an
// application is bot/judgement's to say, from what these read.
// State: none. Threads: the bot's main thread.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/webdriver.h"
#include "settings/sections.h"

namespace corvane::bot::screening {

// What a card says.
struct Card {
  browser::webdriver::Element link;  // the title link, which opens the job
  std::string job_id, title, company;
  std::optional<std::string> work_location, work_style;  // empty when the card shows none
  bool says_applied = false;                             // LinkedIn's "Applied" mark
};

// Reads the card. A card without a title link or a company is Error(kPageChanged).
Card read_card(const browser::webdriver::Element& card);

// Opens the card's job in the details pane.
void open_card(const browser::webdriver::Element& card, const Card& details);

// Splits "Dubai, United Arab Emirates (On-site)" into place and work style; either is empty when
// the card does not show it.
std::pair<std::optional<std::string>, std::optional<std::string>> split_work_style(
    std::string_view place);

// The title as LinkedIn shows it: first line, without a trailing " with verification", trimmed.
std::string clean_title(std::string_view raw);

// The pane's top card and its About the company text.
struct Company {
  browser::webdriver::Element top_card;
  std::string about;
};

// Reads the company's section, scrolled into view. A pane without its top card or its About the
// company section is Error(kPageChanged).
Company read_company(browser::webdriver::Session& driver);

// The hiring person as the pane names them; empty when the posting names nobody. A lost browser
// ends the run here as everywhere.
struct Hirer {
  std::optional<std::string> name;
  std::optional<std::string> link;
};
Hirer read_hiring_person(browser::webdriver::Session& driver, const std::string& title,
                         const std::string& job_id);

struct Posted {
  // Local date-time text, or "" when the text was no posting age; empty when it was not read.
  std::optional<std::string> date_listed;
  bool reposted = false;
};
// The posting's age from the top card; unread when it cannot be read, unless the browser is lost.
Posted read_posting_time(const std::optional<browser::webdriver::Element>& top_card);

// "3 weeks ago" and the like, counted back from `now` (a month is 30 days, a year 365); nullopt
// when the text holds no such phrase.
std::optional<std::chrono::system_clock::time_point> calculate_date_posted(
    std::string_view text, std::chrono::system_clock::time_point now);

// The description as the pane shows it; nullopt text, with why, when it could not be read. A
// pane without its description box is Error(kPageChanged); a browser that is gone ends the run.
struct Description {
  std::optional<std::string> text;
  std::string error;
};
Description read_description(browser::webdriver::Session& driver);

}  // namespace corvane::bot::screening
