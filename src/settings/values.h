#pragma once
// settings/values.h: the settings as typed values, one struct per section, with a member for
// every key. A snapshot reads them once from its sections (settings/sections.h); the table of
// settings (settings/table.h) binds each key to its member.
// State: none. Threads: any.
//
// Members keep the spelling of their setting keys (use_AI, linkedIn, showAiErrorAlerts): the key
// is the name users see in user_config.json.

#include <optional>
#include <string>
#include <vector>

namespace corvane::settings {

using Texts = std::vector<std::string>;

struct Secrets {
  std::string username;
  std::string password;
  bool use_AI = false;
  std::string ai_provider;
  std::string llm_model;
  std::string llm_api_key;
  std::string llm_api_url;
  std::optional<double> llm_temperature;  // nullopt: the provider's own
};

struct Personals {
  std::string first_name;
  std::string middle_name;
  std::string last_name;
  std::string phone_number;
  std::string current_city;
  std::string street;
  std::string state;
  std::string zipcode;
  std::string country;
  std::string ethnicity;
  std::string gender;
  std::string disability_status;
  std::string veteran_status;
};

struct Questions {
  std::string default_resume_path;
  std::string years_of_experience;
  std::string require_visa;
  std::string website;
  std::string linkedIn;
  std::string legally_authorized;
  std::string us_citizenship;
  long long desired_salary = 0;
  long long current_ctc = 0;
  long long notice_period = 0;
  std::string linkedin_headline;
  std::string linkedin_summary;
  std::string cover_letter;
  std::string user_information_all;
  std::string recent_employer;
  std::string confidence_level;
  bool pause_before_submit = false;
  bool pause_at_failed_question = false;
  bool overwrite_previous_answers = false;
};

struct Search {
  Texts search_terms;
  std::string search_location;
  long long switch_number = 0;
  bool randomize_search_order = false;
  bool expand_search = false;
  long long expand_target = 0;
  long long company_application_limit = 0;  // 0: no limit
  long long company_limit_days = 0;
  bool skip_reposts = false;
  std::string sort_by;
  std::string date_posted;
  std::string salary;
  bool easy_apply_only = false;
  Texts experience_level;
  Texts job_type;
  Texts on_site;
  Texts companies;
  Texts location;
  Texts industry;
  Texts job_function;
  Texts job_titles;
  Texts benefits;
  Texts commitments;
  bool under_10_applicants = false;
  bool in_your_network = false;
  bool fair_chance_employer = false;
  bool pause_after_filters = false;
  Texts about_company_bad_words;
  Texts about_company_good_words;
  Texts bad_words;
  bool skip_non_sponsoring_jobs = false;
  Texts sponsorship_offered_phrases;
  Texts sponsorship_unavailable_phrases;
  bool skip_jobs_without_sponsorship = false;
  bool security_clearance = false;
  bool did_masters = false;
  long long current_experience = 0;
  bool best_jobs_first = false;
  long long min_fit_score = 0;  // 0: no job is skipped for its fit
  Texts job_links;              // jobs the person chose, applied to before any search
};

// The section named "settings": how a run behaves.
struct RunSettings {
  bool close_tabs = false;
  bool follow_companies = false;
  bool run_non_stop = false;
  bool alternate_sortby = false;
  bool cycle_date_posted = false;
  bool stop_date_cycle_at_24hr = false;
  std::string generated_resume_path;
  std::string file_name;
  std::string failed_file_name;
  std::string logs_folder_path;
  std::string log_level;
  long long click_gap = 0;
  bool run_in_background = false;
  bool disable_extensions = false;
  bool stop_before_submit = false;
  bool ask_before_submit = false;
  bool open_at_startup = false;
  bool desktop_notifications = false;
  long long pause_after_applications = 0;
  bool safe_mode = false;
  bool smooth_scroll = false;
  bool keep_screen_awake = false;
  bool auto_manage_driver = false;
  bool showAiErrorAlerts = false;
};

struct Values {
  Secrets secrets;
  Personals personals;
  Questions questions;
  Search search;
  RunSettings settings;
};

}  // namespace corvane::settings
