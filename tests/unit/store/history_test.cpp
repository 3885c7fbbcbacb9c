// The history files' CSV dialect: writing, reading back, truncation and the shared lock.
#include "store/history.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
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
  const auto rows = store::history::read_rows(file);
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
  EXPECT_EQ(store::history::read_rows(file)[1], (Row{"1", "=cmd|' /C calc'!A0", "-x, y"}));
  // A rewrite (the panel's date stamp) keeps every cell text.
  store::history::update_rows(file, [](std::vector<Row>& rows) {
    rows[1][0] = "2";
    return true;
  });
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
    const auto& rows = kept.read(file);
    EXPECT_EQ(kept.last_read(), how);
    EXPECT_EQ(rows, store::history::read_rows_keeping(file, true, columns));
    return rows.size();
  };
  // A spreadsheet's byte order mark before the header, then the rows.
  write_text(file, "\xef\xbb\xbf" + store::history::csv_row(kHeader));
  store::history::append_row(file, kHeader, {"1", "Engineer", "long text"});
  EXPECT_EQ(expect_fresh(Read::kWhole), 2u);
  EXPECT_EQ(expect_fresh(Read::kUnchanged), 2u);

  store::history::append_row(file, kHeader, {"2", "=Analyst", "more, text"});
  EXPECT_EQ(expect_fresh(Read::kAppended), 3u);
  EXPECT_EQ(kept.read(file)[2], (Row{"2", "=Analyst", ""}));

  // The bot in the middle of a row: the row waits for its line end.
  write_text(file, read_text(file) + "3,\"Dev");
  EXPECT_EQ(expect_fresh(Read::kAppended), 3u);
  write_text(file, read_text(file) + "ops\nLead\",x\r\n");
  EXPECT_EQ(expect_fresh(Read::kAppended), 4u);
  EXPECT_EQ(kept.read(file)[3], (Row{"3", "Devops\nLead", ""}));

  // The date stamp renames a rewritten file over it; a shortened file is read again too.
  store::history::update_rows(file, [](std::vector<Row>& rows) {
    rows[1][1] = "Staff Engineer";
    return true;
  });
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
  EXPECT_EQ(kept.read(file)[1], (Row{"8", "Plumber", ""}));
  EXPECT_THROW(kept.read(dir / "missing.csv"), Error);
}

TEST(History, HeaderIsWrittenToAnEmptyExistingFile) {
  testing_support::TempDir dir;
  write_text(dir / "f.csv", "");
  store::history::append_row(dir / "f.csv", kHeader, {"1", "a", "b"});
  EXPECT_EQ(store::history::read_rows(dir / "f.csv").front(), kHeader);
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
  EXPECT_EQ(store::history::read_rows(dir / "f.csv")[1][2].size(), 131000u);
}

TEST(History, ReadingSkipsBlankLinesAndCanDropAPartialLastRow) {
  testing_support::TempDir dir;
  write_text(dir / "f.csv", "Job ID,Title\r\n\r\n1,a\r\n\n2,\"b\nstill b\"\r\n3,half");
  const auto all = store::history::read_rows(dir / "f.csv");
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[2], (Row{"2", "b\nstill b"}));
  const auto whole = store::history::read_rows(dir / "f.csv", true);
  ASSERT_EQ(whole.size(), 3u);
  EXPECT_EQ(whole.back()[0], "2");
  EXPECT_THROW(store::history::read_rows(dir / "missing.csv"), Error);
  write_text(dir / "bom.csv", "\xef\xbb\xbfJob ID\r\n7\r\n");
  EXPECT_EQ(store::history::read_rows(dir / "bom.csv")[0][0], "Job ID");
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
    store::history::update_rows(file, [](std::vector<Row>& rows) { rows[1][2] = "stamped"; });
  }
  int status = 0;
  waitpid(child, &status, 0);
  const auto rows = store::history::read_rows(file);
  EXPECT_EQ(rows.size(), 202u);
  EXPECT_EQ(rows[1][2], "stamped");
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
