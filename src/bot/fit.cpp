/*
 * Rates how well a job posting matches a person's profile on a scale of 0 to 100 and says why in
 * one line. profile_from_settings() gathers the person's side; score() makes several separate
 * comparisons, each giving a Part, and divides the points won by the weight of the comparisons
 * that could be made. The lowest cap among those Parts then limits the result, and a posting that
 * rules the person out is limited further. refined() works on a Fit that score() has already made:
 * it checks a model's reason against the posting and the profile, and lets the model's score move
 * the result only within a set reach and under the same cap. Apart from constant word tables built
 * on first use, nothing is kept between calls.
 */
#include "bot/fit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "core/error.h"
#include "support/text.h"

namespace corvane::bot::fit {
namespace {

namespace text = support::text;

// How much each comparison can give, out of 100 when all of them can be made.
constexpr double kTitleWeight = 30;
// The five weights add up to 100, but score() divides by the weights actually used, so there only
// their proportions count. reason_of() also adds lost weight to lost cap, so scaling the weights
// would change which parts the reason mentions.
constexpr double kYearsWeight = 25;
constexpr double kSkillsWeight = 25;
constexpr double kWorkplaceWeight = 10;
constexpr double kPlaceWeight = 10;

// A skill the posting asks years of counts this many times against one it only names.
constexpr double kMustHaveWeight = 2;

// One comparison's share: what it gave of what it could, how to say it, and the most the whole
// score may be after it. A job far from the person on one count is no good fit however well the
// rest matches, so a big shortfall caps the score instead of only costing its share.
struct Part {
  // Runs from 0 to weight, which keeps the total in score() between 0 and 100.
  double points = 0;
  // Zero means the comparison could not be made. score() and reason_of() then pass the part over,
  // so returning an empty Part neither helps nor hurts the job.
  double weight = 0;
  // A fragment, not a sentence: reason_of() joins several with "; " and capitalizes only the start
  // of the line.
  std::string said;
  // 100 means no limit. Caps are not added together; score() takes the lowest one.
  int cap = 100;
};

// A title that shares no word with any search, or under half of the words of the closest one.
constexpr int kUnlikeTitleCap = 35;
constexpr int kDistantTitleCap = 60;
// Each year asked beyond the profile's costs this much of the highest score.
constexpr int kCapPerMissingYear = 12;
// A skill asked with years that the profile never names: the first keeps the job below a strong
// fit, each further one costs more.
constexpr int kFirstMissingMustCap = 74;
// Gives 74 for one missing skill, 59 for two, 44 for three, and reaches the floor of 0 at six.
constexpr int kCapPerFurtherMissingMust = 15;
// A workplace the person does not want, or a job away from where they want to work.
constexpr int kOtherWorkplaceCap = 60;
constexpr int kElsewhereCap = 50;

// Skills postings name across trades. Words that are also everyday words ("go", "excel", "rest",
// "spring", "epic") are left out or spelled so that only the skill matches.
const std::vector<std::string>& known_skills() {
  // Built once, on the first call. The list serves two purposes: skills_part() looks for these
  // skills in the posting, and refined() rejects a model's reason that names one of them without
  // support, so a new entry changes both. Entries that overlap, such as "React" and "React
  // Native", count as separate skills when both are found.
  static const std::vector<std::string> k = {"Python",
                                             "Java",
                                             "JavaScript",
                                             "TypeScript",
                                             "C++",
                                             "C#",
                                             ".NET",
                                             "Golang",
                                             "Rust",
                                             "Scala",
                                             "Kotlin",
                                             "Swift",
                                             "Ruby",
                                             "Ruby on Rails",
                                             "PHP",
                                             "Laravel",
                                             "Perl",
                                             "Bash",
                                             "PowerShell",
                                             "SQL",
                                             "PostgreSQL",
                                             "MySQL",
                                             "SQL Server",
                                             "MongoDB",
                                             "Redis",
                                             "Elasticsearch",
                                             "Cassandra",
                                             "DynamoDB",
                                             "Kafka",
                                             "RabbitMQ",
                                             "Spark",
                                             "Hadoop",
                                             "Airflow",
                                             "dbt",
                                             "Snowflake",
                                             "BigQuery",
                                             "Redshift",
                                             "Databricks",
                                             "ETL",
                                             "data modeling",
                                             "data warehousing",
                                             "Tableau",
                                             "Power BI",
                                             "Looker",
                                             "AWS",
                                             "Azure",
                                             "GCP",
                                             "Google Cloud",
                                             "Docker",
                                             "Kubernetes",
                                             "Terraform",
                                             "Ansible",
                                             "Jenkins",
                                             "GitHub Actions",
                                             "CI/CD",
                                             "Git",
                                             "Linux",
                                             "microservices",
                                             "distributed systems",
                                             "system design",
                                             "REST API",
                                             "RESTful",
                                             "GraphQL",
                                             "gRPC",
                                             "Node.js",
                                             "React",
                                             "Angular",
                                             "Vue",
                                             "Next.js",
                                             "Django",
                                             "Flask",
                                             "FastAPI",
                                             "Spring Boot",
                                             "HTML",
                                             "CSS",
                                             "iOS",
                                             "Android",
                                             "Flutter",
                                             "React Native",
                                             "machine learning",
                                             "deep learning",
                                             "PyTorch",
                                             "TensorFlow",
                                             "scikit-learn",
                                             "NLP",
                                             "computer vision",
                                             "LLM",
                                             "pandas",
                                             "NumPy",
                                             "statistics",
                                             "A/B testing",
                                             "MATLAB",
                                             "Selenium",
                                             "Cypress",
                                             "Playwright",
                                             "test automation",
                                             "Unity",
                                             "Unreal Engine",
                                             "Figma",
                                             "Sketch",
                                             "Adobe Photoshop",
                                             "Adobe Illustrator",
                                             "InDesign",
                                             "UX research",
                                             "wireframing",
                                             "prototyping",
                                             "Salesforce",
                                             "HubSpot",
                                             "SEO",
                                             "SEM",
                                             "Google Analytics",
                                             "Google Ads",
                                             "content marketing",
                                             "copywriting",
                                             "CRM",
                                             "SAP",
                                             "QuickBooks",
                                             "GAAP",
                                             "IFRS",
                                             "financial modeling",
                                             "forecasting",
                                             "budgeting",
                                             "auditing",
                                             "CPA",
                                             "Agile",
                                             "Scrum",
                                             "Kanban",
                                             "Jira",
                                             "PMP",
                                             "project management",
                                             "product management",
                                             "stakeholder management",
                                             "customer service",
                                             "account management",
                                             "negotiation",
                                             "recruiting",
                                             "payroll",
                                             "Workday",
                                             "nursing",
                                             "patient care",
                                             "BLS",
                                             "ACLS",
                                             "EHR",
                                             "AutoCAD",
                                             "SolidWorks",
                                             "CNC",
                                             "cybersecurity",
                                             "SIEM",
                                             "penetration testing",
                                             "ITIL",
                                             "ServiceNow",
                                             "Active Directory",
                                             "TCP/IP"};
  return k;
}

// Words that say how senior or where, not what the job is.
bool filler_word(std::string_view word) {
  // Expects a word already in lower case. The std::less<> comparator lets a string_view be looked
  // up without building a string first.
  static const std::set<std::string, std::less<>> k = {
      "senior", "sr",   "junior",    "jr",        "lead",     "principal", "staff",
      "i",      "ii",   "iii",       "iv",        "the",      "a",         "an",
      "of",     "and",  "&",         "for",       "with",     "in",        "at",
      "to",     "-",    "/",         "remote",    "hybrid",   "on-site",   "onsite",
      "full",   "time", "full-time", "part-time", "contract", "m/f/d",     "f/m/d"};
  return k.contains(word);
}

// One spelling for the words titles use alike.
std::string same_word(std::string word) {
  // Applied to the posting's title and to the targets alike, so "Python Developer" and "Python
  // Programmer" both become the words "python" and "engineer" and match fully.
  if (word == "developer" || word == "programmer" || word == "dev") return "engineer";
  if (word == "mgr") return "manager";
  if (word == "swe") return "software";
  return word;
}

// The words of a title that say what the job is, lower case.
std::set<std::string> title_words(std::string_view title) {
  // A set, so word order and repeats don't matter: "Software Engineer / Developer" gives just
  // "software" and "engineer".
  std::set<std::string> words;
  std::string word;
  const auto flush = [&] {
    while (!word.empty() && (word.back() == '.' || word.back() == ',')) word.pop_back();
    // The filler test comes before the respelling. A word made only of dots is empty by now and is
    // dropped.
    if (!word.empty() && !filler_word(word)) words.insert(same_word(word));
    word.clear();
  };
  for (const char c : text::ascii_lower(title)) {
    const auto u = static_cast<unsigned char>(c);
    // The extra characters keep "c++", "c#", ".net" and "full-time" in one piece, and bytes from
    // 0x80 up keep UTF-8 letters inside their word. The unsigned value is needed because
    // std::isalnum is undefined for negative arguments.
    if (std::isalnum(u) || u >= 0x80 || c == '+' || c == '#' || c == '.' || c == '-') {
      word += c;
    } else {
      flush();
    }
  }
  // The last word has no separator after it, so it has to be flushed here.
  flush();
  return words;
}

std::string in_quotes(std::string_view words) { return "\"" + std::string(words) + "\""; }

// The share of a target title's words the posting's title holds, best target first.
Part title_part(const Posting& posting, const Profile& profile) {
  // A copy, because the posting's search term is put in front of the profile's titles.
  std::vector<std::string> targets = profile.titles;
  // With the strict comparison below, the earliest target wins a tie, so the search term is the
  // one quoted when another title matches equally well.
  if (!posting.search_term.empty()) targets.insert(targets.begin(), posting.search_term);
  const std::set<std::string> have = title_words(posting.title);
  // Stays at -1 until a target with usable words is seen, which tells "nothing to compare" apart
  // from a real share of 0.
  double best = -1;
  std::string best_target;
  for (const std::string& target : targets) {
    const std::set<std::string> wanted = title_words(target);
    // A target made only of filler, such as "Senior Lead", leaves no words, and the share below
    // would divide by zero.
    if (wanted.empty()) continue;
    const auto found = std::count_if(wanted.begin(), wanted.end(),
                                     [&](const std::string& w) { return have.contains(w); });
    // Measured against the target's words, so extra words in the posting's title cost nothing. For
    // the target "Senior Data Engineer" and the posting "Data Analyst", one of two words is found:
    // a share of 0.5, worth 15 of 30 points.
    const double share = static_cast<double>(found) / static_cast<double>(wanted.size());
    if (share > best) {
      best = share;
      best_target = std::string(text::trim(target));
    }
  }
  if (best < 0 || posting.title.empty()) return {};
  Part part{.points = kTitleWeight * best, .weight = kTitleWeight, .said = {}};
  if (best <= 0) {
    part.cap = kUnlikeTitleCap;
  } else if (best < 0.5) {
    // One word found out of three gives 10 points and this cap. A share of exactly 0.5 is not
    // capped and is worded as close.
    part.cap = kDistantTitleCap;
  }
  if (best >= 1) {
    part.said = "title matches " + in_quotes(best_target);
  } else if (best >= 0.5) {
    part.said = "title is close to " + in_quotes(best_target);
  } else {
    part.said = "title is unlike your searches";
  }
  return part;
}

std::string years_text(int years) {
  return std::to_string(years) + (years == 1 ? " year" : " years");
}

// Compares the years the posting asks for with the profile's. No years asked, or a negative figure
// in the profile, means no comparison.
Part years_part(const std::string& description, const Profile& profile) {
  std::optional<int> asked;
  bool above_twelve = false;
  try {
    asked = judgement::years_of_experience(description);
  } catch (const Error&) {
    above_twelve = true;  // every figure is above 12
    // The lowest whole figure above 12, used only for the arithmetic; the wording says "more than
    // 12 years" instead. A profile with 13 years or more therefore gets full points.
    asked = 13;
  }
  if (!asked || *asked <= 0 || profile.years < 0) return {};
  const std::string asks = above_twelve ? "more than 12 years" : years_text(*asked);
  if (profile.years >= *asked) {
    return {.points = kYearsWeight,
            .weight = kYearsWeight,
            .said = "asks " + asks + ", you have " + std::to_string(profile.years)};
  }
  // The share is squared so that points fall faster than the years do. With 3 years against 5
  // asked, 0.6 squared is 0.36, which gives 9 of 25 points, and the two missing years set the cap
  // to 76. From nine missing years on, the cap would go below zero and is held at 0.
  const double share = static_cast<double>(profile.years) / *asked;
  return {.points = kYearsWeight * share * share,
          .weight = kYearsWeight,
          .said = "asks " + asks + ", you have " + std::to_string(profile.years),
          .cap = std::max(0, 100 - kCapPerMissingYear * (*asked - profile.years))};
}

// The skills the profile lists itself: the short pieces of its facts between commas and the
// like ("Python, SQL; patient care"), a label before a colon left off.
std::vector<std::string> listed_skills(std::string_view facts) {
  // The facts also hold free prose, so the size, word and letter limits below decide what passes
  // for a skill.
  std::vector<std::string> skills;
  std::string piece;
  const auto flush = [&] {
    std::string_view kept = text::trim(piece);
    // The last colon counts, so "Languages: Python" leaves "Python".
    if (const auto colon = kept.rfind(':'); colon != std::string_view::npos) {
      kept = text::trim(kept.substr(colon + 1));
    }
    // Counts spaces, not words, so a double space inside a piece counts as one more word.
    const auto words = std::count(kept.begin(), kept.end(), ' ') + 1;
    const bool has_letter = std::any_of(kept.begin(), kept.end(), [](char c) {
      return std::isalpha(static_cast<unsigned char>(c)) != 0;
    });
    // Drops single characters, long phrases and bare numbers such as "2019". The size is in bytes,
    // so accented letters use up the limit of 40 sooner.
    if (kept.size() >= 2 && kept.size() <= 40 && words <= 3 && has_letter) {
      skills.emplace_back(kept);
    }
    // Must come after the copy into skills, because kept is a view that looks into piece.
    piece.clear();
  };
  for (const char c : facts) {
    if (c == ',' || c == ';' || c == '\n' || c == '|' || c == '(' || c == ')') {
      flush();
    } else {
      piece += c;
    }
  }
  flush();
  return skills;
}

// The sentences of the description that ask for years: "5+ years of Kubernetes".
std::vector<std::string> sentences_asking_years(const std::string& description) {
  std::vector<std::string> asking;
  std::string sentence;
  const auto flush = [&] {
    // Takes one or two digits, an optional plus sign and an optional range before "year", so "5+
    // years" and "3-5 years" both count. The lookbehind stops a match from starting inside a
    // longer number: "100 years" is not read as "00 years".
    if (text::first_group(sentence,
                          R"((?<![0-9])([0-9]{1,2})\s*+\+?\s*+(?:-\s*+[0-9]++\s*+)?years?)")) {
      asking.push_back(sentence);
    }
    sentence.clear();
  };
  for (std::size_t i = 0; i < description.size(); ++i) {
    const char c = description[i];
    // A full stop ends a sentence only before a space or at the end of the text, so "Node.js" and
    // "3.5" stay whole.
    const bool ends = c == '\n' || c == ';' ||
                      (c == '.' && (i + 1 == description.size() || description[i + 1] == ' '));
    if (ends) {
      flush();
    } else {
      sentence += c;
    }
  }
  flush();
  return asking;
}

// The one test for whether a text mentions a skill or place. Posting, profile and model's reason
// all go through it, so they are judged alike.
bool names(std::string_view text_to_search, const std::string& skill) {
  return text::label_has(text_to_search, {std::string_view(skill)});
}

// Five skills with the default limit read as "A, B, C and 2 more".
std::string listed(const std::vector<std::string>& skills, std::size_t most = 3) {
  std::string out;
  for (std::size_t i = 0; i < skills.size() && i < most; ++i) {
    if (i > 0) out += ", ";
    out += skills[i];
  }
  if (skills.size() > most) out += " and " + std::to_string(skills.size() - most) + " more";
  return out;
}

// Weighs the skills the posting names against those the profile's facts name. If the posting names
// none that are known or listed, there is no comparison.
Part skills_part(const std::string& description, const Profile& profile) {
  // Asked: the known skills the posting names, and the profile's own listed skills it names.
  std::vector<std::string> asked;
  std::set<std::string> seen;
  const auto add = [&](const std::string& skill) {
    // Duplicates are found by their lower-case form while the first spelling is kept. The known
    // skills are added first, so their spelling is the one shown.
    if (seen.insert(text::ascii_lower(skill)).second) asked.push_back(skill);
  };
  for (const std::string& skill : known_skills()) {
    if (names(description, skill)) add(skill);
  }
  for (const std::string& skill : listed_skills(profile.facts)) {
    if (names(description, skill)) add(skill);
  }
  if (asked.empty()) return {};
  const std::vector<std::string> asking = sentences_asking_years(description);
  double have = 0;
  double all = 0;
  std::vector<std::string> missing;
  std::optional<std::string> missing_must;
  int missing_musts = 0;
  for (const std::string& skill : asked) {
    // A skill counts as a must when it shares a sentence with a figure of years, so "5+ years of
    // Python and SQL" makes both of them musts.
    const bool must = std::any_of(asking.begin(), asking.end(),
                                  [&](const std::string& s) { return names(s, skill); });
    const double weight = must ? kMustHaveWeight : 1;
    all += weight;
    if (names(profile.facts, skill)) {
      have += weight;
      continue;
    }
    missing.push_back(skill);
    if (!must) continue;
    // Only the first missing must is named in the reason, though each one lowers the cap.
    if (!missing_must) missing_must = skill;
    ++missing_musts;
  }
  // Since asked is not empty and each weight is at least 1, the divisor is never zero. If Python
  // is a must the profile has, SQL is named and held, and Docker is named but missing, the share
  // is 3 of 4, or 18.75 points.
  Part part{.points = kSkillsWeight * have / all, .weight = kSkillsWeight, .said = {}};
  if (missing_musts > 0) {
    part.cap = std::max(0, kFirstMissingMustCap - kCapPerFurtherMissingMust * (missing_musts - 1));
  }
  const std::size_t matched = asked.size() - missing.size();
  if (missing.empty()) {
    part.said = asked.size() == 1
                    ? "you have the skill it names (" + asked[0] + ")"
                    : "you have all " + std::to_string(asked.size()) + " skills it names";
  } else if (missing_must) {
    // Comes before the two cases below because a missing must also caps the score, so it explains
    // a low result better than the counts would.
    part.said = "asks years of " + *missing_must + ", which your profile doesn't name";
  } else if (matched == 0) {
    part.said = "your profile names none of its skills (" + listed(missing) + ")";
  } else {
    part.said = "you have " + std::to_string(matched) + " of " + std::to_string(asked.size()) +
                " skills it names (not " + listed(missing) + ")";
  }
  return part;
}

// Needs both a workplace in the posting and at least one wanted by the person; otherwise nothing
// is compared. One match gives full points, and there is no partial credit.
Part workplace_part(const Posting& posting, const Profile& profile) {
  if (!posting.work_style || profile.workplaces.empty()) return {};
  const std::string& style = *posting.work_style;
  const bool wanted =
      std::any_of(profile.workplaces.begin(), profile.workplaces.end(),
                  [&](const std::string& w) { return text::equal_ignoring_case(w, style); });
  if (wanted) return {.points = kWorkplaceWeight, .weight = kWorkplaceWeight, .said = style};
  return {.points = 0,
          .weight = kWorkplaceWeight,
          .said = style + ", you want " + listed(profile.workplaces),
          .cap = kOtherWorkplaceCap};
}

// "Austin, TX" gives "Austin". Without a comma the whole place is kept, since substr() accepts
// npos as a length. The result is a view into the caller's text and must not outlive it.
std::string_view first_part(std::string_view place) {
  return text::trim(place.substr(0, place.find(',')));
}

Part place_part(const Posting& posting, const Profile& profile) {
  if (!posting.work_location || text::trim(*posting.work_location).empty()) return {};
  // Checked before the profile's places, so a remote job gets full points even when the profile
  // names no place.
  if (posting.work_style && text::equal_ignoring_case(*posting.work_style, "Remote")) {
    return {.points = kPlaceWeight, .weight = kPlaceWeight, .said = "remote"};
  }
  const std::string& where = *posting.work_location;
  bool any_place = false;
  for (const std::string& place : profile.places) {
    const std::string_view mine = first_part(place);
    if (mine.empty()) continue;
    any_place = true;
    // Looks both ways, so the longer spelling may be on either side: "New York City" in the
    // profile can still match a posting in "New York, NY".
    if (names(where, std::string(mine)) || names(place, std::string(first_part(where)))) {
      return {.points = kPlaceWeight,
              .weight = kPlaceWeight,
              .said = "in " + std::string(text::trim(where))};
    }
  }
  // Without a usable place in the profile there is nothing to be away from. Past this line the
  // list has at least one entry, which front() relies on.
  if (!any_place) return {};
  return {.points = 0,
          .weight = kPlaceWeight,
          .said = "in " + std::string(text::trim(where)) + ", away from " +
                  std::string(first_part(profile.places.front())),
          .cap = kElsewhereCap};
}

// The parts that rule the person out, in plain words.
std::vector<std::string> ruled_out(const std::string& description, const Profile& profile) {
  // These findings carry no points. score() puts them at the start of the reason and limits the
  // result to kRuledOutCap.
  std::vector<std::string> said;
  if (profile.needs_sponsorship) {
    if (const auto phrase = judgement::refusal_of_sponsorship(description, profile.sponsorship)) {
      said.push_back("says " + in_quotes(*phrase) + " and you need visa sponsorship");
    }
  }
  if (!profile.has_clearance && judgement::asks_for_clearance(description)) {
    said.push_back("asks for a security clearance you don't hold");
  }
  return said;
}

std::string capitalized(std::string line) {
  // std::toupper is undefined for negative values, hence the cast to unsigned char.
  if (!line.empty()) line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
  return line;
}

// The reason: what rules the person out, then the parts that cost most, then what fits best.
std::string reason_of(std::vector<std::string> first, std::vector<Part> parts) {
  // Lost points plus lost cap. A title with no shared word costs 30 + 65 = 95, while 3 years
  // against 5 costs 16 + 24 = 40, so the title is mentioned first. A full match costs 0 and comes
  // late; the stable sort keeps score()'s order among equals.
  const auto cost = [](const Part& part) { return part.weight - part.points + (100 - part.cap); };
  std::stable_sort(parts.begin(), parts.end(),
                   [&](const Part& a, const Part& b) { return cost(a) > cost(b); });
  std::vector<std::string> pieces = std::move(first);
  for (const Part& part : parts) {
    // Three pieces at most, and those passed in first use up places, so they push out the cheapest
    // parts.
    if (pieces.size() >= 3) break;
    if (part.weight > 0 && !part.said.empty()) pieces.push_back(part.said);
  }
  std::string line;
  for (const std::string& piece : pieces) {
    if (!line.empty()) line += "; ";
    line += piece;
  }
  return capitalized(line);
}

}  // namespace

Profile profile_from_settings(const settings::Snapshot& config) {
  const settings::Values& v = *config.values;
  Profile profile;
  profile.titles = v.search.search_terms;
  if (!text::trim(v.questions.linkedin_headline).empty()) {
    // A headline reads "Data Engineer | Python, Spark": its first part is the title.
    const std::string& headline = v.questions.linkedin_headline;
    // With no separator, find_first_of returns npos and the whole headline is taken as the title.
    profile.titles.emplace_back(text::trim(headline.substr(0, headline.find_first_of("|,-"))));
  }
  if (v.search.current_experience >= 0) {
    // Limited to 60 before the cast, so a huge setting cannot overflow the int.
    profile.years = static_cast<int>(std::min<long long>(v.search.current_experience, 60));
  } else if (const auto years = text::first_group(v.questions.years_of_experience,
                                                  R"(\A\s*+([0-9]{1,2})\s*+\z)")) {
    // The pattern allows one or two digits and nothing else but spaces, so std::stoi cannot throw.
    // An answer such as "about 5" leaves years at its default.
    profile.years = std::stoi(*years);
  }
  // The line breaks matter: listed_skills() splits on them, so the end of one field never runs
  // into the start of the next.
  profile.facts = v.questions.linkedin_headline + "\n" + v.questions.linkedin_summary + "\n" +
                  v.questions.user_information_all + "\n" + v.questions.recent_employer;
  profile.workplaces = v.search.on_site;
  // The search location comes first because place_part() names the first place when a job is
  // elsewhere.
  for (const std::string& place : {v.search.search_location, v.personals.current_city}) {
    if (!text::trim(place).empty()) profile.places.emplace_back(text::trim(place));
  }
  profile.needs_sponsorship = v.questions.require_visa == "Yes";
  profile.has_clearance = v.search.security_clearance;
  profile.sponsorship.sponsorship_offered_phrases = v.search.sponsorship_offered_phrases;
  profile.sponsorship.sponsorship_unavailable_phrases = v.search.sponsorship_unavailable_phrases;
  return profile;
}

// Combines the comparisons into a Fit. Those that need the description are made only when there is
// one; title, workplace and place are tried either way.
Fit score(const Posting& posting, const Profile& profile) {
  std::vector<Part> parts = {title_part(posting, profile), workplace_part(posting, profile),
                             place_part(posting, profile)};
  std::vector<std::string> blockers;
  if (posting.description) {
    parts.push_back(years_part(*posting.description, profile));
    parts.push_back(skills_part(*posting.description, profile));
    blockers = ruled_out(*posting.description, profile);
  }
  double points = 0;
  double weight = 0;
  int cap = 100;
  for (const Part& part : parts) {
    points += part.points;
    weight += part.weight;
    // Only parts that were really compared may limit the score.
    if (part.weight > 0) cap = std::min(cap, part.cap);
  }
  Fit fit{.score = 0, .reason = {}, .description_read = posting.description.has_value()};
  // Nothing could be compared, so this returns before the division by weight below.
  if (weight <= 0) {
    fit.reason = posting.description ? "Nothing in the posting could be compared with your profile"
                                     : "Couldn't read the posting, so nothing could be compared";
    return fit;
  }
  fit.cap = cap;
  // Missing comparisons leave both sums, so the rest count for more. A full title match with an
  // unwanted workplace gives 30 of 40, or 75, which that workplace's cap lowers to 60.
  fit.score = std::min(cap, static_cast<int>(std::lround(100 * points / weight)));
  if (!posting.description) {
    // The cap is lowered along with the score because refined() uses it as its upper limit;
    // lowering only the score would let a model raise it again.
    fit.cap = std::min(fit.cap, kReadOnlyCap);
    fit.score = std::min(fit.score, kReadOnlyCap);
    blockers.insert(blockers.begin(), "couldn't read the description, so only the card counts");
  }
  // The description test is needed because the note added just above also sits in blockers, and an
  // unread description is not a reason to rule the person out.
  if (!blockers.empty() && posting.description) {
    fit.cap = std::min(fit.cap, kRuledOutCap);
    fit.score = std::min(fit.score, kRuledOutCap);
  }
  fit.reason = reason_of(std::move(blockers), std::move(parts));
  return fit;
}

// Returns nothing when the model's reason claims something neither the posting nor the profile
// bears out, so the caller must be ready to go without a refined Fit.
std::optional<Fit> refined(const Fit& rules, int model_score, const std::string& model_reason,
                           const Posting& posting, const Profile& profile) {
  const std::string posted = posting.title + "\n" + posting.description.value_or("");
  for (const std::string& skill : known_skills()) {
    // Only skills from the known list can be checked this way; other names in the reason pass
    // unchecked.
    if (names(model_reason, skill) && !names(posted, skill) && !names(profile.facts, skill)) {
      return std::nullopt;
    }
  }
  for (const std::string& figure : text::every_first_group(
           model_reason, R"((?<![0-9])([0-9]{1,3})\s*+\+?\s*+(?:-\s*+[0-9]++\s*+)?years?)")) {
    const bool profiles = std::to_string(profile.years) == figure;
    // The figure holds digits only, so it can go into the pattern as it is. The lookarounds demand
    // the whole number: "5" is not found in "15".
    const bool posts = text::first_group(posted, "(?<![0-9])(" + figure + ")(?![0-9])").has_value();
    if (!profiles && !posts) return std::nullopt;
  }
  // Starts from a copy, so the cap and description_read carry over from the rules.
  Fit fit = rules;
  fit.score = std::clamp(model_score, std::max(0, rules.score - kModelReach),
                         std::min(100, rules.score + kModelReach));
  // Applied after the clamp, so the cap wins over the reach: with a cap of 60, rules that gave 55
  // can rise by 5 at most.
  fit.score = std::min(fit.score, rules.cap);
  fit.reason = capitalized(std::string(text::trim(model_reason)));
  return fit;
}

std::string posting_text(const Posting& posting) {
  std::string out = "Title: " + posting.title + "\nCompany: " + posting.company + "\n";
  if (posting.work_location) out += "Place: " + *posting.work_location + "\n";
  if (posting.work_style) out += "Workplace: " + *posting.work_style + "\n";
  out += "\n" + posting.description.value_or("(the description could not be read)");
  return out;
}

std::string band(int score) {
  // kFirstMissingMustCap relies on this limit: its 74 is the highest score that still reads as a
  // fair fit. Moving one means checking the other.
  if (score >= 75) return "strong fit";
  if (score >= 45) return "fair fit";
  return "weak fit";
}

}  // namespace corvane::bot::fit
