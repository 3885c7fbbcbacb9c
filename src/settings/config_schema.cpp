#include "settings/config_schema.h"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "core/error.h"
#include "support/product.h"

namespace corvane::config_schema {
namespace {

using Options = std::vector<std::string_view>;

constexpr bool kAdvanced = true;

Tab account_tab() {
  constexpr std::string_view kTab = "Account";
  return Tab{
      .section = kTab,
      .fields = {
          _f(kTab, "secrets", "username", "LinkedIn email", "text",
             "Optional. Leave blank and just log into LinkedIn yourself in the Chrome window the "
             "first time - the app remembers it after that."),
          _f(kTab, "secrets", "password", "LinkedIn password", "password",
             "Optional. Stored only on this computer, never uploaded. Leave blank to log in by "
             "hand once."),
      }};
}

Tab profile_tab() {
  constexpr std::string_view kTab = "Profile";
  return Tab{
      .section = kTab,
      .fields = {
          _f(kTab, "questions", "user_information_all", "About you (for the AI)", "textarea",
             "Everything the AI may use when answering application questions: skills, "
             "experience, education, work authorization. Filled in automatically when you "
             "upload your resume."),
          _f(kTab, "personals", "first_name", "First name", "text",
             "Your first name as it appears on official documents."),
          _f(kTab, "personals", "middle_name", "Middle name", "text",
             "Your middle name, if you have one; leave blank if you don't."),
          _f(kTab, "personals", "last_name", "Last name", "text",
             "Your last name as it appears on official documents."),
          _f(kTab, "personals", "phone_number", "Phone number", "text",
             "The phone number employers should call you on, with the area code."),
          _f(kTab, "personals", "current_city", "Current city", "text",
             "The city you live in. If left blank, the tool fills in the job's location "
             "instead."),
          _f(kTab, "questions", "years_of_experience", "Years of experience", "text",
             "What to answer for 'how many years of experience do you have' questions. A "
             "number in text, e.g. 0, 1, 3, 5."),
          _f(kTab, "questions", "require_visa", "Need visa sponsorship?", "select",
             "Whether you need an employer to sponsor a visa for you, now or in the future.",
             Options{"Yes", "No"}),
          _f(kTab, "questions", "us_citizenship", "Citizenship status", "select",
             "Your citizenship or permission to work, used to answer questions about it.",
             Options{"U.S. Citizen/Permanent Resident",
                     "Non-citizen allowed to work for any employer",
                     "Non-citizen allowed to work for current employer",
                     "Non-citizen seeking work authorization",
                     "Canadian Citizen/Permanent Resident", "Other"}),
          _f(kTab, "questions", "desired_salary", "Desired salary", "number",
             "Your expected salary or CTC as a plain number (no currency symbols or commas), "
             "e.g. 100000. Some forms only accept numbers."),
          _f(kTab, "questions", "current_ctc", "Current salary", "number",
             "What you earn in a year now, as a plain number without currency symbols or "
             "commas."),
          _f(kTab, "questions", "notice_period", "Notice period (days)", "number",
             "Your notice period in days, e.g. 0, 15, 30. The tool converts to weeks or months "
             "if a form asks that way."),
          _f(kTab, "questions", "linkedIn", "LinkedIn profile URL", "text",
             "The web address of your LinkedIn profile page."),
          _f(kTab, "questions", "website", "Portfolio website", "text",
             "The web address of your portfolio or personal website, if you have one."),
          _f(kTab, "personals", "street", "Street address", "text",
             "Your street and house number, for forms that ask for your full address.",
             std::nullopt, kAdvanced),
          _f(kTab, "personals", "state", "State / region", "text",
             "The state or region you live in.", std::nullopt, kAdvanced),
          _f(kTab, "personals", "zipcode", "ZIP / postal code", "text",
             "The ZIP or postal code of your address.", std::nullopt, kAdvanced),
          _f(kTab, "personals", "country", "Country", "text", "The country you live in.",
             std::nullopt, kAdvanced),
          _f(kTab, "personals", "ethnicity", "Ethnicity / race", "select",
             "Used for optional US equal-opportunity questions. Choose 'Decline' to prefer not "
             "to answer. A blank leaves the question unanswered, but some companies make it "
             "required.",
             // The blank leads: it is the choice that leaves the question unanswered.
             Options{"", "Decline", "Hispanic/Latino", "American Indian or Alaska Native", "Asian",
                     "Black or African American", "Native Hawaiian or Other Pacific Islander",
                     "White", "Other"},
             kAdvanced),
          _f(kTab, "personals", "gender", "Gender", "select",
             "Used for optional equal-opportunity questions. Choose 'Decline' to prefer not to "
             "answer, or leave blank to skip (some companies require it).",
             Options{"", "Male", "Female", "Other", "Decline"}, kAdvanced),
          _f(kTab, "personals", "disability_status", "Disability status", "select",
             "What to answer when a form asks whether you have a disability.",
             Options{"Yes", "No", "Decline"}, kAdvanced),
          _f(kTab, "personals", "veteran_status", "Veteran status", "select",
             "What to answer when a form asks whether you have served in the armed forces.",
             Options{"Yes", "No", "Decline"}, kAdvanced),
          _f(kTab, "questions", "linkedin_headline", "LinkedIn headline", "text",
             "A short line about your work, for forms that ask for a headline.", std::nullopt,
             kAdvanced),
          _f(kTab, "questions", "linkedin_summary", "LinkedIn summary", "textarea",
             "A few sentences about you and your work, for forms that ask for a summary.",
             std::nullopt, kAdvanced),
          _f(kTab, "questions", "cover_letter", "Cover letter", "textarea",
             "The cover letter to send when a form asks for one.", std::nullopt, kAdvanced),
          _f(kTab, "questions", "recent_employer", "Most recent employer", "text",
             "The company you worked for most recently.", std::nullopt, kAdvanced),
          _f(kTab, "questions", "confidence_level", "Confidence level (1-10)", "text",
             "What to answer when a form asks you to rate yourself from 1 to 10.", std::nullopt,
             kAdvanced),
      }};
}

Tab search_tab() {
  constexpr std::string_view kTab = "Search";
  return Tab{
      .section = kTab,
      .fields = {
          _f(kTab, "search", "search_terms", "Search terms", "list",
             "Job titles to search for, separated by commas, e.g. Software Engineer, Python "
             "Developer, Full Stack Developer."),
          _f(kTab, "search", "search_location", "Where do you want to work?", "text",
             "A city or a country: both work. Examples: New York \u00b7 London \u00b7 Dubai "
             "\u00b7 United States. Shortcuts and typos (NYC, UK) are fixed for you. For remote "
             "jobs in a country, just type the country."),
          _f(kTab, "search", "date_posted", "Date posted", "select",
             "Only look at jobs posted within this time; leave blank for any time.",
             Options{"", "Any time", "Past month", "Past week", "Past 24 hours"}),
          _f(kTab, "search", "easy_apply_only", "Easy Apply only", "bool",
             "Only look at jobs you can apply to on LinkedIn itself with its Easy Apply "
             "button."),
          _f(kTab, "search", "experience_level", "Experience level", "list",
             "Filter by experience level, comma-separated. Valid values: Internship, Entry "
             "level, Associate, Mid-Senior level, Director, Executive. Leave blank for all."),
          _f(kTab, "search", "job_type", "Job type", "list",
             "Filter by job type, comma-separated. Valid values: Full-time, Part-time, "
             "Contract, Temporary, Volunteer, Internship, Other. Leave blank for all."),
          _f(kTab, "search", "on_site", "On-site / Remote", "list",
             "Filter by work setting, comma-separated. Valid values: On-site, Remote, Hybrid. "
             "Leave blank for all."),
          _f(kTab, "search", "current_experience", "Your years of experience", "number",
             "Your actual years of experience. Jobs asking for more than this are skipped. Set "
             "to -1 to ignore required experience and apply to everything."),
          _f(kTab, "search", "switch_number", "Applications before switching term", "number",
             "How many applications to submit for one search term before moving on to the "
             "next. A number greater than 0.",
             std::nullopt, kAdvanced),
          _f(kTab, "search", "randomize_search_order", "Randomize search order", "bool",
             "Go through your search terms in a random order instead of the order you typed "
             "them in.",
             std::nullopt, kAdvanced),
          _f(kTab, "search", "sort_by", "Sort results by", "select",
             "The order in which to go through the jobs found; leave blank for LinkedIn's own "
             "order.",
             Options{"", "Most recent", "Most relevant"}, kAdvanced),
          _f(kTab, "search", "salary", "Minimum salary", "select",
             "Only look at jobs that pay at least this much; leave blank for any pay.",
             Options{"", "$40,000+", "$60,000+", "$80,000+", "$100,000+", "$120,000+", "$140,000+",
                     "$160,000+", "$180,000+", "$200,000+"},
             kAdvanced),
          _f(kTab, "search", "companies", "Only these companies", "list",
             "Only apply at these companies, comma-separated. Names must match LinkedIn "
             "exactly (including capitals). Leave blank for all companies.",
             std::nullopt, kAdvanced),
          _f(kTab, "search", "did_masters", "I have a master's degree", "bool",
             "If on, jobs mentioning 'master' are still considered when their required "
             "experience is within about 2 years of yours.",
             std::nullopt, kAdvanced),
          _f(kTab, "search", "security_clearance", "I have a security clearance", "bool",
             "Turn on if you hold a security clearance; when off, jobs that ask for one are "
             "skipped.",
             std::nullopt, kAdvanced),
          _f(kTab, "search", "under_10_applicants", "Under 10 applicants only", "bool",
             "Only look at jobs that fewer than 10 people have applied to so far.", std::nullopt,
             kAdvanced),
          _f(kTab, "search", "in_your_network", "In your network only", "bool",
             "Only look at jobs at companies where someone you are connected to on LinkedIn "
             "works.",
             std::nullopt, kAdvanced),
          _f(kTab, "search", "fair_chance_employer", "Fair-chance employers only", "bool",
             "Only look at jobs from employers who welcome applicants with a criminal record.",
             std::nullopt, kAdvanced),
      }};
}

Tab filters_tab() {
  constexpr std::string_view kTab = "Filters";
  return Tab{
      .section = kTab,
      .fields = {
          _f(kTab, "search", "about_company_bad_words", "Skip companies with these words", "list",
             "Skip a company when its 'About the company' text contains any of these words, "
             "comma-separated."),
          _f(kTab, "search", "about_company_good_words", "Keep companies with these words", "list",
             "Apply at a company after all when its 'About the company' text contains one of "
             "these words, even if it also holds a word from the list above."),
          _f(kTab, "search", "bad_words", "Skip jobs with these words", "list",
             "Skip a job if any of these words or phrases appear in its description, "
             "comma-separated and case-insensitive. Example: US Citizen, No C2C, PHP."),
          _f(kTab, "search", "skip_non_sponsoring_jobs",
             "Skip jobs that say they won't sponsor a visa", "bool",
             "Only does anything when 'Do you need visa sponsorship?' is set to Yes. Reads the "
             "job description: if it says sponsorship is not available, the job is skipped. A "
             "description that says nothing about sponsorship is still applied to."),
          _f(kTab, "search", "sponsorship_offered_phrases", "Phrases that mean they DO sponsor",
             "list",
             "Checked first, and an offer always wins - real postings say both. Example: we "
             "will sponsor, H-1B transfer, cap-exempt."),
          _f(kTab, "search", "sponsorship_unavailable_phrases",
             "Phrases that mean they do NOT sponsor", "list",
             "Matched as whole phrases, never substrings, so 'sponsorship of our annual "
             "conference' is safe. Example: unable to sponsor, without sponsorship, not "
             "eligible for visa sponsorship."),
          _f(kTab, "search", "skip_jobs_without_sponsorship",
             "Also skip jobs that say nothing about sponsorship", "bool",
             "Strict mode. Only does anything when the setting above is on. Applies only where "
             "sponsorship is explicitly offered - most postings never mention it either way, so "
             "this skips a lot of jobs, including employers who would have sponsored. Worth it "
             "only if your runs end on LinkedIn's ~25/day Easy Apply limit, where a slot spent "
             "on a silent posting is a slot denied to one that says 'we sponsor'."),
      }};
}

Tab run_settings_tab() {
  constexpr std::string_view kTab = "Run settings";
  return Tab{
      .section = kTab,
      .fields = {
          _f(kTab, "settings", "run_in_background", "Run in background", "bool",
             "Hide the Chrome window while it works. Only turn this on after your first run, "
             "once you're logged into LinkedIn - you can't log in to a hidden window.",
             std::nullopt, kAdvanced),
          _f(kTab, "settings", "open_at_startup", "Open Tessary when my computer starts", "bool",
             "Tessary opens by itself when you turn on your computer, so it keeps applying "
             "daily. Turn off to stop that."),
          _f(kTab, "settings", "ask_before_submit", "Test mode (ask before applying)", "bool",
             "Stop at every finished application and ask you on the dashboard: Submit or Skip. "
             "Nothing is sent without your click."),
          _f(kTab, "settings", "stop_before_submit", "Dry run (never submit)", "bool",
             "Fill in every application but never press Submit. For checking the answers only.",
             std::nullopt, kAdvanced),
          _f(kTab, "settings", "pause_after_applications",
             "Take a break after this many applications", "number",
             "LinkedIn notices when one account applies very fast. The app pauses after this "
             "many applications in one run, and you press Restart now to continue. 0 = never.",
             std::nullopt, kAdvanced),
          _f(kTab, "settings", "click_gap", "Pause between clicks (seconds)", "number",
             "Roughly how many seconds to wait between actions. A whole number, e.g. 0, 1, 2.",
             std::nullopt, kAdvanced),
          _f(kTab, "settings", "close_tabs", "Close external application tabs", "bool",
             "Close the extra browser tabs that open when a job sends you to the company's own "
             "website.",
             std::nullopt, kAdvanced),
          _f(kTab, "settings", "follow_companies", "Follow companies after applying", "bool",
             "Follow each company on LinkedIn once you have applied to one of its jobs.",
             std::nullopt, kAdvanced),
          _f(kTab, "settings", "log_level", "Log detail", "select",
             "How much detail to write to logs/log.txt and show while the tool runs. INFO is "
             "the normal running commentary, DEBUG adds everything, WARNING and ERROR show only "
             "problems.",
             Options{"DEBUG", "INFO", "WARNING", "ERROR"}, kAdvanced),
          _f(kTab, "questions", "overwrite_previous_answers", "Overwrite saved answers", "bool",
             "Replace answers you've previously entered on LinkedIn with the ones configured "
             "here.",
             std::nullopt, kAdvanced),
      }};
}

}  // namespace

Field _f(std::string_view section, std::string_view config_module, std::string_view key,
         std::string_view label, std::string_view ftype, std::string_view help,
         std::optional<std::vector<std::string_view>> options, bool advanced) {
  // The page renders a select from its options and every other input without them; a mismatch
  // would show an empty drop-down or offer choices the save then stores unchecked.
  if (options.has_value() != (ftype == "select")) {
    fail(ErrorKind::kConfig, "settings field " + std::string(config_module) + "." +
                                 std::string(key) +
                                 ": a select field needs options and no other field takes them");
  }
  const bool has_options = options.has_value();
  return Field{.section = section,
               .config_module = config_module,
               .key = key,
               .label = label,
               .type = ftype,
               .help = help,
               .options = has_options ? std::move(*options) : std::vector<std::string_view>{},
               .has_options = has_options,
               .advanced = advanced};
}

const std::vector<Tab>& SCHEMA() {
  static const std::vector<Tab> kSchema = {account_tab(), profile_tab(), search_tab(),
                                           filters_tab(), run_settings_tab()};
  return kSchema;
}

std::vector<const Field*> iter_fields() {
  std::vector<const Field*> out;
  for (const Tab& tab : SCHEMA()) {
    for (const Field& f : tab.fields) out.push_back(&f);
  }
  return out;
}

std::vector<ModuleKeys> valid_keys() {
  std::vector<ModuleKeys> out;
  for (const Field* f : iter_fields()) {
    auto it = out.begin();
    while (it != out.end() && it->config_module != f->config_module) ++it;
    if (it == out.end()) {
      it = out.insert(out.end(), ModuleKeys{.config_module = f->config_module, .fields = {}});
    }
    it->fields.push_back(f);
  }
  return out;
}

const Field* find_field(std::string_view config_module, std::string_view key) {
  for (const Field* f : iter_fields()) {
    if (f->config_module == config_module && f->key == key) return f;
  }
  return nullptr;
}

// The schema's texts name the product by an old name; the page shows this copy's own.
std::string with_app_name(std::string_view text) {
  constexpr std::string_view kOldName = "Tessary";
  std::string out(text);
  for (auto at = out.find(kOldName); at != std::string::npos;
       at = out.find(kOldName, at + product::current().APP_NAME.size())) {
    out.replace(at, kOldName.size(), product::current().APP_NAME);
  }
  return out;
}

nlohmann::ordered_json field_json(const Field& f) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["section"] = std::string(f.section);
  out["config_module"] = std::string(f.config_module);
  out["key"] = std::string(f.key);
  out["label"] = with_app_name(f.label);
  out["type"] = std::string(f.type);
  out["help"] = with_app_name(f.help);
  if (f.has_options) {
    nlohmann::ordered_json options = nlohmann::ordered_json::array();
    for (const std::string_view option : f.options) options.push_back(std::string(option));
    out["options"] = std::move(options);
  }
  // Absent rather than false: the page treats a missing member as the default view.
  if (f.advanced) out["advanced"] = true;
  return out;
}

nlohmann::ordered_json schema_json() {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const Tab& tab : SCHEMA()) {
    nlohmann::ordered_json fields = nlohmann::ordered_json::array();
    for (const Field& f : tab.fields) fields.push_back(field_json(f));
    nlohmann::ordered_json tab_json = nlohmann::ordered_json::object();
    tab_json["section"] = std::string(tab.section);
    tab_json["fields"] = std::move(fields);
    out.push_back(std::move(tab_json));
  }
  return out;
}

}  // namespace corvane::config_schema
