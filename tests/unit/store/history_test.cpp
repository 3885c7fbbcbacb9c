// The history files' CSV dialect: writing, reading back, truncation and the shared lock.
#include "store/history.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>

#include "core/error.h"
#include "fixtures/test_support.h"
#include "support/text.h"

namespace corvane {
namespace {

using store::history::Row;
using testing_support::read_text;
using testing_support::write_text;

const Row kHeader = {"Job ID", "Title", "About Job"};

TEST(History, HeaderOnceThenRowsInTheDialect) {
  testing_support::TempDir dir;
  const auto file = dir / "applied.csv";
  store::history::append_row(file, kHeader, {"1", "Engineer", "plain"});
  store::history::append_row(file, kHeader, {"2", "Dev, Senior", "He said \"hi\"\nthen left\r\n"});
  EXPECT_EQ(read_text(file),
            "Job ID,Title,About Job\r\n1,Engineer,plain\r\n"
            "2,\"Dev, Senior\",\"He said \"\"hi\"\"\nthen left\r\n\"\r\n");
  const auto rows = store::history::read_rows(file).rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2], (Row{"2", "Dev, Senior", "He said \"hi\"\nthen left\r\n"}));
}

// A cell a spreadsheet would run as a formula is written as text and read back as it was.
TEST(History, FormulaCellsAreWrittenAsTextAndReadBackUnchanged) {
  struct Case {
    const char* cell;
    const char* written;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"=HYPERLINK(\"http://x.example\",\"Apply\")",
            "'=HYPERLINK(\"http://x.example\",\"Apply\")"},
           {"+1 555 0100", "'+1 555 0100"},
           {"-5 years", "'-5 years"},
           {"@SUM(A1)", "'@SUM(A1)"},
           {"\tTab", "'\tTab"},
           {"\rReturn", "'\rReturn"},
           {"'=already quoted", "''=already quoted"},  // reading gives back the apostrophe
           {"''+two", "'''+two"},
           {"'plain apostrophe", "'plain apostrophe"},
           {"Data Engineer - Remote", "Data Engineer - Remote"},
           {"2026-12-17 09:00:00", "2026-12-17 09:00:00"},
           {"", ""},
           {"'", "'"},
       }) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(store::history::escape_formula(c.cell), c.written);
    EXPECT_EQ(store::history::unescape_formula(c.written), c.cell);
  }
  testing_support::TempDir dir;
  const auto file = dir / "applied.csv";
  store::history::append_row(file, kHeader, {"1", "=cmd|' /C calc'!A0", "-x, y"});
  EXPECT_EQ(read_text(file), "Job ID,Title,About Job\r\n1,'=cmd|' /C calc'!A0,\"'-x, y\"\r\n");
  EXPECT_EQ(store::history::read_rows(file).rows[1], (Row{"1", "=cmd|' /C calc'!A0", "-x, y"}));
  // A rewrite (the panel's date stamp) keeps every cell text.
  EXPECT_EQ(store::history::update_rows(file,
                                        [](std::vector<Row>& rows) {
                                          rows[1][0] = "2";
                                          return true;
                                        }),
            std::nullopt);
  EXPECT_EQ(read_text(file), "Job ID,Title,About Job\r\n2,'=cmd|' /C calc'!A0,\"'-x, y\"\r\n");
}

// The kept rows match a fresh read after every change the file goes through, and only what was
// appended is parsed again.
TEST(History, KeptRowsParseOnlyWhatWasAppendedAndReadAReplacedFileAgain) {
  testing_support::TempDir dir;
  const auto file = dir / "applied.csv";
  const std::vector<std::string_view> columns = {"Job ID", "Title"};
  store::history::KeptRows kept({"Job ID", "Title"});
  using Read = store::history::KeptRows::Read;
  const auto expect_fresh = [&](Read how) {
    const auto& table = kept.read(file);
    EXPECT_EQ(kept.last_read(), how);
    const auto fresh = store::history::read_rows_keeping(file, true, columns);
    EXPECT_EQ(table.rows, fresh.rows);
    EXPECT_EQ(table.bad_lines, fresh.bad_lines);
    return table.rows.size();
  };
  // A spreadsheet's byte order mark before the header, then the rows.
  write_text(file, "\xef\xbb\xbf" + store::history::csv_row(kHeader));
  store::history::append_row(file, kHeader, {"1", "Engineer", "long text"});
  EXPECT_EQ(expect_fresh(Read::kWhole), 2u);
  EXPECT_EQ(expect_fresh(Read::kUnchanged), 2u);

  store::history::append_row(file, kHeader, {"2", "=Analyst", "more, text"});
  EXPECT_EQ(expect_fresh(Read::kAppended), 3u);
  EXPECT_EQ(kept.read(file).rows[2], (Row{"2", "=Analyst", ""}));

  // The bot in the middle of a row: the row waits for its line end.
  write_text(file, read_text(file) + "3,\"Dev");
  EXPECT_EQ(expect_fresh(Read::kAppended), 3u);
  write_text(file, read_text(file) + "ops\nLead\",x\r\n");
  EXPECT_EQ(expect_fresh(Read::kAppended), 4u);
  EXPECT_EQ(kept.read(file).rows[3], (Row{"3", "Devops\nLead", ""}));

  // The date stamp renames a rewritten file over it; a shortened file is read again too.
  EXPECT_EQ(store::history::update_rows(file,
                                        [](std::vector<Row>& rows) {
                                          rows[1][1] = "Staff Engineer";
                                          return true;
                                        }),
            std::nullopt);
  EXPECT_EQ(expect_fresh(Read::kWhole), 4u);
  write_text(file, "Job ID,Title,About Job\r\n9,Tester,x\r\n");
  EXPECT_EQ(expect_fresh(Read::kWhole), 2u);
  // Written in place to the same length or longer with other rows: the end of what was parsed
  // no longer matches, so it is read whole again.
  {
    std::ofstream out(file, std::ios::binary | std::ios::in);
    out << "Job ID,Title,About Job\r\n8,Plumber,y\r\n10,More,z\r\n";
  }
  EXPECT_EQ(expect_fresh(Read::kWhole), 3u);
  EXPECT_EQ(kept.read(file).rows[1], (Row{"8", "Plumber", ""}));
  EXPECT_THROW(kept.read(dir / "missing.csv"), Error);
}

TEST(History, HeaderIsWrittenToAnEmptyExistingFile) {
  testing_support::TempDir dir;
  write_text(dir / "f.csv", "");
  store::history::append_row(dir / "f.csv", kHeader, {"1", "a", "b"});
  EXPECT_EQ(store::history::read_rows(dir / "f.csv").rows.front(), kHeader);
}

TEST(History, TruncationKeepsCellsAt131000Characters) {
  const std::string longest(131000, 'a');
  EXPECT_EQ(store::history::truncate_for_csv(longest), longest);
  const std::string cut = store::history::truncate_for_csv(std::string(200000, 'b'));
  EXPECT_EQ(cut.size(), 131000u);
  EXPECT_EQ(cut.substr(130986), "...[TRUNCATED]");
  // Characters, not bytes: a multi-byte letter is never split.
  std::string accented;
  for (int i = 0; i < 140000; ++i) accented += "é";
  const std::string cut_accented = store::history::truncate_for_csv(accented);
  EXPECT_EQ(support::text::length(cut_accented), 131000u);
  EXPECT_EQ(support::text::to_valid_utf8(cut_accented), cut_accented);

  testing_support::TempDir dir;
  store::history::append_row(dir / "f.csv", kHeader, {"1", "t", std::string(200000, 'c')});
  EXPECT_EQ(store::history::read_rows(dir / "f.csv").rows[1][2].size(), 131000u);
}

TEST(History, ReadingSkipsBlankLinesAndCanDropAPartialLastRow) {
  testing_support::TempDir dir;
  write_text(dir / "f.csv", "Job ID,Title\r\n\r\n1,a\r\n\n2,\"b\nstill b\"\r\n3,half");
  const auto all = store::history::read_rows(dir / "f.csv").rows;
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[2], (Row{"2", "b\nstill b"}));
  const auto whole = store::history::read_rows(dir / "f.csv", true).rows;
  ASSERT_EQ(whole.size(), 3u);
  EXPECT_EQ(whole.back()[0], "2");
  EXPECT_THROW((void)store::history::read_rows(dir / "missing.csv"), Error);
  write_text(dir / "bom.csv", "\xef\xbb\xbfJob ID\r\n7\r\n");
  EXPECT_EQ(store::history::read_rows(dir / "bom.csv").rows[0][0], "Job ID");
}

TEST(History, UpdateUnderTheLockLosesNoAppendedRow) {
  testing_support::TempDir dir;
  const auto file = dir / "f.csv";
  store::history::append_row(file, kHeader, {"1", "a", "x"});
  const pid_t child = fork();
  if (child == 0) {
    // Another process appends while the rewrite runs.
    for (int i = 0; i < 200; ++i) store::history::append_row(file, kHeader, {"c", "b", "y"});
    _exit(0);
  }
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(
        store::history::update_rows(file, [](std::vector<Row>& rows) { rows[1][2] = "stamped"; }),
        std::nullopt);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const auto rows = store::history::read_rows(file).rows;
  EXPECT_EQ(rows.size(), 202u);
  EXPECT_EQ(rows[1][2], "stamped");
}

// A broken row costs its own first line and nothing after it: reading goes on at the next line,
// and the line is named where it starts in the file.
TEST(HistoryReader, ABrokenRowIsNamedAndTheRowsAfterItAreRead) {
  struct Case {
    const char* what;
    std::string text;  // after the header "Job ID,Title,About Job" (line 1)
    bool drop_partial_last_row;
    std::vector<std::string> ids;  // the first cells of the rows read after the header
    std::vector<std::uint64_t> bad_lines;
  };
  const std::string h = "Job ID,Title,About Job\r\n";
  const Case cases[] = {
      {"an unclosed quote that a later quote would close",
       h + "1,a,x\r\n2,\"Broken title,x\r\n3,c,\"two\r\nlines\"\r\n4,d,y\r\n",
       false,
       {"1", "3", "4"},
       {3}},
      {"an unclosed quote that nothing closes",
       h + "1,a,x\r\n2,\"Broken,x\r\n3,c,y\r\n4,d,z\r\n",
       false,
       {"1", "3", "4"},
       {3}},
      {"the same, read as the panel reads a file being written",
       h + "1,a,x\r\n2,\"Broken,x\r\n3,c,y\r\n4,d,z\r\n",
       true,
       {"1", "3", "4"},
       {3}},
      // The stray quote closes on a later quote that is followed by a comma, and the lines
      // between come out with the right count of cells: still the rows below are read as such.
      {"an unclosed quote that would swallow the next row whole",
       h + "1,\"oops\r\n2,b,y\r\n3,\",x\r\nz\",w\r\n4,d,v\r\n",
       false,
       {"2", "3", "4"},
       {2}},
      {"a cell too many", h + "1,a,x,extra\r\n2,b,y\r\n", false, {"2"}, {2}},
      {"a cell too few", h + "1,a\r\n2,b,y\r\n", false, {"2"}, {2}},
      {"a quote inside an unquoted cell", h + "1,He said \"hi\",x\r\n2,b,y\r\n", false, {"2"}, {2}},
      {"text after a closing quote", h + "1,\"a\"b,x\r\n2,b,y\r\n", false, {"2"}, {2}},
      {"a row cut short, joined by the next one",
       h + "1,a,x\r\n2,b3,c,z\r\n4,d,w\r\n",
       false,
       {"1", "4"},
       {3}},
      {"a partial last row, the whole file read", h + "1,a,x\r\n2,\"half", false, {"1"}, {3}},
      {"a partial last row being written", h + "1,a,x\r\n2,\"half\r\nof it", true, {"1"}, {}},
      {"a last row without its line end, the whole file read",
       h + "1,a,x\r\n2,b,y",
       false,
       {"1", "2"},
       {}},
      {"a last row without its line end, being written", h + "1,a,x\r\n2,b,y", true, {"1"}, {}},
      {"a CR at the end may be half a CRLF", h + "1,a,x\r", true, {}, {}},
      {"CR-only line ends, counted as lines",
       "Job ID,Title,About Job\r1,a,x\r2,b,\"two\rlines\"\r3,\"bad\r4,d,y\r",
       false,
       {"1", "2", "4"},
       {5}},
      {"LF-only line ends and blank lines, counted",
       "\xef\xbb\xbfJob ID,Title,About Job\n\n1,a,x\n\n2,b\n3,c,z\n",
       false,
       {"1", "3"},
       {5}},
      {"several bad lines", h + "1\r\n2,b,y\r\n3\r\n4\r\n5,e,v\r\n", false, {"2", "5"}, {2, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto table = store::history::parse_rows(c.text, c.drop_partial_last_row);
    ASSERT_FALSE(table.rows.empty());
    EXPECT_EQ(table.rows[0], kHeader);
    std::vector<std::string> ids;
    for (std::size_t r = 1; r < table.rows.size(); ++r) {
      EXPECT_EQ(table.rows[r].size(), kHeader.size());
      ids.push_back(table.rows[r][0]);
    }
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(table.bad_lines, c.bad_lines);
  }
  // Cells are read as written, spaces and all.
  EXPECT_EQ(store::history::parse_rows(h + "1, a ,x \r\n").rows[1], (Row{"1", " a ", "x "}));
}

TEST(HistoryReader, AFileWhoseFirstLineNamesNoColumnsCannotBeRead) {
  for (const char* text : {"Job ID,\"Title\r\n1,a\r\n", "Job \"ID\",Title\r\n1,a\r\n"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(store::history::parse_rows(text), Error);
  }
  // Still being written: nothing to read yet.
  EXPECT_TRUE(store::history::parse_rows("Job ID,\"Ti", true).rows.empty());
  testing_support::TempDir dir;
  write_text(dir / "f.csv", "Job ID,\"Title\r\n1,a\r\n");
  try {
    (void)store::history::read_rows(dir / "f.csv");
    ADD_FAILURE() << "read";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind, ErrorKind::kIo);
    EXPECT_THAT(e.what(), testing::HasSubstr((dir / "f.csv").string()));
  }
}

TEST(HistoryReader, LinesAreNamedForAPerson) {
  const std::pair<std::vector<std::uint64_t>, const char*> cases[] = {
      {{57}, "Line 57"},
      {{3, 9}, "Lines 3 and 9"},
      {{3, 4, 9}, "Lines 3, 4 and 9"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "Lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 more"},
  };
  for (const auto& [lines, text] : cases) EXPECT_EQ(store::history::lines_text(lines), text);
}

// Files of random rows of the applied history's 18 columns in the writer's dialect, with random
// broken lines put between them: every good row is read as written, every broken line is named,
// and a file without broken lines is rewritten byte for byte. Cells hold commas, quotes, line
// breaks, lone CRs, formula starts and spaces; a line inside a cell holds at most two commas, as a
// line of prose does: a line of a cell that reads as a whole row of its own cannot be told from
// a row that a stray quote ran into.
TEST(HistoryReader, RandomRowsAroundRandomBrokenLines) {
  const std::uint32_t seed = testing_support::test_seed("history reader");
  SCOPED_TRACE("seed " + std::to_string(seed) + " (CORVANE_TEST_SEED=" + std::to_string(seed) +
               " repeats it)");
  std::mt19937 rng(seed);
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  const Row& header = store::history::applied_header();
  const std::vector<std::string> pieces = {
      "a", "Data", " ", "é", "\"", "=", "-", "'", "+1", "x y", "\t", "2026-12-15", "\xe2\x80\x94"};
  const auto cell = [&] {
    std::string out;
    int commas = 0;
    for (std::size_t n = pick(6); n > 0; --n) {
      const std::size_t k = pick(pieces.size() + 3);
      if (k == pieces.size()) {
        if (commas < 2) out += ',';
        ++commas;
      } else if (k == pieces.size() + 1) {
        out += pick(2) ? "\r\n" : "\n";
        commas = 0;
      } else if (k == pieces.size() + 2) {
        out += "\r";  // a lone CR inside a cell
        commas = 0;
      } else {
        out += pieces[k];
      }
    }
    return out;
  };
  // What broken lines look like: a stray quote, a cell too few or too many, a quote in the middle
  // of a cell, text after a closing quote, a row cut short.
  const auto line_of = [&](std::size_t cells, std::string_view second) {
    std::string out = "9," + std::string(second);
    for (std::size_t c = 2; c < cells; ++c) out += ",x";
    return out;
  };
  const std::vector<std::string> broken = {
      line_of(18, "\"stray"), line_of(17, "too few"), line_of(19, "too many"),  line_of(18, "a\"b"),
      line_of(18, "\"a\"b"),  "9,cut \"short",        line_of(6, "\"cut short")};
  testing_support::TempDir dir;
  for (int file = 0; file < 200; ++file) {
    SCOPED_TRACE("file " + std::to_string(file));
    std::string text = store::history::csv_row(header);
    std::uint64_t line = 2;
    std::vector<Row> good = {header};
    std::vector<std::uint64_t> bad;
    for (std::size_t r = pick(30); r > 0; --r) {
      if (pick(5) == 0) {
        text += broken[pick(broken.size())] + "\r\n";
        bad.push_back(line++);
        continue;
      }
      Row row = {std::to_string(100 + good.size())};
      while (row.size() < header.size()) row.push_back(cell());
      const std::string written = store::history::csv_row(row);
      for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\n' || (written[i] == '\r' && written[i + 1] != '\n')) ++line;
      }
      text += written;
      good.push_back(std::move(row));
    }
    const auto table = store::history::parse_rows(text);
    ASSERT_EQ(table.rows, good) << text;
    ASSERT_EQ(table.bad_lines, bad) << text;
    if (bad.empty()) {
      write_text(dir / "f.csv", text);
      ASSERT_EQ(store::history::update_rows(dir / "f.csv", [](std::vector<Row>&) { return true; }),
                std::nullopt);
      ASSERT_EQ(read_text(dir / "f.csv"), text);
    }
  }
}

// The panel's kept rows name the same lines a fresh read names, also when the broken line came
// in an append and when a row cut short is followed by the next append.
TEST(HistoryReader, KeptRowsNameTheBrokenLinesOfWhatWasAppended) {
  testing_support::TempDir dir;
  const auto file = dir / "applied.csv";
  store::history::KeptRows kept({"Job ID"});
  const auto expect_fresh = [&](std::vector<std::uint64_t> lines) {
    const auto& table = kept.read(file);
    const auto fresh = store::history::read_rows_keeping(file, true, {"Job ID"});
    EXPECT_EQ(table.rows, fresh.rows);
    EXPECT_EQ(table.bad_lines, fresh.bad_lines);
    EXPECT_EQ(table.bad_lines, lines);
    return table.rows.size();
  };
  write_text(file,
             store::history::csv_row(kHeader) + "1,a,x\r\n2,\"broken,x\r\n3,c,\"y\r\nz\"\r\n");
  EXPECT_EQ(expect_fresh({3}), 3u);
  // Appended: a stray quote, then the bot's next row after it.
  write_text(file, read_text(file) + "4,\"stray,x\r\n");
  EXPECT_EQ(expect_fresh({3}), 3u);  // it may still be a row being written
  EXPECT_EQ(kept.last_read(), store::history::KeptRows::Read::kAppended);
  store::history::append_row(file, kHeader, {"5", "e", "w"});
  EXPECT_EQ(expect_fresh({3, 6}), 4u);
  EXPECT_EQ(kept.last_read(), store::history::KeptRows::Read::kAppended);
  // A row cut short, then an append: the new row stands on a line of its own.
  write_text(file, read_text(file) + "6,cut");
  EXPECT_EQ(expect_fresh({3, 6}), 4u);
  store::history::append_row(file, kHeader, {"7", "g", "v"});
  EXPECT_EQ(expect_fresh({3, 6, 8}), 5u);
  EXPECT_EQ(kept.read(file).rows.back(), (Row{"7", "", ""}));
}

// A rewrite would drop the lines it cannot read for good: it is refused, and says why.
TEST(HistoryRewrite, AFileWithABrokenLineIsLeftAsItIs) {
  testing_support::TempDir dir;
  const auto file = dir / "all_applied_applications_history.csv";
  const std::string text =
      store::history::csv_row(kHeader) + "1,a,x\r\n2,\"broken,x\r\n3,c,y\r\n4,d\r\n";
  write_text(file, text);
  bool called = false;
  const auto refused = store::history::update_rows(file, [&](std::vector<Row>& rows) {
    called = true;
    rows.clear();
  });
  EXPECT_EQ(refused,
            "Lines 3 and 5 of all_applied_applications_history.csv could not be read, so the file "
            "was left as it is. Open it in a spreadsheet program, mend or delete those lines, then "
            "try again.");
  EXPECT_FALSE(called);
  EXPECT_EQ(read_text(file), text);
}

// A row that a crash cut short gets a line end before the next row, so the next row is read whole
// and the broken one is named.
TEST(HistoryAppend, ARowCutShortNeverJoinsTheNextRow) {
  testing_support::TempDir dir;
  const auto file = dir / "applied.csv";
  store::history::append_row(file, kHeader, {"1", "a", "x"});
  write_text(file, read_text(file) + "2,\"Data Eng");
  store::history::append_row(file, kHeader, {"3", "c", "z"});
  EXPECT_EQ(read_text(file), "Job ID,Title,About Job\r\n1,a,x\r\n2,\"Data Eng\r\n3,c,z\r\n");
  const auto table = store::history::read_rows(file);
  ASSERT_EQ(table.rows.size(), 3u);
  EXPECT_EQ(table.rows[2], (Row{"3", "c", "z"}));
  EXPECT_EQ(table.bad_lines, std::vector<std::uint64_t>{3});
}

// On a full disk the part of the row that got written is cut back off: the file ends with the
// last whole row, reads cleanly, and once there is room again the next row is appended whole.
// The full disk is a 64 KiB tmpfs mounted in a mount namespace of this test's own.
TEST(HistoryAppend, AWriteThatFailsOnAFullDiskLeavesNoPartialRow) {
  ASSERT_EQ(::unshare(CLONE_NEWNS), 0)
      << "This test needs a mount namespace of its own (run as root): " << std::strerror(errno);
  ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0)
      << "Could not keep the test's mounts private: " << std::strerror(errno);
  testing_support::TempDir dir;
  const auto disk = dir / "disk";
  std::filesystem::create_directory(disk);
  ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k"), 0)
      << "Could not mount a small tmpfs: " << std::strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk.string()};
  write_text(disk / "filler", std::string(16 * 1024, 'f'));
  const auto file = disk / "applied.csv";
  int appended = 0;
  std::string message;
  for (int i = 0; i < 100 && message.empty(); ++i) {
    const std::uintmax_t before =
        std::filesystem::exists(file) ? std::filesystem::file_size(file) : 0;
    try {
      store::history::append_row(file, kHeader,
                                 {std::to_string(i), "Title", std::string(3000, 'd')});
      ++appended;
    } catch (const Error& e) {
      message = e.what();
      EXPECT_EQ(e.kind, ErrorKind::kIo);
      EXPECT_EQ(std::filesystem::file_size(file), before);
    }
  }
  ASSERT_FALSE(message.empty()) << "the disk never filled up";
  EXPECT_THAT(message, testing::HasSubstr(file.string()));
  EXPECT_THAT(message, testing::HasSubstr("No space left on device"));
  ASSERT_GT(appended, 0);
  auto table = store::history::read_rows(file);
  EXPECT_EQ(table.rows.size(), static_cast<std::size_t>(appended) + 1);
  EXPECT_TRUE(table.bad_lines.empty());

  std::filesystem::remove(disk / "filler");
  store::history::append_row(file, kHeader, {"next", "Title", "x"});
  table = store::history::read_rows(file);
  EXPECT_TRUE(table.bad_lines.empty());
  ASSERT_EQ(table.rows.size(), static_cast<std::size_t>(appended) + 2);
  EXPECT_EQ(table.rows.back(), (Row{"next", "Title", "x"}));
}

TEST(History, LocalDatetimeLeavesOutAZeroFraction) {
  using namespace std::chrono;
  const auto whole = system_clock::time_point(seconds(1736942709));
  const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)";
  EXPECT_TRUE(std::regex_match(store::history::local_datetime(whole), std::regex(stamp)));
  EXPECT_TRUE(std::regex_match(store::history::local_datetime(whole + microseconds(1500)),
                               std::regex(stamp + R"(\.001500)")));
}

}  // namespace
}  // namespace corvane
