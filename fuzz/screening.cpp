// The text of a job posting as LinkedIn shows it: its description through the skip filters, its
// "posted … ago" line, its place and work style, its title, and the results page's title.
#include "bot/screening.h"

#include <chrono>

#include "bot/judgement.h"
#include "bot/search.h"
#include "core/error.h"
#include "fuzz/fuzz_support.h"

using namespace corvane;

namespace {

bot::judgement::Rules rules() {
  return {.about_company_good_words = {"product"},
          .about_company_bad_words = {"staffing", "C++ (senior)"},
          .bad_words = {"polygraph", "unpaid", "C++ (senior)"},
          .require_visa = "Yes",
          .skip_non_sponsoring_jobs = true,
          .sponsorship_offered_phrases = {"visa sponsorship available", "will sponsor"},
          .sponsorship_unavailable_phrases = {"no sponsorship", "must be a citizen"},
          .skip_jobs_without_sponsorship = false,
          .security_clearance = false,
          .did_masters = true,
          .current_experience = 5,
          .repeats = {}};
}

void check_years(std::string_view description) {
  try {
    const auto years = bot::judgement::years_of_experience(description);
    if (years && (*years < 0 || *years > 12)) std::abort();
  } catch (const Error& e) {
    if (e.kind != ErrorKind::kBadValue) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)fuzz::data_dir();
  const std::string description(fuzz::as_text(data, size));
  static const bot::judgement::Rules r = rules();
  bot::judgement::Facts facts{.job_id = "1", .title = "Engineer", .company = "Acme"};
  facts.description = description;
  facts.about_company = description;
  // Every skip the pane's texts give leaves a row that says why.
  for (const auto stage : {bot::judgement::Stage::kCompany, bot::judgement::Stage::kDescription}) {
    const auto verdict = bot::judgement::judge(stage, facts, r, {});
    if (verdict.skip && (verdict.skip->row_reason.empty() || verdict.skip->log.empty())) {
      std::abort();
    }
  }
  check_years(description);

  const auto now = std::chrono::system_clock::now();
  if (const auto posted = bot::screening::calculate_date_posted(description, now);
      posted && *posted > now) {
    std::abort();
  }
  (void)bot::screening::split_work_style(description);
  (void)bot::screening::clean_title(description);
  (void)bot::search::place_shown_in_title(description, "Berlin");
  return 0;
}
