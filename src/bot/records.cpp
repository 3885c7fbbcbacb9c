#include "bot/records.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "bot/run_state.h"
#include "browser/clickers_and_finders.h"
#include "browser/page_map.h"
#include "core/error.h"
#include "platform/dialogs.h"
#include "settings/sections.h"
#include "support/helpers.h"
#include "support/history.h"
#include "support/product.h"
#include "support/text.h"

namespace corvane::records {
namespace {

namespace cf = clickers_and_finders;
namespace fs = std::filesystem;
using webdriver::By;

constexpr std::string_view kWhy =
    "\nProbably because of 1 of the following reasons:\n1. The file is currently open or in use "
    "by another program\n2. Permission denied to write to the file\n3. Failed to find the file";

void append(const settings::Snapshot& config, const std::string& setting,
            const std::vector<std::string>& header, const std::vector<std::string>& row,
            const char* log_text, const char* alert_text) {
  try {
    history::append_row(config.text("settings", setting), header, row);
  } catch (...) {
    helpers::log(helpers::kError, log_text, std::current_exception());
    dialogs::alert(std::string(alert_text) + std::string(kWhy), "Failed Logging");
  }
}

}  // namespace

std::string job_link(const std::string& job_id) {
  return product::linkedin_url() + "/jobs/view/" + job_id;
}

namespace {

std::string printed(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::string:
      return text::py_quoted(value.get<std::string>());
    case nlohmann::ordered_json::value_t::null:
      return "None";
    case nlohmann::ordered_json::value_t::boolean:
      return value.get<bool>() ? "True" : "False";
    case nlohmann::ordered_json::value_t::array: {
      std::string out = "[";
      for (std::size_t i = 0; i < value.size(); ++i) out += (i ? ", " : "") + printed(value[i]);
      return out + "]";
    }
    case nlohmann::ordered_json::value_t::object: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        out += (first ? "" : ", ") + text::py_quoted(key) + ": " + printed(member);
        first = false;
      }
      return out + "}";
    }
    default:
      return value.dump();
  }
}

}  // namespace

std::string print_skills(const nlohmann::ordered_json& skills) { return printed(skills); }

std::set<std::string> get_applied_job_ids(const settings::Snapshot& config) {
  const std::string file = config.text("settings", "file_name");
  if (!fs::exists(file)) {
    helpers::print_lg("The CSV file '" + file + "' does not exist.");
    return {};
  }
  std::set<std::string> ids;
  // Blank lines are skipped: a row the panel rewrote or a spreadsheet saved is still read.
  for (const auto& row : history::read_rows(file)) {
    if (!row.empty()) ids.insert(row.front());
  }
  return ids;
}

void submitted_jobs(const settings::Snapshot& config, const history::AppliedJob& job) {
  append(config, "file_name", history::applied_header(), history::applied_row(job),
         "Failed to update submitted jobs list!", "Failed to update the excel of applied jobs!");
}

void failed_job(const settings::Snapshot& config, const std::string& job_id,
                const std::string& link, const std::string& resume, const std::string& date_listed,
                const std::string& reason, const std::string& error,
                const std::string& application_link, const std::string& screenshot_name) {
  const history::FailedJob row{.job_id = job_id,
                               .job_link = link,
                               .resume = resume,
                               .date_listed = date_listed,
                               .date_tried = history::now_text(),
                               .reason = reason,
                               .error = error,
                               .application_link = application_link,
                               .screenshot_name = screenshot_name};
  append(config, "failed_file_name", history::failed_header(), history::failed_row(row),
         "Failed to update failed jobs list!", "Failed to update the excel of failed jobs!");
}

std::string screenshot(const settings::Snapshot& config, webdriver::Session& driver,
                       const std::string& job_id, const std::string& occasion) {
  std::string name = job_id + " - " + occasion + " - " + history::now_text() + ".png";
  for (char& c : name) {
    if (c == ':') c = '.';
  }
  const std::string folder =
      helpers::collapse_slashes(config.text("settings", "logs_folder_path") + "/screenshots/");
  webdriver::save_screenshot(driver, fs::path(folder) / name);
  return name;
}

ExternalResult external_apply(bot::RunState& run, webdriver::Session& driver, bool has_page_bar,
                              const std::string& job_id, const std::string& link,
                              const std::string& resume, const std::string& date_listed,
                              const std::string& application_link,
                              const std::string& screenshot_name) {
  (void)has_page_bar;  // the outcome is the same with or without a page bar
  ExternalResult result{.application_link = application_link, .tabs_count = run.tabs_count};
  if (run.config.boolean("search", "easy_apply_only")) {
    try {
      const auto feedback = page_map::find(driver, page_map::Thing::kDailyLimitMessage);
      if (feedback && webdriver::text(*feedback).find("exceeded the daily application limit") !=
                          std::string::npos) {
        run.dailyEasyApplyLimitReached = true;
      }
    } catch (const Error&) {
      // no feedback shown
    }
    helpers::print_lg("Not an Easy Apply job (easy_apply_only is on), skipping it.");
    ++run.skip_count;
    result.skip = true;
    return result;
  }
  try {
    const auto button = cf::wait_click(driver, page_map::Thing::kExternalApplyButton, 5);
    if (!button) fail(ErrorKind::kNoSuchElement, "No apply button was clickable.");
    cf::wait_span_click(driver, "Continue", 1, true, false);
    const auto handles = webdriver::window_handles(driver);
    run.tabs_count = static_cast<long long>(handles.size());
    webdriver::switch_to_window(driver, handles.back());
    result.application_link = webdriver::current_url(driver);
    helpers::print_lg("Got the external application link \"" + result.application_link + "\"");
    if (run.config.boolean("settings", "close_tabs") && run.linkedIn_tab &&
        handles.back() != *run.linkedIn_tab) {
      webdriver::close_window(driver);
    }
    if (run.linkedIn_tab) webdriver::switch_to_window(driver, *run.linkedIn_tab);
    result.tabs_count = run.tabs_count;
    return result;
  } catch (const std::exception& e) {
    helpers::log_warning("Failed to apply!");
    failed_job(run.config, job_id, link, resume, date_listed,
               "Probably didn't find Apply button or unable to switch tabs.", e.what(),
               result.application_link, screenshot_name);
    ++run.failed_count;
    result.skip = true;
    return result;
  }
}

}  // namespace corvane::records
