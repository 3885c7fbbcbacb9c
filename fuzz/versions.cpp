// The service's /version reply and the comparison of version texts.
#include "fuzz/fuzz_support.h"
#include "panel/updater.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  (void)panel::updater::release_of(bytes, "https://example.invalid");
  const auto at = bytes.find('\n');
  const std::string_view latest = bytes.substr(0, at);
  const std::string_view current = at == std::string_view::npos ? "" : bytes.substr(at + 1);
  // Never newer both ways, and never newer than itself.
  if (panel::updater::is_newer(latest, current) && panel::updater::is_newer(current, latest)) {
    std::abort();
  }
  if (panel::updater::is_newer(latest, latest)) std::abort();
  return 0;
}
