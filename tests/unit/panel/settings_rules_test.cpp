// One verdict per value: for every setting and every rule it keeps, values on each side of the
// rule go through the panel's save (POST /api/config) and through the bot's start-up check, and
// both must agree on what they accept and what they say when they refuse.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/error.h"
#include "fixtures/test_support.h"
#include "panel/settings_api.h"
#include "settings/sections.h"
#include "settings/table.h"
#include "settings/validator.h"

namespace corvane {
namespace {

using Json = nlohmann::ordered_json;

// What the start-up check says of `value` with everything else startable: "" when it passes.
std::string check_says(const settings::Setting& s, const Json& value) {
  Json sections = testing_support::startable_settings();
  sections[std::string(s.section)][std::string(s.key)] = value;
  try {
    settings::validator::validate_config(sections);
    return "";
  } catch (const Error& e) {
    return e.what();
  }
}

struct Probe {
  Json value;
};

// `count` characters of two bytes each.
std::string letters(long long count) {
  std::string out;
  for (long long i = 0; i < count; ++i) out += "\u00e9";
  return out;
}

// Values on each side of every rule `s` keeps.
std::vector<Probe> probes(const settings::Setting& s) {
  std::vector<Probe> out = {{settings::default_of(s)}};
  switch (s.kind) {
    case settings::Kind::kWholeNumber:
      out.push_back({s.at_least});
      out.push_back({s.at_least - 1});
      out.push_back({s.at_least + 0.5});  // no whole number
      break;
    case settings::Kind::kText:
      for (const std::string_view option : s.options) out.push_back({std::string(option)});
      if (!s.options.empty()) out.push_back({"Not one of them"});
      if (s.at_least > 0) {
        out.push_back({std::string(static_cast<std::size_t>(s.at_least), '7')});
        if (s.at_least > 1)
          out.push_back({std::string(static_cast<std::size_t>(s.at_least - 1), '7')});
        out.push_back({""});
      }
      if (!s.pattern.empty()) {
        out.push_back({"3"});
        out.push_back({"three"});
        out.push_back({""});
      }
      // Two-byte letters: the limit counts characters.
      if (s.at_most > 0) {
        out.push_back({letters(s.at_most)});
        out.push_back({letters(s.at_most + 1)});
      }
      break;
    case settings::Kind::kList:
      if (!s.options.empty()) {
        out.push_back({Json::array({std::string(s.options.front())})});
        out.push_back({Json::array({std::string(s.options.front()), "Not one of them"})});
      }
      if (s.at_least > 0) {
        out.push_back({Json::array({"Data Engineer"})});
        out.push_back({Json::array()});
      }
      {
        const Json entry = s.options.empty() ? Json("Data Engineer") : Json(s.options.front());
        out.push_back({Json(std::vector<Json>(static_cast<std::size_t>(s.at_most), entry))});
        out.push_back({Json(std::vector<Json>(static_cast<std::size_t>(s.at_most + 1), entry))});
        out.push_back({Json::array({entry, letters(s.entry_at_most)})});
        out.push_back({Json::array({entry, letters(s.entry_at_most + 1)})});
      }
      break;
    case settings::Kind::kBoolean:
      out.push_back({true});
      out.push_back({false});
      break;
    case settings::Kind::kNumberOrNothing:
      out.push_back({0.7});
      out.push_back({nullptr});
      out.push_back({"warm"});
      break;
  }
  return out;
}

class SettingsRules : public testing::Test {
 protected:
  void SetUp() override { testing_support::use_data_dir(dir_.path()); }
  testing_support::TempDir dir_;
};

TEST_F(SettingsRules, EveryDefaultPassesUnlessTheUserMustFillItIn) {
  for (const settings::Setting& s : settings::table()) {
    SCOPED_TRACE(s.field());
    const Json value = settings::default_of(s);
    const bool left_for_the_user = s.at_least > 0 && settings::blank(value);
    EXPECT_EQ(check_says(s, value).empty(), !left_for_the_user) << check_says(s, value);
    // What the user must fill in is what the readiness list names.
    if (left_for_the_user) {
      EXPECT_FALSE(s.readiness.empty());
    }
  }
}

TEST_F(SettingsRules, ThePanelsSaveAndTheStartUpCheckGiveTheSameVerdict) {
  int refused = 0;
  for (const settings::Setting& s : settings::table()) {
    for (const Probe& probe : probes(s)) {
      SCOPED_TRACE(s.field() + " = " + probe.value.dump());
      const std::string says = check_says(s, probe.value);
      // A required value left empty: saved (the profile is filled in steps), but not startable.
      const bool empty_required = s.at_least > 0 && settings::blank(probe.value);
      if (empty_required) {
        EXPECT_NE(says, "") << "the bot must not start without it";
      }
      // The panel never offers a password rule, and keeps the password out of the file.
      if (!s.in_form() || s.widget == settings::Widget::kPassword) continue;
      const Json body = {{std::string(s.section), {{std::string(s.key), probe.value}}}};
      const panel::Reply reply = panel::settings_api::save_config(body.dump());
      const Json answer = Json::parse(reply.body);
      if (says.empty() || empty_required) {
        EXPECT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(
            answer.value(std::string(s.section), Json::object()).value(std::string(s.key), Json()),
            probe.value);
        continue;
      }
      ++refused;
      EXPECT_EQ(reply.status, 400);
      EXPECT_EQ(answer.value("field", ""), s.field());
      EXPECT_EQ(answer.value("error", ""), says);
      EXPECT_FALSE(answer.value("hint", "").empty());
      // Nothing was written: the file still holds what the last accepted save left.
      const Json stored = settings::load_user_config();
      EXPECT_NE(
          stored.value(std::string(s.section), Json::object()).value(std::string(s.key), Json()),
          probe.value);
    }
  }
  EXPECT_GE(refused, 30) << "the probes no longer reach the rules";
}

TEST_F(SettingsRules, HintsSayTheRuleInPlainWords) {
  const auto hint = [](const char* section, const char* key) {
    return settings::validator::what_it_takes(*settings::find(section, key));
  };
  EXPECT_EQ(hint("search", "switch_number"),
            "Use a whole number of 1 or more, without a decimal point.");
  EXPECT_EQ(hint("questions", "require_visa"), "Pick one of: Yes, No.");
  EXPECT_EQ(hint("search", "on_site"), "Each entry must be one of: On-site, Remote, Hybrid.");
  EXPECT_EQ(hint("personals", "phone_number"), "Use at least 10 characters.");
  EXPECT_EQ(hint("questions", "confidence_level"),
            "Use a whole number from 1 to 10 written as text.");
}

}  // namespace
}  // namespace corvane
