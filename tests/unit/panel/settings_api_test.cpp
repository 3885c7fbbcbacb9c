// The panel's settings: conversion by field type, the save with its error replies, the
// effective settings and the password kept in the credential store only.
#include "panel/settings_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "fixtures/test_support.h"
#include "panel/ai_settings.h"
#include "panel/supervision.h"
#include "settings/credential_store.h"
#include "settings/sections.h"
#include "support/json_file.h"

namespace corvane {
namespace {

using Json = nlohmann::ordered_json;
using testing_support::read_text;
using testing_support::write_text;

TEST(Coerce, EachFieldTypeAsTheFormsSendIt) {
  struct Case {
    const char* type;
    const char* value;     // JSON
    const char* expected;  // JSON, or nullptr when it must fail
    const char* reason = "";
  };
  const Case cases[] = {
      {"text", "null", R"("")"},
      {"text", R"(" padded ")", R"(" padded ")"},
      {"text", "12", R"("12")"},
      {"select", R"("Not an option")", R"("Not an option")"},
      {"password", "true", R"("true")"},
      {"number", "true", nullptr, "expected a number, got a boolean"},
      {"number", "null", nullptr, "expected a number, got an empty value"},
      {"number", R"("  ")", nullptr, "expected a number, got an empty value"},
      {"number", R"("12abc")", nullptr, "expected a number, got '12abc'"},
      {"number", R"("0x10")", nullptr, "expected a number, got '0x10'"},
      {"number", R"("nan")", nullptr, "expected a number, got 'nan'"},
      {"number", R"("15.0")", "15"},
      {"number", R"("2.50")", "2.5"},
      {"number", R"(" -3 ")", "-3"},
      {"number", "3.0", "3"},
      {"number", "7", "7"},
      {"bool", R"("Yes ")", "true"},
      {"bool", R"("no")", "false"},
      {"bool", R"("ON")", "true"},
      {"bool", "1", "true"},
      {"bool", "2", "false"},
      {"bool", "null", "false"},
      {"bool", "false", "false"},
      {"list", R"("a, b,,c")", R"(["a","b","c"])"},
      {"list", R"([" x ", "", null])", R"(["x"])"},
      {"list", "null", "[]"},
      {"list", R"("   ")", "[]"},
      {"list", R"([1, "two"])", R"(["1","two"])"},
      {"unknown-type", R"({"a": 1})", R"({"a":1})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.value);
    const Json value = Json::parse(c.value);
    if (c.expected) {
      EXPECT_EQ(panel::settings_api::coerce(value, c.type), Json::parse(c.expected));
    } else {
      try {
        (void)panel::settings_api::coerce(value, c.type);
        ADD_FAILURE() << "converted";
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), c.reason);
      }
    }
  }
}

class SettingsSave : public testing::Test {
 protected:
  void SetUp() override { testing_support::use_data_dir(dir_.path()); }
  std::filesystem::path config_path() const { return dir_ / "user_config.json"; }
  testing_support::TempDir dir_;
};

TEST_F(SettingsSave, RepliesAndWhatTheFileHoldsAfterwards) {
  struct Case {
    const char* name;
    const char* before;  // user_config.json before, or nullptr for none
    const char* body;
    int status;
    const char* reply;  // JSON
    const char* after;  // user_config.json after (JSON), or nullptr when it must not exist
  };
  const Case cases[] = {
      {"EmptyBodyCreatesAnEmptyOverlay", nullptr, "{}", 200, "{}", "{}"},
      {"EmptyBodyKeepsTheOverlay", R"({"custom": {"x": 1}})", "{}", 200, R"({"custom": {"x": 1}})",
       R"({"custom": {"x": 1}})"},
      {"NotJson", R"({"search": {}})", "{not json", 400,
       R"({"error": "Expected a JSON object of {section: {key: value}}"})", R"({"search": {}})"},
      {"NotAnObject", nullptr, "[1]", 400,
       R"({"error": "Expected a JSON object of {section: {key: value}}"})", nullptr},
      {"UnknownSection", nullptr, R"({"nope": {"a": 1}})", 400,
       R"({"error": "Unknown settings rejected", "unknown": ["nope"]})", nullptr},
      {"UnknownSectionThatIsNoObject", nullptr, R"({"nope": 3})", 400,
       R"({"error": "Section 'nope' must be an object"})", nullptr},
      {"ConversionBeatsAnEarlierUnknownKey", nullptr,
       R"({"search": {"nope": 1, "switch_number": "many"}})", 400,
       R"({"error": "Invalid value for 'search.switch_number': expected a number, got 'many'",
           "field": "search.switch_number"})",
       nullptr},
      {"UnknownKeysListedInBodyOrder", nullptr,
       R"({"search": {"zzz": 1, "switch_number": 5}, "personals": {"aaa": 2}})", 400,
       R"({"error": "Unknown settings rejected", "unknown": ["search.zzz", "personals.aaa"]})",
       nullptr},
      {"BooleanForANumber", nullptr, R"({"questions": {"notice_period": true}})", 400,
       R"({"error": "Invalid value for 'questions.notice_period': expected a number, got a boolean",
           "field": "questions.notice_period"})",
       nullptr},
      {"ConvertedAndMergedKeepingOtherKeys",
       R"({"search": {"switch_number": 9}, "hand_edited": {"k": "v"}})",
       R"({"search": {"search_terms": "a, b,,c"}, "questions": {"notice_period": "15.0"},
           "settings": {"open_at_startup": "Yes "}})",
       200,
       R"({"search": {"switch_number": 9, "search_terms": ["a", "b", "c"]},
           "hand_edited": {"k": "v"}, "questions": {"notice_period": 15},
           "settings": {"open_at_startup": true}})",
       R"({"search": {"switch_number": 9, "search_terms": ["a", "b", "c"]},
           "hand_edited": {"k": "v"}, "questions": {"notice_period": 15},
           "settings": {"open_at_startup": true}})"},
      {"ADefaultValueIsStillStored", nullptr, R"({"search": {"switch_number": 30}})", 200,
       R"({"search": {"switch_number": 30}})", R"({"search": {"switch_number": 30}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(config_path());
    if (c.before) write_text(config_path(), c.before);
    const panel::Reply reply = panel::settings_api::save_config(c.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(Json::parse(reply.body), Json::parse(c.reply));
    if (c.after) {
      EXPECT_EQ(Json::parse(read_text(config_path())), Json::parse(c.after));
    } else {
      EXPECT_FALSE(std::filesystem::exists(config_path()));
    }
  }
}

// A hand edit left a stray comma: the file reads as nothing, but every way the panel writes it
// (the settings form, the model card, a résumé's profile) refuses, so the person's details stay
// on disk, and the readiness list and the refusal say which file, where, and what to do.
TEST_F(SettingsSave, AFileThatCannotBeReadIsNeverWrittenOver) {
  const std::string damaged =
      "{\n  \"personals\": {\n    \"first_name\": \"Ingrid\",\n    \"phone_number\": "
      "\"5550142\",\n  },\n  \"questions\": {\"years_of_experience\": 7}\n}\n";
  write_text(config_path(), damaged);
  const std::string sentence =
      "Your settings file user_config.json can't be read: there is a mistake at line 5, column "
      "3. Corvane has not written over it, so what it holds is still there. Mend it in a text "
      "editor, or move it out of the folder " +
      dir_.path().string() + " to start again without it.";
  EXPECT_EQ(settings::user_config_problem(), sentence);

  const panel::Reply saved =
      panel::settings_api::save_config(R"({"personals": {"first_name": "Ingrid"}})");
  EXPECT_EQ(saved.status, 409);
  EXPECT_EQ(Json::parse(saved.body)["error"], sentence);
  try {
    (void)panel::settings_api::write_user_config(Json{{"questions", {{"notice_period", 30}}}});
    ADD_FAILURE() << "the profile's write went through";
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), sentence);
  }
  const panel::Reply card = panel::ai_settings::save_model_settings(R"({"use_AI": true})");
  EXPECT_EQ(card.status, 409);
  EXPECT_EQ(Json::parse(card.body)["error"], sentence);
  EXPECT_EQ(read_text(config_path()), damaged);

  const Json ready = Json::parse(panel::supervision::ready().body);
  EXPECT_EQ(ready["ready"], false);
  ASSERT_FALSE(ready["missing"].empty());
  EXPECT_EQ(ready["missing"][0]["message"], sentence);
  EXPECT_EQ(ready["damaged"], Json::array({sentence}));

  // Mended by hand, it reads again and saves as before.
  write_text(config_path(),
             R"({"personals": {"first_name": "Ingrid", "phone_number": "5550142"}})");
  EXPECT_EQ(settings::user_config_problem(), std::nullopt);
  EXPECT_EQ(panel::settings_api::save_config(R"({"questions": {"notice_period": 30}})").status,
            200);
  EXPECT_EQ(Json::parse(read_text(config_path()))["personals"]["phone_number"], "5550142");
}

// A body nested 100,000 deep is refused as the broken JSON it amounts to, not walked.
TEST_F(SettingsSave, ADeeplyNestedBodyIsRefused) {
  const std::string deep = R"({"personals": {"first_name": )" + std::string(100'000, '[') +
                           std::string(100'000, ']') + "}}";
  const panel::Reply reply = panel::settings_api::save_config(deep);
  EXPECT_EQ(reply.status, 400);
  EXPECT_FALSE(std::filesystem::exists(config_path()));
  std::string shallow = R"({"personals": {"first_name": )";
  shallow += std::string(60, '[') + std::string(60, ']') + "}}";
  EXPECT_EQ(panel::settings_api::save_config(shallow).status, 200);
}

// Missing is a first start, not a fault; what cannot be read is told apart by what is wrong.
TEST_F(SettingsSave, MissingIsAFirstStartAndEachFaultIsNamed) {
  EXPECT_EQ(settings::user_config_problem(), std::nullopt);
  EXPECT_EQ(panel::settings_api::save_config(R"({"search": {"switch_number": 4}})").status, 200);
  const struct {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"Truncated", R"({"search": {"switch_number": 4)", "there is a mistake at line 1, column 31"},
      {"NotAnObject", "[1, 2]", "it does not hold one { } block as Corvane writes it"},
      {"Empty", "", "there is a mistake at line 1, column 1"},
      {"TooDeep", std::string(100, '[') + std::string(100, ']'),
       "it is nested deeper than 64 levels"},
      {"WideCharactersCountOnce", "{\"name\": \"Zoë\" \"x\"}",
       "there is a mistake at line 1, column 18"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(config_path(), c.bytes);
    const auto problem = settings::user_config_problem();
    ASSERT_TRUE(problem.has_value());
    EXPECT_THAT(*problem, testing::HasSubstr(std::string("can't be read: ") + c.says + "."));
  }
  std::filesystem::remove(config_path());
  std::filesystem::create_directory(config_path());  // there, but no file to read
  EXPECT_THAT(settings::user_config_problem().value_or(""),
              testing::HasSubstr("can't be read: it could not be opened or read."));
}

// `count` copies of `piece`: "é" is two bytes and one character, "😀" four bytes and one.
std::string times(std::size_t count, std::string_view piece) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// Each kind of free text keeps its own upper limit, counted in characters: a value at the limit
// is saved, one past it is refused with a sentence that gives both figures, and nothing is
// written.
TEST_F(SettingsSave, FreeTextIsHeldToItsLimitInCharacters) {
  const std::string letter_line = times(60, "Dear team, ");  // 660 characters
  const struct {
    const char* name;
    const char* section;
    const char* key;
    Json value;
    const char* hint;  // nullptr: saved
  } cases[] = {
      {"OneLineAtTheLimit", "personals", "first_name", std::string(200, 'a'), nullptr},
      {"OneLineOver", "personals", "first_name", std::string(254, 'a'),
       "This is too long: at most 200 characters (you have 254)."},
      {"OneLineOfTwoByteLetters", "personals", "current_city", times(200, "\u00e9"), nullptr},
      {"OneLineOfTwoByteLettersOver", "personals", "current_city", times(201, "\u00e9"),
       "This is too long: at most 200 characters (you have 201)."},
      {"OneLineOfEmoji", "questions", "linkedin_headline", times(200, "\U0001F600"), nullptr},
      {"PasswordOver", "secrets", "password", std::string(201, 'p'),
       "This is too long: at most 200 characters (you have 201)."},
      {"LetterAtTheLimit", "questions", "cover_letter", times(10'000, "\u00e9"), nullptr},
      {"LetterOver", "questions", "cover_letter", letter_line + std::string(9'341, 'x'),
       "This is too long: at most 10,000 characters (you have 10,001)."},
      {"ListAtTheLimit", "search", "search_terms", Json(std::vector<std::string>(100, "Nurse")),
       nullptr},
      {"ListOver", "search", "search_terms", Json(std::vector<std::string>(120, "Nurse")),
       "This list is too long: at most 100 entries (you have 120)."},
      {"EntryAtTheLimit", "search", "bad_words", Json::array({"PHP", times(200, "\u00fc")}),
       nullptr},
      {"EntryOver", "search", "bad_words", Json::array({"PHP", times(201, "\u00fc")}),
       "Entry 2 is too long: at most 200 characters (it has 201)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(config_path(), R"({"custom": 1})");
    const Json body = {{c.section, {{c.key, c.value}}}};
    const panel::Reply reply = panel::settings_api::save_config(body.dump());
    const Json answer = Json::parse(reply.body);
    if (!c.hint) {
      EXPECT_EQ(reply.status, 200) << reply.body.substr(0, 300);
      EXPECT_EQ(Json::parse(read_text(config_path()))[c.section][c.key], c.value);
      continue;
    }
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(answer["field"], std::string(c.section) + "." + c.key);
    EXPECT_EQ(answer["hint"], c.hint);
    EXPECT_EQ(answer["error"], "Invalid input for " + std::string(c.key) + ". " + c.hint);
    EXPECT_EQ(read_text(config_path()), R"({"custom": 1})");
  }
  // The readiness list names a field the bot's start-up check would refuse for its length.
  Json effective = testing_support::startable_settings();
  effective["personals"]["last_name"] = std::string(201, 'b');
  const Json missing = panel::supervision::missing_setup(effective, Json::object());
  EXPECT_NE(missing.dump().find("Your first and last name (Profile tab)"), std::string::npos)
      << missing.dump();
}

// Two tabs of the settings page load the same settings; each then saves only what the person
// changed in it, with the revision that tab loaded.
TEST_F(SettingsSave, AStaleTabCannotUndoAnotherTabsChange) {
  write_text(config_path(), R"({"personals": {"first_name": "Zo\u00eb"}})");
  const auto load = [] {
    return panel::settings_api::config_for_page()["_revision"].get<std::string>();
  };
  const auto save = [](const char* section, const char* key, const Json& value,
                       std::optional<std::string> revision) {
    Json body = {{section, {{key, value}}}};
    if (revision) body["_revision"] = *revision;
    return panel::settings_api::save_config(body.dump());
  };
  const auto stored = [&](const char* section, const char* key) {
    return Json::parse(read_text(config_path())).value(section, Json::object()).value(key, Json());
  };
  const std::string tab_a = load();
  const std::string tab_b = load();
  EXPECT_EQ(tab_a, tab_b);

  EXPECT_EQ(save("personals", "first_name", "Ingrid", tab_b).status, 200);
  EXPECT_NE(load(), tab_a) << "a saved change gives the file a new revision";

  // Tab A still shows the old name: its save of that field is refused and writes nothing.
  const std::string before = read_text(config_path());
  const panel::Reply refused = save("personals", "first_name", "Zoe", tab_a);
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(Json::parse(refused.body),
            Json({{"error",
                   "These settings were changed in another tab or window since this page loaded. "
                   "Reload the page to see them, then make your change again."},
                  {"conflicts", {"personals.first_name"}}}));
  EXPECT_EQ(read_text(config_path()), before);

  // A field the other tab left alone saves from the stale tab, and keeps the other tab's change.
  EXPECT_EQ(save("personals", "last_name", "Str\u00f6m", tab_a).status, 200);
  EXPECT_EQ(stored("personals", "first_name"), "Ingrid");
  EXPECT_EQ(stored("personals", "last_name"), "Str\u00f6m");
  EXPECT_EQ(save("personals", "first_name", "Zoe", tab_a).status, 409) << "still stale";

  // Storing the value a field already had is no change to it: a default saved in one tab does
  // not block the other.
  const std::string tab_c = load();
  EXPECT_EQ(save("search", "switch_number", 30, load()).status, 200);
  EXPECT_EQ(save("search", "switch_number", 5, tab_c).status, 200);
  EXPECT_EQ(stored("search", "switch_number"), 5);

  // The résumé's profile writes the file too, and counts as a change made elsewhere.
  const std::string tab_d = load();
  (void)panel::settings_api::write_user_config(Json{{"questions", {{"linkedIn", "in/ingrid"}}}});
  EXPECT_EQ(save("questions", "linkedIn", "in/zoe", tab_d).status, 409);
  EXPECT_EQ(stored("questions", "linkedIn"), "in/ingrid");

  // A revision the panel never showed cannot vouch for any field; an empty save changes nothing.
  EXPECT_EQ(save("personals", "middle_name", "M", std::string(64, '0')).status, 409);
  EXPECT_EQ(panel::settings_api::save_config(R"({"_revision": "0"})").status, 200);
  EXPECT_EQ(panel::settings_api::save_config(R"({"_revision": 7})").status, 400);

  // After a reload the change goes through; a client that sends no revision is taken as before.
  EXPECT_EQ(save("personals", "first_name", "Zoe", load()).status, 200);
  EXPECT_EQ(save("personals", "first_name", "Zo\u00eb", std::nullopt).status, 200);
  EXPECT_EQ(stored("personals", "first_name"), "Zo\u00eb");
}

TEST_F(SettingsSave, EffectiveSettingsAreTheSchemaFieldsWithTheOverlay) {
  EXPECT_EQ(panel::settings_api::effective_config(), panel::settings_api::form_defaults());
  write_text(config_path(), R"({"search": {"switch_number": "7", "not_in_schema": 1},
                                "personals": "broken"})");
  const Json effective = panel::settings_api::effective_config();
  EXPECT_EQ(effective["search"]["switch_number"], "7");  // as stored, unconverted
  EXPECT_FALSE(effective["search"].contains("not_in_schema"));
  EXPECT_EQ(effective["personals"], panel::settings_api::form_defaults()["personals"]);
  EXPECT_EQ(panel::settings_api::form_defaults()["search"]["switch_number"], 30);
}

TEST_F(SettingsSave, ABlankPlaceIsRefusedBeforeAnyLookUp) {
  for (const char* q : {"", "   ", "\t\n"}) {
    const panel::Reply reply = panel::settings_api::check_location(q);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(Json::parse(reply.body)["error"], "Type a city or country first.");
  }
}

// Linux's password store is a service that may be missing; Windows always has its own.
#if !defined(_WIN32)
// Without a Secret Service the password cannot be saved: the save says so and writes nothing,
// and the page is never shown a password.
TEST_F(SettingsSave, APasswordThatCannotBeStoredFailsTheWholeSave) {
  testing_support::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS",
                                 "unix:path=" + (dir_ / "no-bus").string());
  testing_support::ScopedEnv display("DISPLAY", std::nullopt);
  write_text(config_path(), R"({"secrets": {"password": "old plain"}})");
  const panel::Reply reply =
      panel::settings_api::save_config(R"({"secrets": {"password": "s3cret"}})");
  EXPECT_EQ(reply.status, 500);
  EXPECT_THAT(Json::parse(reply.body)["error"].get<std::string>(),
              testing::StartsWith("Could not save settings: "));
  EXPECT_EQ(Json::parse(read_text(config_path())),
            Json::parse(R"({"secrets": {"password": "old plain"}})"));
  // The page sees no password, not even the one an older file holds in the clear.
  EXPECT_EQ(panel::settings_api::config_for_page()["secrets"]["password"], "");
}
#endif

// Run by ctest inside a private D-Bus session with gnome-keyring (tests/unit/with_keyring.sh).
TEST(RealSecretService, PanelKeepsThePasswordInTheStoreAndShowsOnlyAMask) {
  ASSERT_NE(std::getenv("CORVANE_TEST_KEYRING"), nullptr)
      << "run through tests/unit/with_keyring.sh, which starts a private Secret Service";
  testing_support::TempDir dir;
  testing_support::use_data_dir(dir.path());
  write_text(dir / "user_config.json", R"({"secrets": {"password": "from an older file"}})");
  const auto save = [](const std::string& body) {
    const panel::Reply reply = panel::settings_api::save_config(body);
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body.find("password"), std::string::npos) << reply.body;
    return reply;
  };
  save(R"({"secrets": {"username": "me@example.org", "password": "s3cret pässword"}})");
  EXPECT_EQ(settings::credential_store::stored_password(), "s3cret pässword");
  const std::string file = read_text(dir / "user_config.json");
  EXPECT_EQ(file.find("password"), std::string::npos) << file;
  EXPECT_EQ(panel::settings_api::config_for_page()["secrets"]["password"],
            std::string(panel::settings_api::kPasswordMask));
  EXPECT_EQ(panel::settings_api::effective_config()["secrets"]["password"], "s3cret pässword");

  // The page sends the mask back unchanged: the stored password stays.
  save(R"({"secrets": {"password": ")" + std::string(panel::settings_api::kPasswordMask) +
       R"("}})");
  EXPECT_EQ(settings::credential_store::stored_password(), "s3cret pässword");

  // An empty password forgets it.
  save(R"({"secrets": {"password": ""}})");
  EXPECT_EQ(settings::credential_store::stored_password(), std::nullopt);
  EXPECT_EQ(panel::settings_api::config_for_page()["secrets"]["password"], "");
}

}  // namespace
}  // namespace corvane
