// The rewrites: the reading and trimming of the model's answers, the daily uses across a change
// of day, and the three routes with every way they refuse or fail.
#include "panel/boost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "fixtures/fake_service.h"
#include "fixtures/test_support.h"
#include "panel/rewrites.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing_support::read_text;
using testing_support::write_text;

// Its text holds the name "Zoë", which the tests look for in the message sent to the model.
const fs::path kTextResume =
    fs::path(CORVANE_SOURCE_DIR) / "tests/fixtures/resumes/resume-two-pages.pdf";
// The rewrite finds no text to read in this one, so it stands for a résumé that is there but
// unusable.
const fs::path kScannedResume = fs::path(CORVANE_SOURCE_DIR) / "tests/fixtures/resumes/scanned.pdf";

// Local noon of a given day, so the day is the same in any time zone the test runs in.
clock::Time g_now;
// std::tm counts years from 1900 and months from 0, so 2026, 12, 15 becomes tm_year 126, tm_mon
// 11, tm_mday 15.
clock::Time local_noon(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  // A negative value lets mktime work out whether daylight saving applies on that day; a fixed 0
  // would turn a summer noon into 13:00 in zones that use it.
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

// Gives either the parsed object as compact JSON or the text of the exception, so one column of
// the table can hold successes and failures alike.
std::string failure_of(std::string_view content, const std::vector<std::string>& required) {
  try {
    return panel::boost::parse_reply(content, required).dump();
  } catch (const std::exception& e) {
    return e.what();
  }
}

// The object is taken from its opening brace to a closing brace after it, whatever surrounds it.
// "NoClosingAfterOpening" has both braces but in the wrong order, so it counts as no result. 1e400
// is past the range of a double, which ends near 1.8e308. In "Broken", counting from 1, the comma
// is character 15 and the brace found where a key should follow is character 16.
TEST(BoostReplies, FindTheObjectWhereverTheModelPutIt) {
  const struct {
    const char* name;
    std::string content;
    std::string result;
  } cases[] = {
      {"Plain", R"({"resume": "r"})", R"({"resume":"r"})"},
      {"Prose", "Here you go:\n{\"resume\": \"r\"}\nGood luck!", R"({"resume":"r"})"},
      {"Fenced", "```json\n{\"resume\": \"r\", \"score\": 5}\n```", R"({"resume":"r","score":5})"},
      {"NoBrace", "Sorry, I can't.", "The AI didn't return a result."},
      {"NoClosingAfterOpening", "} then { but never closed", "The AI didn't return a result."},
      {"Empty", "", "The AI didn't return a result."},
      {"RequiredEmpty", R"({"resume": ""})", "The AI's answer was incomplete."},
      {"RequiredMissing", R"({"score": 80})", "The AI's answer was incomplete."},
      {"RequiredNull", R"({"resume": null})", "The AI's answer was incomplete."},
      {"NumberTooLarge", R"({"resume": "r", "score": 1e400})",
       "The AI's answer holds a number too large to read."},
      {"Broken", R"({"resume": "r",})",
       "The AI's answer was not valid JSON (it breaks off near character 16)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of(c.content, {"resume"}), c.result);
  }
}

TEST(BoostReplies, CleaningHoldsEveryFieldToItsLimit) {
  const struct {
    Json score;
    long long expected;
  } scores[] = {{"87.6", 87}, {87.6, 87}, {140, 100}, {-5, 0},           {"great", 0},
                {nullptr, 0}, {"", 0},    {true, 0},  {Json::array(), 0}};
  for (const auto& s : scores) {
    SCOPED_TRACE(s.score.dump());
    EXPECT_EQ(panel::boost::clean_resume(Json{{"score", s.score}})["score"], s.expected);
  }
  Json many = Json::array();
  // Nine entries of 300 characters exceed both limits at once: the résumé keeps 6 of them at 240
  // characters each, and the profile's tips below keep 5 of the same list.
  for (int i = 0; i < 9; ++i) many.push_back(std::string(300, 'f'));
  const Json resume = panel::boost::clean_resume(Json{
      {"summary", std::string(400, 's')}, {"fixes", many}, {"resume", std::string(7000, 'r')}});
  EXPECT_EQ(resume["summary"].get<std::string>().size(), 300u);
  // ASSERT rather than EXPECT, because indexing a const JSON array past its end is undefined and
  // the next line reads entry 0.
  ASSERT_EQ(resume["fixes"].size(), 6u);
  EXPECT_EQ(resume["fixes"][0].get<std::string>().size(), 240u);
  EXPECT_EQ(resume["resume"].get<std::string>().size(), 6000u);
  // An answer without any field still yields all four keys with empty values, so a reader of the
  // result need not test for a missing one.
  EXPECT_EQ(panel::boost::clean_resume(Json::object()),
            (Json{{"score", 0}, {"summary", ""}, {"fixes", Json::array()}, {"resume", ""}}));

  // Fourteen skills of 70 characters are over both limits, so 12 remain at 60 each.
  Json skills = Json::array();
  for (int i = 0; i < 14; ++i) skills.push_back(std::string(70, 'k'));
  const Json profile = panel::boost::clean_linkedin(Json{{"headline", std::string(200, 'h')},
                                                         {"about", std::string(3000, 'a')},
                                                         {"skills", skills},
                                                         {"tips", many}});
  EXPECT_EQ(profile["headline"].get<std::string>().size(), 160u);
  EXPECT_EQ(profile["about"].get<std::string>().size(), 2600u);
  ASSERT_EQ(profile["skills"].size(), 12u);
  EXPECT_EQ(profile["skills"][0].get<std::string>().size(), 60u);
  EXPECT_EQ(profile["tips"].size(), 5u);
  // Within the prompt's own limits nothing is cut: 120 characters of non-ASCII text stay whole.
  std::string headline;
  // "é" takes two bytes in UTF-8, so the headline is 240 bytes long but 120 characters. A limit of
  // 160 counted in bytes would cut it; counted in characters it leaves it alone.
  for (int i = 0; i < 120; ++i) headline += "é";
  EXPECT_EQ(panel::boost::clean_linkedin(Json{{"headline", headline}})["headline"], headline);
}

// Each test gets its own empty data directory and fake model service, so no count is carried from
// one test to the next. The clock stands still at g_now until a test moves it.
class Rewrites : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::use_data_dir(dir_.path(), service_.url());
    g_now = local_noon(2026, 12, 15);
    // The lambda reads g_now at every call, so a test changes the day just by assigning to it.
    clock::set_now_for_test([] { return g_now; });
  }
  // The replaced clock belongs to the process, not to the fixture; left in place it would go on
  // giving g_now to the tests that run later.
  void TearDown() override { clock::set_now_for_test(nullptr); }

  // Scripts a successful model answer. The data is dumped twice because the service carries the
  // model's answer as a string inside its own JSON. One call serves several rewrites: the counting
  // test scripts once and rewrites ten times.
  void answer(const Json& data) {
    service_.script(
        "/v1/chat/completions",
        {.body = Json{{"choices", {{{"message", {{"content", data.dump()}}}}}}}.dump()});
  }
  // Reads the remaining uses through the status route, as the page would, which neither makes a
  // rewrite nor spends one.
  int left(const char* kind) {
    return Json::parse(panel::rewrites::boost_status().body)["limits"][kind]["left"].get<int>();
  }
  std::size_t model_requests() const { return service_.requests().size(); }

  testing_support::TempDir dir_;
  fixtures::FakeService service_;
};

TEST_F(Rewrites, CountsPerKindAndLocalDay) {
  answer(Json{{"score", 70}, {"resume", "Rewritten"}, {"fixes", {"Cut filler"}}});
  fs::copy_file(kTextResume, dir_ / "resume.pdf");
  // Ten successes use up the whole allowance of the day; the assertion stops at the first refusal
  // and prints which round it was.
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(panel::rewrites::rewrite_resume().status, 200) << i;
  }
  // Only the résumé's count moved, since the two kinds are kept apart. Both sides are
  // ordered_json, so the order of the keys has to match too.
  EXPECT_EQ(Json::parse(panel::rewrites::boost_status().body),
            Json::parse(R"({"has_resume": true, "limits": {
              "resume": {"used": 10, "limit": 10, "left": 0},
              "linkedin": {"used": 0, "limit": 10, "left": 10}}})"));
  // The eleventh is refused before anything else: even with the résumé gone, no request is made.
  fs::remove(dir_ / "resume.pdf");
  // Taken after the ten rewrites, so the comparison below covers the refused one alone.
  const std::size_t before = model_requests();
  const panel::Reply refused = panel::rewrites::rewrite_resume();
  EXPECT_EQ(refused.status, 402);
  EXPECT_EQ(Json::parse(refused.body),
            (Json{{"error", "limit"},
                  {"locked", true},
                  {"message", "That's enough rewrites for today. Come back tomorrow."}}));
  EXPECT_EQ(model_requests(), before);

  // A new local day starts the count afresh; the next success rewrites the record.
  g_now = local_noon(2026, 12, 16);
  // boost.json still holds ten uses dated the 15th here. The status compares that day with the
  // clock's and counts them as none, without needing a new record first.
  EXPECT_EQ(left("resume"), 10);
  fs::copy_file(kTextResume, dir_ / "resume.pdf");
  ASSERT_EQ(panel::rewrites::rewrite_resume().status, 200);
  const Json file = Json::parse(read_text(dir_ / "boost.json"));
  // The count restarts at 1 under the new day; had the old one been carried on, n would be 11.
  EXPECT_EQ(file["resume_day"], (Json{{"day", "2026-12-16"}, {"n", 1}}));
}

TEST_F(Rewrites, ABrokenCounterFileReadsAsEmptyAndOtherKeysSurvive) {
  write_text(dir_ / "boost.json", "{ not json");
  // A file that cannot be parsed means no uses so far, so the panel goes on working instead of
  // reporting an error.
  EXPECT_EQ(left("resume"), 10);
  write_text(dir_ / "boost.json",
             R"({"keep": [1, 2], "linkedin_day": {"day": "2026-12-14", "n": 10}})");
  EXPECT_EQ(left("linkedin"), 10) << "yesterday's uses do not count today";
  // The stored day is the 14th and the clock says the 15th, so 10 becomes 1, not 11. The file is
  // read, changed and written back whole, which is how "keep" survives.
  panel::boost::record("linkedin");
  const Json file = Json::parse(read_text(dir_ / "boost.json"));
  EXPECT_EQ(file["keep"], Json::parse("[1, 2]"));
  EXPECT_EQ(file["linkedin_day"], (Json{{"day", "2026-12-15"}, {"n", 1}}));
}

// Goes through the refusals in order, no résumé and then one without readable text, before a
// rewrite that succeeds.
TEST_F(Rewrites, TheResumeRewriteSendsThePromptAndAnswersTheCleanedFields) {
  EXPECT_EQ(Json::parse(panel::rewrites::rewrite_resume().body)["error"],
            "Upload your resume first (step 1).");
  fs::copy_file(kScannedResume, dir_ / "resume.pdf");
  EXPECT_EQ(Json::parse(panel::rewrites::rewrite_resume().body)["error"],
            "We couldn't read the text in your resume PDF (it may be a scan). Export it as a text "
            "PDF and upload it again.");
  // Both refusals come before the model is asked, so an unusable résumé costs no request.
  EXPECT_EQ(model_requests(), 0u);

  // The scanned résumé already has this name, and copy_file fails on an existing target unless
  // told to overwrite it.
  fs::copy_file(kTextResume, dir_ / "resume.pdf", fs::copy_options::overwrite_existing);
  // The score as text and the unknown key show that the answer passes through the cleaning before
  // it reaches the page.
  answer(Json{{"score", "87.6"},
              {"summary", "Too long."},
              {"fixes", {"Cut", "Add"}},
              {"resume", "New text"},
              {"extra", "dropped"}});
  const panel::Reply reply = panel::rewrites::rewrite_resume();
  ASSERT_EQ(reply.status, 200) << reply.body;
  const Json body = Json::parse(reply.body);
  EXPECT_EQ(body["ok"], true);
  EXPECT_EQ(body["score"], 87);
  // A braced list becomes a JSON object only when each element is itself a pair that starts with a
  // string, so this is an array of two strings.
  EXPECT_EQ(body["fixes"], (Json{"Cut", "Add"}));
  EXPECT_EQ(body["resume"], "New text");
  EXPECT_FALSE(body.contains("extra"));
  // The use is recorded before the reply is built, so the page gets the new count without asking
  // again.
  EXPECT_EQ(body["limits"]["resume"]["used"], 1);

  const Json sent = Json::parse(service_.requests().back().body);
  EXPECT_EQ(sent["model"], "default");
  EXPECT_EQ(sent["temperature"], 0.3);
  EXPECT_EQ(sent["max_tokens"], 1500);
  EXPECT_EQ(sent["response_format"], (Json{{"type", "json_object"}}));
  const std::string content = sent["messages"][0]["content"];
  // Must stop the test on failure: substr on the next line throws when the content is shorter than
  // the prompt.
  ASSERT_THAT(content, testing::StartsWith(panel::boost::RESUME_PROMPT));
  // What follows the prompt is the résumé's text, and the "ë" shows that non-ASCII letters survive
  // both the PDF reading and the JSON.
  EXPECT_THAT(content.substr(panel::boost::RESUME_PROMPT.size()), testing::HasSubstr("Zoë"));
  // The prompt ends in a heading and a line break because the résumé's text is put directly behind
  // it.
  EXPECT_THAT(panel::boost::RESUME_PROMPT, testing::EndsWith("Max 600 words.\"\n}\n\nRESUME:\n"));
}

TEST_F(Rewrites, FailuresAnswer502AndAreNeverCounted) {
  fs::copy_file(kTextResume, dir_ / "resume.pdf");
  // The first two replies succeed as requests but hold no usable answer; the last two are failures
  // of the service. A message in the service's error object is passed on, and without one the
  // status number is named instead.
  const struct {
    const char* name;
    fixtures::ScriptedReply reply;
    const char* message;
  } cases[] = {
      {"EmptyResume",
       {.body = R"({"choices": [{"message": {"content": "{\"resume\": \"\"}"}}]})"},
       "Couldn't rewrite it just now: The AI's answer was incomplete. Try again."},
      {"Prose",
       {.body = R"({"choices": [{"message": {"content": "I can't help with that."}}]})"},
       "Couldn't rewrite it just now: The AI didn't return a result. Try again."},
      {"ServiceSaysWhy",
       {.status = 503, .body = R"({"error": {"message": "Busy, try later."}})"},
       "Couldn't rewrite it just now: Busy, try later. Try again."},
      {"NotJson",
       {.status = 500, .body = "oops", .content_type = "text/plain"},
       "Couldn't rewrite it just now: The server answered 500. Try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.script("/v1/chat/completions", c.reply);
    const panel::Reply reply = panel::rewrites::rewrite_resume();
    // The route's own status is 502 whether the service answered with success, 503 or 500.
    EXPECT_EQ(reply.status, 502);
    EXPECT_EQ(Json::parse(reply.body)["error"], c.message);
  }
  EXPECT_EQ(left("resume"), 10);
  // The file is not even created, so a use is recorded only after the answer has been accepted,
  // not when the request starts.
  EXPECT_FALSE(fs::exists(dir_ / "boost.json"));
}

TEST_F(Rewrites, TheProfileRewriteTakesAPdfPastedTextOrTheResume) {
  answer(Json{{"headline", "Data engineer | pipelines"},
              {"about", "I build."},
              {"skills", {"SQL"}},
              {"tips", {"Add a photo"}}});
  // Gives the text that followed the prompt in the latest request. It uses EXPECT because a fatal
  // assertion returns without a value, which a lambda returning a string cannot do.
  auto sent_text = [&] {
    const std::string content =
        Json::parse(service_.requests().back().body)["messages"][0]["content"];
    EXPECT_THAT(content, testing::StartsWith(panel::boost::LINKEDIN_PROMPT));
    return content.substr(panel::boost::LINKEDIN_PROMPT.size());
  };
  // Too little from every source.
  const std::string short_text(149, 'p');
  // There is no résumé in the directory yet and the text is one character under the 150 that
  // suffice below, so nothing is left to rewrite.
  panel::Reply reply =
      panel::rewrites::rewrite_linkedin({.method = "POST",
                                         .body = Json{{"profile", short_text}}.dump(),
                                         .content_type = "application/json"});
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(Json::parse(reply.body)["error"],
            "Upload your resume first (step 1), or paste your LinkedIn profile text.");

  // 149 pasted characters with a résumé: the résumé's text is used.
  fs::copy_file(kTextResume, dir_ / "resume.pdf");
  reply = panel::rewrites::rewrite_linkedin({.method = "POST",
                                             .body = Json{{"profile", short_text}}.dump(),
                                             .content_type = "application/json"});
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_THAT(sent_text(), testing::HasSubstr("Zoë"));
  EXPECT_EQ(Json::parse(reply.body)["headline"], "Data engineer | pipelines");

  // Enough pasted text, as a URL-encoded form field, is used as it is.
  const std::string pasted(150, 'q');
  // In a form body "+" stands for a space and %C3%A9 for the two UTF-8 bytes of "é", so the
  // decoded text is the 150 letters followed by " é".
  reply = panel::rewrites::rewrite_linkedin({.method = "POST",
                                             .body = "profile=" + pasted + "+%C3%A9",
                                             .content_type = "application/x-www-form-urlencoded"});
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(sent_text(), pasted + " é");

  // A PDF wins over pasted text, and its temporary copy is gone afterwards, also on failure.
  const std::string pdf =
      read_text(fs::path(CORVANE_SOURCE_DIR) / "tests/fixtures/resumes/linkedin-profile.pdf");
  // The pasted text is long enough to be used by itself and comes first in the form, so neither
  // its length nor its place explains why the PDF is chosen.
  const panel::Request with_pdf{
      .method = "POST",
      .content_type = "multipart/form-data; boundary=XyZ",
      .form = std::vector<panel::FormPart>{
          {.name = "profile", .data = pasted},
          {.name = "profile_pdf", .filename = "Profile.pdf", .data = pdf}}};
  reply = panel::rewrites::rewrite_linkedin(with_pdf);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_THAT(sent_text(), testing::Not(testing::HasSubstr(pasted)));
  EXPECT_FALSE(fs::exists(dir_ / "linkedin-profile.upload"));
  service_.script("/v1/chat/completions", {.status = 500, .body = "{}"});
  EXPECT_EQ(panel::rewrites::rewrite_linkedin(with_pdf).status, 502);
  EXPECT_FALSE(fs::exists(dir_ / "linkedin-profile.upload"));
  // Three rewrites succeeded, from the résumé, the pasted text and the PDF, so 10 - 3 = 7; the 400
  // and the 502 cost nothing. The one made from the résumé's text still counts as a profile
  // rewrite, which leaves the other allowance at 10.
  EXPECT_EQ(left("linkedin"), 7);
  EXPECT_EQ(left("resume"), 10);
}

}  // namespace
}  // namespace corvane
