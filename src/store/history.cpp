#include "store/history.h"

#include <csv.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "core/clock.h"
#include "core/error.h"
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

// An open file descriptor with an advisory lock, released and closed together. A rewrite
// replaces the file by renaming a new one over it, so a lock taken on a descriptor opened just
// before that rename would guard the old, unlinked file: once locked, the descriptor must still
// be the file at `file`, or it is opened again.
class LockedFile {
 public:
  LockedFile(const fs::path& file, int flags) : path_(file) {
    while (true) {
      fd_ = ::open(file.c_str(), flags | O_CLOEXEC, 0644);
      if (fd_ < 0) fail_errno(ErrorKind::kIo, "open " + file.string());
      while (flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
          const int saved = errno;
          ::close(fd_);
          errno = saved;
          fail_errno(ErrorKind::kIo, "lock " + file.string());
        }
      }
      struct stat held {};
      struct stat named {};
      if (fstat(fd_, &held) == 0 && ::stat(file.c_str(), &named) == 0 &&
          held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
        return;
      }
      ::close(fd_);  // replaced meanwhile: lock the file that is there now
    }
  }
  ~LockedFile() { ::close(fd_); }  // closing releases the lock
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  int fd() const { return fd_; }

  void write_all(std::string_view bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) fail_errno(ErrorKind::kIo, "write " + path_.string());
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  fs::path path_;
  int fd_ = -1;
};

struct Parse {
  std::vector<Row> rows;
  Row current;
  const std::vector<std::string_view>* wanted = nullptr;  // null: every cell
  std::vector<bool> keep;                                 // by column, from the header
  bool header_seen = false;  // the text starts after the header (an appended tail)
  std::size_t consumed = 0;  // bytes of the text that whole rows took
};

void on_field(void* data, std::size_t size, void* user) {
  auto* p = static_cast<Parse*>(user);
  const std::size_t column = p->current.size();
  const bool after_header = p->header_seen || !p->rows.empty();
  if (p->wanted && after_header && (column >= p->keep.size() || !p->keep[column])) {
    p->current.emplace_back();
    return;
  }
  p->current.push_back(unescape_formula(std::string_view(static_cast<const char*>(data), size)));
}

void on_row(int, void* user) {
  auto* p = static_cast<Parse*>(user);
  if (p->wanted && p->rows.empty() && !p->header_seen) {
    for (const std::string& name : p->current) {
      p->keep.push_back(std::find(p->wanted->begin(), p->wanted->end(), name) != p->wanted->end());
    }
  }
  p->rows.push_back(std::move(p->current));
  p->current.clear();
}

std::vector<Row> parse_with(std::string bytes, bool drop_partial_last_row, Parse& parse);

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
  const LockedFile out(file, O_WRONLY | O_APPEND | O_CREAT);
  struct stat st {};
  if (fstat(out.fd(), &st) != 0) fail_errno(ErrorKind::kIo, "stat " + file.string());
  // One write per append: a reader of the file sees a whole row or none of it.
  out.write_all((st.st_size == 0 ? csv_row(header) : std::string()) + csv_row(cells));
}

std::vector<Row> parse_rows(std::string bytes, bool drop_partial_last_row) {
  Parse parse;
  return parse_with(std::move(bytes), drop_partial_last_row, parse);
}

std::vector<Row> read_rows_keeping(const fs::path& file, bool drop_partial_last_row,
                                   const std::vector<std::string_view>& columns) {
  auto bytes = support::files::read_file(file);
  if (!bytes) fail(ErrorKind::kIo, "Could not read " + file.string());
  Parse parse{.wanted = &columns};
  return parse_with(std::move(*bytes), drop_partial_last_row, parse);
}

namespace {

std::vector<Row> parse_with(std::string bytes, bool drop_partial_last_row, Parse& parse) {
  std::size_t mark = 0;
  if (!parse.header_seen && bytes.rfind("\xef\xbb\xbf", 0) == 0) {
    bytes.erase(0, 3);  // a spreadsheet's byte order mark
    mark = 3;
  }
  if (drop_partial_last_row && !bytes.empty() && bytes.back() != '\n') {
    // Only an unquoted line end closes a row, so cut at the last one outside quotes.
    bool quoted = false;
    std::size_t last_end = std::string::npos;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '"') quoted = !quoted;
      if (bytes[i] == '\n' && !quoted) last_end = i;
    }
    bytes.resize(last_end == std::string::npos ? 0 : last_end + 1);
  }
  parse.consumed = mark + bytes.size();
  csv_parser parser;
  if (csv_init(&parser, 0) != 0) fail(ErrorKind::kIo, "Could not start the CSV reader.");
  const std::size_t used = csv_parse(&parser, bytes.data(), bytes.size(), on_field, on_row, &parse);
  if (used != bytes.size()) {
    const std::string reason = csv_strerror(csv_error(&parser));
    csv_free(&parser);
    fail(ErrorKind::kIo, "The history file is not valid CSV: " + reason);
  }
  csv_fini(&parser, on_field, on_row, &parse);
  csv_free(&parser);
  return std::move(parse.rows);
}

}  // namespace

std::vector<Row> read_rows(const fs::path& file, bool drop_partial_last_row) {
  auto bytes = support::files::read_file(file);
  if (!bytes) fail(ErrorKind::kIo, "Could not read " + file.string());
  return parse_rows(std::move(*bytes), drop_partial_last_row);
}

KeptRows::KeptRows(std::vector<std::string> columns) : columns_(std::move(columns)) {
  names_.assign(columns_.begin(), columns_.end());
}

const std::vector<Row>& KeptRows::read(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(ErrorKind::kIo, "Could not read " + file.string());
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // The descriptor's own identity: a file renamed over the name meanwhile is not mixed in.
  struct stat st {};
  if (fstat(fd, &st) != 0) fail(ErrorKind::kIo, "Could not read " + file.string());
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const auto read_at = [&](std::uint64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n =
          ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail_errno(ErrorKind::kIo, "read " + file.string());
      if (n == 0) break;  // shortened meanwhile: what was there is what there is
      done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
  };
  // The same file grown: same name, same identity, no shorter, and the bytes last parsed still
  // end where they did (a deleted file's inode may come back for a new one).
  const bool same_file = valid_ && !rows_.empty() && file == file_ && device_ == st.st_dev &&
                         inode_ == st.st_ino && size >= parsed_ &&
                         read_at(parsed_ - seam_.size(), seam_.size()) == seam_;
  const std::uint64_t from = same_file ? parsed_ : 0;
  if (same_file && size == parsed_) {
    last_ = Read::kUnchanged;
    return rows_;
  }
  std::string bytes = read_at(from, static_cast<std::size_t>(size - from));
  Parse parse{.wanted = &names_};
  if (same_file) {
    parse.keep = keep_;
    parse.header_seen = true;
  }
  auto rows = parse_with(std::move(bytes), /*drop_partial_last_row=*/true, parse);
  if (same_file) {
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    last_ = Read::kAppended;
  } else {
    rows_ = std::move(rows);
    keep_ = std::move(parse.keep);
    last_ = Read::kWhole;
    ++generation_;
  }
  file_ = file;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  parsed_ = from + parse.consumed;
  const std::size_t seam = std::min<std::size_t>(kSeam, static_cast<std::size_t>(parsed_));
  seam_ = read_at(parsed_ - seam, seam);
  valid_ = true;
  return rows_;
}

void update_rows_with(const fs::path& file, bool (*change)(std::vector<Row>&, void*), void* state) {
  const LockedFile io(file, O_RDONLY);
  std::string bytes;
  char buffer[65536];
  for (ssize_t n; (n = ::read(io.fd(), buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_errno(ErrorKind::kIo, "read " + file.string());
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  std::vector<Row> rows = parse_rows(std::move(bytes));
  if (!change(rows, state)) return;
  std::string out;
  for (const Row& row : rows) out += csv_row(row);
  // Still holding the lock of the file being replaced: an appender waits, then finds the new
  // file (LockedFile) and appends there.
  support::files::write_file_atomic(file, out);
}

std::string local_datetime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  char buffer[40];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  std::string out = buffer;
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
