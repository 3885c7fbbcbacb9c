#include "settings/config_schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/test_support.h"
#include "settings/table.h"

namespace corvane::settings::config_schema {
namespace {

using Json = nlohmann::ordered_json;
using testing::ElementsAre;
using testing::ElementsAreArray;

// The page's form: every field it draws, by section and key.
std::set<std::string> form_fields(const Json& schema) {
  std::set<std::string> out;
  for (const Json& tab : schema) {
    for (const Json& field : tab.at("fields")) {
      // The two-part name keeps equal keys of different sections apart. A name met twice leaves
      // one entry, so a caller can find repeats by comparing sizes.
      out.insert(field.at("config_module").get<std::string>() + "." +
                 field.at("key").get<std::string>());
    }
  }
  return out;
}

TEST(ConfigSchema, TabsInDisplayOrderEachFieldOnceWithItsTabsName) {
  const Json schema = schema_json();
  std::vector<std::string> tab_names;
  std::size_t fields = 0;
  for (const Json& tab : schema) {
    // A tab holds just its name and its fields; a third member would need a deliberate change
    // here.
    ASSERT_EQ(tab.size(), 2u);
    EXPECT_EQ(tab.begin().key(), "section");
    tab_names.push_back(tab.at("section"));
    for (const Json& field : tab.at("fields")) {
      EXPECT_EQ(field.at("section"), tab.at("section")) << field.at("key");
      ++fields;
    }
  }
  EXPECT_THAT(tab_names, ElementsAre("Account", "Profile", "Search", "Filters", "Run settings"));
  // The set drops repeats while the counter does not: a field drawn under two tabs adds 2 to the
  // counter but 1 to the set.
  EXPECT_EQ(form_fields(schema).size(), fields) << "a field is drawn twice";
  // The form opens with the sign-in and ends with the run switches.
  EXPECT_EQ(schema.front().at("fields").front().at("key"), "username");
  EXPECT_EQ(schema.back().at("fields").back().at("key"), "overwrite_previous_answers");
  // The help texts keep their non-ASCII characters as they are.
  EXPECT_NE(schema.dump().find("New York \u00b7 London"), std::string::npos);
}

TEST(ConfigSchema, KeysOnlyTheFileChangesAreNotInTheForm) {
  const std::set<std::string> form = form_fields(schema_json());
  for (const char* field :
       {"secrets.use_AI", "secrets.ai_provider", "secrets.llm_model", "secrets.llm_api_key",
        "secrets.llm_api_url", "secrets.llm_temperature", "questions.default_resume_path",
        "search.expand_search", "settings.safe_mode", "settings.file_name"}) {
    EXPECT_EQ(form.count(field), 0u) << field;
  }
  // These must be found, so the absences above cannot pass merely because the form came out empty.
  for (const char* field : {"secrets.username", "secrets.password", "personals.country",
                            "search.search_terms", "questions.overwrite_previous_answers"}) {
    EXPECT_EQ(form.count(field), 1u) << field;
  }
}

TEST(ConfigSchema, FieldJsonCarriesOptionalMembersOnlyWhenSet) {
  static const std::set<std::string_view> kTypes = {"text", "password", "textarea", "number",
                                                    "bool", "select",   "list"};
  for (const settings::Setting& s : settings::table()) {
    if (!s.in_form()) continue;
    SCOPED_TRACE(s.field());
    const Json j = field_json(s);
    std::vector<std::string> members;
    for (const auto& [name, value] : j.items()) members.push_back(name);
    std::vector<std::string> expected = {"section", "config_module", "key",
                                         "label",   "type",          "help"};
    // Free text and lists carry the limits the save holds them to.
    if (s.widget == settings::Widget::kList) {
      expected.push_back("max_entries");
      expected.push_back("max_entry_length");
      EXPECT_EQ(j.at("max_entries"), settings::kListAtMost);
      // Pasted links run longer than the other lists' entries.
      EXPECT_EQ(j.at("max_entry_length"),
                s.key == "job_links" ? settings::kFileOnlyTextAtMost : settings::kListEntryAtMost);
    }
    if (s.widget == settings::Widget::kText || s.widget == settings::Widget::kPassword ||
        s.widget == settings::Widget::kTextArea) {
      expected.push_back("max_length");
      EXPECT_EQ(j.at("max_length"), s.widget == settings::Widget::kTextArea
                                        ? settings::kSeveralLinesAtMost
                                        : settings::kOneLineAtMost);
    }
    if (s.widget == settings::Widget::kSelect) expected.push_back("options");
    if (s.advanced) expected.push_back("advanced");
    EXPECT_THAT(members, ElementsAreArray(expected));
    EXPECT_EQ(kTypes.count(j.at("type").get<std::string>()), 1u);
    EXPECT_FALSE(j.at("label").get<std::string>().empty());
    const std::string help = j.at("help");
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(help.back(), '.');
    if (s.widget == settings::Widget::kSelect) {
      // The form offers exactly the choices the rules accept.
      EXPECT_EQ(j.at("options").size(), s.options.size());
      EXPECT_FALSE(s.options.empty());
    }
  }
}

TEST(ConfigSchema, TheBlankChoiceLeadsWhereTheRulesAcceptIt) {
  // Both start as null, so a field missing from the form fails its comparison below.
  Json gender, disability;
  for (const Json& tab : schema_json()) {
    for (const Json& field : tab.at("fields")) {
      if (field.at("key") == "gender") gender = field.at("options");
      if (field.at("key") == "disability_status") disability = field.at("options");
    }
  }
  EXPECT_EQ(gender, Json::array({"", "Male", "Female", "Other", "Decline"}));
  EXPECT_EQ(disability, Json::array({"Yes", "No", "Decline"}));
}

TEST(ConfigSchema, TextsNameThisCopysOwnApp) {
  testing_support::TempDir dir;
  testing_support::use_data_dir(dir.path());  // APP_NAME "CorvaneTest"
  const settings::Setting* s = settings::find("settings", "open_at_startup");
  ASSERT_NE(s, nullptr);
  const Json j = field_json(*s);
  EXPECT_EQ(j.at("label"), "Open CorvaneTest when my computer starts");
  EXPECT_THAT(j.at("help").get<std::string>(), testing::StartsWith("CorvaneTest opens by itself"));
  // No text of the form names another product, or the placeholder for this one.
  for (const settings::Setting& setting : settings::table()) {
    const std::string shown = field_json(setting).dump();
    EXPECT_EQ(shown.find("Tessary"), std::string::npos) << setting.key;
    EXPECT_EQ(shown.find(settings::kAppNamePlaceholder), std::string::npos) << setting.key;
  }
}

}  // namespace
}  // namespace corvane::settings::config_schema
