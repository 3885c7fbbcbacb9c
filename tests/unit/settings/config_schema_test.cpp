#include "settings/config_schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "fixtures/test_support.h"
#include "settings/sections.h"

namespace corvane::config_schema {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

TEST(ConfigSchema, TabsComeInDisplayOrderWithTheirFieldCounts) {
  struct TabCount {
    std::string_view section;
    std::size_t fields;
  };
  static const TabCount kExpected[] = {
      {"Account", 2}, {"Profile", 27}, {"Search", 18}, {"Filters", 7}, {"Run settings", 10},
  };
  const std::vector<Tab>& schema = SCHEMA();
  ASSERT_EQ(schema.size(), std::size(kExpected));
  for (std::size_t i = 0; i < schema.size(); ++i) {
    SCOPED_TRACE(kExpected[i].section);
    EXPECT_EQ(schema[i].section, kExpected[i].section);
    EXPECT_EQ(schema[i].fields.size(), kExpected[i].fields);
    for (const Field& f : schema[i].fields) EXPECT_EQ(f.section, schema[i].section) << f.key;
  }
  EXPECT_EQ(iter_fields().size(), 64u);
}

TEST(ConfigSchema, IterFieldsWalksTabByTabInDisplayOrder) {
  std::vector<const Field*> flattened;
  for (const Tab& tab : SCHEMA()) {
    for (const Field& f : tab.fields) flattened.push_back(&f);
  }
  const std::vector<const Field*> fields = iter_fields();
  EXPECT_EQ(fields, flattened);
  ASSERT_FALSE(fields.empty());
  EXPECT_EQ(fields.front()->key, "username");
  EXPECT_EQ(fields.back()->key, "overwrite_previous_answers");
}

TEST(ConfigSchema, ValidKeysGroupsModulesInOrderOfTheirFirstField) {
  struct ModuleCount {
    std::string_view config_module;
    std::size_t keys;
  };
  // questions comes before personals: the Profile tab opens with a questions key.
  static const ModuleCount kExpected[] = {
      {"secrets", 2}, {"questions", 15}, {"personals", 13}, {"search", 25}, {"settings", 9},
  };
  const std::vector<ModuleKeys> modules = valid_keys();
  ASSERT_EQ(modules.size(), std::size(kExpected));
  std::size_t total = 0;
  for (std::size_t i = 0; i < modules.size(); ++i) {
    SCOPED_TRACE(kExpected[i].config_module);
    EXPECT_EQ(modules[i].config_module, kExpected[i].config_module);
    EXPECT_EQ(modules[i].fields.size(), kExpected[i].keys);
    for (const Field* f : modules[i].fields) EXPECT_EQ(f->config_module, modules[i].config_module);
    total += modules[i].fields.size();
  }
  EXPECT_EQ(total, 64u);
}

TEST(ConfigSchema, ValidKeysKeepsSchemaOrderAcrossTabs) {
  // search spans the Search and Filters tabs, questions ends with a Run settings key.
  const std::vector<ModuleKeys> modules = valid_keys();
  for (const ModuleKeys& m : modules) {
    std::vector<const Field*> expected;
    for (const Field* f : iter_fields()) {
      if (f->config_module == m.config_module) expected.push_back(f);
    }
    EXPECT_EQ(m.fields, expected) << m.config_module;
  }
  ASSERT_EQ(modules.size(), 5u);
  EXPECT_EQ(modules[1].fields.back()->key, "overwrite_previous_answers");
  EXPECT_EQ(modules[1].fields.back()->section, "Run settings");
  EXPECT_EQ(modules[3].fields.back()->key, "skip_jobs_without_sponsorship");
  EXPECT_EQ(modules[3].fields.back()->section, "Filters");
}

TEST(ConfigSchema, EveryFieldNamesAUniqueExistingSetting) {
  std::set<std::pair<std::string_view, std::string_view>> seen;
  for (const Field* f : iter_fields()) {
    SCOPED_TRACE(std::string(f->config_module) + "." + std::string(f->key));
    EXPECT_TRUE(seen.emplace(f->config_module, f->key).second) << "listed twice";
    EXPECT_TRUE(settings::defaults(f->config_module).contains(std::string(f->key)))
        << "no such setting";
  }
}

TEST(ConfigSchema, EveryFieldHasALabelAPlainHelpSentenceAndAKnownType) {
  static const std::set<std::string_view> kTypes = {"text", "password", "textarea", "number",
                                                    "bool", "select",   "list"};
  for (const Field* f : iter_fields()) {
    SCOPED_TRACE(f->key);
    EXPECT_FALSE(f->label.empty());
    ASSERT_FALSE(f->help.empty());
    EXPECT_EQ(f->help.back(), '.');
    EXPECT_EQ(kTypes.count(f->type), 1u) << f->type;
    EXPECT_EQ(f->has_options, f->type == "select");
    if (f->type == "select") {
      EXPECT_FALSE(f->options.empty());
    } else {
      EXPECT_TRUE(f->options.empty());
    }
  }
}

TEST(ConfigSchema, BlankIsAnOptionOnlyWhereTheFormOffersIt) {
  const Field* gender = find_field("personals", "gender");
  ASSERT_NE(gender, nullptr);
  EXPECT_THAT(gender->options, ElementsAre("", "Male", "Female", "Other", "Decline"));

  const Field* disability = find_field("personals", "disability_status");
  ASSERT_NE(disability, nullptr);
  EXPECT_THAT(disability->options, ElementsAre("Yes", "No", "Decline"));

  const Field* ethnicity = find_field("personals", "ethnicity");
  ASSERT_NE(ethnicity, nullptr);
  ASSERT_FALSE(ethnicity->options.empty());
  EXPECT_EQ(ethnicity->options.front(), "");
}

TEST(ConfigSchema, FindFieldRefusesKeysThePanelMayNotEdit) {
  struct Lookup {
    std::string_view config_module;
    std::string_view key;
  };
  // The AI connection keys, and other keys that only a hand edit of the file may change.
  static const Lookup kNotEditable[] = {
      {"secrets", "use_AI"},
      {"secrets", "ai_provider"},
      {"secrets", "llm_model"},
      {"secrets", "llm_api_key"},
      {"secrets", "llm_api_url"},
      {"secrets", "llm_temperature"},
      {"questions", "default_resume_path"},
      {"search", "expand_search"},
      {"settings", "safe_mode"},
      {"personals", "username"},  // right key, wrong module
  };
  for (const Lookup& l : kNotEditable) {
    SCOPED_TRACE(std::string(l.config_module) + "." + std::string(l.key));
    EXPECT_EQ(find_field(l.config_module, l.key), nullptr);
  }
  for (const Field* f : iter_fields()) EXPECT_EQ(find_field(f->config_module, f->key), f);

  // Of the secrets section the panel edits the LinkedIn sign-in only.
  const std::vector<ModuleKeys> modules = valid_keys();
  ASSERT_FALSE(modules.empty());
  ASSERT_EQ(modules.front().config_module, "secrets");
  std::vector<std::string_view> secret_keys;
  for (const Field* f : modules.front().fields) secret_keys.push_back(f->key);
  EXPECT_THAT(secret_keys, ElementsAre("username", "password"));
}

TEST(ConfigSchema, FieldJsonCarriesOptionalMembersOnlyWhenSet) {
  for (const Field* f : iter_fields()) {
    SCOPED_TRACE(f->key);
    const nlohmann::ordered_json j = field_json(*f);
    std::vector<std::string> members;
    for (const auto& [name, value] : j.items()) members.push_back(name);
    std::vector<std::string> expected = {"section", "config_module", "key",
                                         "label",   "type",          "help"};
    if (f->type == "select") expected.push_back("options");
    if (f->advanced) expected.push_back("advanced");
    EXPECT_THAT(members, ElementsAreArray(expected));
    EXPECT_GE(j.size(), 6u);
    EXPECT_LE(j.size(), 8u);
    EXPECT_EQ(j.at("key"), std::string(f->key));
    if (f->key != "open_at_startup") {
      EXPECT_EQ(j.at("help"), std::string(f->help));
    }
    if (f->advanced) {
      EXPECT_EQ(j.at("advanced"), true);
    }
    if (f->has_options) {
      ASSERT_TRUE(j.at("options").is_array());
      ASSERT_EQ(j.at("options").size(), f->options.size());
      for (std::size_t i = 0; i < f->options.size(); ++i) {
        EXPECT_EQ(j.at("options")[i], std::string(f->options[i]));
      }
    }
  }
}

TEST(ConfigSchema, SchemaJsonMirrorsTheTabs) {
  const nlohmann::ordered_json j = schema_json();
  const std::vector<Tab>& schema = SCHEMA();
  ASSERT_TRUE(j.is_array());
  ASSERT_EQ(j.size(), schema.size());
  for (std::size_t i = 0; i < schema.size(); ++i) {
    SCOPED_TRACE(schema[i].section);
    ASSERT_EQ(j[i].size(), 2u);
    EXPECT_EQ(j[i].begin().key(), "section");
    EXPECT_EQ(j[i].at("section"), std::string(schema[i].section));
    ASSERT_EQ(j[i].at("fields").size(), schema[i].fields.size());
    for (std::size_t k = 0; k < schema[i].fields.size(); ++k) {
      EXPECT_EQ(j[i].at("fields")[k], field_json(schema[i].fields[k]));
    }
  }
  // The help texts keep their non-ASCII characters as they are.
  EXPECT_NE(j.dump().find("New York \u00b7 London"), std::string::npos);
}

TEST(ConfigSchema, TextsNameThisCopysOwnApp) {
  testing_support::TempDir dir;
  testing_support::use_data_dir(dir.path());  // APP_NAME "CorvaneTest"
  const Field* f = find_field("settings", "open_at_startup");
  ASSERT_NE(f, nullptr);
  const nlohmann::ordered_json j = field_json(*f);
  EXPECT_EQ(j.at("label"), "Open CorvaneTest when my computer starts");
  EXPECT_THAT(j.at("help").get<std::string>(), testing::StartsWith("CorvaneTest opens by itself"));
  EXPECT_EQ(j.dump().find("Tessary"), std::string::npos);
}

TEST(ConfigSchema, ConstructorLeavesOptionsAndAdvancedAbsentByDefault) {
  const Field plain = _f("Profile", "personals", "street", "Street", "text", "Where you live.");
  EXPECT_FALSE(plain.has_options);
  EXPECT_TRUE(plain.options.empty());
  EXPECT_FALSE(plain.advanced);
  EXPECT_EQ(field_json(plain).size(), 6u);

  // An option list that holds only the blank still counts as options.
  const Field blank_only = _f("Search", "search", "salary", "Minimum salary", "select",
                              "Pay floor.", std::vector<std::string_view>{""}, true);
  EXPECT_TRUE(blank_only.has_options);
  EXPECT_TRUE(blank_only.advanced);
  EXPECT_EQ(field_json(blank_only).at("options"), nlohmann::ordered_json::array({""}));
}

TEST(ConfigSchema, ConstructorRefusesOptionsThatDoNotMatchTheType) {
  struct Mismatch {
    std::string_view ftype;
    std::optional<std::vector<std::string_view>> options;
  };
  const Mismatch kCases[] = {
      {"text", std::vector<std::string_view>{"a", "b"}},
      {"select", std::nullopt},
  };
  for (const Mismatch& c : kCases) {
    SCOPED_TRACE(c.ftype);
    try {
      (void)_f("Profile", "personals", "gender", "Gender", c.ftype, "Help.", c.options);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind, ErrorKind::kConfig);
    }
  }
}

}  // namespace
}  // namespace corvane::config_schema
