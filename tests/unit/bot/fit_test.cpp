// How well postings fit profiles: a table of postings against people of different trades, the
// bands and the words of the reasons, and properties over generated postings and profiles.
#include "bot/fit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <random>

#include "fixtures/test_support.h"
#include "settings/sections.h"
#include "support/text.h"

namespace corvane {
namespace {

using bot::fit::Posting;
using bot::fit::Profile;
using testing::HasSubstr;
using testing::Not;

// The shipped phrase lists, as a fresh install has them.
Profile with_phrases(Profile profile) {
  // Reads the defaults and not a user's file, so a change to the shipped phrases shows up in these
  // tests. The at() calls throw if a list is renamed, which fails the test instead of leaving the
  // list empty.
  const auto& search = settings::defaults("search");
  profile.sponsorship.sponsorship_offered_phrases =
      search.at("sponsorship_offered_phrases").get<std::vector<std::string>>();
  profile.sponsorship.sponsorship_unavailable_phrases =
      search.at("sponsorship_unavailable_phrases").get<std::vector<std::string>>();
  // The rest of the profile passes through unchanged; whatever the caller put into these two
  // phrase lists is overwritten.
  return profile;
}

// The person who needs a visa: needs_sponsorship is what lets a refusal rule a posting out. Kafka,
// Kubernetes and Terraform are left out of the facts on purpose, since several cases count on them
// being missing.
Profile data_engineer() {
  return with_phrases({.titles = {"Data Engineer", "Analytics Engineer"},
                       .years = 6,
                       .facts = "Data Engineer | Python, SQL, Spark, Airflow, dbt, AWS, Snowflake",
                       .workplaces = {"Remote", "Hybrid"},
                       .places = {"Dubai"},
                       .needs_sponsorship = true,
                       .has_clearance = false,
                       .sponsorship = {}});
}

// Has no wanted workplaces, so an on-site posting can still be a strong fit. Clearance is false,
// which the Secret clearance case needs in order to be held down.
Profile nurse() {
  return with_phrases({.titles = {"Registered Nurse"},
                       .years = 3,
                       .facts = "ICU nurse. Skills: patient care, BLS, ACLS, EHR, triage",
                       .workplaces = {},
                       .places = {"Austin, Texas"},
                       .needs_sponsorship = false,
                       .has_clearance = false,
                       .sponsorship = {}});
}

// Wants Remote and London only, so one on-site posting in Berlin misses on both. A single year of
// experience still meets the 1 year which that posting asks.
Profile junior_developer() {
  return with_phrases({.titles = {"Software Engineer"},
                       .years = 1,
                       .facts = "Junior developer: JavaScript, React, HTML, CSS, Git",
                       .workplaces = {"Remote"},
                       .places = {"London"},
                       .needs_sponsorship = false,
                       .has_clearance = false,
                       .sponsorship = {}});
}

// The expected outcome is a band and not an exact score, so the weights can be tuned without
// rewriting the table as long as no case crosses a border.
enum class Band { kStrong, kFair, kWeak };

// One posting against one person. The wanted and unwanted words are matched as substrings with
// case ignored, so a row can quote just the telling part of a reason.
struct Case {
  const char* name;
  // A function and not a Profile, so the profile is built when the case runs and each case starts
  // from a fresh one.
  Profile (*profile)();
  Posting posting;
  Band band;
  std::vector<std::string> says;      // the reason holds each
  std::vector<std::string> not_says;  // and none of these
};

// Built on the first call and kept, so the returned reference stays valid for the run. Rows tend
// to spoil one thing at a time: the Kubernetes row matches on title, place and style and lacks
// only the skills, so it is fair, while the 12-year row matches on the same three and is weak
// because 12 is twice the 6 years held.
const std::vector<Case>& cases() {
  static const std::vector<Case> k = {
      {"the data engineer's own job",
       data_engineer,
       {.title = "Senior Data Engineer",
        .company = "Acme",
        .work_location = "Dubai, United Arab Emirates",
        .work_style = "Hybrid",
        .description = "We need 5+ years of experience with Python and SQL. Spark and Airflow a "
                       "plus. We sponsor visas.",
        .search_term = "Data Engineer"},
       Band::kStrong,
       {"title matches \"Data Engineer\""},
       {"Couldn't"}},
      {"too many years asked",
       data_engineer,
       {.title = "Principal Data Engineer",
        .company = "Globex",
        .work_location = "Dubai, United Arab Emirates",
        .work_style = "Remote",
        .description = "At least 12 years of experience building pipelines in Python.",
        .search_term = "Data Engineer"},
       Band::kWeak,
       {"asks 12 years, you have 6"},
       {}},
      {"a refusal of sponsorship rules out the one who needs it",
       data_engineer,
       {.title = "Data Engineer",
        .company = "Initech",
        .work_location = "Dubai, United Arab Emirates",
        .work_style = "Remote",
        .description = "3 years of Python and SQL. We will not sponsor visas for this role.",
        .search_term = "Data Engineer"},
       Band::kWeak,
       {"says \"will not sponsor\" and you need visa sponsorship"},
       {}},
      {"the skills asked with years are missing",
       data_engineer,
       {.title = "Data Engineer",
        .company = "Hooli",
        .work_location = "Dubai, United Arab Emirates",
        .work_style = "Hybrid",
        .description = "You bring 4+ years of Kubernetes and Terraform. Knowledge of Golang.",
        .search_term = "Data Engineer"},
       Band::kFair,
       {"asks years of Kubernetes, which your profile doesn't name"},
       {}},
      {"the wrong trade entirely",
       nurse,
       {.title = "Senior Backend Engineer",
        .company = "Acme",
        .work_location = "Austin, Texas, United States",
        .work_style = "On-site",
        .description = "8+ years with Java, Kafka and Kubernetes. Distributed systems.",
        .search_term = "Registered Nurse"},
       Band::kWeak,
       {"title is unlike your searches", "asks 8 years, you have 3"},
       {}},
      {"a nurse's job for the nurse, found by a listed skill",
       nurse,
       {.title = "Registered Nurse - ICU",
        .company = "St. Mary's",
        .work_location = "Austin, Texas, United States",
        .work_style = "On-site",
        .description = "2 years of ICU experience. BLS and ACLS required; triage and patient "
                       "care every day.",
        .search_term = "Registered Nurse"},
       Band::kStrong,
       {"title matches \"Registered Nurse\""},
       {"away from"}},
      {"a clearance the nurse doesn't hold",
       nurse,
       {.title = "Registered Nurse",
        .company = "Army Medical",
        .work_location = "Austin, Texas, United States",
        .work_style = "On-site",
        .description = "Active Secret clearance required. BLS.",
        .search_term = "Registered Nurse"},
       Band::kWeak,
       {"asks for a security clearance you don't hold"},
       {}},
      {"an on-site job far away for one who wants remote",
       junior_developer,
       {.title = "Software Developer",
        .company = "Umbrella",
        .work_location = "Berlin, Germany",
        .work_style = "On-site",
        .description = "1 year of React and JavaScript.",
        .search_term = "Software Engineer"},
       Band::kFair,
       {"On-site, you want Remote", "in Berlin, Germany, away from London"},
       {}},
      {"an unread description counts the card only",
       junior_developer,
       {.title = "Software Engineer",
        .company = "Umbrella",
        .work_location = "London, England, United Kingdom",
        .work_style = "Remote",
        .description = std::nullopt,
        .search_term = "Software Engineer"},
       Band::kWeak,
       {"Couldn't read the description, so only the card counts"},
       {}},
      {"a job the person chose, no search term: the profile's titles count",
       junior_developer,
       {.title = "Frontend Software Engineer",
        .company = "Initrode",
        .work_location = std::nullopt,
        .work_style = std::nullopt,
        .description = "Build pages with React, HTML and CSS. Git daily.",
        .search_term = ""},
       Band::kStrong,
       {"title matches \"Software Engineer\"", "you have all 4 skills it names"},
       {"away from", "Remote"}},
  };
  return k;
}

// Restates the borders by hand so that the test does not take them from the code it checks. Both
// borders belong to the upper band: 75 is strong and 74 fair, 45 is fair and 44 weak.
Band band_of(int score) {
  if (score >= 75) return Band::kStrong;
  if (score >= 45) return Band::kFair;
  return Band::kWeak;
}

// Gives the word that bot::fit::band puts before " fit", so the same table column can check the
// score and the label.
const char* band_name(Band band) {
  switch (band) {
    case Band::kStrong:
      return "strong";
    case Band::kFair:
      return "fair";
    case Band::kWeak:
      return "weak";
  }
  // Reached only by a value outside the enum. Leaving out a default case lets the compiler warn
  // when a band is added and not named here.
  return "";
}

TEST(Fit, PostingsAgainstProfilesFallInTheirBandsWithTheirReasons) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const bot::fit::Fit fit = bot::fit::score(c.posting, c.profile());
    // Added to the trace above, so a failure in this loop prints the case, its score and the whole
    // reason, which is usually enough to see what tipped it.
    SCOPED_TRACE("score " + std::to_string(fit.score) + ": " + fit.reason);
    EXPECT_GE(fit.score, 0);
    EXPECT_LE(fit.score, 100);
    // Compares names and not enum values, so a failure reads "fair" against "weak" instead of two
    // numbers.
    EXPECT_STREQ(band_name(band_of(fit.score)), band_name(c.band));
    // Holds the code's own borders to the ones in band_of: a score of 75 must be "strong fit" in
    // both.
    EXPECT_EQ(bot::fit::band(fit.score), std::string(band_name(c.band)) + " fit");
    // The reason begins with a capital, wherever a piece of it stands.
    const std::string reason = support::text::ascii_lower(fit.reason);
    // Lowered on both sides because the same piece may open the reason, with a capital, or stand
    // further in: "On-site, you want Remote" has to match either way.
    for (const std::string& words : c.says) {
      EXPECT_THAT(reason, HasSubstr(support::text::ascii_lower(words)));
    }
    for (const std::string& words : c.not_says) {
      EXPECT_THAT(reason, Not(HasSubstr(support::text::ascii_lower(words))));
    }
    // The cast is needed because isupper is undefined for a negative char, which a byte of
    // non-ASCII text can be. An empty reason yields the null character and fails here.
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(fit.reason[0])));
    // The reason has to stay on one line, even though it may quote parts of the posting.
    EXPECT_EQ(fit.reason.find('\n'), std::string::npos);
    // Depends on whether a description was there at all, not on what it says: an empty text still
    // counts as read, while nullopt does not.
    EXPECT_EQ(fit.description_read, c.posting.description.has_value());
  }
}

// Guards the difference between unknown and unmet: a part that cannot be compared must drop out of
// the score and not count as zero.
TEST(Fit, WhatThePostingDoesNotSayIsLeftOutNotGuessed) {
  // No years asked, no skills named, no place: only the title is compared, and fully.
  const Posting bare{.title = "Data Engineer",
                     .company = "Acme",
                     .work_location = std::nullopt,
                     .work_style = std::nullopt,
                     .description = "Join our friendly team.",
                     .search_term = "Data Engineer"};
  // This person wants Remote or Hybrid work in Dubai and needs a visa, yet silence on all three
  // costs nothing. Counting any of them as a miss would pull the score below 100.
  EXPECT_EQ(bot::fit::score(bare, data_engineer()).score, 100);
  // A profile without years leaves the years out, even when the posting asks for some.
  Posting asking = bare;
  asking.description = "10+ years of experience.";
  Profile no_years = data_engineer();
  // -1 stands for years that are not known. It must not be compared as a number, or 10 years asked
  // would look like a shortfall of 11.
  no_years.years = -1;
  const auto fit = bot::fit::score(asking, no_years);
  EXPECT_EQ(fit.score, 100);
  // The part left out of the score must be left out of the words too, or the reason would explain
  // something that did not count.
  EXPECT_THAT(fit.reason, Not(HasSubstr("years")));
  // Nothing comparable at all.
  const Posting nothing{.title = "", .company = "", .description = std::nullopt};
  // With no part left to compare, the result is 0 and not the full 100 that a single matching part
  // would give.
  EXPECT_EQ(bot::fit::score(nothing, data_engineer()).score, 0);
  EXPECT_EQ(bot::fit::score(nothing, data_engineer()).reason,
            "Couldn't read the posting, so nothing could be compared");
}

// The text holds a refusal, "do not sponsor", and an offer, "sponsorship available", for a person
// who needs a visa. The offer must decide, whichever comes first in the text.
TEST(Fit, AnOfferOfSponsorshipWinsOverARefusal) {
  const Posting both{.title = "Data Engineer",
                     .company = "Acme",
                     .description =
                         "We do not sponsor H-1B, but we sponsor visas for transfers: "
                         "visa sponsorship available.",
                     .search_term = "Data Engineer"};
  const auto fit = bot::fit::score(both, data_engineer());
  // Anything above the cap proves that the ruling-out was not applied; the exact score is beside
  // the point.
  EXPECT_GT(fit.score, bot::fit::kRuledOutCap);
  EXPECT_THAT(fit.reason, Not(HasSubstr("sponsorship")));
}

// ---- Generated postings and profiles

struct Generated {
  // Posting and profile are drawn together because the search term, when there is one, is taken
  // from the profile's own titles.
  Posting posting;
  Profile profile;
};

// Draws one entry, each equally likely. The distribution includes both ends, hence size() - 1:
// eight titles give 0 to 7. The list must not be empty, since 0 - 1 wraps to the largest size_t,
// and it must outlive the returned reference.
template <class T>
const T& pick(std::mt19937& random, const std::vector<T>& from) {
  return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
}

// Each value comes from the one generator in turn, so adding, removing or moving a draw changes
// everything drawn after it, and an old seed no longer gives the same posting.
Generated generate(std::mt19937& random) {
  static const std::vector<std::string> titles = {
      "Data Engineer", "Software Engineer", "Registered Nurse", "Product Manager",
      "Accountant",    "UX Designer",       "Sales Manager",    "DevOps Engineer"};
  static const std::vector<std::string> skills = {
      "Python", "SQL",        "Kubernetes", "React", "patient care", "BLS",         "Figma",
      "GAAP",   "Salesforce", "Agile",      "AWS",   "Terraform",    "negotiation", "Java"};
  static const std::vector<std::string> places = {"Dubai, United Arab Emirates",
                                                  "London, England, United Kingdom",
                                                  "Austin, Texas, United States", "Berlin"};
  static const std::vector<std::string> styles = {"On-site", "Remote", "Hybrid"};
  static const std::vector<std::string> seniority = {"", "Senior ", "Junior ", "Lead "};
  std::uniform_int_distribution<int> coin(0, 1);
  std::uniform_int_distribution<int> years(0, 15);
  // Used both as a count, 0 to 4, and as a one in five chance by testing for 0.
  std::uniform_int_distribution<int> few(0, 4);

  Generated g;
  // Starts from an otherwise empty profile that has the shipped phrases; without them the refusal
  // sentence added below might not be recognised.
  g.profile = with_phrases({});
  g.profile.titles = {pick(random, titles)};
  // About half the profiles have unknown years, so the leaving out of years is tried as often as
  // the comparison.
  g.profile.years = coin(random) ? years(random) : -1;
  // The count is drawn once, when the loop starts. Skills are drawn with replacement, so a profile
  // may name one twice or, at a count of 0, have no facts at all.
  for (int i = few(random); i > 0; --i) g.profile.facts += pick(random, skills) + ", ";
  if (coin(random)) g.profile.workplaces = {pick(random, styles)};
  g.profile.places = {pick(random, places)};
  g.profile.needs_sponsorship = coin(random) != 0;
  g.profile.has_clearance = coin(random) != 0;

  g.posting.title = pick(random, seniority) + pick(random, titles);
  g.posting.company = "Company";
  // An empty term makes the profile's titles the thing to compare with, so both ways of matching a
  // title are drawn.
  g.posting.search_term = coin(random) ? g.profile.titles[0] : "";
  // When the coin gives 0 the place stays unset, which is the posting not saying it; the style
  // below is treated alike.
  if (coin(random)) g.posting.work_location = pick(random, places);
  if (coin(random)) g.posting.work_style = pick(random, styles);
  // Four in five postings get a description and the fifth stays unread, which is the case the
  // lower cap is for.
  if (few(random) > 0) {
    // May end up as an empty string when no sentence is drawn. That is a description read and
    // found silent, and is scored differently from an unread one.
    std::string description;
    if (coin(random)) description += std::to_string(years(random)) + "+ years of experience. ";
    for (int i = few(random); i > 0; --i) {
      // Yields "4 years of SQL. " or "Knows SQL. ", so a skill appears both with years tied to it
      // and merely named.
      description += coin(random) ? std::to_string(years(random)) + " years of " : "Knows ";
      description += pick(random, skills) + ". ";
    }
    // Drawn apart from the clearance sentence, so about one described posting in 25 holds both and
    // is ruled out twice for some profiles.
    if (few(random) == 0) description += "We will not sponsor visas. ";
    if (few(random) == 0) description += "Active clearance required. ";
    g.posting.description = description;
  }
  return g;
}

// Checks rules that must hold for any input, since no expected score can be written down for a
// random pair.
TEST(Fit, GeneratedPostingsKeepTheRulesOfTheScore) {
  const unsigned seed = testing_support::test_seed("Fit.GeneratedPostingsKeepTheRulesOfTheScore");
  // One generator serves all the rounds, so round 37 can be repeated only by running the 37 rounds
  // before it with the same seed.
  std::mt19937 random(seed);
  for (int round = 0; round < 400; ++round) {
    Generated g = generate(random);
    const auto fit = bot::fit::score(g.posting, g.profile);
    // Holds the inputs as well as the seed, so a failing pair can be copied into the table above
    // as a case of its own.
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) + ": \"" +
                 g.posting.title + "\" / " + g.posting.description.value_or("(unread)") +
                 " against " + g.profile.titles[0] + " / " + g.profile.facts + " -> " +
                 std::to_string(fit.score) + " " + fit.reason);
    // ASSERT and not EXPECT from here on, so the first bad round ends the test instead of burying
    // its trace under hundreds more.
    ASSERT_GE(fit.score, 0);
    ASSERT_LE(fit.score, 100);
    ASSERT_FALSE(fit.reason.empty());
    ASSERT_EQ(fit.reason.find('\n'), std::string::npos);
    // A perfect card alone must not look like a well-checked match, so an unread description keeps
    // the score under its own cap.
    if (!g.posting.description) {
      ASSERT_LE(fit.score, bot::fit::kReadOnlyCap);
    }
    // The reason's wording is the only sign used here that a posting was ruled out. If those words
    // change in the scorer, change them here too, or this check quietly stops running.
    if (fit.reason.find("you need visa sponsorship") != std::string::npos ||
        fit.reason.find("clearance you don't hold") != std::string::npos) {
      ASSERT_LE(fit.score, bot::fit::kRuledOutCap);
    }
    // Having every skill the posting names never lowers the score; nor do more years.
    Profile better = g.profile;
    // Appending the whole description makes every skill it names appear in the facts. An unread
    // description adds only a comma.
    better.facts += ", " + g.posting.description.value_or("");
    // Twenty more is enough for any draw, since a posting asks for 15 at most. Unknown years stay
    // unknown: -1 plus 20 would be 19, a real figure, and would bring in a comparison that the
    // first score did not have.
    if (better.years >= 0) better.years += 20;
    // Visa and clearance are the same in both profiles, so a cap that held the first score holds
    // this one too; equal scores are therefore allowed.
    ASSERT_GE(bot::fit::score(g.posting, better).score, fit.score);
    // The score is the posting's and the profile's alone: the same inputs, the same result.
    ASSERT_EQ(bot::fit::score(g.posting, g.profile).reason, fit.reason);
  }
}

// Follows the settings file into the profile, including the places where two settings feed one
// field or one stands in for another.
TEST(Fit, TheProfileComesFromTheSettings) {
  testing_support::TempDir dir;
  // Must come before the settings are read, or the snapshot would be taken from another data
  // directory. The directory object is declared first so that it lives to the end of the test.
  testing_support::use_data_dir(dir.path());
  testing_support::write_text(
      dir / "user_config.json",
      R"({"search": {"search_terms": ["Data Engineer"], "on_site": ["Remote"],
                     "search_location": "Dubai", "security_clearance": true,
                     "current_experience": -1},
          "questions": {"years_of_experience": "7", "require_visa": "Yes",
                        "linkedin_headline": "Analytics Engineer | dbt, SQL",
                        "user_information_all": "Python, Airflow"},
          "personals": {"current_city": "Sharjah"}})");
  const Profile profile = bot::fit::profile_from_settings(settings::read_snapshot());
  // The search terms come first, then the headline up to its bar: "Analytics Engineer | dbt, SQL"
  // adds "Analytics Engineer" only.
  EXPECT_EQ(profile.titles, (std::vector<std::string>{"Data Engineer", "Analytics Engineer"}));
  // current_experience is -1, that is, not given, so the years come from the answer text "7" and
  // are turned into a number.
  EXPECT_EQ(profile.years, 7);
  EXPECT_THAT(profile.facts, HasSubstr("Python, Airflow"));
  EXPECT_EQ(profile.workplaces, std::vector<std::string>{"Remote"});
  // The place searched comes before the home city, and both count as near.
  EXPECT_EQ(profile.places, (std::vector<std::string>{"Dubai", "Sharjah"}));
  EXPECT_TRUE(profile.needs_sponsorship);
  EXPECT_TRUE(profile.has_clearance);
  // The file names no phrases, so these can only have come from the defaults; an empty list would
  // let refusals pass unnoticed.
  EXPECT_FALSE(profile.sponsorship.sponsorship_unavailable_phrases.empty());
}

// The model may move the score a little and word the reason, but only with facts the profile or
// the posting holds.
TEST(Fit, TheModelsViewIsHeldToTheRulesAndTheFacts) {
  const Posting posting{.title = "Data Engineer",
                        .company = "Acme",
                        .description = "5 years of Python and Kafka.",
                        .search_term = "Data Engineer"};
  const Profile profile = data_engineer();  // 6 years; Python, no Kafka
  const bot::fit::Fit rules = bot::fit::score(posting, profile);
  // The missing Kafka keeps the score below 100. At a full score the row that asks for more could
  // not show any upward move.
  ASSERT_LT(rules.score, 100);
  struct Row {
    int model_score;
    const char* reason;
    std::optional<int> taken;  // nullopt: refused
  };
  // The expected values are worked out from the rules' score and this reach, so they follow when
  // either is tuned. The first row needs a reach of at least 3.
  const int reach = bot::fit::kModelReach;
  // Were the rules' score 80 and the reach 10, a model score of 0 would be taken as 70 and one of
  // 100 as 90, or as the cap if that is lower.
  const Row rows[] = {
      {rules.score - 3, "You know Python but not Kafka.", rules.score - 3},
      {0, "Kafka is central and you lack it.", rules.score - reach},
      {100, "You have 6 years; Kafka can be learnt.", std::min(rules.cap, rules.score + reach)},
      {rules.score, "It asks 5 years, you have 6.", rules.score},
      // Claims the facts cannot back: a skill in neither, a figure in neither.
      {90, "Your Kubernetes work makes you a strong fit.", std::nullopt},
      {90, "Your 9 years of Python make you a strong fit.", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reason);
    const auto fit = bot::fit::refined(rules, row.model_score, row.reason, posting, profile);
    // Has to be an ASSERT: the lines below read both optionals, and a mismatch would leave one of
    // them empty.
    ASSERT_EQ(fit.has_value(), row.taken.has_value());
    if (!fit) continue;
    EXPECT_EQ(fit->score, *row.taken);
    // An accepted reason is kept word for word; it is either taken whole or refused, not trimmed
    // to its provable part.
    EXPECT_EQ(fit->reason, row.reason);
  }
  // A job the rules ruled out stays ruled out, whatever the model thinks.
  Posting refuses = posting;
  // Names no missing skill, so it is the refusal, met by a profile that needs a visa, that holds
  // this score down.
  refuses.description = "5 years of Python. We will not sponsor visas.";
  const auto ruled_out = bot::fit::score(refuses, profile);
  const auto model_view = bot::fit::refined(ruled_out, 90, "Great fit.", refuses, profile);
  // "Great fit." states no skill and no figure, so there is nothing to refuse; the view is
  // accepted and only its score is limited.
  ASSERT_TRUE(model_view.has_value());
  EXPECT_LE(model_view->score, bot::fit::kRuledOutCap);
}

}  // namespace
}  // namespace corvane
