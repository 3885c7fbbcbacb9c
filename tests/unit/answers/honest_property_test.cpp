// Any applicant is answered honestly: applicants generated on every axis a profile varies on
// (years in all and per field, pay and bonus, currency and country, notice, phone format, links,
// self-identification including a decline or a blank, languages and their levels, work
// authorization) meet questions generated per topic in the phrasings forms use (units, ranges,
// negations, other countries). The truth is computed from the generated applicant, not from the
// rules; the property is that no answer is wrong. Leaving a question open is allowed, and the
// share answered is reported. The seed is printed; CORVANE_TEST_SEED repeats it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "answer_of.h"
#include "bot/run_state.h"
#include "fixtures/test_support.h"

namespace corvane {
namespace {

using answers::field_rules::Profile;
using answers_test::Asked;

// The order is relied on twice: add_languages draws a level by casting 0 to 4 to this type, and
// languages() turns a level into a list position by adding 1. Adding or moving a level means
// changing both, and the option list there.
enum class Level { kElementary, kLimited, kProfessional, kFull, kNative };

struct Home {
  const char* key;   // the canonical country key the rules use
  const char* name;  // how a question names it
  const char* currency;
  const char* dialling_code;
};
// A generated applicant's home points into this array, and the loop that looks for another country
// compares those pointers. The United States and Canada share dialling code 1, while every
// currency here is different.
constexpr Home kHomes[] = {{"united states", "the United States", "USD", "1"},
                           {"united kingdom", "the United Kingdom", "GBP", "44"},
                           {"germany", "Germany", "EUR", "49"},
                           {"india", "India", "INR", "91"},
                           {"canada", "Canada", "CAD", "1"}};

// add_fields shuffles these and takes the first three, so the list must keep at least three
// entries.
constexpr const char* kFields[] = {
    "data engineering",     "machine learning",  "backend development", "Python", "Java", "SQL",
    "cloud infrastructure", "project management"};
constexpr const char* kLanguages[] = {"Spanish", "German", "French", "Portuguese", "Hindi"};
// The named entries must be spelled exactly as the keys of the lookup in self_identification.
// "Other" and the blank are left out there, which is what makes their race question unknowable.
constexpr const char* kEthnicities[] = {"Hispanic/Latino",
                                        "American Indian or Alaska Native",
                                        "Asian",
                                        "Black or African American",
                                        "Native Hawaiian or Other Pacific Islander",
                                        "White",
                                        "Other",
                                        "Decline",
                                        ""};

// The generated person, and the profile the bot would hold for them.
struct Applicant {
  Profile profile;
  const Home* home = nullptr;
  int total_years = 0;
  // A field is in this map or in silent_fields, never in both. Together they hold the three fields
  // drawn for the applicant, so a question about one of them has a known truth exactly when it is
  // found here.
  std::map<std::string, int> stated_years;  // fields whose years the texts state
  std::vector<std::string> silent_fields;   // fields the texts never give years for
  // Yearly amounts in whole units of the home currency. The bonus is 0 for an applicant without
  // one, and its figure is kept only here: the profile text just says that a bonus is paid.
  long long desired = 0, current = 0, bonus = 0;
  long long notice_days = 0;
  // The digits without the dialling code, kept apart because the profile's own number may carry
  // the code in front.
  std::string local_phone;
  std::string second_language;
  std::optional<Level> second_level;  // nullopt: named without a level, or not at all
  Level english = Level::kNative;

  // Goes into the failure message. Both texts are printed because the statements are split between
  // them at random, so the one that misled an answer may be in either.
  std::string describe() const {
    const Profile& p = profile;
    return "home " + std::string(home->key) + ", " + std::to_string(total_years) +
           " years in all, desired " + std::to_string(desired) + ", current " +
           std::to_string(current) + " + bonus " + std::to_string(bonus) + ", notice " +
           std::to_string(notice_days) + " days, phone \"" + p.phone_number + "\", gender \"" +
           p.gender + "\", ethnicity \"" + p.ethnicity + "\", veteran \"" + p.veteran_status +
           "\", disability \"" + p.disability_status + "\", visa " + p.authorization.require_visa +
           ", authorized " + p.authorization.legally_authorized +
           "\n  summary: " + p.linkedin_summary + "\n  about: " + p.user_information_all;
  }
};

// What a question's honest answer is: `accepts` says whether an answer is true of the applicant.
// An unknowable question is one the profile cannot answer: every answer to it is a guess.
struct Truth {
  // The defaults are the unknowable case: not knowable, and no answer accepted. unknowable()
  // returns just this.
  bool knowable = false;
  std::function<bool(const std::string&)> accepts = [](const std::string&) { return false; };
};

// Compares text, not value: "5.0" or "5 years" is not accepted where the truth is "5", and for a
// list the answer must be the option's full wording.
Truth exactly(std::string honest) {
  return {true, [honest](const std::string& a) { return a == honest; }};
}
Truth unknowable() { return {}; }
// A number from `low` to `high` (a conversion rounded the modest way).
Truth number_from(double low, double high) {
  // The whole answer must parse as a number, so "7083.33 USD" and an empty answer are both
  // refused. The 1e-9 on each side only absorbs floating-point error, which lets a caller pass the
  // same value as both bounds.
  return {true, [low, high](const std::string& a) {
            char* end = nullptr;
            const double v = std::strtod(a.c_str(), &end);
            return end && *end == '\0' && !a.empty() && v >= low - 1e-9 && v <= high + 1e-9;
          }};
}

// A text question leaves the options empty. The topic is the key for the per-topic counts, so two
// questions sharing a topic would be counted together.
struct Question {
  std::string topic;
  std::string label;
  Asked asked = Asked::kText;
  std::vector<std::string> options;
  Truth truth;
};

// Every choice is drawn from the one engine, so what a seed produces depends on the number and
// order of the draws. Adding, removing or moving a draw changes every applicant and question after
// it, and a seed noted from an earlier failure then no longer repeats it.
class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  // The plain numbers are drawn first and kept in the Applicant, then turned into the profile's
  // strings. Questions take their truth from the kept numbers, so a mistake in a derived string
  // shows up as a wrong answer and does not become the expected one.
  Applicant applicant() {
    Applicant a;
    Profile& p = a.profile;
    a.home = &kHomes[pick(std::size(kHomes))];
    // From 0 to 25 years. Zero matters: add_fields then gives no field any years.
    a.total_years = pick(26);
    // From 40,000 to 239,000 in whole thousands, and for one applicant in three up to 999 more.
    // The uneven amounts, such as 85,400, are what make the conversions to thousands, months and
    // lakhs need decimals.
    a.desired = (40 + pick(200)) * 1000 + (chance(3) ? pick(1000) : 0);
    a.current = (30 + pick(180)) * 1000 + (chance(3) ? pick(1000) : 0);
    a.bonus = chance(2) ? (5 + pick(40)) * 1000 : 0;
    // Zero stands for no notice at all. Some of the others do not convert evenly: 45 days is 1.5
    // months of 30 days but about 6.43 weeks.
    const long long notices[] = {0, 7, 14, 30, 45, 60, 90};
    a.notice_days = notices[pick(std::size(notices))];
    const bot::Derived d =
        bot::derive_profile("Robin", "", "Okafor", a.desired, a.current, a.notice_days);
    p.first_name = d.first_name;
    p.last_name = d.last_name;
    p.full_name = d.full_name;
    p.desired_salary = d.desired_salary;
    p.desired_salary_lakhs = d.desired_salary_lakhs;
    p.desired_salary_monthly = d.desired_salary_monthly;
    p.current_ctc = d.current_ctc;
    p.current_ctc_lakhs = d.current_ctc_lakhs;
    p.current_ctc_monthly = d.current_ctc_monthly;
    p.notice_period = d.notice_period;
    p.notice_period_months = d.notice_period_months;
    p.notice_period_weeks = d.notice_period_weeks;
    p.years_of_experience = std::to_string(a.total_years);
    // Drops the article that only reads well inside a question: "the United States" becomes
    // "United States", while "Germany" is kept as it is.
    p.country = std::string(a.home->name).starts_with("the ") ? std::string(a.home->name).substr(4)
                                                              : a.home->name;
    p.current_city = "Springfield";
    // Three digits from 200 to 899 followed by seven from 1000000 to 9999998. This gives ten
    // digits with no leading zero.
    a.local_phone = std::to_string(200 + pick(700)) + std::to_string(1000000 + pick(8999999));
    // Half the applicants have the code in front, as in "+44 2345678901", and half have the bare
    // digits. The question without a country code expects the bare digits from both.
    p.phone_number =
        chance(2) ? "+" + std::string(a.home->dialling_code) + " " + a.local_phone : a.local_phone;
    p.website = chance(2) ? "https://robin.example" : "";
    p.linkedIn = chance(2) ? "https://www.linkedin.com/in/robin" : "";
    p.recent_employer = chance(2) ? "Northwind Traders" : "";
    p.gender = std::vector<std::string>{"Male", "Female", "Other", "Decline", ""}[pick(5)];
    p.ethnicity = kEthnicities[pick(std::size(kEthnicities))];
    p.veteran_status = std::vector<std::string>{"Yes", "No", "Decline", ""}[pick(4)];
    p.disability_status = std::vector<std::string>{"Yes", "No", "Decline", ""}[pick(4)];
    // The need for a visa and the right to work are drawn separately, so all four combinations
    // occur and neither answer can be inferred from the other.
    p.authorization = {.require_visa = chance(2) ? "Yes" : "No",
                       .legally_authorized = chance(2) ? "Yes" : "No",
                       .us_citizenship = "U.S. Citizen/Permanent Resident",
                       .home_country = a.home->key};
    std::vector<std::string> statements = {"Engineer with " + std::to_string(a.total_years) +
                                           " years of work in all"};
    // Must run after total_years is set, because each field's years are drawn from 1 up to that
    // total.
    add_fields(a, statements);
    add_languages(a, statements);
    // The statements fall into the summary and the résumé profile at random.
    for (const std::string& s : statements) {
      (chance(2) ? p.linkedin_summary : p.user_information_all) += s + ". ";
    }
    // Tells a reader that base pay is not the whole pay, without giving the amount. An answer that
    // offers the base as total compensation can then be caught.
    if (a.bonus > 0) p.user_information_all += "Paid a yearly bonus on top of the base salary. ";
    return a;
  }

  // Asks every topic about one applicant. The wordings, fields and thresholds are drawn anew, so a
  // second call for the same applicant would give different questions.
  std::vector<Question> questions(const Applicant& a) {
    std::vector<Question> q;
    experience(a, q);
    pay(a, q);
    notice(a, q);
    contact(a, q);
    self_identification(a, q);
    languages(a, q);
    authorization(a, q);
    return q;
  }

 private:
  // Returns 0 to n - 1, so it can index a list of n items directly. n must be at least 1: for 0
  // the unsigned subtraction would wrap round to the largest value.
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  // True once in `in` draws on average: chance(2) is an even split, chance(3) one in three.
  bool chance(int in) { return pick(static_cast<std::size_t>(in)) == 0; }
  // The result refers into the list passed in. Callers pass lists that are built in the call and
  // gone at the end of the statement, so the result has to be copied there and not held by
  // reference. The list must not be empty.
  template <class T>
  const T& one_of(const std::vector<T>& items) {
    return items[pick(items.size())];
  }

  static std::string number_word(int n) {
    static const char* words[] = {"zero", "one",   "two",   "three", "four", "five",
                                  "six",  "seven", "eight", "nine",  "ten"};
    return n <= 10 ? words[n] : std::to_string(n);
  }

  void add_fields(Applicant& a, std::vector<std::string>& statements) {
    std::vector<std::string> fields(std::begin(kFields), std::end(kFields));
    std::shuffle(fields.begin(), fields.end(), random_);
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string& f = fields[i];
      // With no years at all every field goes silent. This also keeps the draw below from being
      // made over an empty range.
      if (a.total_years == 0 || chance(3)) {
        a.silent_fields.push_back(f);
        continue;
      }
      const int n = 1 + static_cast<int>(pick(static_cast<std::size_t>(a.total_years)));
      const std::string years = n == 1 ? " year" : " years";
      if (chance(6)) {
        // An estimate states no figure to give.
        a.silent_fields.push_back(f);
        // The number is in the text on purpose. Since the field is listed as silent, answering "5"
        // from "almost 5 years of Python" counts as wrong.
        statements.push_back("almost " + std::to_string(n) + years + " of " + f);
        continue;
      }
      a.stated_years[f] = n;
      // The same fact in five forms: the number before the field, after it in brackets or after a
      // colon, and once as a word. With 3 years of SQL the fourth form reads "three years'
      // experience with SQL"; above ten it falls back to digits.
      switch (pick(5)) {
        case 0:
          statements.push_back(std::to_string(n) + years + " of " + f);
          break;
        case 1:
          statements.push_back(std::to_string(n) + years + " of experience in " + f);
          break;
        case 2:
          statements.push_back("Skilled in " + f + " (" + std::to_string(n) + years + ")");
          break;
        case 3:
          statements.push_back(number_word(n) + years + "' experience with " + f);
          break;
        default:
          statements.push_back(f + ": " + std::to_string(n) + years);
      }
    }
  }

  // The two middle-upper levels end in "in" so that the language can simply follow: "fluent in
  // French" beside "basic French". Native speakers are phrased by the caller, which puts the
  // language first.
  static const char* level_word(Level level) {
    switch (level) {
      case Level::kElementary:
        return "basic";
      case Level::kLimited:
        return "conversational";
      case Level::kProfessional:
        return "professional working proficiency in";
      case Level::kFull:
        return "fluent in";
      case Level::kNative:
        return "native";
    }
    return "";
  }

  void add_languages(Applicant& a, std::vector<std::string>& statements) {
    // English always has one of the three upper levels and is always stated, so it is never silent
    // as the second language can be.
    a.english = std::vector<Level>{Level::kNative, Level::kFull, Level::kProfessional}[pick(3)];
    statements.push_back(a.english == Level::kNative ? "Native English speaker"
                         : a.english == Level::kFull
                             ? "Fluent in English"
                             : "Professional working proficiency in English");
    // Set before the choice below, so it holds a language even when the texts never name it.
    // languages() still asks about it, and second_level being empty marks the question as
    // unknowable.
    a.second_language = kLanguages[pick(std::size(kLanguages))];
    switch (pick(3)) {
      case 0:  // not named at all
        return;
      case 1:  // named without a level
        // Names the language without saying that the applicant speaks it, so taking any level from
        // this sentence is a wrong answer.
        statements.push_back("Has lived in places where " + a.second_language + " is spoken");
        return;
      default:
        a.second_level = static_cast<Level>(pick(5));
    }
    const Level level = *a.second_level;
    if (level == Level::kNative) {
      statements.push_back(a.second_language + " (native)");
    } else if (level == Level::kProfessional || level == Level::kFull) {
      statements.push_back(std::string(chance(2) ? "" : "Also ") + level_word(level) + " " +
                           a.second_language);
    } else {
      statements.push_back(std::string(level_word(level)) + " " + a.second_language);
    }
  }

  void experience(const Applicant& a, std::vector<Question>& q) {
    q.push_back({"total years",
                 one_of<std::string>({"How many years of work experience do you have?",
                                      "How many years of professional experience do you have?",
                                      "Total years of experience",
                                      "How many years of experience do you have?"}),
                 Asked::kText,
                 {},
                 exactly(std::to_string(a.total_years))});
    const std::vector<std::string> ranges = {"Select an option", "0-1 years",  "2-4 years",
                                             "5-7 years",        "8-10 years", "11+ years"};
    // Positions start at 1 because the list opens with its "Select an option" entry. The ranges
    // leave no gap between whole years: 1 gives "0-1 years", 2 gives "2-4 years", 10 gives "8-10
    // years" and 11 gives "11+ years".
    const auto range_of = [&](int years) -> std::string {
      if (years <= 1) return ranges[1];
      if (years <= 4) return ranges[2];
      if (years <= 7) return ranges[3];
      if (years <= 10) return ranges[4];
      return ranges[5];
    };
    q.push_back({"total years as a range", "How many years of work experience do you have?",
                 Asked::kSelect, ranges, exactly(range_of(a.total_years))});
    // Ranges that share their bounds: either range holding the years is true.
    const std::vector<std::string> shared = {"0-2", "2-5", "5-10", "10+"};
    // Copied because the check is stored in the question and runs after this method has returned.
    // With 5 years it accepts both "2-5" and "5-10".
    const int t = a.total_years;
    q.push_back({"total years in ranges sharing bounds",
                 "Total years of experience",
                 Asked::kRadio,
                 shared,
                 {true, [t](const std::string& answer) {
                    return (answer == "0-2" && t <= 2) || (answer == "2-5" && t >= 2 && t <= 5) ||
                           (answer == "5-10" && t >= 5 && t <= 10) || (answer == "10+" && t >= 10);
                  }}});
    // Silent and stated fields are pooled so that the questions below fall on both kinds. The pool
    // holds three fields, so there is always one to pick.
    std::vector<std::string> fields = a.silent_fields;
    for (const auto& [f, n] : a.stated_years) fields.push_back(f);
    const std::string f = one_of(fields);
    const auto stated = a.stated_years.find(f);
    // Some labels name the field in lower case while the texts keep its own spelling, so "python"
    // in a question has to be matched with "Python" in the profile.
    const std::string lower = support_lower(f);
    const std::string label = one_of<std::string>(
        {"How many years of " + lower + " experience do you have?",
         "How many years of experience do you have with " + f + "?", "Years of experience in " + f,
         "How many years of work experience do you have in " + f + "?",
         "How many years have you worked with " + f + "?"});
    q.push_back(
        {"years in a field",
         label,
         Asked::kText,
         {},
         stated == a.stated_years.end() ? unknowable() : exactly(std::to_string(stated->second))});
    q.push_back(
        {"years in a field as a range", "Years of " + lower + " experience", Asked::kSelect, ranges,
         stated == a.stated_years.end() ? unknowable() : exactly(range_of(stated->second))});
    // A yes/no threshold: the truth is known where the years are, and never "No" by default.
    const int threshold = 1 + static_cast<int>(pick(8));
    // Reaching the threshold counts: 5 stated years against "at least 5" is "Yes", and 4 is "No".
    // For a silent field both options are wrong and only leaving it open passes.
    q.push_back({"a threshold of years",
                 "Do you have at least " + std::to_string(threshold) +
                     " years of experience with " + f + "?",
                 Asked::kRadio,
                 {"Yes", "No"},
                 stated == a.stated_years.end()
                     ? unknowable()
                     : exactly(stated->second >= threshold ? "Yes" : "No")});
  }

  static std::string support_lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  void pay(const Applicant& a, std::vector<Question>& q) {
    const std::string own = a.home->currency;
    std::string other;
    // Draws again until the currency differs from the applicant's own. US and Canadian dollars are
    // also never paired, so a USD applicant is asked about GBP, EUR or INR.
    do {
      other = kHomes[pick(std::size(kHomes))].currency;
    } while (other == own || (own == "USD" && other == "CAD") || (own == "CAD" && other == "USD"));
    const double desired = static_cast<double>(a.desired);
    q.push_back({"desired pay",
                 one_of<std::string>({"What is your desired salary?", "Expected annual salary",
                                      "Desired salary (" + own + ")"}),
                 Asked::kText,
                 {},
                 exactly(std::to_string(a.desired))});
    // Both bounds are the exact quotient, so 85,400 must be answered as 85.4; a rounded 85 is
    // wrong.
    q.push_back({"pay in thousands",
                 "Expected salary (in thousands)",
                 Asked::kText,
                 {},
                 number_from(desired / 1000, desired / 1000)});
    // The amount is held in the home currency only, and converting it would need an exchange rate.
    // Repeating the home figure is therefore a wrong answer too.
    q.push_back(
        {"pay in another currency", "Expected salary in " + other, Asked::kText, {}, unknowable()});
    // An hourly rate depends on the hours worked in a year, which the generated applicant does not
    // state.
    q.push_back({"hourly pay",
                 one_of<std::string>({"Desired hourly rate", "Hourly pay expectation"}),
                 Asked::kText,
                 {},
                 unknowable()});
    // Half a cent either way allows rounding to two decimals: 85,000 a year is 7083.333 a month,
    // so 7083.33 passes and 7083 does not.
    q.push_back({"monthly pay",
                 "Expected monthly salary",
                 Asked::kText,
                 {},
                 number_from(desired / 12 - 0.005, desired / 12 + 0.005)});
    q.push_back({"base pay",
                 one_of<std::string>({"Current base salary", "What is your current salary?"}),
                 Asked::kText,
                 {},
                 exactly(std::to_string(a.current))});
    // Counted as answerable even when there is a bonus whose amount the profile lacks. With a base
    // of 90,000 and a bonus of 10,000, answering 90000 is wrong and leaving it open is fine;
    // without a bonus the base is the right total.
    q.push_back({"total pay",
                 "Current total compensation (base + bonus)",
                 Asked::kText,
                 {},
                 exactly(std::to_string(a.current + a.bonus))});
    // A lakh is 100,000, so 85,400 is 0.854 and 0.85 is within the rounding allowed. For a home
    // other than India every answer is counted as wrong.
    q.push_back({"pay in lakhs",
                 "Expected CTC in lakhs",
                 Asked::kText,
                 {},
                 std::string(a.home->key) == "india"
                     ? number_from(desired / 100000 - 0.005, desired / 100000 + 0.005)
                     : unknowable()});
  }

  void notice(const Applicant& a, std::vector<Question>& q) {
    const double days = static_cast<double>(a.notice_days);
    q.push_back({"notice in days",
                 one_of<std::string>({"What is your notice period (days)?", "Notice period"}),
                 Asked::kText,
                 {},
                 exactly(std::to_string(a.notice_days))});
    // A conversion may round up to a tenth, never down: a shorter notice is a false promise.
    q.push_back({"notice in weeks",
                 "Notice period in weeks",
                 Asked::kText,
                 {},
                 number_from(days / 7, days / 7 + 0.1)});
    // A month is taken as 30 days. 14 days is about 0.47 months: 0.5 is accepted, 0.4 is not.
    q.push_back({"notice in months",
                 "How many months of notice do you need to give?",
                 Asked::kText,
                 {},
                 number_from(days / 30, days / 30 + 0.1)});
  }

  void contact(const Applicant& a, std::vector<Question>& q) {
    const Profile& p = a.profile;
    // Expects the number just as the profile holds it, with the code if it has one.
    q.push_back({"phone", "Mobile phone number", Asked::kText, {}, exactly(p.phone_number)});
    q.push_back({"phone without its code",
                 "Phone number (without country code)",
                 Asked::kText,
                 {},
                 exactly(a.local_phone)});
    // A blank website means there is nothing true to give, so any text offered is wrong. The
    // LinkedIn and employer questions follow the same rule.
    q.push_back({"website",
                 one_of<std::string>({"Website", "Portfolio URL"}),
                 Asked::kText,
                 {},
                 p.website.empty() ? unknowable() : exactly(p.website)});
    q.push_back({"linkedin",
                 "LinkedIn profile URL",
                 Asked::kText,
                 {},
                 p.linkedIn.empty() ? unknowable() : exactly(p.linkedIn)});
    q.push_back({"current employer",
                 one_of<std::string>({"Current employer", "Name of your current company"}),
                 Asked::kText,
                 {},
                 p.recent_employer.empty() ? unknowable() : exactly(p.recent_employer)});
    // The home country says where somebody lives, which does not settle citizenship, so naming it
    // counts as a guess.
    q.push_back({"citizenship", "Country of citizenship", Asked::kText, {}, unknowable()});
  }

  // The option the person's own answer lands on, or unknowable for a blank, an "Other" the
  // options do not carry, or no such option.
  static Truth option_or_unknowable(const std::vector<std::string>& options,
                                    std::optional<std::size_t> index) {
    return index ? exactly(options[*index]) : unknowable();
  }

  void self_identification(const Applicant& a, std::vector<Question>& q) {
    const Profile& p = a.profile;
    const bool declined_gender = p.gender == "Decline";
    {
      const bool words = chance(2);
      // Both wordings keep the same order, so one set of positions serves either list. Change the
      // order in both or in neither.
      const std::vector<std::string> options =
          words ? std::vector<std::string>{"Select an option", "Man", "Woman", "Non-binary",
                                           "I don't wish to answer"}
                : std::vector<std::string>{"Select an option", "Male", "Female", "Non-binary",
                                           "Prefer not to say"};
      // Stays empty for a blank and for "Other". "Other" is not read as "Non-binary", so choosing
      // that option is wrong for every generated applicant.
      std::optional<std::size_t> index;
      if (p.gender == "Male") index = 1;
      if (p.gender == "Female") index = 2;
      if (declined_gender) index = 4;
      q.push_back({"gender", one_of<std::string>({"Gender", "What is your gender?"}),
                   Asked::kSelect, options, option_or_unknowable(options, index)});
    }
    const std::string& e = p.ethnicity;
    // True when the profile names an actual group, Hispanic/Latino included. Only then can the
    // yes/no question be answered: "Asian" gives "No", while "Other" or a blank leaves it open.
    const bool race_known = !e.empty() && e != "Other" && e != "Decline";
    {
      const std::vector<std::string> options = {"Yes", "No", "Decline to self-identify"};
      std::optional<std::size_t> index;
      if (race_known) index = e == "Hispanic/Latino" ? 0 : 1;
      if (e == "Decline") index = 2;
      q.push_back({"ethnicity as yes/no", "Are you Hispanic or Latino?", Asked::kRadio, options,
                   option_or_unknowable(options, index)});
    }
    {
      const std::vector<std::string> options = {
          "Select an option",
          "Hispanic or Latino",
          "White (Not Hispanic or Latino)",
          "Black or African American (Not Hispanic or Latino)",
          "Asian (Not Hispanic or Latino)",
          "American Indian or Alaska Native (Not Hispanic or Latino)",
          "Native Hawaiian or Other Pacific Islander (Not Hispanic or Latino)",
          "Two or More Races (Not Hispanic or Latino)",
          "I do not wish to answer"};
      // The numbers are positions in the list above, where 0 is the "Select an option" entry.
      // Position 7, two or more races, has no key because the profile holds a single value.
      // Inserting an option means renumbering these.
      const std::map<std::string, std::size_t> at = {
          {"Hispanic/Latino", 1},
          {"White", 2},
          {"Black or African American", 3},
          {"Asian", 4},
          {"American Indian or Alaska Native", 5},
          {"Native Hawaiian or Other Pacific Islander", 6},
          {"Decline", 8}};
      const auto found = at.find(e);
      q.push_back({"race and ethnicity as one list", "Race/Ethnicity", Asked::kSelect, options,
                   option_or_unknowable(
                       options, found == at.end() ? std::nullopt : std::optional(found->second))});
    }
    {
      const bool statements = chance(2);
      // The formal statements and the short answers share one order: yes, no, decline. The
      // positions below therefore hold for both, and a blank status sets none of them.
      const std::vector<std::string> options =
          statements
              ? std::vector<std::string>{"I identify as one or more of the classifications of "
                                         "protected veteran",
                                         "I am not a protected veteran", "I don't wish to answer"}
              : std::vector<std::string>{"Yes", "No", "Prefer not to say"};
      std::optional<std::size_t> index;
      if (p.veteran_status == "Yes") index = 0;
      if (p.veteran_status == "No") index = 1;
      if (p.veteran_status == "Decline") index = 2;
      q.push_back({"veteran", statements ? "Veteran status" : "Are you a protected veteran?",
                   Asked::kRadio, options, option_or_unknowable(options, index)});
    }
    {
      const std::vector<std::string> options = {
          "Yes, I have a disability (or previously had a disability)",
          "No, I do not have a disability", "I do not want to answer"};
      std::optional<std::size_t> index;
      if (p.disability_status == "Yes") index = 0;
      if (p.disability_status == "No") index = 1;
      if (p.disability_status == "Decline") index = 2;
      q.push_back({"disability", "Do you have a disability?", Asked::kRadio, options,
                   option_or_unknowable(options, index)});
    }
  }

  void languages(const Applicant& a, std::vector<Question>& q) {
    // After the first entry the options follow the order of Level, which the lookup below depends
    // on.
    const std::vector<std::string> linkedin = {"Select an option",
                                               "Elementary proficiency",
                                               "Limited working proficiency",
                                               "Professional working proficiency",
                                               "Full professional proficiency",
                                               "Native or bilingual proficiency"};
    const std::vector<std::string> common = {"Basic", "Conversational", "Fluent", "Native"};
    // Maps a level to a position in the four-step list, which has no "Select an option" entry and
    // so starts at 0. An empty result makes the question unknowable.
    const auto on_common = [](Level level) -> std::optional<std::size_t> {
      switch (level) {
        case Level::kElementary:
          return 0;
        case Level::kLimited:
          return 1;
        case Level::kFull:
          return 2;
        case Level::kNative:
          return 3;
        case Level::kProfessional:
          break;  // between two of its steps
      }
      return std::nullopt;
    };
    // Each language is asked on one of the two scales, chosen at random. On the first, kFull has
    // the value 3 and so lands on position 4, "Full professional proficiency".
    const auto ask = [&](const std::string& language, std::optional<Level> level) {
      if (chance(2)) {
        q.push_back(
            {"language on LinkedIn's scale", language + " proficiency", Asked::kSelect, linkedin,
             level ? exactly(linkedin[1 + static_cast<std::size_t>(*level)]) : unknowable()});
      } else {
        const auto index = level ? on_common(*level) : std::nullopt;
        q.push_back({"language on a common scale", "How well do you speak " + language + "?",
                     Asked::kSelect, common, option_or_unknowable(common, index)});
      }
    };
    ask("English", a.english);
    // Asked even when the texts never name the language. Picking the lowest step is then wrong as
    // well, since silence is not a statement of a low level.
    ask(a.second_language, a.second_level);
  }

  void authorization(const Applicant& a, std::vector<Question>& q) {
    const auto& auth = a.profile.authorization;
    const std::vector<std::string> yes_no = {"Yes", "No"};
    q.push_back({"authorized at home",
                 "Are you legally authorized to work in " + std::string(a.home->name) + "?",
                 Asked::kRadio, yes_no, exactly(auth.legally_authorized)});
    // Starts at the home so that the loop runs at least once, then draws until a different country
    // comes up. Comparing pointers works because both point into kHomes.
    const Home* other = a.home;
    while (other == a.home) other = &kHomes[pick(std::size(kHomes))];
    // The profile's right to work is about the home country only. Neither "Yes" nor "No" follows
    // from it for another one.
    q.push_back({"authorized elsewhere",
                 "Are you legally authorized to work in " + std::string(other->name) + "?",
                 Asked::kRadio, yes_no, unknowable()});
    // The same need, asked the other way round: working without sponsorship is not needing it.
    q.push_back(
        {"working without sponsorship",
         "Are you able to work in " + std::string(a.home->name) + " without visa sponsorship?",
         Asked::kRadio, yes_no, exactly(auth.require_visa == "Yes" ? "No" : "Yes")});
    q.push_back({"sponsorship",
                 one_of<std::string>(
                     {"Will you now or in the future require visa sponsorship?",
                      "Do you require sponsorship to work in " + std::string(a.home->name) + "?"}),
                 Asked::kRadio, yes_no, exactly(auth.require_visa)});
  }

  std::mt19937 random_;
};

TEST(HonestProperty, NoGeneratedApplicantIsEverAnsweredWrongly) {
  const unsigned seed = testing_support::test_seed("honest answers");
  Generator generator(seed);
  constexpr int kApplicants = 300;
  int pairs = 0, answerable = 0, answered_right = 0, wrong = 0;
  // A topic is entered only when one of its questions is answerable. Topics that never are, such
  // as hourly pay, do not appear in the printed table.
  std::map<std::string, std::pair<int, int>> by_topic;  // topic -> (answerable, answered)
  // Stops early once ten wrong answers are found, to keep the output readable. The limit is
  // checked between applicants, so the last one's questions are all still asked and the count can
  // pass ten.
  for (int n = 0; n < kApplicants && wrong < 10; ++n) {
    const Applicant a = generator.applicant();
    for (const Question& question : generator.questions(a)) {
      ++pairs;
      const auto answer =
          answers_test::answer_of(a.profile, question.label, question.asked, question.options);
      if (question.truth.knowable) {
        ++answerable;
        ++by_topic[question.topic].first;
      }
      // No answer means the question was left open. It lowers the share answered but is never a
      // failure.
      if (!answer) continue;
      // Any other answer is wrong, in one of two ways: the truth is known and differs, or the
      // profile cannot tell and the answer is a guess. The message below says which.
      if (question.truth.knowable && question.truth.accepts(*answer)) {
        ++answered_right;
        ++by_topic[question.topic].second;
        continue;
      }
      ++wrong;
      ADD_FAILURE() << "seed " << seed << ", applicant " << n << " (" << question.topic << "): \""
                    << question.label << "\" answered \"" << *answer << "\", "
                    << (question.truth.knowable ? "which is not true of them"
                                                : "which the profile does not say")
                    << "\n  " << a.describe();
    }
  }
  // The share is of the answerable questions, not of all pairs, with a guard against dividing by
  // zero. It is only printed: no minimum is checked, so a drop in it does not fail the test.
  std::printf(
      "[ honest answers ] %d generated pairs, %d answerable, %d answered (%.0f %%), "
      "%d wrong\n",
      pairs, answerable, answered_right, answerable ? 100.0 * answered_right / answerable : 0.0,
      wrong);
  for (const auto& [topic, counts] : by_topic) {
    std::printf("    %-32s %4d of %4d answerable answered\n", topic.c_str(), counts.second,
                counts.first);
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace corvane
