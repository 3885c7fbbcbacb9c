#include "store/history.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <ctime>

#include "core/clock.h"
#include "core/error.h"
#include "platform/file.h"
#include "support/files.h"
#include "support/text.h"
#include "support/utf8.h"

namespace corvane::store::history {
namespace {

bool needs_quotes(std::string_view field) {
  return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

// Whether a spreadsheet would run the cell as a formula, or the cell is such a one with
// apostrophes in front (which then gets one more, so that reading gives back what was written).
bool reads_as_formula(std::string_view cell) {
  const auto first = cell.find_first_not_of('\'');
  return first != std::string_view::npos &&
         std::string_view("=+-@\t\r").find(cell[first]) != std::string_view::npos;
}

// The reader is our own rather than libcsv: libcsv tells neither where a row began nor how to
// go on after a broken one (lenient, an unclosed quote takes the rest of the file into one
// cell; strict, it stops at the first fault), and a history must be read around a bad line.
struct Parse {
  const std::vector<std::string_view>* wanted = nullptr;  // null: every cell
  std::vector<bool> keep;                                 // by column, from the header
  std::size_t cells = 0;     // the header's cell count; 0 until the header is read
  std::uint64_t line = 1;    // the line number where the text starts
  std::size_t consumed = 0;  // bytes of the text that whole rows, bad lines and blank lines took
};

enum class Scanned { kRow, kBad, kIncomplete };

struct RowScan {
  Scanned result = Scanned::kBad;
  std::size_t end = 0;          // kRow: just past its line end
  std::uint64_t line_ends = 0;  // kRow: line ends it spans, its own last one included
};

constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> special{};
  for (const unsigned char c : {',', '"', '\r', '\n'}) special[c] = true;
  return special;
}();

std::uint64_t count_line_ends(std::string_view text) {
  std::uint64_t ends = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++ends;
    }
  }
  return ends;
}

// The offset just past the line end of the line that holds `at`, quotes not considered, or the
// text's end.
std::size_t next_line(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
  if (at < text.size() && text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
    ++at;
  }
  return std::min(at + 1, text.size());
}

// One row from `at`, a line start that is not blank, into `row`. `eof_ends_row`: the text's end
// closes a row (a whole file); otherwise a row needs its line end (a writer may be mid-row).
// `one_line`: quoted line breaks are refused (the header has none). `cells`: the cell count a row
// must have, 0 for any.
RowScan scan_row(std::string_view text, std::size_t at, const Parse& parse, bool after_header,
                 bool eof_ends_row, bool one_line, Row& row) {
  row.clear();
  std::size_t i = at;
  std::uint64_t ends = 0;
  const std::size_t n = text.size();
  const auto kept = [&](std::size_t column) {
    return !parse.wanted || !after_header || (column < parse.keep.size() && parse.keep[column]);
  };
  while (true) {
    // A row with a cell too many is known bad at once, before it can run on.
    if (parse.cells != 0 && row.size() >= parse.cells) return {};
    const bool keep = kept(row.size());
    std::string value;
    if (i < n && text[i] == '"') {
      ++i;
      while (true) {
        const std::size_t quote = text.find('"', i);
        if (quote == std::string_view::npos) return {.result = Scanned::kIncomplete};
        const std::string_view piece = text.substr(i, quote - i);
        const std::uint64_t breaks = count_line_ends(piece);
        if (one_line && breaks != 0) return {};
        ends += breaks;
        if (keep) value.append(piece);
        if (quote + 1 < n && text[quote + 1] == '"') {
          if (keep) value += '"';
          i = quote + 2;
          continue;
        }
        i = quote + 1;
        break;
      }
      // A quote that closes must end its cell; anything else means the quotes were not paired.
      if (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') return {};
    } else {
      const std::size_t start = i;
      while (i < n && !kSpecial[static_cast<unsigned char>(text[i])]) ++i;
      if (i < n && text[i] == '"') return {};
      if (keep) value.assign(text.substr(start, i - start));
    }
    row.push_back(keep ? unescape_formula(value) : std::string());
    if (i == n) {
      if (!eof_ends_row) return {.result = Scanned::kIncomplete};
      break;
    }
    if (text[i] == ',') {
      ++i;
      continue;
    }
    // A lone CR at the end may be the first half of a CRLF still being written.
    if (text[i] == '\r' && i + 1 == n && !eof_ends_row) return {.result = Scanned::kIncomplete};
    i += text[i] == '\r' && i + 1 < n && text[i + 1] == '\n' ? 2 : 1;
    ++ends;
    break;
  }
  if (parse.cells != 0 && row.size() != parse.cells) return {};
  return {.result = Scanned::kRow, .end = i, .line_ends = ends};
}

// Whether a line inside the row that spans [at, end) is a whole row on its own. A stray quote
// reads on into the rows below it, and where a later quote happens to close it, the lines between
// can come out as one row with the right count of cells. A real row's later lines cannot be
// whole rows: a line inside a quoted cell holds prose with its quotes doubled, and the line where
// the cell closes holds an odd count of quotes, which no whole line has. (A stray quote that a
// row broken over lines closes on its first line still goes unseen; with the history's 18
// columns, that first line would have to hold the remaining columns' worth of commas.)
bool hides_a_row(std::string_view text, std::size_t at, std::size_t end, const Parse& parse,
                 bool eof_ends_row) {
  static const std::vector<std::string_view> kNoColumns;
  const Parse probe{.wanted = &kNoColumns, .cells = parse.cells};
  Row cells;
  for (std::size_t i = next_line(text, at); i < end; i = next_line(text, i)) {
    if (text[i] == '\n' || text[i] == '\r') continue;
    if (scan_row(text, i, probe, true, eof_ends_row, /*one_line=*/true, cells).result ==
        Scanned::kRow) {
      return true;
    }
  }
  return false;
}

Table parse_text(std::string_view text, bool drop_partial_last_row, Parse& parse) {
  Table table;
  Row row;
  std::size_t i = 0;
  std::uint64_t line = parse.line;
  // Where the rows a writer may still be writing begin: the first row cut off by the text's end
  // since the last whole row. Bad lines from there on may be that row's own lines.
  // npos for none: GCC 12 takes an optional here for one read before it is set.
  std::size_t open_from = std::string_view::npos;
  std::uint64_t open_line = 0;
  std::size_t bad_before_open = 0;
  while (i < text.size()) {
    if (text[i] == '\n' || text[i] == '\r') {  // a blank line
      if (text[i] == '\r' && i + 1 == text.size() && drop_partial_last_row) break;
      i = next_line(text, i);
      ++line;
      continue;
    }
    const bool header = parse.cells == 0;
    RowScan scan =
        scan_row(text, i, parse, !header, !drop_partial_last_row, /*one_line=*/header, row);
    if (scan.result == Scanned::kRow && scan.line_ends > 1 &&
        hides_a_row(text, i, scan.end, parse, !drop_partial_last_row)) {
      scan = RowScan{};
    }
    if (header && scan.result != Scanned::kRow) {
      // Without its column names a file has no rows to give; a first line not yet ended is a
      // file being written.
      if (scan.result == Scanned::kIncomplete && drop_partial_last_row &&
          next_line(text, i) == text.size()) {
        break;
      }
      fail(ErrorKind::kIo, "its first line, which should name the columns, could not be read");
    }
    if (scan.result == Scanned::kRow) {
      if (header) {
        parse.cells = row.size();
        if (parse.wanted) {
          for (const std::string& name : row) {
            parse.keep.push_back(std::find(parse.wanted->begin(), parse.wanted->end(), name) !=
                                 parse.wanted->end());
          }
        }
      }
      table.rows.push_back(std::move(row));
      row = Row();
      i = scan.end;
      line += scan.line_ends;
      open_from = std::string_view::npos;
      continue;
    }
    if (scan.result == Scanned::kIncomplete && open_from == std::string_view::npos) {
      open_from = i;
      open_line = line;
      bad_before_open = table.bad_lines.size();
    }
    table.bad_lines.push_back(line);
    i = next_line(text, i);
    ++line;
  }
  if (drop_partial_last_row && open_from != std::string_view::npos) {
    table.bad_lines.resize(bad_before_open);
    i = open_from;
    line = open_line;
  }
  parse.consumed = i;
  parse.line = line;
  return table;
}

Table parse_with(std::string_view bytes, bool drop_partial_last_row, Parse& parse) {
  std::size_t mark = 0;
  // A spreadsheet's byte order mark before the header.
  if (parse.cells == 0 && bytes.starts_with("\xef\xbb\xbf")) mark = 3;
  Table table = parse_text(bytes.substr(mark), drop_partial_last_row, parse);
  parse.consumed += mark;
  return table;
}

}  // namespace

std::string truncate_for_csv(std::string_view value) {
  if (support::text::length(value) <= kMaxCellLength) return std::string(value);
  const auto chars = support::utf8::characters(value);
  std::string out;
  for (std::size_t i = 0; i < kMaxCellLength - kTruncatedSuffix.size(); ++i) out += chars[i];
  return out + std::string(kTruncatedSuffix);
}

std::string escape_formula(std::string_view cell) {
  return reads_as_formula(cell) ? "'" + std::string(cell) : std::string(cell);
}

std::string unescape_formula(std::string_view cell) {
  if (cell.starts_with('\'') && reads_as_formula(cell.substr(1))) cell.remove_prefix(1);
  return std::string(cell);
}

std::string csv_row(const Row& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    const std::string field = escape_formula(fields[i]);
    if (!needs_quotes(field)) {
      line += field;
      continue;
    }
    line += '"';
    for (const char c : field) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line + "\r\n";
}

void append_row(const fs::path& file, const Row& header, const Row& row) {
  Row cells;
  cells.reserve(row.size());
  for (const auto& cell : row) cells.push_back(truncate_for_csv(cell));
  // A history folder removed during a run is made again rather than losing the row.
  if (file.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
  }
  platform::file::GuardedFile guarded(file, platform::file::Access::kAppend);
  platform::file::Handle& out = guarded.file();
  const std::uint64_t size = out.size();
  std::string bytes = size == 0 ? csv_row(header) : std::string();
  if (size > 0) {
    // A row cut short (a crash, or an older version on a full disk) must not join the new one:
    // on a line of its own it stays one bad line that readers name, and this row stays whole.
    char last = '\n';
    if (out.read_at(size - 1, &last, 1) != 1) fail(ErrorKind::kIo, "read " + file.string());
    if (last != '\n' && last != '\r') bytes += "\r\n";
  }
  bytes += csv_row(cells);
  // One write per append: a reader of the file sees a whole row or none of it.
  try {
    out.write_all(bytes);
  } catch (const Error&) {
    // A full disk or a size limit can take part of the row; cut it back off, so that the file
    // ends where the last whole row did and the next append starts clean.
    try {
      out.truncate(size);
    } catch (const Error& e) {
      fail(ErrorKind::kIo, std::string(e.what()) + " (a part of the row is left in it)");
    }
    throw;
  }
}

Table parse_rows(std::string_view bytes, bool drop_partial_last_row) {
  Parse parse;
  return parse_with(bytes, drop_partial_last_row, parse);
}

namespace {

// The file's table; the fault of a file that cannot be read at all names the file.
Table read_table(const fs::path& file, bool drop_partial_last_row, Parse& parse) {
  auto bytes = support::files::read_file(file);
  if (!bytes) fail(ErrorKind::kIo, "Could not read " + file.string());
  try {
    return parse_with(*bytes, drop_partial_last_row, parse);
  } catch (const Error& e) {
    fail(ErrorKind::kIo, "Could not read " + file.string() + ": " + e.what());
  }
}

}  // namespace

Table read_rows_keeping(const fs::path& file, bool drop_partial_last_row,
                        const std::vector<std::string_view>& columns) {
  Parse parse{.wanted = &columns};
  return read_table(file, drop_partial_last_row, parse);
}

Table read_rows(const fs::path& file, bool drop_partial_last_row) {
  Parse parse;
  return read_table(file, drop_partial_last_row, parse);
}

std::string lines_text(const std::vector<std::uint64_t>& lines) {
  constexpr std::size_t kNamed = 10;
  if (lines.empty()) return "";
  if (lines.size() == 1) return "Line " + std::to_string(lines.front());
  const std::size_t named = std::min(lines.size(), kNamed);
  std::string out = "Lines ";
  for (std::size_t k = 0; k < named; ++k) {
    if (k > 0) out += k + 1 == named && named == lines.size() ? " and " : ", ";
    out += std::to_string(lines[k]);
  }
  if (named < lines.size()) out += " and " + std::to_string(lines.size() - named) + " more";
  return out;
}

KeptRows::KeptRows(std::vector<std::string> columns) : columns_(std::move(columns)) {
  names_.assign(columns_.begin(), columns_.end());
}

const Table& KeptRows::read(const fs::path& file) {
  const auto in = platform::file::Handle::open(file, platform::file::Access::kRead);
  if (!in) fail(ErrorKind::kIo, "Could not read " + file.string());
  // The open file's own identity: a file renamed over the name meanwhile is not mixed in.
  const platform::file::Identity identity = in->identity();
  const std::uint64_t size = in->size();
  const auto read_at = [&](std::uint64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    // shortened meanwhile: what was there is what there is
    bytes.resize(in->read_at(offset, bytes.data(), count));
    return bytes;
  };
  // The same file grown: same name, same identity, no shorter, and the bytes last parsed still
  // end where they did (a deleted file's inode may come back for a new one).
  const bool same_file = valid_ && !table_.rows.empty() && file == file_ && identity_ == identity &&
                         size >= parsed_ && read_at(parsed_ - seam_.size(), seam_.size()) == seam_;
  const std::uint64_t from = same_file ? parsed_ : 0;
  if (same_file && size == parsed_) {
    last_ = Read::kUnchanged;
    return table_;
  }
  std::string bytes = read_at(from, static_cast<std::size_t>(size - from));
  Parse parse{.wanted = &names_};
  if (same_file) {
    parse.keep = keep_;
    parse.cells = table_.rows.front().size();
    parse.line = next_line_;
  }
  Table read;
  try {
    read = parse_with(bytes, /*drop_partial_last_row=*/true, parse);
  } catch (const Error& e) {
    valid_ = false;
    fail(ErrorKind::kIo, "Could not read " + file.string() + ": " + e.what());
  }
  if (same_file) {
    table_.rows.insert(table_.rows.end(), std::make_move_iterator(read.rows.begin()),
                       std::make_move_iterator(read.rows.end()));
    table_.bad_lines.insert(table_.bad_lines.end(), read.bad_lines.begin(), read.bad_lines.end());
    last_ = Read::kAppended;
  } else {
    table_ = std::move(read);
    keep_ = std::move(parse.keep);
    last_ = Read::kWhole;
    ++generation_;
  }
  file_ = file;
  identity_ = identity;
  parsed_ = from + parse.consumed;
  next_line_ = parse.line;
  const std::size_t seam = std::min<std::size_t>(kSeam, static_cast<std::size_t>(parsed_));
  seam_ = read_at(parsed_ - seam, seam);
  valid_ = true;
  return table_;
}

std::optional<std::string> update_rows_with(const fs::path& file,
                                            bool (*change)(std::vector<Row>&, void*), void* state) {
  platform::file::GuardedFile guarded(file, platform::file::Access::kRead);
  std::string bytes = guarded.file().read_all();
  Table table;
  try {
    table = parse_rows(std::move(bytes));
  } catch (const Error& e) {
    fail(ErrorKind::kIo, "Could not read " + file.string() + ": " + e.what());
  }
  if (!table.bad_lines.empty()) {
    const bool one = table.bad_lines.size() == 1;
    return lines_text(table.bad_lines) + " of " + file.filename().string() +
           " could not be read, so the file was left as it is. Open it in a spreadsheet " +
           "program, mend or delete " + (one ? "that line" : "those lines") + ", then try again.";
  }
  if (!change(table.rows, state)) return std::nullopt;
  std::string out;
  for (const Row& row : table.rows) out += csv_row(row);
  // Still holding the lock: an appender waits, then finds the new file and appends there.
  guarded.replace(out);
  // The rename is an entry of the folder: until the folder reaches the disk, a power cut can
  // bring back the old file, or none.
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  platform::file::sync_folder(folder);
  return std::nullopt;
}

std::string local_datetime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::string out = clock::local_text(seconds, "%Y-%m-%d %H:%M:%S");
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          when.time_since_epoch() - std::chrono::seconds(seconds))
                          .count();
  if (micros > 0) {
    out += fmt::format(".{:06d}", micros);
  }
  return out;
}

std::string now_text() { return local_datetime(clock::now()); }

namespace {

std::string optional_text(const std::optional<std::string>& value) {
  return value ? support::text::py_quoted(*value) : "None";
}

}  // namespace

const Row& applied_header() {
  static const Row k = {"Job ID",
                        "Title",
                        "Company",
                        "Work Location",
                        "Work Style",
                        "About Job",
                        "Experience required",
                        "Skills required",
                        "HR Name",
                        "HR Link",
                        "Resume",
                        "Re-posted",
                        "Date Posted",
                        "Date Applied",
                        "Job Link",
                        "External Job link",
                        "Questions Found",
                        "Connect Request"};
  return k;
}

const Row& failed_header() {
  static const Row k = {"Job ID",      "Job Link",          "Resume Tried",
                        "Date listed", "Date Tried",        "Assumed Reason",
                        "Stack Trace", "External Job link", "Screenshot Name"};
  return k;
}

Row applied_row(const AppliedJob& j) {
  return {j.job_id,
          j.title,
          j.company,
          j.work_location,
          j.work_style,
          j.description,
          j.experience_required,
          j.skills,
          j.hr_name,
          j.hr_link,
          j.resume,
          j.reposted ? "True" : "False",
          j.date_listed,
          j.date_applied,
          j.job_link,
          j.application_link,
          j.questions ? print_questions(*j.questions) : "",
          j.connect_request};
}

Row failed_row(const FailedJob& j) {
  return {j.job_id, j.job_link, j.resume,           j.date_listed,    j.date_tried,
          j.reason, j.error,    j.application_link, j.screenshot_name};
}

std::string print_questions(const std::set<QuestionRecord>& questions) {
  if (questions.empty()) return "set()";
  std::string out = "{";
  bool first = true;
  for (const auto& q : questions) {
    if (!first) out += ", ";
    first = false;
    out += "(" + support::text::py_quoted(q.question) + ", " + optional_text(q.answer) + ", " +
           support::text::py_quoted(q.kind) + ", " + optional_text(q.previous) + ")";
  }
  return out + "}";
}

}  // namespace corvane::store::history
