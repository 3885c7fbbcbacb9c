#pragma once
// panel/history_rows.h: the two history files as the panel's routes read them. Their rows are
// kept between requests under the columns the routes use (a long history costs its full parse
// once, later only what the bot appended), and an applied row becomes the JSON object the
// history routes answer with.
// State: the kept rows of each file, behind a lock of their own. Threads: any.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/history.h"
#include "store/job_fit.h"

namespace corvane::panel::history_rows {

using Rows = std::vector<store::history::Row>;

// The panel reads these fixed places, whatever file the bot's settings name.
std::filesystem::path applied_file();
std::filesystem::path failed_file();

// Runs `use` under the rows' lock with the applied history's rows (the header first) and a
// number that changes whenever they were read whole again: rows a caller derived something from
// under the same number are still the first rows, in order. Returns the lines of the file that
// could not be read as rows (left out of them). Throws Error(kIo) when the file cannot be read,
// a missing one included.
std::vector<std::uint64_t> with_applied(
    const std::function<void(const Rows&, std::uint64_t generation)>& use);

// The same for the failed-applications history, keeping "Assumed Reason" and "Date Tried".
std::vector<std::uint64_t> with_failed(const std::function<void(const Rows&)>& use);

// What the history page says of lines of `file` that could not be read: which, and what to do.
// Each line holds an `item` ("application", or "job" for the skipped ones).
std::string unread_lines_problem(const std::vector<std::uint64_t>& lines,
                                 const std::filesystem::path& file,
                                 std::string_view item = "application");

// The index of `column` in the header row, or nullopt.
std::optional<std::size_t> column_of(const store::history::Row& header, std::string_view column);

// The applied history's columns the routes answer with, and the JSON key of each.
struct Field {
  std::string_view column;
  std::string_view key;
};
inline constexpr std::array<Field, 8> kFields = {{
    {"Job ID", "Job_ID"},
    {"Title", "Title"},
    {"Company", "Company"},
    {"HR Name", "HR_Name"},
    {"HR Link", "HR_Link"},
    {"Job Link", "Job_Link"},
    {"External Job link", "External_Job_link"},
    {"Date Applied", "Date_Applied"},
}};

// Where each of kFields lies in a file with this header; nullopt for a column it lacks.
using Places = std::array<std::optional<std::size_t>, kFields.size()>;
Places places_in(const store::history::Row& header);

// One row as the JSON object text of the listing: every key of kFields; "" under a column the
// header lacks, null for a cell a short row lacks.
std::string item_text(const store::history::Row& row, const Places& places);

// The same object with the fit the bot gave the row's job after the listing's keys:
// "Fit_Score" (a number, null when `fit` is nullptr) and "Fit_Reason" ("" then).
std::string item_text(const store::history::Row& row, const Places& places,
                      const store::job_fit::Score* fit);

// Whether `day` reads as YYYY-MM-DD.
bool is_date(std::string_view day);

}  // namespace corvane::panel::history_rows
