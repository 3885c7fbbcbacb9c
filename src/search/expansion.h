#pragma once
// search/expansion.h: the widening steps the bot takes when the configured searches yield too
// few applications, and the related job titles such a step searches for. A step only loosens the
// date window, the titles, the place, the workplace type and the experience level; every filter
// the user set to rule jobs out stays as configured.
// State: none; every function is pure. Threads: any.

#include <array>
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::search::expansion {

// Search settings replaced for the length of one pass; an absent member keeps its setting.
struct Overrides {
  std::optional<std::string> date_posted;
  std::optional<std::string> search_location;
  std::optional<std::vector<std::string>> on_site;           // an empty list clears the filter
  std::optional<std::vector<std::string>> experience_level;  // an empty list clears the filter
};

// One widening step.
struct Pass {
  std::string label;               // "older listings", "related job titles",
                                   // "a wider area and remote roles" or "any experience level"
  std::vector<std::string> terms;  // the job titles searched in this pass
  Overrides overrides;             // every earlier pass's overrides plus this pass's own
};

// The widening passes, zero to four, in the order above. `related` titles equal to a base title
// ignoring case are dropped. A date window other than "Any time" or "Past month" (blank too)
// is first widened to "Past month"; the place is widened by broaden_location and the
// workplace filter cleared when either does something; the experience filter is cleared last.
std::vector<Pass> plan(const std::vector<std::string>& base_terms,
                       const std::vector<std::string>& related, std::string_view date_posted,
                       std::string_view search_location,
                       const std::vector<std::string>& experience_level,
                       const std::vector<std::string>& on_site);

// The last comma-separated part of `location` (the country of "city, region, country"), or the
// whole text trimmed when it has at most one non-empty part.
std::string broaden_location(std::string_view location);

// Offline related titles: each title without its seniority words, and with its last word
// swapped for a neighbouring role (engineer <-> developer, analyst -> specialist, ...). Titles
// already given, and repeats, are left out (ignoring case). At most `limit` titles.
std::vector<std::string> related_title_variants(const std::vector<std::string>& titles,
                                                std::size_t limit = 8);

// The usable job titles of a model's reply: `raw` should be a JSON array; anything else gives
// nothing. Items that are not strings, or look like markup or code, are dropped; other
// characters than letters, digits, "_", space, "&", "/", "+", ".", ",", "'" and "-" are removed;
// titles of 2 to 60 characters are kept unless equal (ignoring case) to one in `exclude` or
// kept already. At most `limit` titles.
std::vector<std::string> clean_titles(const nlohmann::json& raw,
                                      const std::vector<std::string>& exclude = {},
                                      std::size_t limit = 8);

// The overrides as search setting name -> value, in the order they accumulate.
nlohmann::ordered_json to_json(const Overrides& overrides);

}  // namespace corvane::search::expansion
