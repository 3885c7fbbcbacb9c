// Why a job is skipped, without a browser: facts of each stage against the filters and what the
// run knows, and the history row and log records each reason leaves.
#include "bot/judgement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "core/error.h"
#include "fixtures/test_support.h"
#include "settings/sections.h"

namespace corvane {
namespace {

using bot::judgement::Facts;
using bot::judgement::Known;
using bot::judgement::Reason;
using bot::judgement::Remember;
using bot::judgement::Rules;
using bot::judgement::Stage;
using std::chrono::days;
using testing::ElementsAre;

// A fixed day, so that the limits counted in days and the date written out in the expected
// messages do not depend on when the tests run.
constexpr std::chrono::sys_days kToday{std::chrono::year(2026) / 12 / 18};

// Gives each test a data directory of its own and the rules read from it, so that a test states
// only the settings it changes.
class Judgement : public testing::Test {
 protected:
  void SetUp() override {
    // Comes before the snapshot, which would otherwise hold the settings of another directory and
    // make the expected verdicts depend on the machine.
    testing_support::use_data_dir(dir_.path());
    rules_ = bot::judgement::rules_from_settings(settings::read_snapshot());  // the shipped lists
  }
  testing_support::TempDir dir_;
  // Tests copy this before changing it, so the shipped rules stay at hand as a starting point
  // within the same test.
  Rules rules_;
};

// An ordinary job with no marks, no company text and no description. The default id "42" and
// company "Acme Corp" are the values that the Known lists in the cases refer to.
Facts job(std::string id = "42", std::string title = "Data Engineer",
          std::string company = "Acme Corp") {
  return Facts{.job_id = std::move(id), .title = std::move(title), .company = std::move(company)};
}

// Every reason from the facts of its stage, and a job that goes on beside each.
TEST_F(Judgement, EachStageGivesItsReasonsInOrder) {
  struct Case {
    const char* name;
    Stage stage;
    // Changes only what the case is about. It may be null, which leaves the plain job, the shipped
    // rules and an empty Known.
    std::function<void(Facts&, Rules&, Known&)> setup;
    std::optional<Reason> reason;  // nullopt: the job goes on
    std::string row;               // the history row's reason; empty: no row
  };
  // A refusal counts only for a person who needs a visa and has the switch on, so both are set.
  // The case without the switch sets the first by hand and must go on.
  const auto visa = [](Rules& r) {
    r.require_visa = "Yes";
    r.skip_non_sponsoring_jobs = true;
  };
  // The inner lambda holds its own copy of the text, because the parameter is gone by the time the
  // case runs.
  const auto describe = [](std::string text) {
    return [text](Facts& f, Rules&, Known&) { f.description = text; };
  };
  // Cases that skip stand next to near misses that must go on: job 42 in the history against job
  // 41, PHP against PHP7. The near miss shows that the reason comes from the fact named and not
  // from the stage alone.
  const Case cases[] = {
      {"a company skipped before", Stage::kCard,
       [](Facts&, Rules&, Known& k) { k.skipped_companies = {"Acme Corp"}; },
       Reason::kCompanySkippedBefore, ""},
      {"a job rejected before", Stage::kCard,
       [](Facts&, Rules&, Known& k) { k.rejected_jobs = {"42"}; }, Reason::kJobRejectedBefore, ""},
      {"the card's Applied mark", Stage::kCard,
       [](Facts& f, Rules&, Known&) { f.card_says_applied = true; }, Reason::kCardSaysApplied, ""},
      {"a fresh card", Stage::kCard, nullptr, std::nullopt, ""},
      {"in the history", Stage::kHistory, [](Facts&, Rules&, Known& k) { k.applied_jobs = {"42"}; },
       Reason::kAppliedBefore, ""},
      {"another job in the history", Stage::kHistory,
       [](Facts&, Rules&, Known& k) { k.applied_jobs = {"41"}; }, std::nullopt, ""},
      {"the pane's applied mark", Stage::kPane,
       [](Facts& f, Rules&, Known&) { f.pane_says_applied = true; }, Reason::kAppliedBefore, ""},
      {"a re-post", Stage::kPane,
       [](Facts&, Rules&, Known& k) {
         // Title and company differ from the job's in case only, and the listing id is another
         // one, so this is the same job posted again.
         k.today = kToday;
         k.past = {bot::repeats::application("7", "data engineer", "ACME CORP", kToday - days(3))};
       },
       Reason::kRepost, "Applied to this job before: it was posted again under a new listing"},
      {"the company's limit", Stage::kPane,
       [](Facts&, Rules& r, Known& k) {
         // The past title is "Analyst", so the job is no re-post and the limit is what decides:
         // one application three days ago already reaches a limit of 1.
         k.today = kToday;
         r.repeats.per_company = 1;
         k.past = {bot::repeats::application("7", "Analyst", "Acme Corp", kToday - days(3))};
       },
       Reason::kCompanyLimit, "Enough applications to this company for now"},
      {"limits unchecked without a date", Stage::kPane,
       [](Facts&, Rules&, Known& k) {
         // The past job has the same title and company and would count as a re-post, but today is
         // not set, so nothing can be placed in time and the job goes on.
         k.past = {bot::repeats::application("7", "Data Engineer", "Acme Corp", kToday)};
       },
       std::nullopt, ""},
      {"a blacklisted word about the company", Stage::kCompany,
       [](Facts& f, Rules& r, Known&) {
         // "Staffing" in the list finds "staffing" in the text, so case does not matter.
         f.about_company = "We are a staffing agency.";
         r.about_company_bad_words = {"Staffing"};
       },
       Reason::kCompanyBadWord, "Found Blacklisted words in About Company"},
      {"a good word wins over a bad one", Stage::kCompany,
       [](Facts& f, Rules& r, Known&) {
         // Both words are found in the text; the good one lets the job through although the bad
         // one comes first.
         f.about_company = "A staffing agency, and a product company.";
         r.about_company_bad_words = {"Staffing"};
         r.about_company_good_words = {"Product"};
       },
       std::nullopt, ""},
      {"an unreadable description", Stage::kDescription,
       [](Facts& f, Rules&, Known&) { f.description_error = "stale element"; },
       Reason::kDescriptionUnreadable, "Unable to read the job description"},
      {"PHP7 is not PHP", Stage::kDescription,
       [](Facts& f, Rules& r, Known&) {
         // The digit right after PHP makes it part of a longer word, whereas the comma in the next
         // case ends it.
         f.description = "We use PHP7 daily.";
         r.bad_words = {"PHP"};
       },
       std::nullopt, ""},
      {"PHP as a word", Stage::kDescription,
       [](Facts& f, Rules& r, Known&) {
         f.description = "Stack: PHP, Laravel.";
         r.bad_words = {"PHP"};
       },
       Reason::kDescriptionBadWord, "Found a Bad Word in About Job"},
      {"an offer wins", Stage::kDescription,
       [&](Facts& f, Rules& r, Known&) {
         visa(r);
         // Also holds "unable to sponsor", so the case fails if refusals are looked for before
         // offers.
         f.description = "We will sponsor. Sadly we are unable to sponsor interns.";
       },
       std::nullopt, ""},
      {"a refusal", Stage::kDescription,
       [&](Facts& f, Rules& r, Known&) {
         // The words found are quoted in the history row, so the expected row must change with
         // this text.
         visa(r);
         f.description = "Candidates without sponsorship needs only.";
       },
       Reason::kRefusesSponsorship,
       "Job description excludes visa sponsorship (\"without sponsorship\")"},
      {"a refusal ignored without the switch", Stage::kDescription,
       [](Facts& f, Rules& r, Known&) {
         r.require_visa = "Yes";
         f.description = "We do not sponsor.";
       },
       std::nullopt, ""},
      {"silent, not strict", Stage::kDescription,
       [&](Facts& f, Rules& r, Known&) {
         visa(r);
         f.description = "Great team.";
       },
       std::nullopt, ""},
      {"silent, strict", Stage::kDescription,
       [&](Facts& f, Rules& r, Known&) {
         // Same text as the case before; only the strict switch turns silence into a reason to
         // skip.
         visa(r);
         r.skip_jobs_without_sponsorship = true;
         f.description = "Great team.";
       },
       Reason::kSilentOnSponsorship,
       "Job description is silent on visa sponsorship (not a refusal)"},
      {"clearance", Stage::kDescription, describe("Top Secret clearance required."),
       Reason::kSecurityClearance, "Asking for Security clearance"},
      {"secret is a clearance word", Stage::kDescription, describe("This is no secret."),
       Reason::kSecurityClearance, "Asking for Security clearance"},
      {"clearance allowed", Stage::kDescription,
       [](Facts& f, Rules& r, Known&) {
         r.security_clearance = true;
         f.description = "TS/SCI clearance required.";
       },
       std::nullopt, ""},
      {"too many years", Stage::kDescription,
       [](Facts& f, Rules& r, Known&) {
         // 5 asked is more than the 3 held. The text names a master's degree, but did_masters is
         // not set, so it adds nothing.
         r.current_experience = 3;
         f.description = "Master's degree and 5+ years.";
       },
       Reason::kTooMuchExperience, "Required experience is high"},
      {"a master's degree counts for two", Stage::kDescription,
       [](Facts& f, Rules& r, Known&) {
         // The degree adds two: 3 + 2 = 5, and 5 asked is not more than 5, so the job goes on.
         r.current_experience = 3;
         r.did_masters = true;
         f.description = "Master's degree and 5+ years.";
       },
       std::nullopt, ""},
  };
  // Collects the reasons that were really given, not those the table expects, for the check after
  // the loop.
  std::set<Reason> covered;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh copies for each case, so that what one setup changes cannot leak into the next.
    Facts facts = job();
    Rules rules = rules_;
    Known known;
    // Calling an empty std::function throws, so the fresh card's null setup has to be passed over.
    if (c.setup) c.setup(facts, rules, known);
    const auto verdict = bot::judgement::judge(c.stage, facts, rules, known);
    // Makes the later read of c.reason valid: once past this line, a verdict that skips means that
    // the case expects a reason.
    ASSERT_EQ(verdict.skip.has_value(), c.reason.has_value());
    if (!verdict.skip) continue;
    covered.insert(verdict.skip->reason);
    EXPECT_EQ(verdict.skip->reason, *c.reason);
    EXPECT_EQ(verdict.skip->row_reason, c.row);
    EXPECT_FALSE(verdict.skip->log.empty());
  }
  // A reason added to the enum needs a case here.
  for (int r = 0; r <= static_cast<int>(Reason::kTooMuchExperience); ++r) {
    // Counts from 0 up to kTooMuchExperience, so the reasons must be numbered without gaps and
    // that one must stay last in the enum.
    EXPECT_TRUE(covered.contains(static_cast<Reason>(r))) << "no case for reason " << r;
  }
}

// The log's records and the row's longer text, word for word, as the history and the log have
// always had them.
TEST_F(Judgement, TheLogAndTheRowSayWhatTheyAlwaysSaid) {
  Known known;
  known.skipped_companies = {"Acme Corp"};
  Facts card = job();
  // Gives the card two grounds for skipping at once, to show which one wins and what is logged of
  // the other.
  card.card_says_applied = true;
  const auto both = bot::judgement::judge(Stage::kCard, card, rules_, known);
  ASSERT_TRUE(both.skip);
  EXPECT_EQ(both.skip->reason, Reason::kCompanySkippedBefore);
  // The verdict carries the first reason only, but the log keeps a record for both, in the order
  // they were checked.
  EXPECT_THAT(both.skip->log,
              ElementsAre("Skipping \"Data Engineer | Acme Corp\" job (Blacklisted Company). Job "
                          "ID: 42!",
                          "Already applied to \"Data Engineer | Acme Corp\" job. Job ID: 42!"));

  Rules rules = rules_;
  // With two applications allowed in 30 days, the past jobs 4 and 29 days back both count and fill
  // the limit exactly.
  rules.repeats = {.per_company = 2, .company_days = 30, .skip_reposts = true};
  known = Known{.today = kToday};
  known.past = {
      bot::repeats::application("100", "Data Engineer", "Acme Corp", kToday - days(4)),
      bot::repeats::application("101", "Platform Engineer", "Acme Corp", kToday - days(29))};
  // This job is a re-post of job 100 and over the company's limit as well; the re-post must be the
  // reason given.
  const auto repost = bot::judgement::judge(Stage::kPane, job("200"), rules, known);
  ASSERT_TRUE(repost.skip);
  EXPECT_EQ(repost.skip->detail,
            "You applied to \"Data Engineer\" at Acme Corp on 2026-12-14 (job 100). This listing "
            "looks like the same job posted again, so it is skipped.");
  EXPECT_THAT(repost.skip->log, ElementsAre(repost.skip->detail, "Skipping this job!\n"));
  // No past job is titled "Analyst", so the re-post check finds nothing and the limit comes into
  // play.
  const auto limit =
      bot::judgement::judge(Stage::kPane, job("203", "Analyst", "Acme Corp"), rules, known);
  ASSERT_TRUE(limit.skip);
  EXPECT_EQ(limit.skip->detail,
            "You applied to Acme Corp 2 times in the last 30 days, your limit for one company. "
            "Its jobs are skipped until fewer of your applications fall within 30 days.");

  Facts company = job();
  company.about_company = "A staffing agency.";
  rules.about_company_bad_words = {"staffing"};
  const auto bad = bot::judgement::judge(Stage::kCompany, company, rules, {});
  ASSERT_TRUE(bad.skip);
  // A bad word in the company's text concerns all its jobs, so the company is remembered along
  // with this job.
  EXPECT_EQ(bad.skip->remember, Remember::kJobAndCompany);
  EXPECT_THAT(bad.skip->log, ElementsAre("\n\"A staffing agency.\"\n\nContains \"staffing\".",
                                         "Skipping this job!\n"));

  Facts unreadable = job();
  unreadable.description_error = "stale element reference";
  const auto unread = bot::judgement::judge(Stage::kDescription, unreadable, rules_, {});
  ASSERT_TRUE(unread.skip);
  // A failed read says nothing about the company, so only this job is remembered.
  EXPECT_EQ(unread.skip->remember, Remember::kJob);
  EXPECT_THAT(unread.skip->log,
              ElementsAre("\nCouldn't read the job description, so none of the skip filters "
                          "could run. Skipping this job!\nstale element reference\n"));

  Facts years = job();
  years.description = "MS preferred, 6 years";
  // Goes back to the shipped rules, dropping the limits and the blacklisted word set above.
  rules = rules_;
  rules.current_experience = 2;
  rules.did_masters = true;
  const auto high = bot::judgement::judge(Stage::kDescription, years, rules, {});
  ASSERT_TRUE(high.skip);
  // The figure shown as current is the one compared, with the degree counted in: 2 + 2 = 4, and 6
  // is more.
  EXPECT_EQ(high.skip->detail,
            "\nMS preferred, 6 years\n\nExperience required 6 > Current Experience 4. "
            "Skipping this job!\n");
  ASSERT_EQ(high.notes.size(), 1u);
  // The note says "master" although the text has only "MS", so the short form is recognised and
  // the note's wording is fixed.
  EXPECT_EQ(high.notes[0].text, "Found the word \"master\" in \nMS preferred, 6 years");
  EXPECT_EQ(high.experience_required, "6");
}

// The years read, and what is noted when the description names none or only impossible ones.
TEST_F(Judgement, YearsOfExperience) {
  // A range counts by its lower end, so "3-5 years" gives 3. In the last row the later, larger 13
  // does not replace 12.
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"5+ years", 5},
      {"3-5 years", 3},
      {"2 to 4 years", 2},
      {"(4) Years", 4},
      {"1 year", 1},
      {"no number", std::nullopt},
      {"12 years, 13 years", 12},
  };
  for (const auto& [text, years] : cases)
    EXPECT_EQ(bot::judgement::years_of_experience(text), years) << text;
  // Twenty digits do not fit an integer, and the result must be an error and not a wrapped number
  // that looks like a real requirement.
  EXPECT_THROW(bot::judgement::years_of_experience("99999999999999999999 years"), Error);
  // Page text is outside input: a long run of blanks once overflowed the matcher's stack.
  const std::string blanks(200'000, ' ');
  // However long, the gap between figure and word still counts as a gap, so the 4 is found.
  EXPECT_EQ(bot::judgement::years_of_experience("4" + blanks + "years"), 4);
  // Here the blanks lead to an "x", so the 4 belongs to no years and the search must go on to the
  // 3.
  EXPECT_EQ(bot::judgement::years_of_experience("4" + blanks + "x, 3 years"), 3);
  // The long run of sevens is not followed by the word, so it must be passed over without being
  // converted; converting it would throw, as above.
  EXPECT_EQ(bot::judgement::years_of_experience(std::string(200'000, '7') + "x, 2 years"), 2);
  // Digits of another script are no count of years.
  EXPECT_EQ(bot::judgement::years_of_experience("\u0665 years"), std::nullopt);

  // The value is text and not a number: "0" when no figure is found and a message when the only
  // figure is out of range. The 15 years in business must not displace the 3.
  const std::map<std::string, std::pair<std::string, bool>> noted = {
      // description → experience_required, and whether a warning was noted
      {"No figure at all.", {"0", false}},
      {"3-5 years of experience, 15 years in business", {"3", false}},
      {"20+ years", {"Error in extraction", true}},
  };
  Rules rules = rules_;
  // Set low, so that 3 years asked is more than the person has; the years read must be reported
  // whatever the verdict.
  rules.current_experience = 1;
  for (const auto& [text, expected] : noted) {
    SCOPED_TRACE(text);
    Facts facts = job();
    facts.description = text;
    const auto verdict = bot::judgement::judge(Stage::kDescription, facts, rules, {});
    EXPECT_EQ(verdict.experience_required, expected.first);
    // Looks at the last note only, and checks for an empty list first because back() on one is
    // undefined.
    const bool warned = !verdict.notes.empty() && verdict.notes.back().warning;
    EXPECT_EQ(warned, expected.second);
  }
  Facts none = job();
  none.description = "No figure at all.";
  const auto verdict = bot::judgement::judge(Stage::kDescription, none, rules_, {});
  // Finding no figure is worth a note but no warning, and with the shipped rules it is the only
  // note this text leaves.
  ASSERT_EQ(verdict.notes.size(), 1u);
  EXPECT_EQ(verdict.notes[0].text,
            "\nNo figure at all.\n\nCouldn't find experience requirement in About the Job!");
}

}  // namespace
}  // namespace corvane
