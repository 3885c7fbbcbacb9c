#include "bot/page_check.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "answers/form.h"
#include "bot/easy_apply.h"
#include "bot/judgement.h"
#include "bot/language.h"
#include "bot/run_state.h"
#include "bot/screening.h"
#include "bot/search.h"
#include "bot/signin.h"
#include "browser/page_map.h"
#include "core/error.h"
#include "store/history.h"
#include "store/runctl.h"
#include "support/files.h"
#include "support/logger.h"
#include "support/product.h"

namespace corvane::bot::page_check {
namespace {

using browser::page_map::Found;
using browser::page_map::Thing;

constexpr int kCardsToRead = 3;

// What every search, job and application needs: a page that lacks one of these cannot be used.
constexpr Thing kNeeded[] = {
    Thing::kResultCard,  Thing::kCardTitleLink, Thing::kCardCompany,     Thing::kTopCard,
    Thing::kDescription, Thing::kAboutCompany,  Thing::kEasyApplyButton, Thing::kEasyApplyDialog,
    Thing::kQuestion,    Thing::kCloseButton,   Thing::kDiscardButton,
};

// Shown only when the pages had them: a posting without a hiring team, or a first page without a
// Review button, lacks nothing; the apply area is only waited for, and reads as missing with the
// apply button it holds.
constexpr Thing kSometimes[] = {
    Thing::kApplyArea,  Thing::kEmailField,   Thing::kPasswordField, Thing::kSignInButton,
    Thing::kCardPlace,  Thing::kPageBar,      Thing::kCurrentPage,   Thing::kPostedTime,
    Thing::kHiringTeam, Thing::kNextButton,   Thing::kReviewButton,  Thing::kSubmitButton,
    Thing::kFollowBox,  Thing::kResumeUpload, Thing::kJobTitle,      Thing::kJobCompany,
};

struct Reached {
  bool cards = false;   // the search showed result cards
  bool pane = false;    // a job's details were opened
  bool button = false;  // a job's apply control was read as Easy Apply or as missing
  bool dialog = false;  // an Easy Apply dialog opened
  std::optional<std::string> language;  // the pages are in this language, not in English
};

// Reads the pane of the job now shown; a page without a needed thing ends the look at it.
void read_pane(browser::webdriver::Session& driver) {
  const auto top = browser::page_map::wait_for(driver, Thing::kTopCard, 5);
  if (top) {
    for (const Thing thing : {Thing::kPostedTime, Thing::kJobTitle, Thing::kJobCompany}) {
      (void)browser::page_map::find(*top, thing);
    }
  }
  (void)browser::page_map::wait_for(driver, Thing::kDescription, 5);
  (void)browser::page_map::wait_for(driver, Thing::kAboutCompany, 5);
  (void)browser::page_map::find(driver, Thing::kHiringTeam);
  (void)browser::page_map::wait_for(driver, Thing::kApplyArea, 2);
}

// Opens the dialog, reads its first page and discards it. Nothing is typed, ticked or sent.
void read_dialog(browser::webdriver::Session& driver) {
  const auto dialog = browser::page_map::wait_for(driver, Thing::kEasyApplyDialog, 5);
  if (!dialog) return;
  (void)answers::form::questions_on_page(*dialog);
  (void)browser::page_map::find(*dialog, Thing::kResumeUpload);
  for (const Thing way : {Thing::kNextButton, Thing::kReviewButton, Thing::kSubmitButton}) {
    (void)browser::page_map::find(*dialog, way);
  }
  easy_apply::discard_job(driver);
}

Reached look(bot::RunState& run, browser::webdriver::Session& driver) {
  Reached reached;
  browser::webdriver::navigate(driver, support::product::linkedin_url() + "/login");
  if (!signin::is_signed_in(driver)) signin::sign_in(run.config, driver);
  const auto terms = run.config->search.search_terms;
  browser::webdriver::navigate(driver, search::search_url(run, terms.empty() ? "" : terms.front()));
  // Nothing on a page in another language is what the bot looks for: that is the finding.
  if ((reached.language = language::other_language(language::read(driver)))) return reached;
  if (!browser::page_map::wait_for(driver, Thing::kResultCard, 10)) return reached;
  reached.cards = true;
  const auto bar = browser::page_map::find(driver, Thing::kPageBar);
  if (bar) (void)browser::page_map::find(*bar, Thing::kCurrentPage);
  const auto cards = browser::page_map::find_all(driver, Thing::kResultCard);
  for (std::size_t i = 0; i < cards.size() && i < kCardsToRead; ++i) {
    try {
      const auto card = screening::read_card(cards[i]);
      // A job marked applied is not opened: the pane then still shows an earlier job.
      const auto verdict = judgement::judge(judgement::Stage::kCard,
                                            {.job_id = card.job_id,
                                             .title = card.title,
                                             .company = card.company,
                                             .card_says_applied = card.says_applied},
                                            {}, {});
      if (verdict.skip) {
        for (const std::string& record : verdict.skip->log) support::logger::log_each(record);
      } else {
        screening::open_card(cards[i], card);
      }
    } catch (const Error& e) {
      if (e.kind != ErrorKind::kPageChanged) throw;
      continue;
    }
    reached.pane = true;
    read_pane(driver);
    if (reached.dialog) continue;
    switch (easy_apply::open_application(run, driver)) {
      case easy_apply::Opening::kDialog:
        reached.button = reached.dialog = true;
        read_dialog(driver);
        break;
      case easy_apply::Opening::kNoButton:
        // A daily-limit message in place of the button is no missing button.
        if (!easy_apply::linkedin_limit_shown(driver)) reached.button = true;
        break;
      case easy_apply::Opening::kNoDialog:
        reached.button = true;
        (void)browser::page_map::find(driver, Thing::kEasyApplyDialog);
        break;
      case easy_apply::Opening::kExternal:
        break;  // an employer's own page says nothing about the Easy Apply button
    }
  }
  return reached;
}

// Whether a needed thing was on a page the check reached; a thing after the point where the
// check had to stop was never looked for.
bool was_looked_for(Thing thing, const Reached& reached) {
  switch (thing) {
    case Thing::kResultCard:
      return true;
    case Thing::kCardTitleLink:
    case Thing::kCardCompany:
      return reached.cards;
    case Thing::kTopCard:
    case Thing::kDescription:
    case Thing::kAboutCompany:
      return reached.pane;
    case Thing::kEasyApplyButton:
      return reached.button;
    default:
      return reached.dialog;
  }
}

nlohmann::json item(Thing thing, Found found) {
  const std::string name(browser::page_map::name(thing));
  return {{"thing", name},
          {"found", std::string(browser::page_map::found_name(found))},
          {"sentence",
           sentence(name, browser::page_map::found_name(found),
                    browser::page_map::missing_sentence(thing), browser::page_map::impact(thing))}};
}

void write_result(const nlohmann::json& result) {
  support::files::write_file_atomic(store::runctl::page_check_path(), result.dump(2));
}

}  // namespace

std::string sentence(std::string_view thing_name, std::string_view found,
                     std::string_view missing_sentence, std::string_view impact) {
  const std::string name(thing_name);
  if (found == "semantic") return "Found " + name + ".";
  if (found == "fallback") {
    return "Found " + name +
           " only by LinkedIn's old class names: it works today, but LinkedIn is changing this "
           "page.";
  }
  return std::string(missing_sentence) + ". " + std::string(impact);
}

void run(bot::RunState& run) {
  browser::page_map::reset_tally();
  nlohmann::json result = {{"checked_at", store::history::now_text()},
                           {"items", nlohmann::json::array()}};
  Reached reached;
  try {
    support::logger::log_each("Checking LinkedIn's pages. Nothing is sent, followed or uploaded.");
    reached = look(run, *run.driver);
  } catch (const std::exception& e) {
    support::logger::log_warning("The page check could not finish: {}", e.what());
    result["error"] = "The check could not finish: " + std::string(e.what());
  }
  if (reached.language) {
    result["language"] = language::sentence(*reached.language, language::Reader::kPageCheck);
    support::logger::log_warning("{}", result["language"].get<std::string>());
    write_result(result);
    support::logger::log_each("The page check is done.");
    return;
  }
  const auto tally = browser::page_map::tally();
  for (const Thing thing : kNeeded) {
    if (!was_looked_for(thing, reached)) continue;
    const auto counts = tally.find(thing);
    const Found found =
        counts == tally.end() ? Found::kMissing : browser::page_map::verdict(counts->second);
    result["items"].push_back(item(thing, found));
  }
  for (const Thing thing : kSometimes) {
    const auto counts = tally.find(thing);
    if (counts == tally.end()) continue;
    const Found found = browser::page_map::verdict(counts->second);
    if (found != Found::kMissing) result["items"].push_back(item(thing, found));
  }
  for (const auto& i : result["items"]) {
    support::logger::log_each(i["sentence"].get<std::string>());
  }
  write_result(result);
  support::logger::log_each("The page check is done.");
}

}  // namespace corvane::bot::page_check
