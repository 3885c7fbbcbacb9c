/*
 * Keeps the parsed rows of the two history files between requests and turns rows into JSON text.
 * with_applied and with_failed each own a lock and a KeptRows and share with_kept, which reads,
 * runs the caller's function and hands back the numbers of the lines that could not be read.
 * Callers find their columns with places_in or column_of on row 0 and pass those places to
 * item_text for the rows after it.
 */
#include "panel/history_rows.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "support/product.h"

namespace corvane::panel::history_rows {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The lock is held while `use` runs, because the rows are a reference into `kept`. `use` must
// therefore not ask for the same history again, as std::mutex is not recursive, and must copy what
// it wants to keep. The bad lines are copied before the lock is released.
std::vector<std::uint64_t> with_kept(std::mutex& lock, store::history::KeptRows& kept,
                                     const fs::path& file,
                                     const std::function<void(const Rows&, std::uint64_t)>& use) {
  const std::lock_guard guard(lock);
  const store::history::Table& table = kept.read(file);
  use(table.rows, kept.generation());
  return table.bad_lines;
}

// Tells two gaps apart: a column the file does not have gives "", while a row too short to reach
// its column gives null.
Json item_of(const store::history::Row& row, const Places& places) {
  Json item = Json::object();
  for (std::size_t f = 0; f < kFields.size(); ++f) {
    const std::string key(kFields[f].key);
    if (!places[f]) {
      item[key] = "";
    } else if (*places[f] < row.size()) {
      item[key] = row[*places[f]];
    } else {
      item[key] = nullptr;
    }
  }
  return item;
}

// Replacement of invalid UTF-8 keeps a reply possible for any text a file gave us.
std::string text_of(const Json& item) {
  return item.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

fs::path applied_file() {
  return support::product::current().DATA_DIR / "all excels" /
         "all_applied_applications_history.csv";
}

fs::path failed_file() {
  return support::product::current().DATA_DIR / "all excels" /
         "all_failed_applications_history.csv";
}

std::vector<std::uint64_t> with_applied(
    const std::function<void(const Rows&, std::uint64_t)>& use) {
  static std::mutex lock;
  static store::history::KeptRows kept([] {
    std::vector<std::string> names;
    names.reserve(kFields.size());
    for (const Field& field : kFields) names.emplace_back(field.column);
    return names;
  }());
  return with_kept(lock, kept, applied_file(), use);
}

std::vector<std::uint64_t> with_failed(const std::function<void(const Rows&)>& use) {
  static std::mutex lock;
  // Only these two columns are asked for; a caller that needs another one must add it here.
  static store::history::KeptRows kept({"Assumed Reason", "Date Tried"});
  return with_kept(lock, kept, failed_file(), [&](const Rows& rows, std::uint64_t) { use(rows); });
}

std::optional<std::size_t> column_of(const store::history::Row& header, std::string_view column) {
  // The first match wins when a header repeats a name.
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == column) return i;
  }
  return std::nullopt;
}

Places places_in(const store::history::Row& header) {
  Places places;
  for (std::size_t f = 0; f < kFields.size(); ++f) places[f] = column_of(header, kFields[f].column);
  return places;
}

std::string item_text(const store::history::Row& row, const Places& places) {
  return text_of(item_of(row, places));
}

std::string item_text(const store::history::Row& row, const Places& places,
                      const store::job_fit::Score* fit) {
  Json item = item_of(row, places);
  // Without a score the keys are still present, as null and "", so the items keep one shape.
  item["Fit_Score"] = fit ? Json(fit->score) : Json();
  item["Fit_Reason"] = fit ? fit->reason : "";
  return text_of(item);
}

// One line gives "it is", "that job" and "that line."; several give "they are", "those jobs" and
// "those lines.". `item` is passed in the singular, since the "s" is added here.
std::string unread_lines_problem(const std::vector<std::uint64_t>& lines, const fs::path& file,
                                 std::string_view item) {
  const bool one = lines.size() == 1;
  return store::history::lines_text(lines) + " of " + file.filename().string() +
         " could not be read, so " + (one ? "it is" : "they are") + " not shown here. To see " +
         (one ? "that " : "those ") + std::string(item) + (one ? "" : "s") +
         ", open the file (in the \"all excels\" folder) in a spreadsheet program and mend or "
         "delete " +
         (one ? "that line." : "those lines.");
}

// Tests the shape alone, digits with dashes at positions 4 and 7, so "0000-99-99" passes.
bool is_date(std::string_view day) {
  if (day.size() != 10) return false;
  for (std::size_t i = 0; i < day.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? day[i] != '-' : (day[i] < '0' || day[i] > '9')) return false;
  }
  return true;
}

}  // namespace corvane::panel::history_rows
