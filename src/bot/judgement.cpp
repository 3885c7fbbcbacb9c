/*
 * Holds what was read of a job against the user's filters, one stage at a time, and returns any
 * skip with its wording ready. judge() picks the checks of a stage; a check that finds something
 * names a Reason and the words it found, and skip_for() looks the Reason up in the table and fills
 * its patterns. Nothing here logs or changes Known: listing.cpp logs the notes and records and
 * adds the skipped job or company to Known, which is how a later card is turned away at once. The
 * caller fills a stage's Facts before asking for that stage.
 */
#include "bot/judgement.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/error.h"
#include "support/text.h"

namespace corvane::bot::judgement {
namespace {

// ---- Every reason: the history row's reason, the row's longer text, the log's records and
// what the rest of the search remembers. Patterns name their words in braces ({who}: the job
// as "Title | Company" in quotes; {detail}: the row's longer text once filled in).
struct Entry {
  Reason reason;
  std::string_view row;  // empty: the job leaves no row
  std::string_view detail;
  // One pattern for each log record. Only these may use {detail}, because it is filled from the
  // finished detail text.
  std::vector<std::string_view> log;
  Remember remember = Remember::kNothing;
};

// Every Reason needs a row here, since entry() uses the result of its search without checking for
// a miss. The views point at string literals, so they stay valid for the whole run.
const std::vector<Entry>& entries() {
  static const std::vector<Entry> k = {
      {Reason::kCompanySkippedBefore,
       "",
       "",
       {"Skipping {who} job (Blacklisted Company). Job ID: {id}!"}},
      {Reason::kJobRejectedBefore,
       "",
       "",
       {"Skipping previously rejected {who} job. Job ID: {id}!"}},
      {Reason::kCardSaysApplied, "", "", {"Already applied to {who} job. Job ID: {id}!"}},
      {Reason::kAppliedBefore, "", "", {"Already applied to {who} job. Job ID: {id}!"}},
      {Reason::kRepost,
       "Applied to this job before: it was posted again under a new listing",
       "You applied to \"{title}\" at {company} on {day} (job {earlier}). This listing looks "
       "like the same job posted again, so it is skipped.",
       {"{detail}", "Skipping this job!\n"}},
      {Reason::kCompanyLimit,
       "Enough applications to this company for now",
       "You applied to {company} {count} in the last {days} days, your limit for one company. "
       "Its jobs are skipped until fewer of your applications fall within {days} days.",
       {"{detail}", "Skipping this job!\n"}},
      {Reason::kCompanyBadWord,
       "Found Blacklisted words in About Company",
       "\n\"{text}\"\n\nContains \"{word}\".",
       {"{detail}", "Skipping this job!\n"},
       Remember::kJobAndCompany},
      {Reason::kDescriptionUnreadable,
       "Unable to read the job description",
       "\nCouldn't read the job description, so none of the skip filters could run. Skipping "
       "this job!\n{error}\n",
       {"{detail}"},
       Remember::kJob},
      {Reason::kDescriptionBadWord,
       "Found a Bad Word in About Job",
       "\n{text}\n\nContains bad word \"{word}\". Skipping this job!\n",
       {"{detail}"},
       Remember::kJob},
      {Reason::kRefusesSponsorship,
       "Job description excludes visa sponsorship (\"{word}\")",
       "\n{text}\n\nSays \"{word}\" and offers no sponsorship. Skipping this job!\n",
       {"{detail}"},
       Remember::kJob},
      {Reason::kSilentOnSponsorship,
       "Job description is silent on visa sponsorship (not a refusal)",
       "\n{text}\n\nSays nothing either way about sponsorship. Skipping this job (strict mode)!\n",
       {"{detail}"},
       Remember::kJob},
      {Reason::kSecurityClearance,
       "Asking for Security clearance",
       "\n{text}\n\nFound \"Clearance\" or \"Polygraph\". Skipping this job!\n",
       {"{detail}"},
       Remember::kJob},
      {Reason::kTooMuchExperience,
       "Required experience is high",
       "\n{text}\n\nExperience required {required} > Current Experience {current}. Skipping "
       "this job!\n",
       {"{detail}"},
       Remember::kJob},
  };
  return k;
}

// Finds the row by its reason, not by its position, so the order of the table is free.
const Entry& entry(Reason reason) {
  const auto& all = entries();
  return *std::find_if(all.begin(), all.end(), [&](const Entry& e) { return e.reason == reason; });
}

// The words a finding names, for its patterns.
struct Words {
  // All are text, so callers turn numbers into strings first. A member left unset is empty and
  // fills its place with nothing.
  std::string text, word, error, day, earlier, count, days, required, current;
};

// Each pattern is offered the full set of names and fmt ignores those it does not use; a name
// missing from this list makes fmt throw when the pattern is filled. Page text goes in as an
// argument, so braces inside a description are printed as they are and not read as patterns.
std::string fill(std::string_view pattern, const Facts& facts, const Words& words,
                 std::string_view detail = {}) {
  return fmt::format(
      fmt::runtime(pattern), fmt::arg("who", "\"" + facts.title + " | " + facts.company + "\""),
      fmt::arg("id", facts.job_id), fmt::arg("title", facts.title),
      fmt::arg("company", facts.company), fmt::arg("text", words.text),
      fmt::arg("word", words.word), fmt::arg("error", words.error), fmt::arg("day", words.day),
      fmt::arg("earlier", words.earlier), fmt::arg("count", words.count),
      fmt::arg("days", words.days), fmt::arg("required", words.required),
      fmt::arg("current", words.current), fmt::arg("detail", detail));
}

// Fills the detail before the log records, as a record may be nothing but {detail}. For
// kCompanyLimit the log becomes two records: the filled detail, then "Skipping this job!".
Skip skip_for(Reason reason, const Facts& facts, const Words& words = {}) {
  const Entry& e = entry(reason);
  Skip skip{.reason = reason,
            .row_reason = fill(e.row, facts, words),
            .detail = fill(e.detail, facts, words),
            .log = {},
            .remember = e.remember};
  for (const std::string_view record : e.log)
    skip.log.push_back(fill(record, facts, words, skip.detail));
  return skip;
}

// In lower case, because judge_experience() looks for them in the lowered description.
const std::vector<std::string>& masters_terms() {
  static const std::vector<std::string> k = {"master", "masters", "master's", "ms",
                                             "m.s.",   "msc",     "m.sc.",    "graduate degree"};
  return k;
}

const std::vector<std::string>& clearance_terms() {
  static const std::vector<std::string> k = {"polygraph",  "clearance", "secret",
                                             "top secret", "ts/sci",    "sci"};
  return k;
}

bool names_any(std::string_view text, const std::vector<std::string>& entries) {
  return support::text::find_bad_word(text, entries).has_value();
}

// ---- The stages, each in the order the bot has always checked.

Judgement judge_card(const Facts& facts, const Known& known) {
  // Every finding on the card is told, the first decides.
  std::vector<Reason> found;
  // A company skipped for its About text has that job's id remembered too, so the same card can
  // match both sets. The else keeps it to one finding, the company.
  if (known.skipped_companies.contains(facts.company)) {
    found.push_back(Reason::kCompanySkippedBefore);
  } else if (known.rejected_jobs.contains(facts.job_id)) {
    found.push_back(Reason::kJobRejectedBefore);
  }
  // Checked apart from the two above, so a card can give two findings. A rejected job that is also
  // marked Applied is skipped as kJobRejectedBefore, and its log carries both sentences.
  if (facts.card_says_applied) found.push_back(Reason::kCardSaysApplied);
  Judgement judgement;
  if (found.empty()) return judgement;
  judgement.skip = skip_for(found.front(), facts);
  for (std::size_t i = 1; i < found.size(); ++i) {
    // Only the log records of a later finding are kept; its reason and row text are dropped.
    Skip also = skip_for(found[i], facts);
    for (std::string& record : also.log) judgement.skip->log.push_back(std::move(record));
  }
  return judgement;
}

Judgement judge_pane(const Facts& facts, const Rules& rules, const Known& known) {
  Judgement judgement;
  // The applied mark comes before the repeat limits: its reason has an empty row, so the job
  // leaves no history row, whereas a repost or a company limit would write one.
  if (facts.pane_says_applied) {
    judgement.skip = skip_for(Reason::kAppliedBefore, facts);
    return judgement;
  }
  if (!known.today) return judgement;
  // Compares the job with the past applications in Known, which listing.cpp extends after each
  // application, so the limits also count jobs applied to earlier in the same run.
  const auto finding = repeats::check(known.past, facts.job_id, facts.title, facts.company,
                                      rules.repeats, *known.today);
  if (!finding) return judgement;
  if (finding->kind == repeats::Finding::Kind::kRepost) {
    judgement.skip = skip_for(
        Reason::kRepost, facts,
        {.day = repeats::day_text(finding->earlier.day), .earlier = finding->earlier.job_id});
  } else {
    // The count brings its own noun to suit the pattern: 1 gives "1 time", 3 gives "3 times in the
    // last 30 days" when company_days is 30.
    judgement.skip = skip_for(
        Reason::kCompanyLimit, facts,
        {.count = std::to_string(finding->count) + (finding->count == 1 ? " time" : " times"),
         .days = std::to_string(rules.repeats.company_days)});
  }
  return judgement;
}

// One good word ends the stage before the bad words are looked at, so a company whose text holds
// both is kept.
Judgement judge_company(const Facts& facts, const Rules& rules) {
  Judgement judgement;
  const std::string about_lower = support::text::ascii_lower(facts.about_company);
  for (const std::string& word : rules.about_company_good_words) {
    // An empty entry has to be passed over, because find() reports an empty string at position 0
    // of any text and the bad words would then never be checked. The match is by substring with
    // case ignored, so "art" is also found in "Smart".
    if (!word.empty() && about_lower.find(support::text::ascii_lower(word)) != std::string::npos) {
      judgement.notes.push_back(
          {.text = "Found the word \"" + word + "\". So, skipped checking for blacklist words."});
      return judgement;
    }
  }
  if (const auto word =
          support::text::find_bad_word(facts.about_company, rules.about_company_bad_words)) {
    judgement.skip =
        skip_for(Reason::kCompanyBadWord, facts, {.text = facts.about_company, .word = *word});
  }
  return judgement;
}

// The years asked against the profile's, a master's degree counting for two.
void judge_experience(const std::string& description, const Facts& facts, const Rules& rules,
                      Judgement& judgement) {
  // Added to the person's years, not taken off the years asked, so the detail text shows the
  // raised figure as the current experience.
  int bonus = 0;
  const std::string lowered = support::text::ascii_lower(description);
  if (rules.did_masters && names_any(lowered, masters_terms())) {
    judgement.notes.push_back({.text = "Found the word \"master\" in \n" + description});
    bonus = 2;
  }
  try {
    const auto stated = years_of_experience(description);
    if (!stated) {
      judgement.notes.push_back(
          {.text =
               "\n" + description + "\n\nCouldn't find experience requirement in About the Job!"});
    }
    // A description that states no years counts as 0. That can never exceed the person's years, so
    // silence does not skip a job, and the row shows "0".
    const int required = stated.value_or(0);
    judgement.experience_required = std::to_string(required);
    // A current_experience of -1 turns the filter off. With 3 years and the bonus of 2, a posting
    // asking 5 passes and one asking 6 is skipped as "6 > Current Experience 5".
    if (rules.current_experience > -1 && required > rules.current_experience + bonus) {
      judgement.skip = skip_for(Reason::kTooMuchExperience, facts,
                                {.text = description,
                                 .required = std::to_string(required),
                                 .current = std::to_string(rules.current_experience + bonus)});
    }
  } catch (const std::exception& e) {
    // Figures that cannot be used do not skip the job: it goes on with this text in place of a
    // number and a warning in the notes.
    judgement.experience_required = "Error in extraction";
    judgement.notes.push_back(
        {.warning = true,
         .text = std::string("Unable to extract years of experience required! ") + e.what()});
  }
}

// The first filter that finds something returns, so the order decides which reason the user sees.
// The years are read last, and every earlier return leaves experience_required unset.
Judgement judge_description(const Facts& facts, const Rules& rules) {
  Judgement judgement;
  if (!facts.description) {
    judgement.skip =
        skip_for(Reason::kDescriptionUnreadable, facts, {.error = facts.description_error});
    return judgement;
  }
  const std::string& description = *facts.description;
  if (const auto word = support::text::find_bad_word(description, rules.bad_words)) {
    judgement.skip =
        skip_for(Reason::kDescriptionBadWord, facts, {.text = description, .word = *word});
    return judgement;
  }
  // An offered phrase passes over the whole block, the strict check included: a posting that
  // offers sponsorship is neither refusing nor silent.
  if (rules.require_visa == "Yes" && rules.skip_non_sponsoring_jobs &&
      !names_any(description, rules.sponsorship_offered_phrases)) {
    if (const auto phrase = refusal_of_sponsorship(description, rules)) {
      judgement.skip =
          skip_for(Reason::kRefusesSponsorship, facts, {.text = description, .word = *phrase});
      return judgement;
    }
    // Reached only when the text holds neither an offer nor a refusal, which is what silent means
    // here.
    if (rules.skip_jobs_without_sponsorship) {
      judgement.skip = skip_for(Reason::kSilentOnSponsorship, facts, {.text = description});
      return judgement;
    }
  }
  // The setting switches this filter off when it is true; the job is skipped only when it is
  // false.
  if (!rules.security_clearance && asks_for_clearance(description)) {
    judgement.skip = skip_for(Reason::kSecurityClearance, facts, {.text = description});
    return judgement;
  }
  // Fills experience_required even when it also sets the skip, so a job skipped for too much
  // experience still records the years asked.
  judge_experience(description, facts, rules, judgement);
  return judgement;
}

}  // namespace

// The lists are copied, so the Rules stay usable without the snapshot. Settings changed later have
// no effect until this is called again.
Rules rules_from_settings(const settings::Snapshot& config) {
  const settings::Search& search = config->search;
  return Rules{
      .about_company_good_words = search.about_company_good_words,
      .about_company_bad_words = search.about_company_bad_words,
      .bad_words = search.bad_words,
      .require_visa = config->questions.require_visa,
      .skip_non_sponsoring_jobs = search.skip_non_sponsoring_jobs,
      .sponsorship_offered_phrases = search.sponsorship_offered_phrases,
      .sponsorship_unavailable_phrases = search.sponsorship_unavailable_phrases,
      .skip_jobs_without_sponsorship = search.skip_jobs_without_sponsorship,
      .security_clearance = search.security_clearance,
      .did_masters = search.did_masters,
      .current_experience = search.current_experience,
      .repeats = {.per_company = search.company_application_limit,
                  .company_days = search.company_limit_days,
                  .skip_reposts = search.skip_reposts},
  };
}

Judgement judge(Stage stage, const Facts& facts, const Rules& rules, const Known& known) {
  switch (stage) {
    case Stage::kCard:
      return judge_card(facts, known);
    case Stage::kHistory:
      // A stage of its own because listing.cpp asks it twice of a queued job: when the card is
      // read and again just before applying, when applied_jobs may have grown.
      if (known.applied_jobs.contains(facts.job_id)) {
        return Judgement{.skip = skip_for(Reason::kAppliedBefore, facts)};
      }
      return {};
    case Stage::kPane:
      return judge_pane(facts, rules, known);
    case Stage::kCompany:
      return judge_company(facts, rules);
    case Stage::kDescription:
      return judge_description(facts, rules);
  }
  return {};
}

// Looks at the phrases only, not at require_visa or the skip settings; judge_description() checks
// those before it calls this.
std::optional<std::string> refusal_of_sponsorship(std::string_view description,
                                                  const Rules& rules) {
  if (names_any(description, rules.sponsorship_offered_phrases)) return std::nullopt;
  return support::text::find_bad_word(description, rules.sponsorship_unavailable_phrases);
}

bool asks_for_clearance(std::string_view description) {
  // Lowered first because the terms are written in lower case.
  return names_any(support::text::ascii_lower(description), clearance_terms());
}

std::optional<int> years_of_experience(std::string_view text) {
  // Digits are ASCII on purpose; a match starts only where a run of digits starts, and no part
  // gives back what it took: page text is outside input, and a pattern that backtracks over a
  // long run of blanks or digits costs time quadratic in its length.
  std::vector<long long> found;
  // The group captures the first number and the rest of the pattern only has to fit. "3-5 years"
  // gives 3, so a range counts by its lower end; "5+ years" and "(5) years" both give 5.
  for (const std::string& digits : support::text::every_first_group(
           text, R"((?<![0-9])([0-9]++)\s*+[)]?\s*+[-to]*+\s*+[0-9]*+[+]*+\s*+years?)")) {
    // A run of digits too long for a number is certainly no requirement in years.
    found.push_back(digits.size() > 6 ? 1000000 : std::stoll(digits));
  }
  if (found.empty()) return std::nullopt;
  // -1 marks that nothing usable was found; a stated 0 is a valid answer and ends as 0.
  long long best = -1;
  for (const long long n : found) {
    // Figures above 12 are passed over, not cut down to 12: 3, 8 and 20 give 8, while 15 alone
    // leaves best at -1 and throws.
    if (n <= 12) best = std::max(best, n);
  }
  if (best < 0) {
    fail(ErrorKind::kBadValue, "Every experience figure in the description is above 12 years.");
  }
  return static_cast<int>(best);
}

}  // namespace corvane::bot::judgement
