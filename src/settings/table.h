#pragma once
// settings/table.h: the one table of settings. Each entry says everything about one key: its
// section, kind and default, the rules its value must keep, how the panel's form shows it, and
// the typed member a snapshot reads it into. The defaults, the panel's schema and save, the
// bot's start-up check, the readiness list and the typed values all come from here.
// State: the table is built on first use and never changes. Threads: any.

#include <array>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

#include "settings/values.h"

namespace corvane::settings {

inline constexpr std::array<std::string_view, 5> kSectionNames = {
    "secrets", "personals", "questions", "search", "settings"};

// The order in which the start-up check walks the sections: the user's own details come first,
// so a fresh install is told to fill in its name before anything else.
inline constexpr std::array<std::string_view, 5> kCheckOrder = {"personals", "questions", "search",
                                                                "secrets", "settings"};

enum class Kind {
  kText,
  kWholeNumber,
  kBoolean,
  kList,            // of texts
  kNumberOrNothing  // a number, or null for "not set"
};

// How the panel's form shows a setting; kNone keeps it out of the form (user_config.json only).
enum class Widget { kNone, kText, kPassword, kTextArea, kNumber, kBool, kSelect, kList };

// Upper limits on free text, in characters (not bytes), and on lists, in entries. Far above any
// real answer, they keep a pasted document or a runaway script out of the files and out of the
// forms the bot types into. A text with fixed choices has none: its choices bound it.
// Where a label or help text names the product: whoever shows it puts in this copy's APP_NAME.
inline constexpr std::string_view kAppNamePlaceholder = "{app}";

inline constexpr long long kOneLineAtMost = 200;          // a name, an address, a headline
inline constexpr long long kSeveralLinesAtMost = 10'000;  // "about you", the summary, the letter
inline constexpr long long kListAtMost = 100;             // entries of a list
inline constexpr long long kListEntryAtMost = 200;        // characters of one entry of a list
inline constexpr long long kFileOnlyTextAtMost = 1'000;   // paths, addresses, keys, model names

// A job link as people copy it (the job's page, or a search or collection with the job open), or
// the job's number alone: what "Jobs to apply to first" takes.
extern const std::string_view kJobLinkPattern;

struct Setting {
  std::string_view section;  // "search"
  std::string_view key;      // "switch_number"
  Kind kind = Kind::kText;

  // The rules a value must keep, for the start-up check and the panel's save alike.
  long long at_least = 0;  // characters of a text, elements of a list, value of a whole number
  long long at_most =
      0;  // characters of a text, elements of a list, value of a whole number; 0: none
  long long entry_at_most = 0;            // characters of each element of a list; 0: no upper limit
  std::vector<std::string_view> options;  // the accepted texts or list elements; empty: any
  std::string_view
      pattern;  // PCRE2 that a text which is not empty, or each list entry, must match whole
  std::string_view shape;      // what the pattern asks for, in the user's words
  std::string_view readiness;  // the readiness list's line while the value is blank or refused

  // The panel's form.
  std::string_view tab;  // "Account", "Profile", "Search", "Filters", "Run settings"
  Widget widget = Widget::kNone;
  std::string_view label;
  std::string_view help;
  bool advanced = false;  // shown in the tab's collapsible part

  // Internal: reads a value of the right kind into its member, or the default otherwise.
  std::function<void(Values&, const nlohmann::ordered_json&)> read;
  std::function<nlohmann::ordered_json()> default_json;

  bool in_form() const { return widget != Widget::kNone; }
  std::string field() const;  // "search.switch_number"
};

// Every setting: the form's fields tab by tab in display order, then the keys the form leaves
// out, section by section. Within a section, this is also the order of the start-up check.
const std::vector<Setting>& table();

// The setting of `section`.`key`; nullptr when there is none.
const Setting* find(std::string_view section, std::string_view key);

// The built-in default of a setting.
nlohmann::ordered_json default_of(const Setting& setting);

// Whether `value` is an empty text or an empty list: what a user leaves when not done yet.
bool blank(const nlohmann::ordered_json& value);

// The typed values of `sections` ({name: {key: value}}): a value of another kind, or a missing
// one, reads as its default, so this never fails; the start-up check explains such values.
Values typed_values(const nlohmann::ordered_json& sections);

// The form's widget as the page names it: "text", "password", "textarea", "number", "bool",
// "select", "list" ("" for kNone).
std::string_view widget_name(Widget widget);

}  // namespace corvane::settings
