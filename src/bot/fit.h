#pragma once
// bot/fit.h: how well a posting fits the person, 0 to 100, with a one-line reason in plain words,
// from the profile and the posting alone: the title against the searches and the profile's
// titles, the years asked against the profile's (per skill where the posting names one), the
// skills it names against the profile's, its place and workplace against the settings, and
// sponsorship and clearance against the profile. What the posting does not say is left out of
// the score rather than guessed; a posting whose description could not be read is scored on its
// card alone and says so.
// State: none; score() is pure. Threads: any.

#include <optional>
#include <string>
#include <vector>

#include "bot/judgement.h"
#include "settings/sections.h"

namespace corvane::bot::fit {

// What the bot read of a posting.
struct Posting {
  std::string title, company;
  std::optional<std::string> work_location, work_style;  // as the card shows them
  std::optional<std::string> description;                // nullopt: could not be read
  std::string search_term;  // the search that found it; empty for a job the person chose
};

// What the score holds a posting against.
struct Profile {
  std::vector<std::string> titles;      // the search terms and the profile's headline
  int years = -1;                       // of experience; -1: the profile does not say
  std::string facts;                    // the résumé's facts: headline, summary, about, employer
  std::vector<std::string> workplaces;  // "On-site", "Remote", "Hybrid" wanted; empty: any
  std::vector<std::string> places;      // where the person wants to work or lives
  bool needs_sponsorship = false;
  bool has_clearance = false;
  judgement::Rules sponsorship;  // the phrases that offer and refuse sponsorship
};
Profile profile_from_settings(const settings::Snapshot& config);

struct Fit {
  int score = 0;       // 0 to 100
  std::string reason;  // one line
  bool description_read = false;
  int cap = 100;  // the most the posting can score, given what rules the person out or far off
};

// Scores at most kReadOnlyCap when the description could not be read: a job known only by its
// card never goes before one read and found fitting.
inline constexpr int kReadOnlyCap = 40;
// A posting that rules the person out (no sponsorship for one who needs it, a clearance they do
// not hold) scores at most this.
inline constexpr int kRuledOutCap = 15;

Fit score(const Posting& posting, const Profile& profile);

// How far the model may move the rules' score.
inline constexpr int kModelReach = 15;

// The model's opinion held to the rules: its score kept within kModelReach of the rules' one and
// under their cap, its reason taken as it is. nullopt when the reason names a skill or a number
// of years that neither the profile nor the posting holds: a claim the facts cannot back.
std::optional<Fit> refined(const Fit& rules, int model_score, const std::string& model_reason,
                           const Posting& posting, const Profile& profile);

// The posting as the model reads it: its title, company, place and description.
std::string posting_text(const Posting& posting);

// The history's words for a score: "strong fit" from 75, "fair fit" from 45, else "weak fit".
std::string band(int score);

}  // namespace corvane::bot::fit
