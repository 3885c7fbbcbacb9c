// The run's queue as the dashboard reads it: shown only while a run goes on, each job with its
// LinkedIn address, nothing from a file a crashed run left behind.
#include "panel/run_queue.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/test_support.h"
#include "panel/server.h"

namespace corvane {
namespace {

using Json = nlohmann::ordered_json;
using testing_support::write_text;

// The literal needs its own delimiter, json: the third job's id ends in a parenthesis followed by
// a quote, which would close a plain R"( literal there.
const char kApplying[] = R"json({"updated": "2026-12-14 09:30:00", "stage": "applying", "read": 61,
  "waiting": 14, "next": [
    {"job_id": "4100000007", "title": "Data Engineer", "company": "Acme", "score": 88,
     "reason": "Your Python, SQL and Airflow match; Dubai is where you want to work."},
    {"job_id": "4100000003", "title": "Analyst", "company": "Globex", "score": 52,
     "reason": "Asks for 8 years; you have 9, but it is mostly reporting."},
    {"job_id": "javascript:alert(1)", "title": "Odd", "company": "X", "score": 30,
     "reason": "An id that is no job number."}]})json";

// The full reply when a run goes on but there is no queue to show. Equality of ordered_json
// objects also compares the order of keys, so this and the other expected texts list them as the
// reply does: running, stage, read, waiting, updated, next.
const Json kNothing = Json::parse(
    R"({"running": true, "stage": "", "read": 0, "waiting": 0, "updated": "", "next": []})");

class RunQueue : public testing::Test {
 protected:
  void SetUp() override { testing_support::use_data_dir(dir_.path()); }
  void write_queue(const char* text) const { write_text(dir_ / "run_queue.json", text); }
  // Having no queue to show is still a 200. The check is an EXPECT because an ASSERT cannot be
  // used in a function that returns a value.
  static Json read(bool running) {
    const panel::Reply reply = panel::run_queue::queue(running);
    EXPECT_EQ(reply.status, 200);
    return Json::parse(reply.body);
  }
  testing_support::TempDir dir_;
  // The links in the expected replies begin with this value, so it has to be set before a test
  // reads the queue.
  testing_support::ScopedEnv site_{"CORVANE_LINKEDIN_URL", "http://127.0.0.1:9"};
};

TEST_F(RunQueue, WhileARunGoesOnTheNextJobsComeBestFirstWithTheirLinks) {
  write_queue(kApplying);
  // The jobs come back in the file's order, here by falling score: 88, 52, 30. The third has an id
  // that is not a number; it stays in the list, but its job_link is empty instead of an address
  // built from that id.
  EXPECT_EQ(read(true), Json::parse(R"json({"running": true, "stage": "applying", "read": 61,
    "waiting": 14, "updated": "2026-12-14 09:30:00", "next": [
      {"job_id": "4100000007", "title": "Data Engineer", "company": "Acme", "score": 88,
       "reason": "Your Python, SQL and Airflow match; Dubai is where you want to work.",
       "job_link": "http://127.0.0.1:9/jobs/view/4100000007"},
      {"job_id": "4100000003", "title": "Analyst", "company": "Globex", "score": 52,
       "reason": "Asks for 8 years; you have 9, but it is mostly reporting.",
       "job_link": "http://127.0.0.1:9/jobs/view/4100000003"},
      {"job_id": "javascript:alert(1)", "title": "Odd", "company": "X", "score": 30,
       "reason": "An id that is no job number.", "job_link": ""}]})json"));
}

TEST_F(RunQueue, WhatTheDashboardCannotShowIsNoQueue) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: none
    bool running;
    Json expected;
  };
  // A file is shown whole or not at all. The stage "sorting" is not one the panel knows, so its
  // count of 4 and its one job are dropped too, and the reply is kNothing. The case without a run
  // spells out its reply because kNothing says running is true.
  const Case cases[] = {
      {"NoFile", nullptr, true, kNothing},
      // A run that crashed leaves its file: with no run going on, it says nothing.
      {"LeftByACrashedRun", kApplying, false,
       Json::parse(R"({"running": false, "stage": "", "read": 0, "waiting": 0, "updated": "",
                       "next": []})")},
      {"Collecting", R"({"updated": "2026-12-14 09:01:00", "stage": "collecting", "read": 17,
                         "waiting": 0, "next": []})",
       true, Json::parse(R"({"running": true, "stage": "collecting", "read": 17, "waiting": 0,
                       "updated": "2026-12-14 09:01:00", "next": []})")},
      {"Damaged", R"({"stage": "applying", "next": [)", true, kNothing},
      {"AStageWithoutWords", R"({"stage": "sorting", "read": 4, "next": [
         {"job_id": "1", "title": "T", "company": "C", "score": 50, "reason": "R"}]})",
       true, kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one data directory, so the file of the case before must go first, or a case
    // with no file would read it. Removing a file that isn't there is no error.
    std::filesystem::remove(dir_ / "run_queue.json");
    if (c.file) write_queue(c.file);
    EXPECT_EQ(read(c.running), c.expected);
  }
}

// The route asks the panel whether a run goes on: here none does, so the file is not shown.
TEST_F(RunQueue, TheRouteShowsNoQueueWithoutARun) {
  // The same file gives three jobs when running is true, so the empty reply below comes from the
  // route's own answer about the run.
  write_queue(kApplying);
  const panel::Reply reply = panel::server::dispatch({.method = "GET", .path = "/api/queue"});
  ASSERT_EQ(reply.status, 200);
  const Json got = Json::parse(reply.body);
  EXPECT_EQ(got["running"], false);
  EXPECT_EQ(got["stage"], "");
  EXPECT_EQ(got["next"], Json::array());
}

}  // namespace
}  // namespace corvane
