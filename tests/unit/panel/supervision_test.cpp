// What the panel asks before a start, and the run log read by byte offset.
#include "panel/supervision.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/test_support.h"
#include "panel/settings_api.h"

namespace corvane {
namespace {

using Json = nlohmann::ordered_json;
using testing_support::write_text;

// Each test gets its own temporary directory as the data directory, so a file a test writes under
// dir_ is one the panel code finds there, and no state passes between tests.
class Supervision : public testing::Test {
 protected:
  void SetUp() override { testing_support::use_data_dir(dir_.path()); }
  testing_support::TempDir dir_;
};

TEST_F(Supervision, MissingSetUpInItsOrderAndWordsEachWithItsField) {
  const Json resume = {{"field", "questions.default_resume_path"},
                       {"message", "Upload your resume (Get started tab)"}};
  // The field is a parameter because one message serves both names: FreshFolder expects it once,
  // at first_name, while a filled first name with a blank last name puts it at last_name.
  const auto names = [](const char* field) {
    return Json{{"field", field}, {"message", "Your first and last name (Profile tab)"}};
  };
  const Json phone = {
      {"field", "personals.phone_number"},
      {"message", "Your phone number with area code, at least 10 digits (Profile tab)"}};
  const Json titles = {{"field", "search.search_terms"},
                       {"message", "At least one job title to search for (Search tab)"}};
  const Json place = {
      {"field", "search.search_location"},
      {"message", "Where you want to work, e.g. Dubai, United Arab Emirates (Get started tab)"}};
  // Written once for all cases. The settings name it by a relative path, which has to resolve
  // inside the data directory; gone.pdf is never created, so that case reports the resume as
  // missing.
  write_text(dir_ / "my resume.pdf", "%PDF-1.4");
  struct Case {
    const char* name;
    const char* overlay;
    Json missing;
  };
  // Phone length is counted in characters after trimming: "555-010-02" passes with ten, dashes
  // included, while " 555010020 " has eleven but only nine without its spaces. 5550100200 has ten
  // digits yet is refused because it is a JSON number, not text.
  const Case cases[] = {
      {"FreshFolder", "{}", {resume, names("personals.first_name"), phone, titles}},
      {"Complete",
       R"({"questions": {"default_resume_path": "my resume.pdf"},
           "personals": {"first_name": "Ada", "last_name": "Lovelace", "phone_number": "555-010-02"},
           "search": {"search_terms": ["Data Engineer"], "search_location": "Dubai"}})",
       Json::array()},
      // What the start-up check would refuse is missing too: titles as one text, not a list.
      {"NinePhoneDigitsBlankLastNameNoPlace",
       R"({"questions": {"default_resume_path": "my resume.pdf"},
           "personals": {"first_name": "A", "last_name": "  ", "phone_number": " 555010020 "},
           "search": {"search_terms": "Engineer", "search_location": "  "}})",
       {names("personals.last_name"), phone, titles, place}},
      {"ResumeDeletedPhoneAsANumber",
       R"({"questions": {"default_resume_path": "gone.pdf"},
           "personals": {"first_name": "A", "last_name": "L", "phone_number": 5550100200},
           "search": {"search_terms": ["x"], "search_location": null}})",
       {resume, phone, place}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // effective_config() takes no argument, so a case reaches it through this file, which must be
    // written before the call.
    write_text(dir_ / "user_config.json", c.overlay);
    const Json overlay = Json::parse(c.overlay);
    EXPECT_EQ(panel::supervision::missing_setup(panel::settings_api::effective_config(), overlay),
              c.missing);
  }
}

TEST_F(Supervision, LogIsReadFromTheOffsetInBytes) {
  const auto read = [](const std::string& offset) {
    return Json::parse(panel::supervision::logs(offset).body);
  };
  EXPECT_EQ(read("0"), Json::parse(R"({"content": "", "next_offset": 0})"));  // no log yet
  write_text(dir_ / ".bot_run.log", "one\ntwo \xc3\xa9\n");                   // "é" is two bytes
  // "one\n" is 4 bytes, "two " 4, the accented letter 2 and the last newline 1, which makes 11.
  EXPECT_EQ(read("0")["next_offset"], 11);
  EXPECT_EQ(read("4")["content"], "two \xc3\xa9\n");
  // An offset that is negative, not wholly a number or past the end of the 11 bytes restarts from
  // the beginning instead of failing.
  for (const char* from_start : {"-5", "abc", "", "999", "4x"}) {
    SCOPED_TRACE(from_start);
    EXPECT_EQ(read(from_start)["content"], "one\ntwo \xc3\xa9\n");
  }
  // A character cut by the offset shows as replacement characters, its bytes not sent again.
  const Json cut = read("9");
  // Offset 9 is the second byte of the accented letter. The next offset counts bytes read from the
  // file, 9 + 2, not the length of the repaired text, which is longer.
  EXPECT_EQ(cut["next_offset"], 11);
  EXPECT_EQ(cut["content"].get<std::string>().find("\xc3\xa9"), std::string::npos);
  // An offset equal to the size is valid and means nothing new, unlike 999 above, which rereads
  // everything.
  EXPECT_EQ(read("11"), Json::parse(R"({"content": "", "next_offset": 11})"));
}

TEST_F(Supervision, StopWithoutABotStillDeletesThePidFile) {
  // No bot was started in this test, so the file is a stale leftover.
  write_text(dir_ / ".bot_run.pid", "12345");
  EXPECT_EQ(Json::parse(panel::supervision::stop().body), Json::parse(R"({"running": false})"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / ".bot_run.pid"));
  EXPECT_FALSE(panel::supervision::is_running());
}

// With nothing waiting, empty, non-object and mistyped bodies get the same 409 as an unknown id,
// and a null id must not match the absence of a waiting application.
TEST_F(Supervision, AnswersOnlyTheApplicationThatWaits) {
  for (const char* body :
       {"", "[]", R"({"id": "x", "decision": "submit"})", R"({"id": null, "decision": false})"}) {
    SCOPED_TRACE(body);
    const panel::Reply reply = panel::supervision::ask(body);
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(Json::parse(reply.body)["error"], "That application isn't waiting any more.");
  }
}

}  // namespace
}  // namespace corvane
