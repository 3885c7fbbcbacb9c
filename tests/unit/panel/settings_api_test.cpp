// The panel's settings: conversion by field type, the save with its error replies, the
// effective settings and the password kept in the credential store only.
#include "panel/settings_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "fixtures/test_support.h"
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
      {"ACorruptFileIsReplaced", "{broken", R"({"search": {"switch_number": 4}})", 200,
       R"({"search": {"switch_number": 4}})", R"({"search": {"switch_number": 4}})"},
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
