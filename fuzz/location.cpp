// A typed place and the countries and currencies a text names.
#include "search/location.h"

#include "answers/countries.h"
#include "fuzz/fuzz_support.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view place = fuzz::as_text(data, size);
  (void)search::location::normalize(place);
  (void)answers::countries::named_in(place);
  const auto country = answers::countries::country_of(place);
  (void)answers::countries::currency_fits(place, country);
  (void)answers::countries::currency_fits(place, std::nullopt);
  return 0;
}
