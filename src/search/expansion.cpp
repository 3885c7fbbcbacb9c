/*
 * Works out how to widen a job search step by step; nothing here runs one. plan turns the terms
 * and filters into an ordered list of passes, in which a later pass keeps the overrides of the
 * earlier ones. related_title_variants derives neighbouring titles by fixed rules, and
 * clean_titles filters a JSON list of titles; both return distinct titles in the form plan takes
 * as its related list. to_json writes the overrides of a pass.
 */
#include "search/expansion.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "support/text.h"

namespace corvane::search::expansion {
namespace {

constexpr std::string_view kOlderListings = "older listings";
constexpr std::string_view kRelatedTitles = "related job titles";
constexpr std::string_view kWiderArea = "a wider area and remote roles";
constexpr std::string_view kAnyLevel = "any experience level";

// A seniority word, with the dot of an abbreviation; the edges agree with find_bad_word's.
const std::string& seniority_pattern() {
  // Built once, on first use. The lookarounds refuse a match that touches a character of
  // kWordClass on either side; as long as that class covers letters, "lead" is not cut out of
  // "leader" nor "intern" out of "internal".
  static const std::string pattern = [] {
    const std::string word(support::text::kWordClass);
    return "(?<!" + word + ")" +
           R"((?:senior|sr\.?|junior|jr\.?|lead|principal|staff|head\s+of|associate|)"
           R"(entry[-\s]level|mid[-\s]level|intern))" +
           "(?!" + word + ")";
  }();
  return pattern;
}

// Neighbouring roles, keyed by the lower-case last word of a title.
struct Swap {
  std::string_view last_word;
  std::array<std::string_view, 2> replacements;  // an empty one is unused
};
// Keys must be lower-case ASCII, since they are compared with an ascii_lower result. Replacements
// must start with a lower-case ASCII letter, because related_title_variants capitalises them by
// arithmetic.
constexpr std::array<Swap, 8> kSwaps = {{
    {"engineer", {"developer", ""}},
    {"developer", {"engineer", ""}},
    {"manager", {"lead", "coordinator"}},
    {"analyst", {"specialist", "associate"}},
    {"assistant", {"coordinator", ""}},
    {"specialist", {"analyst", "associate"}},
    {"representative", {"associate", "specialist"}},
    {"coordinator", {"assistant", "specialist"}},
}};

// Anything that is not a letter, digit, mark, "_", space, "&", "/", "+", ".", ",", "'" or "-".
constexpr std::string_view kNotTitleCharacter = R"([^\p{L}\p{N}\p{M}_ &/+.,'\-])";

// Titles compared ignoring case; a handful per call, so a list is enough.
class SeenTitles {
 public:
  bool contains(std::string_view title) const {
    return std::any_of(seen_.begin(), seen_.end(), [&](const std::string& s) {
      return support::text::equal_ignoring_case(s, title);
    });
  }
  // True when `title` was new.
  bool insert(std::string_view title) {
    if (contains(title)) return false;
    seen_.emplace_back(title);
    return true;
  }

 private:
  std::vector<std::string> seen_;
};

std::vector<std::string> words_of(std::string_view s) {
  std::vector<std::string> words;
  const std::string spaced = support::text::collapse_spaces(support::text::trim(s));
  std::size_t start = 0;
  while (start < spaced.size()) {
    // For the last word find gives npos, and min turns that into the end of the text.
    const std::size_t end = std::min(spaced.find(' ', start), spaced.size());
    if (end > start) words.push_back(spaced.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Returns a view into s, so the text behind s must outlive the result.
std::string_view strip_any(std::string_view s, std::string_view chars) {
  while (!s.empty() && chars.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<Pass> plan(const std::vector<std::string>& base_terms,
                       const std::vector<std::string>& related, std::string_view date_posted,
                       std::string_view search_location,
                       const std::vector<std::string>& experience_level,
                       const std::vector<std::string>& on_site) {
  // Each pass stores a copy of running, so what is added below reaches later passes but not those
  // already pushed. With "Past week", "Austin, Texas, United States", one new related title and an
  // experience level, there are four: Past month; the same for the new title; then also "United
  // States" without an on_site filter; then also any level.
  Overrides running;
  if (date_posted != "Any time" && date_posted != "Past month") running.date_posted = "Past month";

  std::vector<std::string> extra;
  for (const std::string& title : related) {
    // Compared with base_terms only; repeats within related itself stay.
    const bool repeats = std::any_of(base_terms.begin(), base_terms.end(), [&](const auto& base) {
      return support::text::equal_ignoring_case(base, title);
    });
    if (!repeats) extra.push_back(title);
  }
  std::vector<std::string> all_terms = base_terms;
  all_terms.insert(all_terms.end(), extra.begin(), extra.end());

  std::vector<Pass> passes;
  if (running.date_posted) {
    passes.push_back(
        Pass{.label = std::string(kOlderListings), .terms = base_terms, .overrides = running});
  }
  if (!extra.empty()) {
    passes.push_back(
        Pass{.label = std::string(kRelatedTitles), .terms = extra, .overrides = running});
  }
  const std::string wider = broaden_location(search_location);
  const bool place_widens = !wider.empty() && wider != support::text::trim(search_location);
  // An on_site filter can be lifted even when the place cannot get wider; search_location then
  // stays unset.
  if (place_widens || !on_site.empty()) {
    if (place_widens) running.search_location = wider;
    // An empty list, unlike an unset one, is an override: it replaces the chosen values with none.
    running.on_site = std::vector<std::string>{};
    passes.push_back(
        Pass{.label = std::string(kWiderArea), .terms = all_terms, .overrides = running});
  }
  if (!experience_level.empty()) {
    running.experience_level = std::vector<std::string>{};
    passes.push_back(
        Pass{.label = std::string(kAnyLevel), .terms = all_terms, .overrides = running});
  }
  return passes;
}

std::string broaden_location(std::string_view location) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= location.size()) {
    const std::size_t end = std::min(location.find(',', start), location.size());
    const std::string_view part = support::text::trim(location.substr(start, end - start));
    if (!part.empty()) parts.push_back(part);
    start = end + 1;
  }
  // "Austin, Texas, United States" becomes "United States". With a single part the text comes back
  // trimmed, which plan takes as no widening; "Austin," also counts as one part.
  if (parts.size() > 1) return std::string(parts.back());
  return std::string(support::text::trim(location));
}

std::vector<std::string> related_title_variants(const std::vector<std::string>& titles,
                                                std::size_t limit) {
  SeenTitles seen;
  // The given titles count as seen, so no variant repeats one of them.
  for (const std::string& title : titles) seen.insert(support::text::trim(title));
  std::vector<std::string> result;
  const auto add = [&](std::string_view candidate) {
    const std::string spaced = support::text::collapse_spaces(candidate);
    // Removing a word may leave a loose comma or hyphen at an end: "Engineer, senior" becomes
    // "Engineer".
    const std::string_view tidy = strip_any(spaced, " -,");
    if (!tidy.empty() && seen.insert(tidy)) result.emplace_back(tidy);
  };

  // "senior software Engineer" adds "software Engineer" and then, with the last word swapped,
  // "software Developer".
  for (const std::string& title : titles) {
    const std::string_view trimmed = support::text::trim(title);
    const std::string without = support::text::remove_matches(trimmed, seniority_pattern());
    const std::string_view base = support::text::trim(without);
    if (!base.empty() && !support::text::equal_ignoring_case(base, trimmed)) add(base);

    // A title made of seniority words alone leaves base empty; its own words are used then.
    const std::vector<std::string> words = words_of(base.empty() ? trimmed : base);
    if (words.empty()) continue;
    const std::string& last = words.back();
    const std::string key = support::text::ascii_lower(last);
    const auto swap = std::find_if(kSwaps.begin(), kSwaps.end(),
                                   [&](const Swap& s) { return s.last_word == key; });
    if (swap == kSwaps.end()) continue;
    std::string stem;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) stem += words[i] + " ";
    const bool capital = last.front() >= 'A' && last.front() <= 'Z';
    for (const std::string_view replacement : swap->replacements) {
      if (replacement.empty()) continue;
      std::string word(replacement);
      if (capital) word.front() = static_cast<char>(word.front() - 'a' + 'A');
      add(stem + word);
    }
  }
  // Cut at the end, so variants of titles earlier in the input win their place.
  if (result.size() > limit) result.resize(limit);
  return result;
}

std::vector<std::string> clean_titles(const nlohmann::json& raw,
                                      const std::vector<std::string>& exclude, std::size_t limit) {
  if (!raw.is_array()) return {};
  SeenTitles seen;
  for (const std::string& title : exclude) seen.insert(support::text::trim(title));
  std::vector<std::string> result;
  for (const nlohmann::json& item : raw) {
    // Counts the titles kept, so rejected items do not use up the limit.
    if (result.size() >= limit) break;
    if (!item.is_string()) continue;
    const std::string& title = item.get_ref<const std::string&>();
    // Markup or code in a reply is no job title, and taking the letters out of it would make one.
    if (title.find_first_of("<>{}[]\\") != std::string::npos) continue;
    // Characters outside the set are dropped and the rest stays: "Nurse (RN)" becomes "Nurse RN".
    const std::string kept = support::text::remove_matches(title, kNotTitleCharacter);
    const std::string_view tidy = support::text::trim(kept);
    // Measured after cleaning, so a title stripped down to one character is refused; lengths 2 and
    // 60 themselves pass.
    const std::size_t length = support::text::length(tidy);
    if (length >= 2 && length <= 60 && seen.insert(tidy)) result.emplace_back(tidy);
  }
  return result;
}

nlohmann::ordered_json to_json(const Overrides& overrides) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  // An unset field gives no key, while one set to an empty list gives [], so a reader can tell an
  // unchanged filter from a cleared one.
  if (overrides.date_posted) out["date_posted"] = *overrides.date_posted;
  if (overrides.search_location) out["search_location"] = *overrides.search_location;
  if (overrides.on_site) out["on_site"] = *overrides.on_site;
  if (overrides.experience_level) out["experience_level"] = *overrides.experience_level;
  return out;
}

}  // namespace corvane::search::expansion
