#pragma once
// store/history.h: the history files' CSV dialect, shared by the bot (which appends) and the
// panel (which reads and rewrites one column): UTF-8, comma-separated, a field quoted only when
// it holds a comma, a double quote, CR or LF (quotes doubled), every row ending in CRLF, a cell
// that would run as a formula kept as text with an apostrophe.
// Appends and rewrites take an advisory lock on the file, so a rewrite never loses a row that
// is being appended.
// The rows themselves are defined here too (the columns of both files and how a row is printed
// from its record), so the bot that writes them and the panel that reads them share one format.
// State: none. Threads: any.

#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/file.h"

namespace corvane::store::history {

namespace fs = std::filesystem;

using Row = std::vector<std::string>;

inline constexpr std::size_t kMaxCellLength = 131000;
inline constexpr std::string_view kTruncatedSuffix = "...[TRUNCATED]";

// The value cut to at most 131000 characters (code points), ending in "...[TRUNCATED]" when cut.
std::string truncate_for_csv(std::string_view value);

// A cell a spreadsheet would run as a formula (one that begins with "=", "+", "-", "@", a tab or
// a carriage return) is written with an apostrophe in front, as spreadsheet programs expect, and
// read back without it: a posting titled "=HYPERLINK(...)" stays text when the user opens the
// file. Cells that already begin with apostrophes before such a character get one more, so
// reading always gives back exactly what was written.
std::string escape_formula(std::string_view cell);
std::string unescape_formula(std::string_view cell);

// One row in the dialect, CRLF included; each cell through escape_formula.
std::string csv_row(const Row& fields);

// Appends `row` (each cell through truncate_for_csv) with one write under an exclusive lock,
// writing `header` first when the file is empty. A file that does not end in a line end (a row
// cut short by a crash) gets one first, so the new row never joins the broken one. A failed
// write (a full disk, a size limit) is cut back off, so the next append starts on a whole file.
// Throws Error(kIo) naming the file.
void append_row(const fs::path& file, const Row& header, const Row& row);

// What a reader gives back: the rows (the header first, quoted line breaks kept inside their
// cells) and the lines it could not read as a row. A row must have as many cells as the header,
// and a quoted cell must close, followed by a comma or the row's line end; a quote inside an
// unquoted cell is refused too. A broken row is skipped as its first line only and reading goes
// on at the next line, so one unclosed quote never swallows the rows after it. A line end is
// LF, CRLF or a lone CR; blank lines are skipped, never named.
struct Table {
  std::vector<Row> rows;
  std::vector<std::uint64_t> bad_lines;  // 1-based lines of the file where a skipped row began,
                                         // ascending
};

// Every row of the file (see Table). With `drop_partial_last_row`, a last row without its line
// end (a writer mid-row), or one still open in a quoted cell at the end, is left out and not
// named. Throws Error(kIo) when the file cannot be read (a missing file too) or its first line
// is no row of column names.
Table read_rows(const fs::path& file, bool drop_partial_last_row = false);

// Rows as read_rows gives them, except that after the header only the cells under the named
// columns hold their text; the others are empty, their places kept. Spares the copies of long
// descriptions when a reader needs a few columns of a large history.
Table read_rows_keeping(const fs::path& file, bool drop_partial_last_row,
                        const std::vector<std::string_view>& columns);

// "Line 57", "Lines 3 and 9", "Lines 3, 4 and 9"; past ten lines the rest are counted ("Lines 1,
// 2, ..., 10 and 5 more"). For the sentences that tell a person which lines were skipped.
std::string lines_text(const std::vector<std::uint64_t>& lines);

// The rows of one history file kept between reads, for a reader that asks again and again (the
// panel's history page): only the named columns, the whole file parsed once, later only the bytes
// appended since. A file replaced (a rewrite renames a new one over it, as the date stamp does)
// or shortened is read again whole; a last row still being written waits for its line end.
// State: the rows and where parsing stopped. Threads: one at a time; the caller locks.
class KeptRows {
 public:
  explicit KeptRows(std::vector<std::string> columns);

  // As read_rows_keeping(file, true, columns) would read them now, the lines skipped included.
  // Throws Error(kIo) as it does.
  const Table& read(const fs::path& file);

  // What the last read did.
  enum class Read { kWhole, kAppended, kUnchanged };
  Read last_read() const { return last_; }
  // Counts the whole reads: rows kept by a caller since the same generation are still the first
  // rows, in order.
  std::uint64_t generation() const { return generation_; }

 private:
  std::vector<std::string> columns_;
  std::vector<std::string_view> names_;  // views of columns_, as the parser takes them
  std::vector<bool> keep_;               // by column, from the header
  Table table_;
  fs::path file_;
  platform::file::Identity identity_;  // the file read
  std::uint64_t parsed_ = 0;           // its bytes parsed
  std::uint64_t next_line_ = 1;        // the line number at parsed_
  std::string seam_;  // the last bytes parsed, to tell the same file from a new one
  static constexpr std::size_t kSeam = 64;
  bool valid_ = false;
  Read last_ = Read::kWhole;
  std::uint64_t generation_ = 0;
};

// Rows parsed from CSV text (the rules of read_rows).
Table parse_rows(std::string_view bytes, bool drop_partial_last_row = false);

// Reads the rows, lets `change` edit them and, when it returns true, replaces the file with the
// edited rows atomically (a new file renamed over it, its folder synced), all under the lock
// appends take, so a row appended meanwhile is never lost and a crash or a power cut leaves the
// old file or the new one whole. When `change` returns false nothing is written.
// A file with lines that cannot be read is never rewritten (that would drop them for good):
// `change` is not called and the result is the sentence that says which lines and what to do.
// Otherwise nullopt. Throws Error(kIo); a missing file throws.
template <class Change>
[[nodiscard]] std::optional<std::string> update_rows(const fs::path& file, Change&& change);

// The non-template core of update_rows.
[[nodiscard]] std::optional<std::string> update_rows_with(const fs::path& file,
                                                          bool (*change)(std::vector<Row>&, void*),
                                                          void* state);

template <class Change>
std::optional<std::string> update_rows(const fs::path& file, Change&& change) {
  return update_rows_with(
      file,
      [](std::vector<Row>& rows, void* state) -> bool {
        auto& edit = *static_cast<std::remove_reference_t<Change>*>(state);
        if constexpr (std::is_void_v<decltype(edit(rows))>) {
          edit(rows);
          return true;
        } else {
          return edit(rows);
        }
      },
      &change);
}

// One answered form field, printed into the applied file's "Questions Found".
struct QuestionRecord {
  std::string question;
  std::optional<std::string> answer;  // absent for an untouched radio group
  std::string kind;                   // "select", "radio", "text", ...
  std::optional<std::string> previous;
  auto operator<=>(const QuestionRecord&) const = default;
};

// Everything one row of the applied file holds.
struct AppliedJob {
  std::string job_id, title, company, work_location, work_style, description;
  std::string experience_required, skills, hr_name, hr_link, resume;
  bool reposted = false;
  std::string date_listed, date_applied, job_link, application_link;
  std::optional<std::set<QuestionRecord>> questions;  // absent for external links
  std::string connect_request = "In Development";
};

// Everything one row of the failed file holds.
struct FailedJob {
  std::string job_id, job_link, resume, date_listed, date_tried, reason, error;
  std::string application_link, screenshot_name;
};

// The column names, in file order: 18 for the applied file, 9 for the failed one.
const Row& applied_header();
const Row& failed_header();

// The row of a record, in the order of its header.
Row applied_row(const AppliedJob& job);
Row failed_row(const FailedJob& job);

// The printed form of a set of question records: {('q', 'a', 'kind', None), ...} or set().
std::string print_questions(const std::set<QuestionRecord>& questions);

// "YYYY-MM-DD HH:MM:SS.ffffff" in local time; the fraction is left out when it is zero.
std::string local_datetime(std::chrono::system_clock::time_point when);

// local_datetime of the product's clock (core/clock.h) now.
std::string now_text();

}  // namespace corvane::store::history
