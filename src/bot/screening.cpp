/*
 * Turns one job card into a skip or keep decision, along with the facts read on the way.
 * get_job_main_details comes first, because its click opens the job in the details pane that
 * check_blacklist, read_hiring_person and get_job_description then read. The top card returned by
 * check_blacklist is the kind of element read_posting_time takes. The two sets passed in are the
 * shared state: check_blacklist adds to them and get_job_main_details consults them, so one
 * rejection also stops later cards of that company before they are clicked. Filter decisions come
 * back as values, while a missing page element mostly surfaces as an Error.
 */
#include "bot/screening.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "bot/easy_apply.h"
#include "bot/run_state.h"
#include "browser/clickers_and_finders.h"
#include "browser/page_map.h"
#include "core/clock.h"
#include "core/error.h"
#include "settings/sections.h"
#include "store/history.h"
#include "support/helpers.h"
#include "support/text.h"

namespace corvane::bot::screening {
namespace {

namespace cf = browser::clickers_and_finders;
using browser::webdriver::By;
using browser::webdriver::Element;

// Entries have to be lower case, because screen_description compares them with a lowered
// description. The list is built on the first call and lives until the program ends, so the
// returned reference stays valid.
const std::vector<std::string>& masters_terms() {
  static const std::vector<std::string> k = {"master", "masters", "master's", "ms",
                                             "m.s.",   "msc",     "m.sc.",    "graduate degree"};
  return k;
}

// One hit from this list is enough to skip a job when the security_clearance setting is off. The
// lower-case rule of masters_terms holds here too.
const std::vector<std::string>& clearance_terms() {
  static const std::vector<std::string> k = {"polygraph",  "clearance", "secret",
                                             "top secret", "ts/sci",    "sci"};
  return k;
}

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

// Tells only whether some entry was found, not which one. Lowering the text is the caller's job.
bool contains_entry(std::string_view lowered_text, const std::vector<std::string>& entries) {
  return support::text::find_bad_word(lowered_text, entries).has_value();
}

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

// Gathers the card's texts, tests them against the two sets and the applied mark, and clicks only
// when none of these asks for a skip. The sets are read here and never changed.
CardDetails get_job_main_details(const bot::RunState& run, const Element& card,
                                 const std::set<std::string>& blacklisted_companies,
                                 const std::set<std::string>& rejected_jobs) {
  CardDetails d;
  const Element link = browser::page_map::need(card, Thing::kCardTitleLink);
  cf::scroll_to_view(link, true);
  d.job_id = job_id_of(card, link);
  const std::string label = browser::webdriver::attribute(link, "aria-label").value_or("");
  // The link's aria-label is preferred; its visible text is read only when the label is absent or
  // empty.
  d.title = clean_title(label.empty() ? browser::webdriver::text(link) : label);
  d.company = trimmed(browser::webdriver::text(browser::page_map::need(card, Thing::kCardCompany)));
  std::string place;
  // The place is optional, hence find where the title link and company use need. When it is
  // missing, the empty string makes split_work_style return two empty values.
  if (const auto where = browser::page_map::find(card, Thing::kCardPlace))
    place = browser::webdriver::text(*where);
  std::tie(d.work_location, d.work_style) = split_work_style(place);

  const std::string who = "\"" + d.title + " | " + d.company + "\"";
  // The match is on the exact trimmed name, including case. A company that is both blacklisted and
  // has this job rejected is logged once, as blacklisted.
  if (blacklisted_companies.contains(d.company)) {
    support::helpers::print_lg("Skipping " + who +
                               " job (Blacklisted Company). Job ID: " + d.job_id + "!");
    d.skip = true;
  } else if (rejected_jobs.contains(d.job_id)) {
    support::helpers::print_lg("Skipping previously rejected " + who + " job. Job ID: " + d.job_id +
                               "!");
    d.skip = true;
  }
  // Tested even when a skip is already set, so one card can log two reasons. A mark with other
  // wording than "Applied" does not cause a skip.
  if (const auto mark = browser::page_map::find(card, Thing::kCardAppliedMark);
      mark && support::text::trim(browser::webdriver::text(*mark)) == "Applied") {
    d.skip = true;
    support::helpers::print_lg("Already applied to " + who + " job. Job ID: " + d.job_id + "!");
  }
  // A skipped card is not clicked, so the details pane does not show this job and must not be read
  // for it.
  if (d.skip) return d;
  try {
    browser::webdriver::click(link);
  } catch (const Error&) {
    support::helpers::log_warning("Failed to click \"{} | {}\" job on details button. Job ID: {}!",
                                  d.title, d.company, d.job_id);
    // An Easy Apply dialog left open swallows the click. It is discarded as after any job: a bare
    // Escape only brings up LinkedIn's "Discard?" confirmation, which then swallows the retry.
    easy_apply::discard_job(*card.session);
    // This second click has no handler of its own: if it fails too, the error goes to the caller.
    browser::webdriver::click(link);
  }
  cf::buffer(static_cast<double>(run.config->settings.click_gap));
  return d;
}

// Looks up both pane elements before judging anything, so a half-loaded pane ends in an error and
// leaves the sets untouched. One good word switches off the whole bad-word test.
CompanyCheck check_blacklist(const bot::RunState& run, browser::webdriver::Session& driver,
                             std::set<std::string>& rejected_jobs, const std::string& job_id,
                             const std::string& company,
                             std::set<std::string>& blacklisted_companies) {
  CompanyCheck check{.top_card = browser::page_map::need(driver, Thing::kTopCard, 5),
                     .rejection = {}};
  const Element about = browser::page_map::need(driver, Thing::kAboutCompany, 5);
  cf::scroll_to_view(about);
  const std::string about_text = browser::webdriver::text(about);
  const std::string about_lower = lower(about_text);
  bool good = false;
  for (const std::string& word : run.config->search.about_company_good_words) {
    // An empty word would be found at position 0 of every text and so turn off the blacklist,
    // which is why it is passed over. Good words match as plain substrings: "art" is also found in
    // "Smart".
    if (!word.empty() && about_lower.find(lower(word)) != std::string::npos) {
      support::helpers::print_lg("Found the word \"" + word +
                                 "\". So, skipped checking for blacklist words.");
      good = true;
      break;
    }
  }
  if (!good) {
    if (const auto word =
            support::text::find_bad_word(about_text, run.config->search.about_company_bad_words)) {
      // The job id stops this same card when it is listed again; the company name stops the
      // company's other jobs. get_job_main_details looks both up, so they must be the same strings
      // it returned.
      rejected_jobs.insert(job_id);
      blacklisted_companies.insert(company);
      check.rejection = "\n\"" + about_text + "\"\n\nContains \"" + *word + "\".";
      return check;
    }
  }
  cf::buffer(static_cast<double>(run.config->settings.click_gap));
  // Reading the About text scrolled the pane down, so a job that passed is brought back to its top
  // card. A rejected job returns earlier and skips this.
  cf::scroll_to_view(check.top_card);
  return check;
}

// A missing hiring team is a normal result, not a failure: it is logged and gives a Hirer with
// both fields empty.
Hirer read_hiring_person(browser::webdriver::Session& driver, const std::string& title,
                         const std::string& job_id) {
  const auto not_given = [&] {
    support::helpers::print_lg("HR info was not given for \"" + title +
                               "\" with Job ID: " + job_id + "!");
    return Hirer{};
  };
  // The company box further down the same pane was waited for already: a posting without a
  // hiring team has no card to wait for.
  const auto card = browser::page_map::find(driver, Thing::kHiringTeam);
  if (!card) return not_given();
  Hirer hirer;
  try {
    // The value arrives as JSON, and get throws when it is not a string. That exception belongs to
    // the JSON library, so the handler below catches std::exception and not just Error.
    hirer.link = browser::webdriver::property(
                     browser::webdriver::find_element(*card, By::kTagName, "a"), "href")
                     .get<std::string>();
    hirer.name =
        browser::webdriver::text(browser::webdriver::find_element(*card, By::kTagName, "span"));
  } catch (const std::exception&) {
    // Called only for its log line; its return value is dropped. The link is stored before the
    // name is looked up, so when only the name fails, the link is still returned.
    not_given();
  }
  return hirer;
}

// Every failure in here, including a missing top card, is thrown into the function's own handler.
// The caller therefore gets an empty date and a warning, and the job can go on without it.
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
    // "Reposted 2 weeks ago" sets the flag and leaves " 2 weeks ago", which is trimmed before it
    // is parsed. The flag is set first and so survives when the age can't be worked out.
    if (const auto at = when.find("Reposted"); at != std::string::npos) {
      posted.reposted = true;
      when.erase(at, std::string_view("Reposted").size());
    }
    const auto date = calculate_date_posted(support::text::trim(when), clock::now());
    posted.date_listed = date ? store::history::local_datetime(*date) : "";
  } catch (const std::exception& e) {
    support::helpers::log_warning("Failed to calculate the date posted! {}", e.what());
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

int extract_years_of_experience(std::string_view text) {
  // Matched like the posting age above: from the start of a digit run, giving nothing back.
  std::vector<long long> found;
  // The captured number is the first of a range, so "3 to 5 years" gives 3 and "5+ years" gives 5.
  for (const std::string& digits : support::text::every_first_group(
           text, R"((?<![0-9])([0-9]++)\s*+[)]?\s*+[-to]*+\s*+[0-9]*+[+]*+\s*+years?)")) {
    // A run of digits too long for a number is certainly no requirement in years.
    found.push_back(digits.size() > 6 ? 1000000 : std::stoll(digits));
  }
  if (found.empty()) {
    support::helpers::print_lg("\n" + std::string(text) +
                               "\n\nCouldn't find experience requirement in About the Job!");
    return 0;
  }
  // Starts below zero because 0 is a valid figure. Numbers above 12 are passed over: 3, 10 and 20
  // give 10.
  long long best = -1;
  for (const long long n : found) {
    if (n <= 12) best = std::max(best, n);
  }
  if (best < 0)
    fail(ErrorKind::kBadValue, "Every experience figure in the description is above 12 years.");
  return static_cast<int>(best);
}

// Copies the values out, so the filters can run on hand-made settings without a run state.
// Designated initializers must keep the order in which Filters declares its fields.
Filters filters_from_settings(const settings::Snapshot& config) {
  return Filters{
      .bad_words = config->search.bad_words,
      .require_visa = config->questions.require_visa,
      .skip_non_sponsoring_jobs = config->search.skip_non_sponsoring_jobs,
      .sponsorship_offered_phrases = config->search.sponsorship_offered_phrases,
      .sponsorship_unavailable_phrases = config->search.sponsorship_unavailable_phrases,
      .skip_jobs_without_sponsorship = config->search.skip_jobs_without_sponsorship,
      .security_clearance = config->search.security_clearance,
      .did_masters = config->search.did_masters,
      .current_experience = config->search.current_experience,
  };
}

// Runs the filters from bad words to experience, each guarded by v.skip so that a later one can't
// overwrite the first reason.
Verdict screen_description(const std::string& description, const Filters& f) {
  Verdict v;
  v.description = description;
  const auto skip = [&](std::string reason, std::string message) {
    v.skip = true;
    v.reason = std::move(reason);
    v.message = std::move(message);
  };
  if (const auto word = support::text::find_bad_word(description, f.bad_words)) {
    skip("Found a Bad Word in About Job",
         "\n" + description + "\n\nContains bad word \"" + *word + "\". Skipping this job!\n");
  }
  // An offer always wins: real postings often say both.
  if (!v.skip && f.require_visa == "Yes" && f.skip_non_sponsoring_jobs &&
      !support::text::find_bad_word(description, f.sponsorship_offered_phrases)) {
    // Reached only when no offering phrase was found. A refusing phrase skips the job, while
    // silence skips it only in strict mode, with a reason that keeps the two cases apart.
    if (const auto phrase =
            support::text::find_bad_word(description, f.sponsorship_unavailable_phrases)) {
      skip("Job description excludes visa sponsorship (\"" + *phrase + "\")",
           "\n" + description + "\n\nSays \"" + *phrase +
               "\" and offers no sponsorship. Skipping this job!\n");
    } else if (f.skip_jobs_without_sponsorship) {
      skip("Job description is silent on visa sponsorship (not a refusal)",
           "\n" + description +
               "\n\nSays nothing either way about sponsorship. Skipping this job (strict mode)!\n");
    }
  }
  const std::string lowered = lower(description);
  if (!v.skip && !f.security_clearance && contains_entry(lowered, clearance_terms())) {
    skip("Asking for Security clearance",
         "\n" + description + "\n\nFound \"Clearance\" or \"Polygraph\". Skipping this job!\n");
  }
  if (!v.skip) {
    // A master's degree counts as two more years when the posting mentions one: with 3 years of
    // experience, a requirement of 5 passes and 6 is skipped.
    int bonus = 0;
    if (f.did_masters && contains_entry(lowered, masters_terms())) {
      support::helpers::print_lg("Found the word \"master\" in \n" + description);
      bonus = 2;
    }
    try {
      const int required = extract_years_of_experience(description);
      // Stored before the comparison, so a job skipped for its experience still reports the
      // figure.
      v.experience_required = std::to_string(required);
      // A current_experience of -1 or less turns the comparison off, but the figure above is still
      // recorded.
      if (f.current_experience > -1 && required > f.current_experience + bonus) {
        skip("Required experience is high",
             "\n" + description + "\n\nExperience required " + std::to_string(required) +
                 " > Current Experience " + std::to_string(f.current_experience + bonus) +
                 ". Skipping this job!\n");
      }
    } catch (const std::exception& e) {
      // A figure that can't be worked out, such as when all are above 12, does not skip the job.
      v.experience_required = "Error in extraction";
      support::helpers::log_warning("Unable to extract years of experience required! {}", e.what());
    }
  }
  return v;
}

// A missing description box throws, but a box whose text can't be read gives a skip: an empty text
// would pass the filters as if nothing were wrong.
Verdict get_job_description(const bot::RunState& run, browser::webdriver::Session& driver) {
  std::string description;
  const Element box = browser::page_map::need(driver, Thing::kDescription, 5);
  try {
    description = browser::webdriver::text(box);
  } catch (const std::exception& e) {
    support::helpers::log_warning("Unable to extract job description! {}", e.what());
    Verdict v;
    v.skip = true;
    v.reason = "Unable to read the job description";
    v.message =
        "\nCouldn't read the job description, so none of the skip filters could run. "
        "Skipping this job!\n" +
        std::string(e.what()) + "\n";
    return v;
  }
  return screen_description(description, filters_from_settings(run.config));
}

}  // namespace corvane::bot::screening
