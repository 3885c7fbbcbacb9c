// The history page's views: a page of rows sorted, searched and counted on the panel's side, and
// every day of a span with its applications and skipped jobs.
#include "panel/history_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "fixtures/test_support.h"
#include "panel/history_api.h"
#include "platform/file.h"
#include "store/history.h"
#include "store/job_fit.h"

namespace corvane {
namespace {

using Json = nlohmann::json;
using testing_support::write_text;
namespace view = panel::history_view;

struct Listed {
  std::string title, company, link, date;
};

class HistoryView : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::use_data_dir(dir_.path());
    std::filesystem::create_directories(dir_ / "all excels");
    clock::set_now_for_test(noon_of_the_15th);
  }
  void TearDown() override { clock::set_now_for_test(nullptr); }

  static clock::Time noon_of_the_15th() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 15;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
  }
  std::filesystem::path applied() const {
    return dir_ / "all excels" / "all_applied_applications_history.csv";
  }
  std::filesystem::path failed() const {
    return dir_ / "all excels" / "all_failed_applications_history.csv";
  }
  static store::history::Row row_of(std::size_t id, const Listed& job) {
    return store::history::applied_row({.job_id = std::to_string(id),
                                        .title = job.title,
                                        .company = job.company,
                                        .date_applied = job.date,
                                        .application_link = job.link});
  }
  void write_applied(const std::vector<Listed>& jobs) {
    std::string text = store::history::csv_row(store::history::applied_header());
    for (std::size_t i = 0; i < jobs.size(); ++i)
      text += store::history::csv_row(row_of(i + 1, jobs[i]));
    write_text(applied(), text);
  }
  void write_failed(const std::vector<std::string>& dates) {
    std::string text = store::history::csv_row(store::history::failed_header());
    for (const auto& date : dates) {
      text += store::history::csv_row(
          store::history::failed_row({.job_id = "7", .date_tried = date, .reason = "Bad word"}));
    }
    write_text(failed(), text);
  }
  static Json page(const view::RowsQuery& query) {
    const panel::Reply reply = view::rows_page(query);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return Json::parse(reply.body);
  }
  // The job ids of a page, in its order.
  static std::string ids(const Json& page) {
    std::string out;
    for (const Json& item : page["rows"])
      out += (out.empty() ? "" : " ") + item["Job_ID"].get<std::string>();
    return out;
  }

  testing_support::TempDir dir_;
};

const std::vector<Listed> kJobs = {
    {"Job 10", "Acme", "Easy Applied", "2026-12-03 09:00:00"},                 // 1
    {"job 9", "Initech", "https://careers.example/9", "2026-12-01 10:00:00"},  // 2
    {"Job 2", "acme labs", "Easy Applied", "Pending"},                         // 3
    {"Analyst", "Globex", "Easy Applied", "2026-12-03 09:00:00"},              // 4: ties with 1
    {"Engineer", "Umbrella", "Easy Applied", "2025-11-30 08:00:00"},           // 5
};

TEST_F(HistoryView, APageIsSortedSearchedAndCountedOnThePanelsSide) {
  EXPECT_EQ(page({}), Json::parse(R"({"total": 0, "easy": 0, "matching": 0, "from": 0,
                                      "rows": [], "problems": []})"));
  write_applied(kJobs);
  struct Case {
    view::RowsQuery query;
    std::string ids;
    int matching;
  };
  const Case cases[] = {
      // Newest first; a row without a date sorts above the dates, where it asks to be marked;
      // of two rows on the same second, the later one in the file comes first.
      {{}, "3 4 1 2 5", 5},
      {{.order = "asc"}, "5 2 1 4 3", 5},
      // Numbers inside text order as numbers, without regard to case.
      {{.sort = "Title", .order = "asc"}, "4 5 3 2 1", 5},
      {{.sort = "Company", .order = "desc"}, "5 2 4 3 1", 5},
      // The search reads title and company in any case; the counts say how many matched.
      {{.words = "  ACME "}, "3 1", 2},
      {{.words = "job 1"}, "1", 1},
      {{.words = "nothing like it"}, "", 0},
      // A window of the sorted list.
      {{.from = "1", .count = "2"}, "4 1", 5},
      {{.from = "4", .count = "10"}, "5", 5},
      {{.from = "9"}, "", 5},
  };
  for (const Case& c : cases) {
    const Json got = page(c.query);
    EXPECT_EQ(ids(got), c.ids) << c.query.sort << " " << c.query.order << " " << c.query.words;
    EXPECT_EQ(got["matching"], c.matching) << c.query.words;
    EXPECT_EQ(got["total"], 5);
    EXPECT_EQ(got["easy"], 4);
  }
  // The rows are the listing's objects.
  EXPECT_EQ(page({.count = "1"})["rows"][0],
            Json::parse(R"({"Job_ID": "3", "Title": "Job 2", "Company": "acme labs",
                            "HR_Name": "", "HR_Link": "",
                            "Job_Link": "", "External_Job_link": "Easy Applied",
                            "Date_Applied": "Pending", "Fit_Score": null, "Fit_Reason": ""})"));
}

// The fit the bot gave each job, joined to its row by the job id: the latest score of a job,
// none for a job never scored, and an order by score with the unscored rows last either way.
TEST_F(HistoryView, EachRowCarriesItsJobsFitAndSortsByIt) {
  write_applied(kJobs);
  const auto score = [](const char* id, int value, const char* reason) {
    store::job_fit::record({.job_id = id, .score = value, .reason = reason});
  };
  score("1", 30, "First look");
  score("2", 40, "Asks for 10 years; you have 6.");
  score("4", 82, "Title and skills match.");
  score("1", 82, "Rescored: title and place match.");  // ties with 4, written later
  score("5", 0, "Another field entirely.");            // zero is a score, not none
  score("99", 100, "A job not in the history.");
  const auto fits = [](const Json& page) {
    std::string out;
    for (const Json& item : page["rows"]) {
      out += (out.empty() ? "" : " ") + item["Job_ID"].get<std::string>() + ":" +
             (item["Fit_Score"].is_null() ? "-" : item["Fit_Score"].dump());
    }
    return out;
  };
  struct Case {
    view::RowsQuery query;
    std::string fits;
  };
  const Case cases[] = {
      // The usual order, each row with its own job's score.
      {{}, "3:- 4:82 1:82 2:40 5:0"},
      // Best first; of two equal scores the later row first; unscored last.
      {{.sort = "Fit_Score"}, "4:82 1:82 2:40 5:0 3:-"},
      {{.sort = "Fit_Score", .order = "desc"}, "4:82 1:82 2:40 5:0 3:-"},
      // Weakest first, and still the unscored last.
      {{.sort = "Fit_Score", .order = "asc"}, "5:0 2:40 1:82 4:82 3:-"},
      {{.from = "3", .count = "2", .sort = "Fit_Score"}, "5:0 3:-"},
      {{.sort = "Fit_Score", .words = "acme"}, "1:82 3:-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.sort + " " + c.query.order + " " + c.query.words + " " + c.query.from);
    EXPECT_EQ(fits(page(c.query)), c.fits);
  }
  const Json rows = page({})["rows"];
  EXPECT_EQ(rows[0]["Fit_Reason"], "");
  EXPECT_EQ(rows[2]["Fit_Reason"], "Rescored: title and place match.");
  EXPECT_EQ(rows[4]["Fit_Reason"], "Another field entirely.");
}

// The scores file is read again when the bot appends to it or a new file replaces it, and only
// then: an unchanged file is not read for every page.
TEST_F(HistoryView, TheScoresFollowTheFileAndAreNotReadAgainUnchanged) {
  write_applied(kJobs);
  const auto fits = [] {
    std::string out;
    const Json listed = page({.sort = "Fit_Score"});
    for (const Json& item : listed["rows"]) {
      if (!item["Fit_Score"].is_null()) {
        out += (out.empty() ? "" : " ") + item["Job_ID"].get<std::string>() + ":" +
               item["Fit_Score"].dump();
      }
    }
    return out;
  };
  EXPECT_EQ(fits(), "");  // no scores file yet
  store::job_fit::record({.job_id = "2", .score = 61, .reason = "Fair"});
  EXPECT_EQ(fits(), "2:61");
  store::job_fit::record({.job_id = "3", .score = 95, .reason = "Strong"});
  EXPECT_EQ(fits(), "3:95 2:61");

  // Changed in place to the same size, its time of change put back: taken as unchanged.
  const std::filesystem::path file = store::job_fit::scores_file();
  const auto changed = std::filesystem::last_write_time(file);
  std::string text = testing_support::read_text(file);
  text.replace(text.find(",95,"), 4, ",15,");
  write_text(file, text);
  std::filesystem::last_write_time(file, changed);
  EXPECT_EQ(fits(), "3:95 2:61");
  // Its time of change moved, it is read again.
  std::filesystem::last_write_time(file, changed + std::chrono::seconds(1));
  EXPECT_EQ(fits(), "2:61 3:15");
  // A new file renamed over it, of the same size and time.
  text.replace(text.find(",61,"), 4, ",71,");
  platform::file::replace_with(file, text);
  std::filesystem::last_write_time(file, changed + std::chrono::seconds(1));
  EXPECT_EQ(fits(), "2:71 3:15");
  std::filesystem::remove(file);
  EXPECT_EQ(fits(), "");
}

// The history page lists the rows after a line it cannot read, and says which line and what to
// do about it.
TEST_F(HistoryView, APageNamesTheLineItCouldNotReadAndShowsTheRowsAfterIt) {
  write_applied(kJobs);
  std::string text = testing_support::read_text(applied());
  const std::size_t third = [&] {  // where the row of job 3 begins: line 4
    std::size_t at = 0;
    for (int line = 1; line < 4; ++line) at = text.find("\r\n", at) + 2;
    return at;
  }();
  text.insert(third, "99,\"Broken title,Acme\r\n");
  write_text(applied(), text);
  const Json got = page({});
  EXPECT_EQ(ids(got), "3 4 1 2 5");
  EXPECT_EQ(got["total"], 5);
  EXPECT_EQ(
      got["problems"],
      Json::array({"Line 4 of all_applied_applications_history.csv could not be read, so it "
                   "is not shown here. To see that application, open the file (in the \"all "
                   "excels\" folder) in a spreadsheet program and mend or delete that line."}));
  write_applied(kJobs);
  EXPECT_EQ(page({})["problems"], Json::array());
}

TEST_F(HistoryView, QueryValuesThatCannotBeUsedAreNamed) {
  write_applied(kJobs);
  const std::pair<view::RowsQuery, const char*> bad[] = {
      {{.from = "-1"}, "\"from\" must be a whole number from 0 up."},
      {{.from = "two"}, "\"from\" must be a whole number from 0 up."},
      {{.count = "0"}, "\"count\" must be a whole number from 1 up."},
      {{.count = "5x"}, "\"count\" must be a whole number from 1 up."},
      {{.sort = "Salary"}, "The rows cannot be sorted by \"Salary\"."},
      {{.sort = "fit_score"}, "The rows cannot be sorted by \"fit_score\"."},
      {{.order = "up"}, "\"order\" must be \"asc\" or \"desc\"."},
  };
  for (const auto& [query, message] : bad) {
    const panel::Reply reply = view::rows_page(query);
    EXPECT_EQ(reply.status, 400) << message;
    EXPECT_EQ(Json::parse(reply.body)["error"], message);
  }
  // A count past the most rows is cut to it, not refused.
  std::vector<Listed> many(1200, kJobs[0]);
  write_applied(many);
  EXPECT_EQ(page({.count = "5000"})["rows"].size(), static_cast<std::size_t>(view::kMostRows));
}

// The sorted order and the search follow the file: a row the bot appends, a date stamp.
TEST_F(HistoryView, ThePageFollowsAppendsAndStamps) {
  write_applied(kJobs);
  EXPECT_EQ(ids(page({})), "3 4 1 2 5");
  store::history::append_row(applied(), store::history::applied_header(),
                             row_of(6, {"Job 11", "Acme", "Easy Applied", "2026-12-14 08:00:00"}));
  EXPECT_EQ(ids(page({})), "3 6 4 1 2 5");
  EXPECT_EQ(ids(page({.words = "acme"})), "3 6 1");
  ASSERT_EQ(panel::history_api::stamp_applied("3").status, 200);  // stamped at noon on the 15th
  EXPECT_EQ(ids(page({})), "3 6 4 1 2 5");
  EXPECT_EQ(page({.count = "1"})["rows"][0]["Date_Applied"], "2026-12-15 12:00:00");
  EXPECT_EQ(ids(page({.order = "asc"})), "5 2 1 4 6 3");
}

TEST_F(HistoryView, EveryDayOfTheSpanIsThereWithItsActivity) {
  write_applied(kJobs);
  write_failed({"2026-12-01 10:00:00", "2026-12-01 11:00:00", "2026-09-16 09:00:00", "soon"});
  const auto days = [](const std::string& last) {
    const panel::Reply reply = view::activity_by_day(last);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return Json::parse(reply.body);
  };
  const auto on = [](const Json& span, const std::string& day) {
    for (const Json& d : span["days"]) {
      if (d["day"] == day) return d;
    }
    return Json();
  };
  // The last 90 days by default, today included; a day of last year stays out.
  const Json recent = days("");
  EXPECT_EQ(recent["from"], "2026-09-17");
  EXPECT_EQ(recent["to"], "2026-12-15");
  ASSERT_EQ(recent["days"].size(), 90u);
  EXPECT_EQ(on(recent, "2026-12-03"),
            Json::parse(R"({"day": "2026-12-03", "easy": 2, "external": 0, "skipped": 0})"));
  EXPECT_EQ(on(recent, "2026-12-01"),
            Json::parse(R"({"day": "2026-12-01", "easy": 0, "external": 1, "skipped": 2})"));
  EXPECT_EQ(on(recent, "2026-12-02"),
            Json::parse(R"({"day": "2026-12-02", "easy": 0, "external": 0, "skipped": 0})"));
  int easy = 0, skipped = 0;
  for (const Json& d : recent["days"]) {
    easy += d["easy"].get<int>();
    skipped += d["skipped"].get<int>();
  }
  EXPECT_EQ(easy, 2);     // "Pending" is no day, and November 2025 is outside
  EXPECT_EQ(skipped, 2);  // September 16th is the 91st day back

  // Everything: from the first day of either file, every day between, across the year's end.
  const Json all = days("all");
  EXPECT_EQ(all["from"], "2025-11-30");
  EXPECT_EQ(all["to"], "2026-12-15");
  EXPECT_EQ(all["days"].size(), 381u);
  EXPECT_EQ(all["days"][31]["day"], "2025-12-31");
  EXPECT_EQ(all["days"][32]["day"], "2026-01-01");
  EXPECT_EQ(on(all, "2025-11-30")["easy"], 1);

  EXPECT_EQ(days("1")["days"].size(), 1u);
  for (const char* bad : {"0", "-3", "ninety", "3661"}) {
    EXPECT_EQ(view::activity_by_day(bad).status, 400) << bad;
  }
}

TEST_F(HistoryView, WithoutHistoriesTheSpanIsAllZeros) {
  const Json span = Json::parse(view::activity_by_day("30").body);
  ASSERT_EQ(span["days"].size(), 30u);
  for (const Json& d : span["days"]) {
    EXPECT_EQ(d["easy"].get<int>() + d["external"].get<int>() + d["skipped"].get<int>(), 0);
  }
  const Json all = Json::parse(view::activity_by_day("all").body);
  EXPECT_EQ(all["from"], "2026-12-15");
  EXPECT_EQ(all["days"].size(), 1u);
}

}  // namespace
}  // namespace corvane
