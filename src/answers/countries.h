#pragma once
// answers/countries.h: which countries, unions and currencies a question names, so an answer
// that only holds for the user's own country is never given about another one. Names are
// whole words in their usual spellings, short forms and adjectives ("U.S.", "the UK",
// "Canadian"); the upper-case "US" counts, the pronoun "us" does not.
// State: none (constant tables). Threads: any.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::answers::countries {

// The canonical keys ("united states", "european union") of every country, union or region the
// text names, in table order, each once.
std::vector<std::string> named_in(std::string_view text);

// The first country or union `place` names ("Berlin, Germany" gives "germany"), or nullopt.
std::optional<std::string> country_of(std::string_view place);

// Whether every currency `text` names is one `home` pays in. True when it names none; false when
// it names one and `home` is unknown.
bool currency_fits(std::string_view text, const std::optional<std::string>& home);

// `phone` without the dialling code of `home` ("+44 20 7946 0958" gives "2079460958"), digits
// only; a number without a leading "+" or "00" is taken to be without one already. nullopt when
// the number starts with another country's code, or `home` is unknown and it starts with one.
std::optional<std::string> without_dialling_code(std::string_view phone,
                                                 const std::optional<std::string>& home);

}  // namespace corvane::answers::countries
