#include "answers/countries.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "support/text.h"

namespace corvane::answers::countries {
namespace {

struct Country {
  // The value named_in returns. Currency rows and the "united states" test in named_in repeat its
  // exact spelling, so a changed key must change there too.
  std::string key;
  std::vector<std::string> names;  // lower case; the key is one of them
  support::text::PhraseList phrases = support::text::PhraseList(names);
};

// Kept to the places job seekers name in practice; a country missing here still works as the
// user's own (its setting text is its key), it is only not recognised inside questions.
const std::vector<Country>& table() {
  // Built on the first call and kept for the life of the program. Row order is visible outside:
  // named_in reports in this order and country_of takes the first hit, so a part reading "Canada
  // or USA" gives "united states".
  static const std::vector<Country> k = {
      {"united states",
       {"united states", "united states of america", "usa", "u.s.a.", "u.s.a", "u.s.", "u.s",
        "america", "american", "new york city metropolitan area", "san francisco bay area",
        "los angeles metropolitan area"}},
      {"united kingdom",
       {"united kingdom", "uk", "u.k.", "u.k", "great britain", "britain", "british", "england",
        "scotland", "wales", "northern ireland"}},
      {"canada", {"canada", "canadian"}},
      {"australia", {"australia", "australian"}},
      {"new zealand", {"new zealand"}},
      {"india",
       {"india", "indian", "greater bengaluru area", "bengaluru", "bangalore", "mumbai", "delhi",
        "gurugram"}},
      {"germany", {"germany", "german", "deutschland"}},
      {"france", {"france", "french"}},
      {"netherlands", {"netherlands", "holland", "dutch"}},
      {"ireland", {"ireland", "irish"}},
      {"spain", {"spain", "spanish"}},
      {"italy", {"italy", "italian"}},
      {"portugal", {"portugal", "portuguese"}},
      {"belgium", {"belgium", "belgian"}},
      {"switzerland", {"switzerland", "swiss"}},
      {"austria", {"austria", "austrian"}},
      {"sweden", {"sweden", "swedish"}},
      {"norway", {"norway", "norwegian"}},
      {"denmark", {"denmark", "danish"}},
      {"finland", {"finland", "finnish"}},
      {"iceland", {"iceland"}},
      {"luxembourg", {"luxembourg"}},
      {"poland", {"poland", "polish"}},
      {"czechia", {"czechia", "czech republic", "czech"}},
      {"slovakia", {"slovakia"}},
      {"hungary", {"hungary", "hungarian"}},
      {"romania", {"romania", "romanian"}},
      {"bulgaria", {"bulgaria"}},
      {"greece", {"greece", "greek"}},
      {"croatia", {"croatia"}},
      {"serbia", {"serbia"}},
      {"slovenia", {"slovenia"}},
      {"estonia", {"estonia"}},
      {"latvia", {"latvia"}},
      {"lithuania", {"lithuania"}},
      {"malta", {"malta"}},
      {"cyprus", {"cyprus"}},
      {"ukraine", {"ukraine", "ukrainian"}},
      {"russia", {"russia", "russian"}},
      {"turkey", {"turkey", "türkiye", "turkish"}},
      {"israel", {"israel", "israeli"}},
      {"united arab emirates",
       {"united arab emirates", "uae", "u.a.e.", "emirates", "emirati", "dubai", "abu dhabi",
        "abu dhabi emirate"}},
      {"saudi arabia", {"saudi arabia", "saudi", "ksa"}},
      {"qatar", {"qatar"}},
      {"kuwait", {"kuwait"}},
      {"bahrain", {"bahrain"}},
      {"oman", {"oman"}},
      {"jordan", {"jordan"}},
      {"egypt", {"egypt"}},
      {"morocco", {"morocco"}},
      {"nigeria", {"nigeria", "nigerian"}},
      {"kenya", {"kenya"}},
      {"ghana", {"ghana"}},
      {"south africa", {"south africa", "south african"}},
      {"pakistan", {"pakistan", "pakistani"}},
      {"bangladesh", {"bangladesh"}},
      {"sri lanka", {"sri lanka"}},
      {"nepal", {"nepal"}},
      {"china", {"china", "chinese", "prc"}},
      {"hong kong", {"hong kong"}},
      {"taiwan", {"taiwan"}},
      {"japan", {"japan", "japanese"}},
      {"south korea", {"south korea", "korea", "korean"}},
      {"singapore", {"singapore", "singaporean"}},
      {"malaysia", {"malaysia", "malaysian"}},
      {"indonesia", {"indonesia"}},
      {"philippines", {"philippines", "filipino"}},
      {"thailand", {"thailand"}},
      {"vietnam", {"vietnam", "viet nam"}},
      {"mexico", {"mexico", "mexican"}},
      {"brazil", {"brazil", "brazilian"}},
      {"argentina", {"argentina"}},
      {"chile", {"chile"}},
      {"colombia", {"colombia"}},
      {"peru", {"peru"}},
      {"costa rica", {"costa rica"}},
      {"uruguay", {"uruguay"}},
      // Unions and regions: a right to work there is not the right to work in one country.
      {"european union",
       {"european union", "eu", "e.u.", "eea", "european economic area", "schengen", "europe",
        "european"}},
      {"north america", {"north america"}},
      {"latin america", {"latin america", "south america", "central america"}},
      {"asia", {"asia", "apac", "asia pacific"}},
      {"middle east", {"middle east", "gcc", "emea"}},
  };
  return k;
}

// One way of writing an amount's currency, with the keys of the countries it may stand for. As in
// Country, names must be declared before phrases, which is built from it.
struct Currency {
  std::vector<std::string> names;
  std::vector<std::string> countries;
  support::text::PhraseList phrases = support::text::PhraseList(names);
};

// Keys of the places that fit the euro row. "european union" is among them, so a home given as the
// union itself also accepts euros.
const std::vector<std::string>& euro_area() {
  static const std::vector<std::string> k = {
      "european union", "germany",  "france",  "netherlands", "ireland",    "spain",
      "italy",          "portugal", "belgium", "austria",     "finland",    "slovakia",
      "slovenia",       "estonia",  "latvia",  "lithuania",   "luxembourg", "malta",
      "cyprus",         "greece",   "croatia"};
  return k;
}

// An ambiguous name has a row of its own listing every country it may mean, while a precise code
// lists fewer: "$" fits a Canadian home, "usd" does not. Adding a country that shares a symbol
// means extending the shared row as well as adding its code.
const std::vector<Currency>& currencies() {
  static const std::vector<Currency> k = {
      {{"usd", "us$", "us dollar", "us dollars", "u.s. dollars"}, {"united states"}},
      {{"$", "dollar", "dollars"},
       {"united states", "canada", "australia", "new zealand", "singapore", "hong kong", "taiwan"}},
      {{"cad", "c$"}, {"canada"}},
      {{"aud", "a$"}, {"australia"}},
      {{"nzd"}, {"new zealand"}},
      {{"sgd", "s$"}, {"singapore"}},
      {{"hkd", "hk$"}, {"hong kong"}},
      {{"twd"}, {"taiwan"}},
      {{"eur", "euro", "euros", "€"}, euro_area()},
      {{"gbp", "£", "pound", "pounds", "sterling"}, {"united kingdom"}},
      {{"inr", "₹"}, {"india"}},
      {{"rupee", "rupees", "rs", "rs."}, {"india", "pakistan", "sri lanka", "nepal"}},
      {{"pkr"}, {"pakistan"}},
      {{"lkr"}, {"sri lanka"}},
      {{"npr"}, {"nepal"}},
      {{"chf", "swiss franc", "swiss francs"}, {"switzerland"}},
      {{"jpy", "yen"}, {"japan"}},
      {{"¥"}, {"japan", "china"}},
      {{"cny", "rmb", "yuan"}, {"china"}},
      {{"krw"}, {"south korea"}},
      {{"aed", "dirham", "dirhams"}, {"united arab emirates"}},
      {{"sar", "riyal", "riyals"}, {"saudi arabia", "qatar"}},
      {{"qar"}, {"qatar"}},
      {{"sek"}, {"sweden"}},
      {{"nok"}, {"norway"}},
      {{"dkk"}, {"denmark"}},
      {{"krona", "kronor", "krone", "kroner"}, {"sweden", "norway", "denmark", "iceland"}},
      {{"pln", "zloty", "złoty", "zł"}, {"poland"}},
      {{"czk", "koruna"}, {"czechia"}},
      {{"huf", "forint"}, {"hungary"}},
      {{"ron"}, {"romania"}},
      {{"brl", "r$"}, {"brazil"}},
      {{"mxn", "peso", "pesos"},
       {"mexico", "argentina", "chile", "colombia", "philippines", "uruguay"}},
      {{"zar", "rand"}, {"south africa"}},
      {{"ils", "nis", "shekel", "shekels"}, {"israel"}},
      {{"egp"}, {"egypt"}},
      {{"ngn", "naira"}, {"nigeria"}},
      {{"kes"}, {"kenya"}},
      {{"myr", "ringgit"}, {"malaysia"}},
      {{"idr", "rupiah"}, {"indonesia"}},
      {{"thb", "baht"}, {"thailand"}},
      {{"vnd"}, {"vietnam"}},
      {{"uah", "hryvnia"}, {"ukraine"}},
      {{"rub", "ruble", "rubles", "rouble", "roubles"}, {"russia"}},
  };
  return k;
}

// Every name of every entry as one list: most texts name none, and one scan tells.
template <class Entries>
support::text::PhraseList every_name_of(const Entries& entries) {
  // Needs only a names vector in each entry, which is why one template serves both tables.
  std::vector<std::string> all;
  for (const auto& entry : entries) all.insert(all.end(), entry.names.begin(), entry.names.end());
  return support::text::PhraseList(all);
}

bool is_word_byte(char c) {
  // std::isalnum is undefined for negative values other than EOF, and a plain char may be
  // negative. Bytes from 0x80 up belong to multi-byte UTF-8 characters and count as part of a
  // word, so "US" directly after an accented letter is not a whole word.
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || u >= 0x80;
}

// "US" in capitals as a whole word: in lower case it is the pronoun ("work for us").
bool names_us_in_capitals(std::string_view text) {
  for (std::size_t at = text.find("US"); at != std::string_view::npos;
       at = text.find("US", at + 1)) {
    // The tests for the start and end of the text come first, so no byte outside it is read.
    // "US-based" passes; "BUS" fails at its start, and "USA" fails at its end but is found through
    // the table's "usa".
    const bool starts = at == 0 || !is_word_byte(text[at - 1]);
    const bool ends = at + 2 == text.size() || !is_word_byte(text[at + 2]);
    if (starts && ends) return true;
  }
  return false;
}

// Regions whose names hold another country's name: read as the country they lie in.
constexpr std::pair<std::string_view, std::string_view> kShadowed[] = {
    {"british columbia", "canada"},  {"new south wales", "australia"},
    {"new mexico", "united states"}, {"new england", "united states"},
    {"indian ocean", "ocean"},       {"papua new guinea", "png"},
    {"american samoa", "samoa"},
};

// Returns the text in ASCII lower case with each shadowed region replaced. "Remote, New England"
// becomes "remote, united states"; left alone, its "england" would name the United Kingdom.
// Replacements such as "ocean" and "png" match no table name, so those regions name no country.
std::string without_shadowed(std::string_view text) {
  std::string lowered = support::text::ascii_lower(text);
  for (const auto& [region, country] : kShadowed) {
    // The search resumes behind the inserted text, using the replacement's length because the
    // string may have grown or shrunk: "new mexico" has 10 bytes, "united states" 13.
    for (std::size_t at = lowered.find(region); at != std::string::npos;
         at = lowered.find(region, at + country.size())) {
      lowered.replace(at, region.size(), country);
    }
  }
  return lowered;
}

}  // namespace

// Each row is tested once and adds its key at most once, however many of its names occur. A text
// can name several: "UK or EU" gives "united kingdom" and "european union".
std::vector<std::string> named_in(std::string_view text) {
  // Repaired once here: every country's names are matched against it, and a text with a bad
  // byte would otherwise be repaired again for each of them.
  const std::string plain = support::text::to_valid_utf8(without_shadowed(text));
  static const support::text::PhraseList any_country = every_name_of(table());
  const bool names_some = any_country.found_in(plain);
  std::vector<std::string> found;
  for (const Country& c : table()) {
    // The capitals test stands outside the names_some gate because the table has no bare "us":
    // "Can you work in the US?" leaves names_some false and still has to give "united states". It
    // reads the original text, as plain has lost its capitals.
    const bool named = (names_some && c.phrases.found_in(plain)) ||
                       (c.key == "united states" && names_us_in_capitals(text));
    if (named) found.push_back(c.key);
  }
  return found;
}

std::optional<std::string> country_of(std::string_view place) {
  // Places are written from the small to the large ("Vancouver, British Columbia, Canada"), so
  // the last part that names a country decides.
  std::string_view rest = place;
  while (!rest.empty()) {
    // For "Berlin, Germany (Remote, Hybrid)" the part " Hybrid)" names nothing, so the next one, "
    // Germany (Remote", gives "germany".
    const std::size_t comma = rest.rfind(',');
    const std::string_view part = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
    // When one part names several countries, table order decides, not their order in the text.
    if (const auto named = named_in(part); !named.empty()) return named.front();
    // Without this exit the loop would never end: substr(0, npos) returns the whole of rest again.
    if (comma == std::string_view::npos) break;
    rest = rest.substr(0, comma);
  }
  return std::nullopt;
}

std::optional<std::string> without_dialling_code(std::string_view phone,
                                                 const std::optional<std::string>& home) {
  static const std::vector<std::pair<std::string_view, std::string_view>> kCodes = {
      {"united states", "1"},
      {"canada", "1"},
      {"united kingdom", "44"},
      {"australia", "61"},
      {"new zealand", "64"},
      {"india", "91"},
      {"germany", "49"},
      {"france", "33"},
      {"netherlands", "31"},
      {"ireland", "353"},
      {"spain", "34"},
      {"italy", "39"},
      {"portugal", "351"},
      {"belgium", "32"},
      {"switzerland", "41"},
      {"austria", "43"},
      {"sweden", "46"},
      {"norway", "47"},
      {"denmark", "45"},
      {"finland", "358"},
      {"poland", "48"},
      {"singapore", "65"},
      {"united arab emirates", "971"},
      {"pakistan", "92"},
      {"philippines", "63"},
      {"brazil", "55"},
      {"mexico", "52"},
      {"south africa", "27"},
      {"nigeria", "234"},
      {"japan", "81"},
      {"china", "86"}};
  const std::string_view trimmed = support::text::trim(phone);
  std::string digits;
  for (const char c : trimmed) {
    if (std::isdigit(static_cast<unsigned char>(c))) digits.push_back(c);
  }
  if (digits.empty()) return std::nullopt;
  const bool international = trimmed.starts_with("+") || trimmed.starts_with("00");
  if (!international) return digits;
  if (trimmed.starts_with("00")) digits.erase(0, 2);
  if (!home) return std::nullopt;
  for (const auto& [country, code] : kCodes) {
    if (country == *home && digits.starts_with(code) && digits.size() > code.size()) {
      return digits.substr(code.size());
    }
  }
  return std::nullopt;
}

// Goes through every currency row the text matches and stops at the first that does not list home.
// One misfit is enough, even when another matched row would accept home.
bool currency_fits(std::string_view text, const std::optional<std::string>& home) {
  static const support::text::PhraseList any_currency = every_name_of(currencies());
  const std::string valid = support::text::to_valid_utf8(text);
  if (!any_currency.found_in(valid)) return true;
  for (const Currency& c : currencies()) {
    if (!c.phrases.found_in(valid)) continue;
    // For "US dollars" and a home of "canada", the row with "us dollars" lists only "united
    // states" and gives false, although the shared "dollars" row lists Canada. An unset home fails
    // at the first matched row.
    if (!home || std::ranges::find(c.countries, *home) == c.countries.end()) return false;
  }
  return true;
}

}  // namespace corvane::answers::countries
