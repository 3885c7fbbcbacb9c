/*
 * Holds the settings as one table of rows, each giving a setting's section, key, kind, limits,
 * form text, default and the function that reads it into Values. The tab functions and file_only()
 * write the rows through entry(), which takes the kind from the struct member a row points at, so
 * the typed value, the JSON default and the limits come from one line. build() joins the lists and
 * table() keeps the result for the life of the program. find() looks rows up there, while
 * typed_values() walks the rows and lets each one copy its value out of the JSON sections, falling
 * back to its default. The table is the one piece of shared state, built on the first call and
 * constant afterwards.
 */
#include "settings/table.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace corvane::settings {

// The bot reads only the number from such a link and opens LinkedIn's own address for that job,
// so no pasted address is ever opened.
const std::string_view kJobLinkPattern =
    R"((?i)\s*(?:[0-9]{6,19}|(?:https?://)?(?:[a-z0-9-]+\.)*linkedin\.com(?:/\S*?)?)"
    R"((?:/jobs/view/(?:[^/?#\s]*-)?[0-9]{6,19}|[?&]currentJobId=[0-9]{6,19})\S*)\s*)";

namespace {

using Json = nlohmann::ordered_json;
using Options = std::vector<std::string_view>;

// Ties a struct of typed values to its section's name in the JSON and to its place inside Values,
// so entry() can work out both from the member it is given. The general template has no body on
// purpose: a row for a struct without a specialisation below does not compile, instead of landing
// in a wrong section.
template <class S>
struct SectionOf;
template <>
struct SectionOf<Secrets> {
  static constexpr std::string_view kName = "secrets";
  // A pointer to a member, not to an object: the reader made in entry() applies it to whichever
  // Values it is handed, so one table serves any number of Values.
  static constexpr Secrets Values::*kMember = &Values::secrets;
};
template <>
struct SectionOf<Personals> {
  static constexpr std::string_view kName = "personals";
  static constexpr Personals Values::*kMember = &Values::personals;
};
template <>
struct SectionOf<Questions> {
  static constexpr std::string_view kName = "questions";
  static constexpr Questions Values::*kMember = &Values::questions;
};
template <>
struct SectionOf<Search> {
  static constexpr std::string_view kName = "search";
  static constexpr Search Values::*kMember = &Values::search;
};
template <>
struct SectionOf<RunSettings> {
  // The section's name differs from the struct's here. typed_values() looks for this exact text
  // among the sections, so changing it would make these settings read as their defaults.
  static constexpr std::string_view kName = "settings";
  static constexpr RunSettings Values::*kMember = &Values::settings;
};

// Picks the kind at compile time from the member's type; the first match returns. Any other type
// counts as text, so a new member type needs its own line here and its own branch in as(), and a
// look at to_json() too.
template <class T>
constexpr Kind kind_of() {
  if constexpr (std::is_same_v<T, bool>) return Kind::kBoolean;
  if constexpr (std::is_same_v<T, long long>) return Kind::kWholeNumber;
  if constexpr (std::is_same_v<T, Texts>) return Kind::kList;
  if constexpr (std::is_same_v<T, std::optional<double>>) return Kind::kNumberOrNothing;
  return Kind::kText;
}

// `value` as a T when it has T's kind; nullopt otherwise.
template <class T>
std::optional<T> as(const Json& value) {
  // Kinds are matched strictly: the number 1 or the text "true" is not taken for true, and falls
  // through to nullopt at the end, which the row's reader turns into the default.
  if constexpr (std::is_same_v<T, bool>) {
    if (value.is_boolean()) return value.get<bool>();
  } else if constexpr (std::is_same_v<T, long long>) {
    // A whole number past the signed range passes the check; it means "no limit" as well as
    // the largest one we can hold does.
    if (value.is_number_unsigned() &&
        value.get<unsigned long long>() >
            static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
      // Example: 9223372036854775808 is one past the signed range and arrives as an unsigned
      // number; it is returned as 9223372036854775807. Converted directly it would wrap round to a
      // negative number, and a huge limit would turn into a tiny one.
      return std::numeric_limits<long long>::max();
    }
    // The check has to come before get(), which would cut 3.7 down to 3 without complaint. A
    // number written with a decimal point, even 3.0, is stored as a floating-point value and so
    // does not count as whole.
    if (value.is_number_integer()) return value.get<long long>();
  } else if constexpr (std::is_same_v<T, Texts>) {
    if (!value.is_array()) return std::nullopt;
    Texts out;
    for (const Json& item : value) {
      // One entry that is not text rejects the whole list: ["Remote", 5] gives nullopt, not
      // ["Remote"], so a setting is never half read. An empty list passes the loop untouched and
      // stays an empty list, which differs from falling back to the default.
      if (!item.is_string()) return std::nullopt;
      out.push_back(item.get<std::string>());
    }
    return out;
  } else if constexpr (std::is_same_v<T, std::optional<double>>) {
    // The result is an optional inside an optional. Here the outer one is filled and the inner one
    // is empty, meaning "rightly given as no number"; a bare nullopt would mean "wrong kind" and
    // bring in the default instead.
    if (value.is_null()) return std::optional<double>();
    // Whole numbers are welcome here too: 1 is read as 1.0.
    if (value.is_number()) return std::optional<double>(value.get<double>());
  } else {
    // The empty text is a text like any other, so a setting the user has blanked stays blank and
    // does not return to its default.
    if (value.is_string()) return value.get<std::string>();
  }
  return std::nullopt;
}

// The way back from as(): the JSON it makes has the kind that as() accepts for the same type, so a
// default written out and read in again comes back unchanged. An empty optional becomes null,
// which as() reads as no number.
template <class T>
Json to_json(const T& value) {
  if constexpr (std::is_same_v<T, std::optional<double>>) {
    return value ? Json(*value) : Json();
  } else {
    // The round brackets matter: with braces the JSON library may take the value for a one-element
    // list and wrap it in an array.
    return Json(value);
  }
}

// What a row may say about its value beyond kind and default. Rows name the fields they need and
// leave out the rest, and C++ wants the named ones in the order declared here, so reordering these
// fields breaks rows that set several.
struct Rules {
  // Copied into the row whatever the kind. A number that may go below zero must say so itself, as
  // current_experience does with -1.
  long long at_least = 0;
  // entry() uses this for whole numbers and drops it for other kinds, whose limit comes from
  // upper_limit().
  long long at_most = 0;        // a whole number's highest value; 0: none
  // Counts for lists alone; entry() writes 0 for the other kinds.
  long long entry_at_most = 0;  // a list entry's characters; 0: kListEntryAtMost
  Options options = {};
  std::string_view pattern = {};
  std::string_view shape = {};
  std::string_view readiness = {};
};

// How a row appears on the form. Rows fill it by position, and label and help have the same type,
// so swapping the two would compile and show the wrong text. A row that leaves the whole Form out
// gets an empty tab and Widget::kNone, which is how file_only() keeps its settings off the form.
struct Form {
  std::string_view tab;
  Widget widget = Widget::kNone;
  std::string_view label;
  std::string_view help;
  bool advanced = false;
};

// The upper limit of a setting: by its kind, and for a text by how much the form gives it room.
long long upper_limit(Kind kind, Widget widget, const Options& options) {
  // Tested before the options, so a list that offers a fixed choice, such as job_type, still has a
  // limit on its number of entries.
  if (kind == Kind::kList) return kListAtMost;
  // 0 stands for no limit. Numbers and switches have no length, and a text with options is already
  // bound to one of them, so log_level gets 0 while first_name goes on to the lines below.
  if (kind != Kind::kText || !options.empty()) return 0;
  if (widget == Widget::kTextArea) return kSeveralLinesAtMost;
  // What is left is plain text outside a text area. With no widget it is a setting found in the
  // file alone, such as logs_folder_path; otherwise it is a one-line field, and a password counts
  // as one.
  return widget == Widget::kNone ? kFileOnlyTextAtMost : kOneLineAtMost;
}

// The key is spelled once: the macro gives both the member and its name.
#define CORVANE_KEY(section_struct, key) &section_struct::key, #key

// Makes one row of the table. T is worked out from the member pointer alone: type_identity_t keeps
// the fallback out of the deduction, so it is converted to the member's type. That lets
// desired_salary give a plain 0 for a long long and search_terms give {} for an empty list;
// without it the two arguments would disagree on T, or leave it unknown, and the row would not
// compile.
template <class S, class T>
Setting entry(T S::*member, std::string_view key, std::type_identity_t<T> fallback,
              const Rules& rules = {}, const Form& form = {}) {
  // The limits depend on the kind. A whole number takes its row's at_most, so min_fit_score keeps
  // 100 and desired_salary keeps 0 for none; other kinds take upper_limit(). A list entry's limit
  // is the row's own when above 0, as for job_links, and kListEntryAtMost otherwise.
  Setting s{.section = SectionOf<S>::kName,
            .key = key,
            .kind = kind_of<T>(),
            .at_least = rules.at_least,
            .at_most = kind_of<T>() == Kind::kWholeNumber
                           ? rules.at_most
                           : upper_limit(kind_of<T>(), form.widget, rules.options),
            .entry_at_most = kind_of<T>() != Kind::kList ? 0
                             : rules.entry_at_most > 0   ? rules.entry_at_most
                                                         : kListEntryAtMost,
            .options = rules.options,
            .pattern = rules.pattern,
            .shape = rules.shape,
            .readiness = rules.readiness,
            .tab = form.tab,
            .widget = form.widget,
            .label = form.label,
            .help = form.help,
            .advanced = form.advanced,
            .read = {},
            .default_json = {}};
  // Member and fallback are captured by value because the row outlives this call. The reader
  // assigns its member whatever happens: a click_gap of 2 is stored as 2, while the text "2" has
  // the wrong kind and gives the default 1. Ranges are not looked at, so a min_fit_score of 250 is
  // stored as 250; holding values to the row's limits is a separate step.
  s.read = [member, fallback](Values& values, const Json& value) {
    (values.*SectionOf<S>::kMember).*member = as<T>(value).value_or(fallback);
  };
  // Built from the same fallback the reader uses, so the default shown as JSON and the default in
  // the typed values cannot drift apart. Each call makes a new value.
  s.default_json = [fallback] { return to_json(fallback); };
  return s;
}

// Gives the last, positional field of Form a readable name in the rows; leaving it out means
// false.
constexpr bool kAdvanced = true;

// Shared by the rows for disability_status and veteran_status, each of which takes its own copy.
// This list is filled while the program starts up, so table() must not be called for the first
// time from another file's static initialiser, which may run earlier.
const Options kYesNoDecline = {"Yes", "No", "Decline"};

// Both settings default to blank and set no lower limit, so leaving them empty is a valid choice.
// The password is an ordinary text to the table: its widget changes how the form shows it, while
// its kind and its one-line limit match those of the email.
std::vector<Setting> account_tab() {
  constexpr std::string_view kTab = "Account";
  return {
      entry(CORVANE_KEY(Secrets, username), "", {},
            {kTab, Widget::kText, "LinkedIn email",
             "Optional. Leave blank and just log into LinkedIn yourself in the Chrome window the "
             "first time - the app remembers it after that."}),
      entry(CORVANE_KEY(Secrets, password), "", {},
            {kTab, Widget::kPassword, "LinkedIn password",
             "Optional. Stored only on this computer, never uploaded. Leave blank to log in by "
             "hand once."}),
  };
}

// The rows come from two sections, personals and questions: a tab is a matter of display, while
// the struct named in the row decides where the value is stored. Moving a row to another tab
// therefore leaves saved settings valid, but naming another struct changes the section it is read
// from. years_of_experience and confidence_level are texts, so their ranges are written as
// patterns: "[1-9]|10" takes "10" but not "0" or "11". Where a row has options, its default must
// be spelled exactly like one of them.
std::vector<Setting> profile_tab() {
  constexpr std::string_view kTab = "Profile";
  return {
      entry(CORVANE_KEY(Questions, user_information_all), "", {},
            {kTab, Widget::kTextArea, "About you (for the AI)",
             "Everything the AI may use when answering application questions: skills, "
             "experience, education, work authorization. Filled in automatically when you "
             "upload your resume."}),
      entry(CORVANE_KEY(Personals, first_name), "",
            {.at_least = 1, .readiness = "Your first and last name (Profile tab)"},
            {kTab, Widget::kText, "First name",
             "Your first name as it appears on official documents."}),
      entry(CORVANE_KEY(Personals, middle_name), "", {},
            {kTab, Widget::kText, "Middle name",
             "Your middle name, if you have one; leave blank if you don't."}),
      entry(CORVANE_KEY(Personals, last_name), "",
            {.at_least = 1, .readiness = "Your first and last name (Profile tab)"},
            {kTab, Widget::kText, "Last name",
             "Your last name as it appears on official documents."}),
      entry(CORVANE_KEY(Personals, phone_number), "",
            {.at_least = 10,
             .readiness = "Your phone number with area code, at least 10 digits (Profile tab)"},
            {kTab, Widget::kText, "Phone number",
             "The phone number employers should call you on, with the area code."}),
      entry(CORVANE_KEY(Personals, current_city), "", {},
            {kTab, Widget::kText, "Current city",
             "The city you live in, for forms that ask where you live. Left blank, those "
             "questions are not answered from your profile: the AI answers them when it is on, "
             "otherwise the bot asks you or skips the job."}),
      entry(CORVANE_KEY(Personals, country), "", {},
            {kTab, Widget::kText, "Country you live in",
             "The country you live in. Questions about your right to work and visas are "
             "answered only when they are about this country."}),
      entry(CORVANE_KEY(Questions, years_of_experience), "0",
            {.pattern = "[0-9]{1,2}", .shape = "a whole number of years written as text, like 3"},
            {kTab, Widget::kText, "Years of experience",
             "What to answer for 'how many years of experience do you have' questions. A whole "
             "number, e.g. 0, 1, 3, 5."}),
      entry(CORVANE_KEY(Questions, require_visa), "No", {.options = {"Yes", "No"}},
            {kTab, Widget::kSelect, "Need visa sponsorship?",
             "Whether you need an employer to sponsor a visa for you, now or in the future."}),
      entry(CORVANE_KEY(Questions, us_citizenship), "U.S. Citizen/Permanent Resident",
            {.options = {"U.S. Citizen/Permanent Resident",
                         "Non-citizen allowed to work for any employer",
                         "Non-citizen allowed to work for current employer",
                         "Non-citizen seeking work authorization",
                         "Canadian Citizen/Permanent Resident", "Other"}},
            {kTab, Widget::kSelect, "Citizenship status",
             "Your citizenship or permission to work, used to answer questions about it."}),
      entry(CORVANE_KEY(Questions, desired_salary), 0, {},
            {kTab, Widget::kNumber, "Desired salary",
             "Your expected salary or CTC as a plain number (no currency symbols or commas), "
             "e.g. 100000. Some forms only accept numbers."}),
      entry(CORVANE_KEY(Questions, current_ctc), 0, {},
            {kTab, Widget::kNumber, "Current salary",
             "What you earn in a year now, as a plain number without currency symbols or "
             "commas."}),
      entry(CORVANE_KEY(Questions, notice_period), 30, {},
            {kTab, Widget::kNumber, "Notice period (days)",
             "Your notice period in whole days, e.g. 0, 15, 30. The tool converts to weeks or "
             "months if a form asks that way."}),
      entry(CORVANE_KEY(Questions, linkedIn), "", {},
            {kTab, Widget::kText, "LinkedIn profile URL",
             "The web address of your LinkedIn profile page."}),
      entry(CORVANE_KEY(Questions, website), "", {},
            {kTab, Widget::kText, "Portfolio website",
             "The web address of your portfolio or personal website, if you have one."}),
      entry(CORVANE_KEY(Personals, street), "", {},
            {kTab, Widget::kText, "Street address",
             "Your street and house number, for forms that ask for your full address.", kAdvanced}),
      entry(CORVANE_KEY(Personals, state), "", {},
            {kTab, Widget::kText, "State / region", "The state or region you live in.", kAdvanced}),
      entry(CORVANE_KEY(Personals, zipcode), "", {},
            {kTab, Widget::kText, "ZIP / postal code", "The ZIP or postal code of your address.",
             kAdvanced}),
      entry(CORVANE_KEY(Personals, ethnicity), "Decline",
            {.options = {"Decline", "Hispanic/Latino", "American Indian or Alaska Native", "Asian",
                         "Black or African American", "Native Hawaiian or Other Pacific Islander",
                         "White", "Other", ""}},
            {kTab, Widget::kSelect, "Ethnicity / race",
             "Used for optional US equal-opportunity questions. Choose 'Decline' to prefer not "
             "to answer. A blank leaves the question unanswered, but some companies make it "
             "required.",
             kAdvanced}),
      entry(CORVANE_KEY(Personals, gender), "Decline",
            {.options = {"Male", "Female", "Other", "Decline", ""}},
            {kTab, Widget::kSelect, "Gender",
             "Used for optional equal-opportunity questions. Choose 'Decline' to prefer not to "
             "answer, or leave blank to skip (some companies require it).",
             kAdvanced}),
      entry(CORVANE_KEY(Personals, disability_status), "Decline", {.options = kYesNoDecline},
            {kTab, Widget::kSelect, "Disability status",
             "What to answer when a form asks whether you have a disability.", kAdvanced}),
      entry(CORVANE_KEY(Personals, veteran_status), "Decline", {.options = kYesNoDecline},
            {kTab, Widget::kSelect, "Veteran status",
             "What to answer when a form asks whether you have served in the armed forces.",
             kAdvanced}),
      entry(CORVANE_KEY(Questions, linkedin_headline), "", {},
            {kTab, Widget::kText, "LinkedIn headline",
             "A short line about your work, for forms that ask for a headline.", kAdvanced}),
      entry(CORVANE_KEY(Questions, linkedin_summary), "", {},
            {kTab, Widget::kTextArea, "LinkedIn summary",
             "A few sentences about you and your work, for forms that ask for a summary.",
             kAdvanced}),
      entry(CORVANE_KEY(Questions, cover_letter), "", {},
            {kTab, Widget::kTextArea, "Cover letter",
             "The cover letter to send when a form asks for one.", kAdvanced}),
      entry(CORVANE_KEY(Questions, recent_employer), "", {},
            {kTab, Widget::kText, "Most recent employer",
             "The company you worked for most recently.", kAdvanced}),
      entry(CORVANE_KEY(Questions, confidence_level), "8",
            {.pattern = "[1-9]|10", .shape = "a whole number from 1 to 10 written as text"},
            {kTab, Widget::kText, "Confidence level (1-10)",
             "What to answer when a form asks you to rate yourself from 1 to 10.", kAdvanced}),
  };
}

// Some lists here carry options, such as job_type, and these name the entries a list may hold; the
// default is an empty list, which filters nothing. The lower limits follow from what the number
// means: switch_number and company_limit_days start at 1, because 0 applications per term or 0
// days back would make no sense, while company_application_limit starts at 0, which stands for no
// limit.
std::vector<Setting> search_tab() {
  constexpr std::string_view kTab = "Search";
  return {
      entry(CORVANE_KEY(Search, search_terms), {},
            {.at_least = 1, .readiness = "At least one job title to search for (Search tab)"},
            {kTab, Widget::kList, "Search terms",
             "Job titles to search for, separated by commas, e.g. Software Engineer, Python "
             "Developer, Full Stack Developer."}),
      entry(CORVANE_KEY(Search, job_links), {},
            {.entry_at_most = kFileOnlyTextAtMost,
             .pattern = kJobLinkPattern,
             .shape = "a LinkedIn job link (linkedin.com/jobs/view/...) or a job's number"},
            {kTab, Widget::kList, "Jobs to apply to first",
             "Paste links of LinkedIn jobs you picked yourself, e.g. "
             "https://www.linkedin.com/jobs/view/4012345678/. The next run applies to these "
             "before it searches, with the same filters and answers; a low fit score never "
             "skips a job you picked. Jobs you already applied to are passed over."}),
      entry(CORVANE_KEY(Search, best_jobs_first), false, {},
            {kTab, Widget::kBool, "Apply to the best-fitting jobs first",
             "Before applying, read up to three pages of results for every search term, score "
             "each job against your profile, and then apply best first. Worth it when LinkedIn's "
             "daily limit ends your runs: the limit goes to the jobs that fit you best. Takes a "
             "few minutes longer before the first application."}),
      entry(CORVANE_KEY(Search, search_location), "United States",
            {.readiness =
                 "Where you want to work, e.g. Dubai, United Arab Emirates (Get started tab)"},
            {kTab, Widget::kText, "Where do you want to work?",
             "A city or a country: both work. Examples: New York \u00b7 London \u00b7 Dubai "
             "\u00b7 United States. Shortcuts and typos (NYC, UK) are fixed for you. For remote "
             "jobs in a country, just type the country."}),
      entry(CORVANE_KEY(Search, date_posted), "Past week",
            {.options = {"", "Any time", "Past month", "Past week", "Past 24 hours"}},
            {kTab, Widget::kSelect, "Date posted",
             "Only look at jobs posted within this time; leave blank for any time."}),
      entry(CORVANE_KEY(Search, easy_apply_only), true, {},
            {kTab, Widget::kBool, "Easy Apply only",
             "Only look at jobs you can apply to on LinkedIn itself with its Easy Apply "
             "button."}),
      entry(CORVANE_KEY(Search, experience_level), {},
            {.options = {"Internship", "Entry level", "Associate", "Mid-Senior level", "Director",
                         "Executive"}},
            {kTab, Widget::kList, "Experience level",
             "Filter by experience level, comma-separated. Valid values: Internship, Entry "
             "level, Associate, Mid-Senior level, Director, Executive. Leave blank for all."}),
      entry(CORVANE_KEY(Search, job_type), {},
            {.options = {"Full-time", "Part-time", "Contract", "Temporary", "Volunteer",
                         "Internship", "Other"}},
            {kTab, Widget::kList, "Job type",
             "Filter by job type, comma-separated. Valid values: Full-time, Part-time, "
             "Contract, Temporary, Volunteer, Internship, Other. Leave blank for all."}),
      entry(CORVANE_KEY(Search, on_site), {}, {.options = {"On-site", "Remote", "Hybrid"}},
            {kTab, Widget::kList, "On-site / Remote",
             "Filter by work setting, comma-separated. Valid values: On-site, Remote, Hybrid. "
             "Leave blank for all."}),
      // -1 switches the experience test off.
      entry(CORVANE_KEY(Search, current_experience), -1, {.at_least = -1},
            {kTab, Widget::kNumber, "Your years of experience",
             "Your actual years of experience. Jobs asking for more than this are skipped. Set "
             "to -1 to ignore required experience and apply to everything."}),
      entry(CORVANE_KEY(Search, switch_number), 30, {.at_least = 1},
            {kTab, Widget::kNumber, "Applications before switching term",
             "How many applications to submit for one search term before moving on to the "
             "next. A number greater than 0.",
             kAdvanced}),
      entry(CORVANE_KEY(Search, company_application_limit), 0, {.at_least = 0},
            {kTab, Widget::kNumber, "Most applications to one company",
             "Once you have applied to a company this many times within the days below, its "
             "other jobs are skipped until enough days have passed. Leave 0 for no limit.",
             kAdvanced}),
      entry(CORVANE_KEY(Search, company_limit_days), 30, {.at_least = 1},
            {kTab, Widget::kNumber, "Days the company limit looks back",
             "How many days back the limit above counts your applications, e.g. 30.", kAdvanced}),
      entry(CORVANE_KEY(Search, skip_reposts), true, {},
            {kTab, Widget::kBool, "Skip jobs posted again",
             "Skip a job when you applied to one with the same title at the same company in "
             "the last 30 days under another listing: it is almost always the same job posted "
             "again.",
             kAdvanced}),
      entry(CORVANE_KEY(Search, randomize_search_order), false, {},
            {kTab, Widget::kBool, "Randomize search order",
             "Go through your search terms in a random order instead of the order you typed "
             "them in.",
             kAdvanced}),
      entry(CORVANE_KEY(Search, sort_by), "", {.options = {"", "Most recent", "Most relevant"}},
            {kTab, Widget::kSelect, "Sort results by",
             "The order in which to go through the jobs found; leave blank for LinkedIn's own "
             "order.",
             kAdvanced}),
      entry(CORVANE_KEY(Search, salary), "",
            {.options = {"", "$40,000+", "$60,000+", "$80,000+", "$100,000+", "$120,000+",
                         "$140,000+", "$160,000+", "$180,000+", "$200,000+"}},
            {kTab, Widget::kSelect, "Minimum salary",
             "Only look at jobs that pay at least this much; leave blank for any pay.", kAdvanced}),
      entry(CORVANE_KEY(Search, companies), {}, {},
            {kTab, Widget::kList, "Only these companies",
             "Only apply at these companies, comma-separated. Names must match LinkedIn "
             "exactly (including capitals). Leave blank for all companies.",
             kAdvanced}),
      entry(CORVANE_KEY(Search, did_masters), false, {},
            {kTab, Widget::kBool, "I have a master's degree",
             "If on, jobs mentioning 'master' are still considered when their required "
             "experience is within about 2 years of yours.",
             kAdvanced}),
      entry(CORVANE_KEY(Search, security_clearance), false, {},
            {kTab, Widget::kBool, "I have a security clearance",
             "Turn on if you hold a security clearance; when off, jobs that ask for one are "
             "skipped.",
             kAdvanced}),
      entry(CORVANE_KEY(Search, under_10_applicants), false, {},
            {kTab, Widget::kBool, "Under 10 applicants only",
             "Only look at jobs that fewer than 10 people have applied to so far.", kAdvanced}),
      entry(CORVANE_KEY(Search, in_your_network), false, {},
            {kTab, Widget::kBool, "In your network only",
             "Only look at jobs at companies where someone you are connected to on LinkedIn "
             "works.",
             kAdvanced}),
      entry(CORVANE_KEY(Search, fair_chance_employer), false, {},
            {kTab, Widget::kBool, "Fair-chance employers only",
             "Only look at jobs from employers who welcome applicants with a criminal record.",
             kAdvanced}),
  };
}

// The default for sponsorship_offered_phrases. It is a fallback and not a base to add to: once a
// list of texts is given for the setting, typed_values() takes that list alone, and an empty list
// leaves no phrases at all. Variant spellings stand as entries of their own, such as "h-1b
// transfer" beside "h1b transfer".
Texts sponsorship_offered() {
  return {"visa sponsorship available",
          "sponsorship available",
          "sponsorship is available",
          "we sponsor",
          "we do sponsor",
          "will sponsor",
          "open to sponsorship",
          "h-1b transfer",
          "h1b transfer",
          "cap-exempt",
          "cap exempt"};
}

// The default for sponsorship_unavailable_phrases, replaced as a whole in the same way. None of
// these phrases contains one from sponsorship_offered(): "will not sponsor" does not hold "will
// sponsor", because "not" stands between the words. Keep it so when adding phrases, since the form
// tells the user that offers are checked first and win, and a refusal holding an offer would then
// count as one.
Texts sponsorship_unavailable() {
  return {"will not sponsor",
          "do not sponsor",
          "does not sponsor",
          "cannot sponsor",
          "unable to sponsor",
          "not able to sponsor",
          "not offer sponsorship",
          "not provide sponsorship",
          "does not provide immigration",
          "no visa sponsorship",
          "without sponsorship",
          "without the need for sponsorship",
          "sponsorship not available",
          "sponsorship is not available",
          "not eligible for visa sponsorship",
          "must be a us citizen",
          "must be a u.s. citizen"};
}

// These settings live in the search section although they have a tab of their own, so in the JSON
// they sit beside the search terms. min_fit_score is the one row that sets at_most, since a score
// runs from 0 to 100; its default 0 lets every score through. The two phrase lists are the ones
// here that do not start out empty.
std::vector<Setting> filters_tab() {
  constexpr std::string_view kTab = "Filters";
  return {
      entry(CORVANE_KEY(Search, about_company_bad_words), {}, {},
            {kTab, Widget::kList, "Skip companies with these words",
             "Skip a company when its 'About the company' text contains any of these words, "
             "comma-separated."}),
      entry(CORVANE_KEY(Search, about_company_good_words), {}, {},
            {kTab, Widget::kList, "Keep companies with these words",
             "Apply at a company after all when its 'About the company' text contains one of "
             "these words, even if it also holds a word from the list above."}),
      entry(CORVANE_KEY(Search, bad_words), {}, {},
            {kTab, Widget::kList, "Skip jobs with these words",
             "Skip a job if any of these words or phrases appear in its description, "
             "comma-separated and case-insensitive. Example: US Citizen, No C2C, PHP."}),
      entry(CORVANE_KEY(Search, min_fit_score), 0, {.at_least = 0, .at_most = 100},
            {kTab, Widget::kNumber, "Minimum fit score",
             "Every job gets a fit score from 0 to 100 against your profile: its title, the "
             "years and skills it asks for, its place, sponsorship and clearance. Jobs scoring "
             "below this number are skipped, and the history says why. 0 = apply regardless of "
             "the score."}),
      entry(CORVANE_KEY(Search, skip_non_sponsoring_jobs), false, {},
            {kTab, Widget::kBool, "Skip jobs that say they won't sponsor a visa",
             "Only does anything when 'Do you need visa sponsorship?' is set to Yes. Reads the "
             "job description: if it says sponsorship is not available, the job is skipped. A "
             "description that says nothing about sponsorship is still applied to."}),
      entry(CORVANE_KEY(Search, sponsorship_offered_phrases), sponsorship_offered(), {},
            {kTab, Widget::kList, "Phrases that mean they DO sponsor",
             "Checked first, and an offer always wins - real postings say both. Example: we "
             "will sponsor, H-1B transfer, cap-exempt."}),
      entry(CORVANE_KEY(Search, sponsorship_unavailable_phrases), sponsorship_unavailable(), {},
            {kTab, Widget::kList, "Phrases that mean they do NOT sponsor",
             "Matched as whole phrases, never substrings, so 'sponsorship of our annual "
             "conference' is safe. Example: unable to sponsor, without sponsorship, not "
             "eligible for visa sponsorship."}),
      entry(CORVANE_KEY(Search, skip_jobs_without_sponsorship), false, {},
            {kTab, Widget::kBool, "Also skip jobs that say nothing about sponsorship",
             "Strict mode. Only does anything when the setting above is on. Applies only where "
             "sponsorship is explicitly offered - most postings never mention it either way, so "
             "this skips a lot of jobs, including employers who would have sponsored. Worth it "
             "only if your runs end on LinkedIn's ~25/day Easy Apply limit, where a slot spent "
             "on a silent posting is a slot denied to one that says 'we sponsor'."}),
  };
}

// overwrite_previous_answers is shown on this tab but belongs to the questions section; the other
// rows are in settings. The mark {app} in labels and help stays in the table just as it is
// written, so whoever shows these texts has to put the application's name in. A 0 for
// pause_after_applications means never pausing, so it must remain within the limits.
std::vector<Setting> run_settings_tab() {
  constexpr std::string_view kTab = "Run settings";
  return {
      entry(CORVANE_KEY(RunSettings, run_in_background), false, {},
            {kTab, Widget::kBool, "Run in background",
             "Hide the Chrome window while it works. Only turn this on after your first run, "
             "once you're logged into LinkedIn - you can't log in to a hidden window.",
             kAdvanced}),
      entry(CORVANE_KEY(RunSettings, open_at_startup), true, {},
            {kTab, Widget::kBool, "Open {app} when my computer starts",
             "{app} opens by itself when you turn on your computer, so it keeps applying "
             "daily. Turn off to stop that."}),
      entry(CORVANE_KEY(RunSettings, desktop_notifications), true, {},
            {kTab, Widget::kBool, "Desktop notifications",
             "A notification tells you when the bot needs you (an application to approve, a "
             "LinkedIn check, a sign-in) or stops by itself. Click it to open {app}."}),
      entry(CORVANE_KEY(RunSettings, ask_before_submit), false, {},
            {kTab, Widget::kBool, "Test mode (ask before applying)",
             "Stop at every finished application and ask you on the dashboard: Submit or Skip. "
             "Nothing is sent without your click."}),
      entry(CORVANE_KEY(RunSettings, stop_before_submit), false, {},
            {kTab, Widget::kBool, "Dry run (never submit)",
             "Fill in every application but never press Submit. For checking the answers only.",
             kAdvanced}),
      entry(CORVANE_KEY(RunSettings, pause_after_applications), 60, {},
            {kTab, Widget::kNumber, "Take a break after this many applications",
             "LinkedIn notices when one account applies very fast. The app pauses after this "
             "many applications in one run, and you press Restart now to continue. 0 = never.",
             kAdvanced}),
      entry(CORVANE_KEY(RunSettings, click_gap), 1, {},
            {kTab, Widget::kNumber, "Pause between clicks (seconds)",
             "Roughly how many seconds to wait between actions. A whole number, e.g. 0, 1, 2.",
             kAdvanced}),
      entry(CORVANE_KEY(RunSettings, close_tabs), false, {},
            {kTab, Widget::kBool, "Close external application tabs",
             "Close the extra browser tabs that open when a job sends you to the company's own "
             "website.",
             kAdvanced}),
      entry(
          CORVANE_KEY(RunSettings, follow_companies), false, {},
          {kTab, Widget::kBool, "Follow companies after applying",
           "Follow each company on LinkedIn once you have applied to one of its jobs.", kAdvanced}),
      entry(CORVANE_KEY(RunSettings, log_level), "INFO",
            {.options = {"DEBUG", "INFO", "WARNING", "ERROR"}},
            {kTab, Widget::kSelect, "Log detail",
             "How much detail to write to logs/log.txt and show while the tool runs. INFO is "
             "the normal running commentary, DEBUG adds everything, WARNING and ERROR show only "
             "problems.",
             kAdvanced}),
      entry(CORVANE_KEY(Questions, overwrite_previous_answers), false, {},
            {kTab, Widget::kBool, "Overwrite saved answers",
             "Answer every question afresh, even those LinkedIn filled in from your earlier "
             "applications. When off, LinkedIn's earlier answers stay, except where your "
             "profile says something different: then your profile's value is typed.",
             kAdvanced}),
  };
}

// The keys the form leaves out: the AI connection has its own card, file paths and expert
// switches change only in user_config.json.
std::vector<Setting> file_only() {
  // With no Form given, the tab is empty and the widget is kNone, so a plain text here gets
  // kFileOnlyTextAtMost as its limit. Apart from that these are full rows: find() returns them and
  // typed_values() reads them like the others. llm_temperature defaults to nullopt, written as
  // null, which is not the same as a temperature of 0.
  return {
      entry(CORVANE_KEY(Secrets, use_AI), false),
      entry(CORVANE_KEY(Secrets, ai_provider), "openai",
            {.options = {"openai", "deepseek", "gemini"}}),
      entry(CORVANE_KEY(Secrets, llm_model), "gpt-4o-mini"),
      entry(CORVANE_KEY(Secrets, llm_api_key), "none-given"),
      // Only a floor against an empty or clipped address; its form is the provider's to judge.
      entry(CORVANE_KEY(Secrets, llm_api_url), "https://api.openai.com/v1/", {.at_least = 5}),
      entry(CORVANE_KEY(Secrets, llm_temperature), std::nullopt),
      entry(CORVANE_KEY(Questions, default_resume_path), "all resumes/default/resume.pdf"),
      entry(CORVANE_KEY(Questions, legally_authorized), "Yes"),
      entry(CORVANE_KEY(Questions, pause_before_submit), true),
      entry(CORVANE_KEY(Questions, pause_at_failed_question), true),
      entry(CORVANE_KEY(Search, expand_search), true),
      entry(CORVANE_KEY(Search, expand_target), 20),
      entry(CORVANE_KEY(Search, location), {}),
      entry(CORVANE_KEY(Search, industry), {}),
      entry(CORVANE_KEY(Search, job_function), {}),
      entry(CORVANE_KEY(Search, job_titles), {}),
      entry(CORVANE_KEY(Search, benefits), {}),
      entry(CORVANE_KEY(Search, commitments), {}),
      entry(CORVANE_KEY(Search, pause_after_filters), true),
      entry(CORVANE_KEY(RunSettings, run_non_stop), false),
      entry(CORVANE_KEY(RunSettings, alternate_sortby), true),
      entry(CORVANE_KEY(RunSettings, cycle_date_posted), true),
      entry(CORVANE_KEY(RunSettings, stop_date_cycle_at_24hr), true),
      entry(CORVANE_KEY(RunSettings, generated_resume_path), "all resumes/"),
      entry(CORVANE_KEY(RunSettings, file_name), "all excels/all_applied_applications_history.csv",
            {.at_least = 1}),
      entry(CORVANE_KEY(RunSettings, failed_file_name),
            "all excels/all_failed_applications_history.csv", {.at_least = 1}),
      entry(CORVANE_KEY(RunSettings, logs_folder_path), "logs/", {.at_least = 1}),
      entry(CORVANE_KEY(RunSettings, disable_extensions), false),
      entry(CORVANE_KEY(RunSettings, safe_mode), true),
      entry(CORVANE_KEY(RunSettings, smooth_scroll), false),
      entry(CORVANE_KEY(RunSettings, keep_screen_awake), false),
      entry(CORVANE_KEY(RunSettings, auto_manage_driver), true),
      entry(CORVANE_KEY(RunSettings, showAiErrorAlerts), false),
  };
}

#undef CORVANE_KEY

// The order of the parts is the order of the table: the form's tabs from first to last, then the
// settings the form leaves out. Code that walks table() sees the rows in this order, so moving a
// part or a row moves it there too. A new tab function has to be added to this list, or its
// settings are unknown to find() and keep whatever Values starts with.
std::vector<Setting> build() {
  std::vector<Setting> all;
  // Taken by value on purpose: the elements of a braced list are constant, so the rows can be
  // moved out of a copy but not out of the list itself.
  for (auto part : {account_tab(), profile_tab(), search_tab(), filters_tab(), run_settings_tab(),
                    file_only()}) {
    for (Setting& s : part) all.push_back(std::move(s));
  }
  return all;
}

}  // namespace

// The full name with a dot between the two parts, for example "search.min_fit_score".
std::string Setting::field() const { return std::string(section) + "." + std::string(key); }

// Built on the first call; C++ lets one thread build a local static while others wait, so calls
// from several threads need no lock. The vector is constant and lives until the program ends,
// which keeps references to it and the pointers from find() valid.
const std::vector<Setting>& table() {
  static const std::vector<Setting> kTable = build();
  return kTable;
}

// Goes through the rows one by one and needs both parts to match exactly, capitals included:
// "linkedIn" is found in questions, "linkedin" is not. An unknown pair gives nullptr, so the
// caller must test the result before using it. The pointer leads into the table and must not be
// freed.
const Setting* find(std::string_view section, std::string_view key) {
  for (const Setting& s : table()) {
    if (s.section == section && s.key == key) return &s;
  }
  return nullptr;
}

// Returned by value, so a caller may change the result without touching the table.
Json default_of(const Setting& setting) { return setting.default_json(); }

// True for an empty text or an empty list and for nothing else. 0 and false are real answers and
// so not blank, and neither is a text of spaces or a list holding one empty text.
bool blank(const Json& value) {
  // json::empty() is false for every text, "" included.
  if (value.is_string()) return value.get_ref<const std::string&>().empty();
  // The test for an array comes first because empty() is also true for null and for an empty
  // object, which do not count as blank here.
  return value.is_array() && value.empty();
}

// Fills a Values by giving each row its value from `sections`, or null when the section is missing
// or not an object, or the key is not in it. Example: with {"search": {"min_fit_score": 70}} the
// score reads 70, and click_gap, whose section is absent, reads its default 1. Null is of the
// wrong kind for most settings and so brings the default. For a number-or-nothing setting it means
// no number, which agrees with llm_temperature's default; a row of that kind with a real number as
// default would not get it for a missing key.
Values typed_values(const Json& sections) {
  // One null shared by all calls, so that `value` has something to point at when there is no
  // entry. It is never written to.
  static const Json kNull;
  Values values;
  for (const Setting& s : table()) {
    const Json* value = &kNull;
    if (const auto section = sections.find(std::string(s.section));
        section != sections.end() && section->is_object()) {
      // Points into `sections` instead of copying the value, which holds because the row reads it
      // before the loop moves on and keeps its own copy in Values.
      if (const auto it = section->find(std::string(s.key)); it != section->end()) value = &*it;
    }
    // Runs for missing entries too, so each setting in the table is assigned, and whatever Values
    // starts with lasts only in a field that has no row.
    s.read(values, *value);
  }
  return values;
}

// Turns a widget into its lower-case word. The switch names each case and has no default, so a
// compiler that warns about unhandled cases can point here when a new widget is added.
std::string_view widget_name(Widget widget) {
  switch (widget) {
    case Widget::kText:
      return "text";
    case Widget::kPassword:
      return "password";
    case Widget::kTextArea:
      return "textarea";
    case Widget::kNumber:
      return "number";
    case Widget::kBool:
      return "bool";
    case Widget::kSelect:
      return "select";
    case Widget::kList:
      return "list";
    // A setting kept off the form has no widget to name, so it leaves the switch and gets the
    // empty text below.
    case Widget::kNone:
      break;
  }
  return "";
}

}  // namespace corvane::settings
