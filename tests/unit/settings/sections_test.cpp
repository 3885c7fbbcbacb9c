// Defaults, the user's overlay file and the hosted connection.
#include "settings/sections.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "core/error.h"
#include "fixtures/test_support.h"
#include "support/json_file.h"

namespace corvane {
namespace {

using json = nlohmann::ordered_json;
using testing_support::TempDir;
using testing_support::use_data_dir;
using testing_support::write_text;

// Each test gets a temporary directory of its own, and SetUp points the settings at it before the
// body runs, so a snapshot sees only the user_config.json the test wrote there.
class Overlay : public testing::Test {
 protected:
  void SetUp() override { use_data_dir(dir_.path()); }
  void write_overlay(std::string_view text) { write_text(dir_ / "user_config.json", text); }
  // Returned by value: the snapshot is a temporary that ends with this statement, so a reference
  // into its section could outlive it.
  json loaded(std::string_view section) { return settings::read_snapshot().section(section); }
  TempDir dir_;
};

TEST_F(Overlay, SectionsKeepTheirKeysInDefinedOrder) {
  const json& search = settings::defaults("search");
  EXPECT_EQ(search.begin().key(), "search_terms");
  // ordered_json keeps insertion order, so stepping back from end() gives the key defined last. A
  // plain nlohmann::json would sort the keys and break both this and the line above.
  EXPECT_EQ((--search.end()).key(), "pause_after_filters");
  // The sizes are exact, so adding or removing a default means changing the count here too.
  EXPECT_EQ(settings::defaults("search").size(), 40u);    // the fit and chosen jobs included
  EXPECT_EQ(settings::defaults("settings").size(), 24u);  // desktop_notifications included
  EXPECT_EQ(settings::defaults("questions").size(), 19u);
  EXPECT_EQ(settings::defaults("personals").size(), 13u);
  EXPECT_EQ(settings::defaults("secrets").size(), 8u);
  // Null stands for no temperature; the typed values give it as an empty optional.
  EXPECT_TRUE(settings::defaults("secrets")["llm_temperature"].is_null());
  EXPECT_EQ(settings::defaults("search")["sponsorship_unavailable_phrases"].size(), 17u);
}

TEST_F(Overlay, KnownKeysAreReplacedAsTheyStandAndUnknownOnesIgnored) {
  // Three cases in one file: a known key, an unknown key in a known section, and an unknown
  // section. The size comparison below shows that nothing was added.
  write_overlay(R"({"search": {"switch_number": 5, "no_such_key": 1},
                    "settings": {"click_gap": "2"}, "nonsense": {"a": 1}})");
  const json search = loaded("search");
  EXPECT_EQ(search["switch_number"], 5);
  EXPECT_FALSE(search.contains("no_such_key"));
  EXPECT_EQ(search.size(), settings::defaults("search").size());
  // Text stays text: the start-up check is what refuses it.
  EXPECT_EQ(loaded("settings")["click_gap"], "2");
}

TEST_F(Overlay, SectionMembersThatAreNotObjectsChangeNothing) {
  // The first three texts hold a section that is not an object, the fourth an array at the top
  // level. The rest are empty, cut short, null and invalid UTF-8. Each must give the defaults
  // without an exception.
  for (const char* text : {R"({"search": [1, 2]})", R"({"search": null})", R"({"search": "x"})",
                           R"([{"search": {"switch_number": 5}}])", "", "{", "null", "\xff\xfe"}) {
    SCOPED_TRACE(text);
    write_overlay(text);
    EXPECT_EQ(loaded("search"), settings::defaults("search"));
  }
}

TEST_F(Overlay, QualifiedSectionNamesUseTheirLastPart) {
  write_overlay(R"({"personals": {"first_name": "Ada"}})");
  json values = settings::defaults("personals");
  // Changes the copy in place. The file has only "personals", so the value arrives only if the
  // part before the dot is dropped.
  settings::apply("config.personals", values);
  EXPECT_EQ(values["first_name"], "Ada");
}

TEST_F(Overlay, DefaultsStayPristineAfterLoading) {
  write_overlay(R"({"questions": {"desired_salary": 100000}})");
  EXPECT_EQ(loaded("questions")["desired_salary"], 100000);
  // Still 0 after a load that gave 100000, so the overlay has to be merged into a copy and never
  // into the shared defaults.
  EXPECT_EQ(settings::defaults("questions")["desired_salary"], 0);
}

TEST_F(Overlay, WithoutServiceTheFilesAiSettingsCount) {
  // SetUp names no service address, so these values stand. The hosted test below writes much the
  // same file and gets other results.
  write_overlay(R"({"secrets": {"use_AI": true, "llm_model": "mine", "llm_api_key": "k",
                                "llm_api_url": "http://127.0.0.1:1/v1", "ai_provider": "gemini"}})");
  const json secrets = loaded("secrets");
  EXPECT_EQ(secrets["llm_model"], "mine");
  EXPECT_EQ(secrets["ai_provider"], "gemini");
  EXPECT_EQ(secrets["llm_api_key"], "k");
}

TEST_F(Overlay, HostedConnectionReplacesExactlyFiveKeys) {
  // Replaces the call made in SetUp and must come before the read. The address given here is what
  // turns the hosted connection on.
  use_data_dir(dir_.path(), "https://svc.example");  // as product resolution leaves it
  write_overlay(R"({"secrets": {"use_AI": false, "llm_model": "mine", "llm_api_key": "k",
                                "llm_api_url": "http://x/v1", "ai_provider": "gemini",
                                "llm_temperature": 0.3, "username": "me@example.com"}})");
  const json secrets = loaded("secrets");
  EXPECT_EQ(secrets["use_AI"], true);
  EXPECT_EQ(secrets["ai_provider"], "openai");
  EXPECT_EQ(secrets["llm_model"], "default");
  EXPECT_EQ(secrets["llm_api_key"], "none-given");
  EXPECT_EQ(secrets["llm_api_url"], "https://svc.example/v1");
  // Keys outside the five still come from the file, also when a service is set.
  EXPECT_EQ(secrets["llm_temperature"], 0.3);
  EXPECT_EQ(secrets["username"], "me@example.com");
}

// What the bot reads before its start-up check must never stop it: a value of another kind reads
// as its default, and the check explains the value to the user afterwards.
TEST_F(Overlay, TypedValuesKeepTheRightKindAndGiveTheDefaultForAnother) {
  write_overlay(R"({"settings": {"safe_mode": "True", "click_gap": 1.5, "run_in_background": 1,
                                 "logs_folder_path": 7, "smooth_scroll": true},
                    "search": {"switch_number": 0, "on_site": ["Remote", 3],
                               "bad_words": ["php"]},
                    "secrets": {"llm_temperature": "hot"},
                    "questions": {"notice_period": 18446744073709551615}})");
  const settings::Snapshot config = settings::read_snapshot();
  // The text "True" is not converted: true is the default here. In the same way the number 1
  // leaves run_in_background at its default of false.
  EXPECT_TRUE(config->settings.safe_mode);
  EXPECT_FALSE(config->settings.run_in_background);
  EXPECT_TRUE(config->settings.smooth_scroll);
  EXPECT_EQ(config->settings.click_gap, 1);
  EXPECT_EQ(config->search.switch_number, 0);  // right kind: kept, the check refuses it
  EXPECT_EQ(config->settings.logs_folder_path, "logs/");
  EXPECT_TRUE(config->search.on_site.empty());  // one element of another kind: the default
  EXPECT_EQ(config->search.bad_words, settings::Texts{"php"});
  EXPECT_FALSE(config->secrets.llm_temperature.has_value());
  // Past the signed range: the largest it can hold, never a wrapped negative number.
  EXPECT_EQ(config->questions.notice_period, std::numeric_limits<long long>::max());
  EXPECT_EQ(config->search.sponsorship_offered_phrases.front(), "visa sponsorship available");
  // A missing key reads as null, while a missing section throws, as the last line shows. raw()
  // also gives the value as it was written, here the text "True" that the typed field replaced
  // with its default.
  EXPECT_TRUE(config.raw("search", "missing").is_null());
  EXPECT_EQ(config.raw("settings", "safe_mode"), "True");
  EXPECT_THROW(config.section("no_such_section"), Error);
}

// Each snapshot is one read of the file; one taken earlier keeps its values, and copies share them.
TEST_F(Overlay, SnapshotsAreFreshReadsThatOwnTheirValues) {
  write_overlay(R"({"search": {"switch_number": 5}})");
  const settings::Snapshot before = settings::read_snapshot();
  const settings::Snapshot copy = before;
  // Overwrites the file between the two reads. A snapshot that went back to the file would now
  // show 7 instead of 5.
  write_overlay(R"({"search": {"switch_number": 7}})");
  const settings::Snapshot after = settings::read_snapshot();
  EXPECT_EQ(before->search.switch_number, 5);
  EXPECT_EQ(copy->search.switch_number, 5);
  // Compares addresses, not contents: a copy points at the same JSON sections and the same typed
  // values, so copying reads nothing again.
  EXPECT_EQ(copy.sections.get(), before.sections.get());
  EXPECT_EQ(copy.values.get(), before.values.get());
  EXPECT_EQ(after->search.switch_number, 7);
}

// Whatever lies in the file, reading it never throws or crashes, and a broken file reads as empty.
TEST(JsonReaders, MalformedTruncatedAndHugeInputReadAsEmpty) {
  const std::string valid =
      R"({"search": {"search_terms": ["Data Engineer", "Ünïcødé ✓"], "switch_number": 5},
          "questions": {"years_of_experience": "5", "desired_salary": 100000}})";
  // The loop stops one byte short of the whole text. Each prefix lacks at least the last brace, so
  // none is a complete object, and some cuts fall inside a multi-byte character.
  for (std::size_t cut = 0; cut < valid.size(); ++cut) {
    const json parsed = support::json_file::parse_object(valid.substr(0, cut));
    ASSERT_TRUE(parsed.is_object());
    ASSERT_TRUE(parsed.empty()) << "prefix of " << cut << " bytes";
  }
  EXPECT_EQ(support::json_file::parse_object(valid)["search"]["switch_number"], 5);

  // The fixed seed gives the same 2000 mutations on each run, so a failure can be repeated.
  std::mt19937 rng(20261215);
  for (int round = 0; round < 2000; ++round) {
    std::string mutated = valid;
    const int flips = 1 + static_cast<int>(rng() % 4);
    // One to four bytes are overwritten. The result may still be valid JSON, for instance when a
    // letter changes into another, so only the kind is asserted and not emptiness.
    for (int f = 0; f < flips; ++f) mutated[rng() % mutated.size()] = static_cast<char>(rng());
    const json parsed = support::json_file::parse_object(mutated);
    ASSERT_TRUE(parsed.is_object());
  }

  // Nesting this deep would exhaust the stack of a parser or destructor that calls itself once per
  // level. This text is well formed, yet reads as empty because its top level is an array.
  const std::string deep_array = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(support::json_file::parse_object(deep_array).empty());
  const std::string deep_object_unclosed = std::string(200000, '{');
  EXPECT_TRUE(support::json_file::parse_object(deep_object_unclosed).empty());
  // Size alone is no reason to refuse a file: all twenty million characters must come back.
  // get_ref looks at the stored string without copying it.
  const std::string long_text = R"({"a": ")" + std::string(20'000'000, 'x') + R"("})";
  EXPECT_EQ(support::json_file::parse_object(long_text)["a"].get_ref<const std::string&>().size(),
            20'000'000u);
  EXPECT_TRUE(support::json_file::parse_object("\xef\xbb\xbf{}").is_object());
  EXPECT_TRUE(support::json_file::parse_object(std::string("{\"a\": \"\xc3\x28\"}")).empty());
}

TEST(JsonReaders, ProductAndOverlayFilesThatAreBrokenGiveDefaults) {
  TempDir dir;
  use_data_dir(dir.path());
  // The length 3 is needed for the last text: without it the string would end at its first NUL and
  // be empty.
  for (const std::string& text : {std::string("{\"secrets\": {\"username\": \"a\""),
                                  std::string(100'000, '['), std::string("\0\0\0", 3)}) {
    write_text(dir / "user_config.json", text);
    EXPECT_TRUE(settings::load_user_config().empty());
    EXPECT_EQ(settings::read_snapshot().section("secrets")["username"], "");
  }
  write_text(dir / "product.json", std::string(100'000, '{'));
  // A broken file and a missing one give the same empty object, so callers need no separate test
  // for existence.
  EXPECT_TRUE(support::json_file::read_object(dir / "product.json").empty());
  EXPECT_TRUE(support::json_file::read_object(dir / "missing.json").empty());
}

}  // namespace
}  // namespace corvane
