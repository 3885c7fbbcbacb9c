#pragma once
// search/location.h: what LinkedIn really searches for a typed place. normalize() swaps known
// shorthands for the full area name offline; check() also asks LinkedIn's public job-search page
// which place it will use, so the panel can show it, warn when it does not resemble the typed
// text, and store a better value.
// State: none (the LinkedIn base address is read from CORVANE_LINKEDIN_URL at each look-up).
// Threads: any.

#include <array>
#include <chrono>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvane::search::location {

// Lower-case shorthand -> the place name sent instead.
inline constexpr auto ALIASES = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"nyc", "New York City Metropolitan Area"},
    {"ny", "New York City Metropolitan Area"},
    {"new york city", "New York City Metropolitan Area"},
    {"new york", "New York City Metropolitan Area"},
    {"manhattan", "New York City Metropolitan Area"},
    {"sf", "San Francisco Bay Area"},
    {"bay area", "San Francisco Bay Area"},
    {"san francisco", "San Francisco Bay Area"},
    {"la", "Los Angeles Metropolitan Area"},
    {"uk", "United Kingdom"},
    {"u.k.", "United Kingdom"},
    {"gb", "United Kingdom"},
    {"great britain", "United Kingdom"},
    {"britain", "United Kingdom"},
    {"england", "United Kingdom"},
    {"us", "United States"},
    {"u.s.", "United States"},
    {"usa", "United States"},
    {"u.s.a.", "United States"},
    {"america", "United States"},
    {"united states of america", "United States"},
    {"uae", "United Arab Emirates"},
    {"u.a.e.", "United Arab Emirates"},
    {"emirates", "United Arab Emirates"},
    {"ksa", "Saudi Arabia"},
    {"saudi", "Saudi Arabia"},
    {"bangalore", "Greater Bengaluru Area"},
    {"bengaluru", "Greater Bengaluru Area"},
    {"blr", "Greater Bengaluru Area"},
    {"bombay", "Mumbai"},
    {"new delhi", "Delhi"},
    {"ncr", "Delhi"},
    {"gurgaon", "Gurugram"},
    {"dxb", "Dubai"},
    {"abu dhabi", "Abu Dhabi Emirate"},
});

// What check() learnt about a typed place.
struct Resolution {
  std::string search;                   // the normalised text: what the bot sends
  std::optional<std::string> linkedin;  // the place LinkedIn says it searches; nullopt if unknown
  bool ok = true;    // false only when LinkedIn named a place unlike the one asked for
  std::string save;  // the value to store as search_location
};

// The text tidied (white space runs become one space, trimmed, then commas stripped from both
// ends) and, when its lower-case form is a shorthand of ALIASES, swapped for the full name.
std::string normalize(std::string_view text);

// The place LinkedIn's public job search uses for `text`: one GET of /jobs/search?location=...
// under CORVANE_LINKEDIN_URL (default https://www.linkedin.com), reading at most 200,000 bytes
// within `timeout`. nullopt for blank text, any network or HTTP error, or a page whose title
// names no place. Never throws.
std::optional<std::string> linkedin_name(
    std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(8));

// Whether `got` plausibly names the place `asked` names: one contains the other (ignoring
// case), they share a word of three or more letters that is not a filler such as "area", or a
// word of one is a same-length (four or more) reordering of a word of the other ("untied").
bool looks_related(std::string_view asked, std::string_view got);

using Lookup = std::function<std::optional<std::string>(std::string_view)>;

// The resolution of `text`, asking `lookup` (linkedin_name by default) what LinkedIn searches.
// A failed look-up never blocks saving: it gives ok and the normalised text to save.
Resolution check(std::string_view text);
Resolution check(std::string_view text, const Lookup& lookup);

// {"search", "linkedin", "ok", "save"} in that order; linkedin is null when unknown.
nlohmann::ordered_json to_json(const Resolution& resolution);

}  // namespace corvane::search::location
