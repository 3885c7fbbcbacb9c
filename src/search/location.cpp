#include "search/location.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <nlohmann/json.hpp>
#include <set>

#include "support/http.h"
#include "support/product.h"
#include "support/text.h"

namespace corvane::search::location {
namespace {

constexpr std::size_t kMaxPageBytes = 200'000;

// LinkedIn answers a non-browser agent with a sign-in wall instead of the search page.
constexpr std::string_view kBrowserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/140.0 Safari/537.36";

// The page title reads like "1,234 Software Engineer Jobs in Berlin, Germany (56 new)" or
// "... Jobs in Berlin | LinkedIn"; the place ends at the count, the bar or the title's end.
constexpr std::string_view kTitlePattern =
    R"re(<title>[^<]*?\bjobs in (.+?)(?:\s*\(|\s*\||</title>))re";

// Words that say what kind of area a name is, not which one.
constexpr std::array<std::string_view, 6> kFillerWords = {"the",    "area",    "city",
                                                          "region", "greater", "metropolitan"};

std::string_view strip(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

// The runs of a-z in the lower-cased text that are longer than two letters and not fillers.
std::set<std::string> words_of(std::string_view place) {
  const std::string lower = support::text::ascii_lower(place);
  std::set<std::string> words;
  std::size_t i = 0;
  while (i < lower.size()) {
    if (lower[i] < 'a' || lower[i] > 'z') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < lower.size() && lower[i] >= 'a' && lower[i] <= 'z') ++i;
    std::string word = lower.substr(start, i - start);
    const bool filler =
        std::find(kFillerWords.begin(), kFillerWords.end(), word) != kFillerWords.end();
    if (word.size() > 2 && !filler) words.insert(std::move(word));
  }
  return words;
}

std::string sorted_letters(std::string word) {
  std::sort(word.begin(), word.end());
  return word;
}

}  // namespace

std::string normalize(std::string_view text) {
  const std::string spaced = support::text::collapse_spaces(text);
  // Commas go after the spaces, and spaces they uncover stay: "London ," keeps "London ".
  const std::string_view tidy = strip(strip(spaced, ' '), ',');
  const std::string lower = support::text::ascii_lower(tidy);
  for (const auto& [shorthand, place] : ALIASES) {
    if (lower == shorthand) return std::string(place);
  }
  return std::string(tidy);
}

std::optional<std::string> linkedin_name(std::string_view text, std::chrono::milliseconds timeout) {
  const std::string_view place = support::text::trim(text);
  if (place.empty()) return std::nullopt;
  // The answer only informs the panel; every failure means "unknown", never an error.
  try {
    const support::http::Response response = support::http::request({
        .url = support::product::linkedin_url() +
               "/jobs/search?location=" + support::http::percent_encode(place),
        .headers = {"Accept-Language: en-US,en;q=0.9"},
        .timeout = timeout,
        .connect_timeout = timeout,
        .max_bytes = kMaxPageBytes,
        .user_agent = std::string(kBrowserAgent),
    });
    if (response.status >= 400) return std::nullopt;
    // The cap may cut a character in two; the cut end reads as U+FFFD.
    const std::optional<std::string> name =
        support::text::first_group(support::text::to_valid_utf8(response.body), kTitlePattern);
    if (!name) return std::nullopt;
    const std::string_view trimmed = support::text::trim(*name);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool looks_related(std::string_view asked, std::string_view got) {
  const std::string_view a = support::text::trim(asked);
  const std::string_view g = support::text::trim(got);
  if (a.empty() || g.empty()) return false;
  if (support::text::contains_ignoring_case(a, g) || support::text::contains_ignoring_case(g, a))
    return true;
  const std::set<std::string> asked_words = words_of(a);
  const std::set<std::string> got_words = words_of(g);
  for (const std::string& word : asked_words) {
    if (got_words.count(word) > 0) return true;
  }
  // A transposition typo ("untied" for "united") keeps the letters and the length.
  for (const std::string& x : asked_words) {
    for (const std::string& y : got_words) {
      if (x.size() >= 4 && x.size() == y.size() && sorted_letters(x) == sorted_letters(y)) {
        return true;
      }
    }
  }
  return false;
}

Resolution check(std::string_view text) {
  return check(text, [](std::string_view place) { return linkedin_name(place); });
}

Resolution check(std::string_view text, const Lookup& lookup) {
  Resolution r{.search = normalize(text)};
  try {
    r.linkedin = lookup(r.search);
  } catch (const std::exception&) {
    r.linkedin = std::nullopt;  // a failed look-up must not block saving
  }
  // A blank name names no place: it is treated as unknown rather than as a mismatch.
  if (r.linkedin && support::text::trim(*r.linkedin).empty()) r.linkedin = std::nullopt;
  r.ok = !r.linkedin || looks_related(r.search, *r.linkedin);
  // LinkedIn's name is stored only when it adds something: "London" becomes
  // "London, England, United Kingdom", but "Berlin, Germany" is not cut down to "Berlin".
  const bool adds = r.linkedin && !support::text::contains_ignoring_case(r.search, *r.linkedin);
  r.save = r.ok && adds ? *r.linkedin : r.search;
  return r;
}

nlohmann::ordered_json to_json(const Resolution& resolution) {
  nlohmann::ordered_json out;
  out["search"] = resolution.search;
  out["linkedin"] = resolution.linkedin ? nlohmann::ordered_json(*resolution.linkedin) : nullptr;
  out["ok"] = resolution.ok;
  out["save"] = resolution.save;
  return out;
}

}  // namespace corvane::search::location
