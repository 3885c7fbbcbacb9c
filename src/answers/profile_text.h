#pragma once
// answers/profile_text.h: the facts the user's own texts (the résumé profile and the summary)
// state in words, which no single setting holds: years in a field or with a skill, and how well
// they speak a language. Each reader answers only what the text states plainly; two figures for
// the same thing, or a figure that is only an estimate ("almost 5 years"), give nothing.
// State: none. Threads: any.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::answers::profile_text {

// The field or skill an experience question names ("data engineering" of "How many years of
// data engineering experience do you have?", "python" of "Years of experience with Python"),
// lower case; nullopt when it asks for experience in general ("years of work experience").
std::optional<std::string> field_asked(std::string_view label);

// The whole years the text states for `field` ("7 years of data engineering", "Data
// engineering (7 years)", "five years' experience with Python and Go"), as text; nullopt when the
// text states none, two different figures, or only an estimate.
std::optional<std::string> years_in(std::string_view own_text, std::string_view field);

// How well someone speaks a language, on LinkedIn's five-level scale.
enum class Level { kElementary, kLimited, kProfessional, kFull, kNative };

// The level the text states for `language` ("Fluent in Spanish", "German (basic)", "native
// French speaker"): the level word nearest to the language's name in its clause; nullopt when
// the text names the language without a level, two levels as near, or a negated one.
std::optional<Level> language_level(std::string_view own_text, std::string_view language);

// The option that carries `level`, on LinkedIn's scale ("Full professional proficiency") or a
// common one ("Fluent", "Conversational", "Beginner"); nullopt when none carries it alone.
std::optional<std::size_t> level_option(Level level, const std::vector<std::string>& options);

// The option of a range list ("0-2 years", "3 to 5", "10+", "More than 10 years", "Less than
// 1") that holds `years`; nullopt when none does, or more than one (a shared bound).
std::optional<std::size_t> range_option(double years, const std::vector<std::string>& options);

}  // namespace corvane::answers::profile_text
