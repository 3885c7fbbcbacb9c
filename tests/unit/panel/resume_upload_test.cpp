// The résumé autofill's reading of the model's answer and its mapping onto the settings, and
// the overlay merge that must never overwrite what the user chose.
#include "panel/resume_upload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/fake_service.h"
#include "fixtures/test_support.h"
#include "panel/settings_api.h"
#include "support/json_file.h"

namespace corvane {
namespace {

using Json = nlohmann::ordered_json;
using panel::resume_upload::profile_to_config;
using testing_support::read_text;
using testing_support::write_text;

// Checks the way from an uploaded résumé to the stored settings in stages: naming a file that is
// no PDF, getting a JSON profile out of the model's answer, mapping the profile onto settings
// sections, and merging the result into user_config.json. The mapping tests need neither files nor
// network, while extract_profile runs against a scripted fake service. Tests that write or send
// must first call use_data_dir, which sets the folder and, with a second argument, the service
// address.
TEST(ResumeUpload, NamesWhatAFileThatIsNoPdfMostLikelyIs) {
  const struct {
    // A std::string made from a literal stops at the first NUL, so the full PNG row is exactly the
    // eight signature bytes. The row after it shares only the first four and must not pass as a
    // photo.
    std::string head;
    const char* kind;
  } cases[] = {
      {"PK\x03\x04word/document.xml", "a Word or Pages file that was renamed to .pdf"},
      {" \r\n\t<!DOCTYPE html><html>", "a web page that was saved with a .pdf name"},
      {"<html>", "a web page that was saved with a .pdf name"},
      {"\xFF\xD8\xFF\xE0JFIF", "a photo, not a PDF"},
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR", "a photo, not a PDF"},
      {"\x89PNG but not the whole signature", "not a PDF inside"},
      {"{\\rtf1\\ansi", "not a PDF inside"},
      {"", "not a PDF inside"},
      // A zip signature wins over anything after it.
      {"PK<html>", "a Word or Pages file that was renamed to .pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    EXPECT_EQ(panel::resume_upload::not_pdf_kind(c.head), c.kind);
  }
}

TEST(ResumeUpload, MapsAnExtractedProfileOntoTheSettings) {
  // Blank and null values are left out, and so are unknown keys. The phone keeps only its digits,
  // including the 0 in brackets. Of the eight search terms the blank one is dropped, 7 becomes
  // text, and the limit of six then cuts off D, so a blank takes up no place.
  const Json profile = Json::parse(R"({
    "first_name": "  Zoë ", "middle_name": "", "last_name": null,
    "phone_number": "+46 (0)70-123 45 67", "country": "Sweden",
    "current_city": "Malmö", "years_of_experience": 7.9,
    "linkedin_url": "https://www.linkedin.com/in/zoe", "website": "",
    "recent_employer": "Nordlys AB", "headline": "Data engineer", "summary": "I build pipelines.",
    "cover_letter": "Dear team,", "about": "Python, SQL, Airflow.",
    "search_terms": ["Data Engineer", " ", "ETL Developer", 7, "A", "B", "C", "D"],
    "has_masters": true, "unknown_key": "ignored"})");
  // country feeds both personals and search_location, and 7.9 years is cut to "7", not rounded to
  // 8. Objects of ordered_json compare by key order as well, so the keys here must stand in the
  // order the mapping writes them.
  const Json expected = Json::parse(R"({
    "personals": {"first_name": "Zoë", "current_city": "Malmö", "country": "Sweden",
                  "phone_number": "460701234567"},
    "questions": {"years_of_experience": "7", "linkedIn": "https://www.linkedin.com/in/zoe",
                  "recent_employer": "Nordlys AB", "linkedin_headline": "Data engineer",
                  "linkedin_summary": "I build pipelines.", "cover_letter": "Dear team,",
                  "user_information_all": "Python, SQL, Airflow."},
    "search": {"search_location": "Sweden",
               "search_terms": ["Data Engineer", "ETL Developer", "7", "A", "B", "C"],
               "did_masters": true}})");
  EXPECT_EQ(profile_to_config(profile), expected);
}

TEST(ResumeUpload, YearsPhoneTermsAndDegreeFollowTheirOwnRules) {
  // Missing, null and negative years give "0", while text that is no number leaves the field out.
  // The later rows use that: years of "x" keep the default zero out of the update, so expected
  // shows just the field under test.
  const struct {
    const char* name;
    const char* profile;
    const char* expected;  // the whole update
  } cases[] = {
      {"NothingSaidStillWritesZeroYears", "{}", R"({"questions": {"years_of_experience": "0"}})"},
      {"NegativeYears", R"({"years_of_experience": -3})",
       R"({"questions": {"years_of_experience": "0"}})"},
      {"YearsAsText", R"({"years_of_experience": " 12.5 "})",
       R"({"questions": {"years_of_experience": "12"}})"},
      {"YearsAsAWordAreLeftOut", R"({"years_of_experience": "ten"})", "{}"},
      {"NullYears", R"({"years_of_experience": null})",
       R"({"questions": {"years_of_experience": "0"}})"},
      {"PhoneWithoutDigits", R"({"phone_number": "n/a", "years_of_experience": "x"})", "{}"},
      {"MastersAsTextLeftOut", R"({"has_masters": "yes", "years_of_experience": "x"})", "{}"},
      {"MastersFalseKept", R"({"has_masters": false, "years_of_experience": "x"})",
       R"({"search": {"did_masters": false}})"},
      {"TermsNotAList", R"({"search_terms": "Data Engineer", "years_of_experience": "x"})", "{}"},
      {"OnlyBlankTerms", R"({"search_terms": ["", "  "], "years_of_experience": "x"})", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing the whole update also catches an empty section left behind, such as a personals
    // object for a phone without digits.
    EXPECT_EQ(profile_to_config(Json::parse(c.profile)), Json::parse(c.expected));
  }
}

TEST(ResumeUpload, CutsLongTextsByCharactersNotBytes) {
  const std::string long_name(130, 'x');
  std::string cities;
  // Comes to 140 bytes but 70 characters, so a limit of 120 counted in bytes would cut the
  // country.
  for (int i = 0; i < 70; ++i) cities += "ö";  // two bytes each
  const Json update = profile_to_config(Json{{"first_name", long_name},
                                             {"country", cities},
                                             {"about", std::string(5000, 'a')},
                                             {"headline", std::string(300, 'h')},
                                             {"search_terms", {std::string(300, 't')}}});
  EXPECT_EQ(update["personals"]["first_name"], std::string(120, 'x'));
  EXPECT_EQ(update["personals"]["country"], cities);  // 70 characters, under 120
  std::string sixty;
  // The location has its own limit of 60 characters, so the same country is kept whole in one
  // place and cut in the other.
  for (int i = 0; i < 60; ++i) sixty += "ö";
  EXPECT_EQ(update["search"]["search_location"], sixty);
  EXPECT_EQ(update["questions"]["user_information_all"].get<std::string>().size(), 4000u);
  // Never past what the settings hold, or the bot would refuse the profile at its start.
  EXPECT_EQ(update["questions"]["linkedin_headline"], std::string(200, 'h'));
  EXPECT_EQ(update["search"]["search_terms"], Json::array({std::string(200, 't')}));
}

TEST(ResumeUpload, TheMergeKeepsWhatTheUserAlreadyChose) {
  testing_support::TempDir dir;
  testing_support::use_data_dir(dir.path());
  const struct {
    const char* name;
    const char* overlay;
    const char* location_after;
    const char* terms_after;
  } cases[] = {
      {"UserValuesKept",
       R"({"search": {"search_terms": ["Nurse"], "search_location": "Oslo"}, "x": 1})", "Oslo",
       R"(["Nurse"])"},
      {"EmptyValuesReplaced", R"({"search": {"search_terms": [], "search_location": ""}})",
       "Sweden", R"(["Data Engineer"])"},
      {"DefaultsDoNotCount", R"({})", "Sweden", R"(["Data Engineer"])"},
      {"BrokenSectionReplaced", R"({"search": "not an object"})", "Sweden", R"(["Data Engineer"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(dir / "user_config.json", c.overlay);
    const Json update = profile_to_config(
        Json{{"country", "Sweden"}, {"search_terms", {"Data Engineer"}}, {"first_name", "Zoë"}});
    // The listed paths are those where a non-empty value in the overlay wins over the update: Oslo
    // and Nurse stay, while "" and [] count as not chosen. first_name is not listed and lands in
    // the file in each row.
    const Json returned = panel::settings_api::write_user_config(
        update, {"search.search_terms", "search.search_location"});
    const Json written = Json::parse(read_text(dir / "user_config.json"));
    EXPECT_EQ(returned, written);
    EXPECT_EQ(written["search"]["search_location"], c.location_after);
    EXPECT_EQ(written["search"]["search_terms"], Json::parse(c.terms_after));
    EXPECT_EQ(written["personals"]["first_name"], "Zoë");
    EXPECT_TRUE(read_text(dir / "user_config.json").find("Zoë") != std::string::npos)
        << "non-ASCII characters are written as themselves";
  }
  // Keys the update does not name survive, and no temporary file is left behind.
  write_text(dir / "user_config.json", R"({"x": 1, "questions": {"website": "w"}})");
  // The merge goes key by key inside a section, so website stays beside the new linkedIn instead
  // of vanishing with the old questions object.
  panel::settings_api::write_user_config(Json{{"questions", {{"linkedIn", "l"}}}});
  EXPECT_EQ(Json::parse(read_text(dir / "user_config.json")),
            Json::parse(R"({"x": 1, "questions": {"website": "w", "linkedIn": "l"}})"));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), "user_config.json");
  }
}

TEST(ResumeUpload, ReadsTheProfileOutOfWhateverTheModelWrapsItIn) {
  testing_support::TempDir dir;
  fixtures::FakeService service;
  testing_support::use_data_dir(dir.path(), service.url());
  // Wraps a text as a chat completion. The extra braces around the message make choices an array
  // with one object in it.
  auto chat = [](const std::string& content) {
    return fixtures::ScriptedReply{
        .body = Json{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}}
                    .dump()};
  };
  // The profile is taken from the first { to the last }, which drops prose and code fences but
  // makes TwoObjects one broken text. Positions count from 1: in {"first_name": } the key ends at
  // 13, the colon is 14, the space 15 and the stray brace 16. In TwoObjects the first letter of
  // "and" is character 10.
  const struct {
    const char* name;
    fixtures::ScriptedReply reply;
    // NumberTooLarge is well-formed JSON whose 98e777 does not fit a double, so it has wording of
    // its own. A null content reads the same as an answer without a profile.
    std::string result;  // the profile's dump, or the failure's message
  } cases[] = {
      {"PlainJson", chat(R"({"first_name": "Zoë"})"), R"({"first_name":"Zoë"})"},
      {"ProseAround", chat("Sure! Here it is:\n{\"first_name\": \"A\"}\nHope that helps."),
       R"({"first_name":"A"})"},
      {"Fenced", chat("```json\n{\"first_name\": \"B\"}\n```"), R"({"first_name":"B"})"},
      {"NoObject", chat("I cannot read this resume."),
       "The AI didn't return a profile. Try uploading again."},
      {"BracesBackwards", chat("} nothing {"),
       "The AI didn't return a profile. Try uploading again."},
      {"BrokenJson", chat("{\"first_name\": }"),
       "The AI's answer was not valid JSON (it breaks off near character 16)."},
      {"TwoObjects", chat("{\"a\": 1} and {\"b\": 2}"),
       "The AI's answer was not valid JSON (it breaks off near character 10)."},
      {"NumberTooLarge", chat(R"({"first_name": "A", "years_of_experience": 98e777})"),
       "The AI's answer holds a number too large to read."},
      {"NullContent",
       {.body = R"({"choices": [{"message": {"content": null}}]})"},
       "The AI didn't return a profile. Try uploading again."},
      {"NoChoices",
       {.body = R"({"id": "x"})"},
       "The AI's reply had no choices in it. Try again in a minute."},
      {"NoMessage",
       {.body = R"({"choices": [{}]})"},
       "The AI's reply had no message in it. Try again in a minute."},
      {"ServiceError",
       {.status = 429, .body = R"({"error": "Daily limit reached."})"},
       "Daily limit reached."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.script("/v1/chat/completions", c.reply);
    std::string got;
    try {
      // A profile and a failure land in the same string, so a row expecting a message also fails
      // when the call returns normally.
      got = panel::resume_upload::extract_profile("My resume text").dump();
    } catch (const std::exception& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.result);
  }
  // What was sent: the hosted model, no randomness, a JSON object asked for, the prompt with the
  // text right after it.
  const Json sent = Json::parse(service.requests().back().body);
  // The request inspected here is the one from the last row; its 429 answer has no bearing on what
  // was sent.
  EXPECT_EQ(sent["model"], "default");
  EXPECT_EQ(sent["temperature"], 0);
  EXPECT_EQ(sent["response_format"], (Json{{"type", "json_object"}}));
  EXPECT_EQ(sent["messages"][0]["role"], "user");
  EXPECT_EQ(sent["messages"][0]["content"],
            std::string(panel::resume_upload::kExtractionPrompt) + "My resume text");
  // Pins the end of the prompt: the résumé text is appended with nothing in between, so the
  // heading and its newline have to come from the prompt itself.
  EXPECT_THAT(std::string(panel::resume_upload::kExtractionPrompt),
              testing::EndsWith("full-time professional years as a whole number.\n\nRESUME:\n"));
}

}  // namespace
}  // namespace corvane
