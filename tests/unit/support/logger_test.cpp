// The bot's logger: line format, levels, the console terminator, rotation and write failures.
#include "support/logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "core/error.h"
#include "fixtures/test_support.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::use_data_dir;
using testing_support::write_text;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

class Logger : public testing::Test {
 protected:
  void SetUp() override { use_data_dir(dir_.path()); }
  void TearDown() override { close_log(); }
  // The log file closes before its folder goes: Windows removes no folder that holds an open
  // file. A new set-up opens its file only at its first record.
  void close_log() {
    support::logger::setup_logging(log_path(), support::logger::LevelSpec{"INFO"});
  }
  std::string log_path() const { return (dir_ / "logs/log.txt").string(); }
  TempDir dir_;
};

TEST_F(Logger, FileLinesCarryTimeAndPaddedLevelConsoleTheBareMessage) {
  support::logger::setup_logging(log_path(), support::logger::LevelSpec{"DEBUG"});
  CaptureStdout();
  support::logger::log_each("Login successful!");
  support::logger::log_warning("Couldn't find username field. {}", "gone");
  support::logger::log_error("Failed {} times", 3);
  support::logger::log_debug("detail");
  support::logger::log(support::logger::kCritical, "the end");
  EXPECT_EQ(GetCapturedStdout(),
            "Login successful!\nCouldn't find username field. gone\nFailed 3 times\ndetail\n"
            "the end\n");
  const auto lines = lines_of(read_text(log_path()));
  ASSERT_EQ(lines.size(), 5u);
  const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)";
  const std::pair<std::string, std::string> expected[] = {
      {"INFO      ", "Login successful!"}, {"WARNING   ", "Couldn't find username field. gone"},
      {"ERROR     ", "Failed 3 times"},    {"DEBUG     ", "detail"},
      {"CRITICAL  ", "the end"},
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_TRUE(std::regex_match(
        lines[i],
        std::regex(stamp + "  " + expected[i].first +
                   std::regex_replace(expected[i].second, std::regex(R"([.])"), R"(\.)"))));
  }
}

TEST_F(Logger, LevelNamesAndNumbers) {
  const std::pair<support::logger::LevelSpec, int> cases[] = {
      {std::string("warning"), support::logger::kWarning},
      {std::string("Warn"), support::logger::kWarning},
      {std::string("VERBOSE"), support::logger::kInfo},
      {std::string("debug"), support::logger::kDebug},
      {std::string("fatal"), support::logger::kCritical},
      {std::string("ERROR"), support::logger::kError},
      {std::string(""), support::logger::kInfo},
      {25, 25},
  };
  for (const auto& [spec, level] : cases) EXPECT_EQ(support::logger::resolve_level(spec), level);
}

TEST_F(Logger, ThresholdFromSettingsHidesInfoFromBothSinks) {
  struct Case {
    const char* setting;
    bool info_shown;
  };
  const Case cases[] = {
      {R"("warning")", false}, {R"("VERBOSE")", true}, {"40", false},
      {R"("INFO")", true},     {"null", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    close_log();
    fs::remove_all(dir_ / "logs");
    support::logger::setup_logging(
        log_path(), support::logger::level_from_setting(nlohmann::ordered_json::parse(c.setting)));
    CaptureStdout();
    support::logger::log_each("commentary");
    support::logger::log_error("problem");
    const std::string console = GetCapturedStdout();
    EXPECT_EQ(console.find("commentary") != std::string::npos, c.info_shown);
    EXPECT_THAT(console, HasSubstr("problem"));
    EXPECT_EQ(read_text(log_path()).find("commentary") != std::string::npos, c.info_shown);
  }
}

TEST_F(Logger, PrintLgValuesEndAndFromCritical) {
  support::logger::setup_logging(log_path(), support::logger::LevelSpec{"INFO"});
  CaptureStdout();
  support::logger::log_each("one", 2, true);
  support::logger::log_each(support::logger::PrintOptions{.end = ""}, "Waiting... ");
  support::logger::log_each(support::logger::PrintOptions{.from_critical = true}, "bad");
  support::logger::log_each("after");
  EXPECT_EQ(GetCapturedStdout(), "one\n2\nTrue\nWaiting... bad\nafter\n");
  const auto lines = lines_of(read_text(log_path()));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_THAT(lines[3], testing::EndsWith("INFO      Waiting... "));
  EXPECT_THAT(lines[4], testing::EndsWith("ERROR     bad"));
}

TEST_F(Logger, PrettyRenderingWrapsLongTextAt80Columns) {
  support::logger::setup_logging(log_path(), support::logger::LevelSpec{"INFO"});
  std::string text;
  for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + " ";
  CaptureStdout();
  support::logger::log_each(support::logger::PrintOptions{.end = "", .pretty = true}, text,
                            nlohmann::ordered_json{{"a", 1}});
  const std::string console = GetCapturedStdout();
  const auto lines = lines_of(console);
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines.front().substr(0, 2), "('");
  for (const auto& line : lines) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_THAT(console, HasSubstr("{\n  \"a\": 1\n}\n"));  // pretty always ends with a line break
}

TEST_F(Logger, SecondSetupReplacesSinksAndTheFileOpensLazily) {
  support::logger::setup_logging(log_path(), support::logger::LevelSpec{"INFO"});
  support::logger::setup_logging(log_path(), support::logger::LevelSpec{"INFO"});
  EXPECT_FALSE(fs::exists(log_path()));  // nothing logged yet, so no file
  CaptureStdout();
  support::logger::log_each("once");
  EXPECT_EQ(GetCapturedStdout(), "once\n");
  EXPECT_EQ(lines_of(read_text(log_path())).size(), 1u);
}

TEST_F(Logger, LogPathFromSettings) {
  struct Case {
    const char* setting;
    const char* path;
    bool reported;
  };
  const Case cases[] = {
      {R"("logs/")", "logs/log.txt", false},
      {R"("out//logs")", "out/logs/log.txt", false},
      {R"("out/logs/")", "out/logs/log.txt", false},
      {"7", "logs/log.txt", true},
      {"null", "logs/log.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    CaptureStderr();
    EXPECT_EQ(support::logger::get_log_path(nlohmann::ordered_json::parse(c.setting)), c.path);
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(err.find("Failed getting log path! So assigning default logs path: "
                       "'./logs/log.txt'") != std::string::npos,
              c.reported);
  }
}

TEST_F(Logger, RotatesWhenTheNextLineWouldReachTheLimit) {
  const std::string path = log_path();
  support::logger::setup_logging(path, support::logger::LevelSpec{"INFO"});
  const std::string message = "x";
  const std::size_t line_size = std::string("2026-01-20 14:05:09  INFO      x\n").size();
  struct Case {
    std::size_t existing;
    bool rotates;
  };
  const Case cases[] = {{support::logger::kMaxLogBytes - line_size - 1, false},
                        {support::logger::kMaxLogBytes - line_size, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.existing);
    close_log();
    fs::remove_all(dir_ / "logs");
    fs::create_directories(dir_ / "logs");
    write_text(path, std::string(c.existing, 'a'));
    support::logger::setup_logging(path, support::logger::LevelSpec{"INFO"});
    CaptureStdout();
    support::logger::log_each(message);
    GetCapturedStdout();
    EXPECT_EQ(fs::exists(path + ".1"), c.rotates);
    EXPECT_EQ(fs::file_size(path), c.rotates ? line_size : c.existing + line_size);
  }
}

TEST_F(Logger, KeepsFourFilesAtMostAndDropsTheOldest) {
  const std::string path = log_path();
  fs::create_directories(dir_ / "logs");
  support::logger::setup_logging(path, support::logger::LevelSpec{"INFO"});
  CaptureStdout();
  const std::string big(support::logger::kMaxLogBytes - 100, 'z');
  for (int i = 1; i <= 5; ++i) {
    support::logger::log_each("generation " + std::to_string(i));
    support::logger::log_each(big);  // fills the file so the next record rotates
  }
  support::logger::log_each("last");
  GetCapturedStdout();
  EXPECT_TRUE(fs::exists(path + ".3"));
  EXPECT_FALSE(fs::exists(path + ".4"));
  std::string all;
  for (const char* suffix : {"", ".1", ".2", ".3"}) {
    EXPECT_LT(fs::file_size(path + suffix), support::logger::kMaxLogBytes);
    all += read_text(path + suffix);
  }
  EXPECT_THAT(all, testing::Not(HasSubstr("generation 1\n")));
  EXPECT_THAT(all, HasSubstr("generation 3\n"));
  EXPECT_THAT(read_text(path), HasSubstr("last\n"));
}

TEST_F(Logger, UnwritableFileIsReportedOnceAndConsoleGoesOn) {
  const std::string path = log_path();
  fs::create_directories(path);  // a folder where the file should be: every open fails
  support::logger::setup_logging(path, support::logger::LevelSpec{"INFO"});
  CaptureStderr();
  CaptureStdout();
  support::logger::log_each("first");
  support::logger::log_each("second");
  EXPECT_EQ(GetCapturedStdout(), "first\nsecond\n");
  EXPECT_EQ(GetCapturedStderr(), "Could not write to \"" + path +
                                     "\" - it may be open in another program. Continuing with "
                                     "console output only.\n");
  fs::remove(path);  // once the file can be written again, records land there
  CaptureStdout();
  support::logger::log_each("third");
  GetCapturedStdout();
  EXPECT_THAT(read_text(path), HasSubstr("INFO      third\n"));
}

TEST_F(Logger, CriticalErrorLogShowsTheReportUnderTheReason) {
  support::logger::setup_logging(log_path(), support::logger::LevelSpec{"INFO"});
  CaptureStdout();
  try {
    fail(ErrorKind::kWebDriver, "invalid session id");
  } catch (...) {
    support::logger::log_failure("When quitting...", std::current_exception());
  }
  const std::string console = GetCapturedStdout();
  EXPECT_THAT(console, testing::StartsWith("When quitting...\nbrowser error: invalid session id\n"
                                           "Raised at:\n"));
  const std::string file = read_text(log_path());
  EXPECT_TRUE(std::regex_search(file, std::regex(R"(^\S+ \S+  ERROR     When quitting\.\.\.\n)")));
  EXPECT_THAT(file, HasSubstr("When quitting...\nbrowser error: invalid session id\n"));
  // One prefix: the report's lines follow the reason without a time stamp of their own.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'),
            std::count(console.begin(), console.end(), '\n'));
}

TEST_F(Logger, MakeDirectories) {
  const fs::path base = dir_.path();
  const fs::path blocked = base / "blocked";
  write_text(blocked, "file");
  CaptureStdout();
  support::logger::make_directories(
      {(base / "all excels/all_applied_applications_history.csv").string(),
       (base / "all resumes/").string(), (base / "a//b").string(), (base / "v1.2").string(),
       (blocked / "sub").string(), "", "~"});
  const std::string out = GetCapturedStdout();
  EXPECT_TRUE(fs::is_directory(base / "all excels"));
  EXPECT_FALSE(fs::exists(base / "all excels/all_applied_applications_history.csv"));
  EXPECT_TRUE(fs::is_directory(base / "all resumes"));
  EXPECT_TRUE(fs::is_directory(base / "a/b"));
  EXPECT_FALSE(fs::exists(base / "v1.2"));  // taken as a file name
  EXPECT_THAT(out, testing::StartsWith("Could not create the directory \"" +
                                       (blocked / "sub").string() + "\": "));
  EXPECT_EQ(lines_of(out).size(), 1u);
}

}  // namespace
}  // namespace corvane
