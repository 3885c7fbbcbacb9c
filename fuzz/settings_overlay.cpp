// The user's settings file as it may be found (hand-edited, half-written, another version's):
// the overlay reader, the snapshot built from it, and the start-up check.
#include <nlohmann/json.hpp>

#include "core/error.h"
#include "fuzz/fuzz_support.h"
#include "settings/sections.h"
#include "settings/validator.h"
#include "support/product.h"

using namespace corvane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)fuzz::data_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::write_input(product::current().USER_CONFIG_PATH, fuzz::as_text(data, size));
  const nlohmann::ordered_json overlay = settings::load_user_config();
  if (!overlay.is_object()) std::abort();  // never anything but an object
  const settings::Snapshot snapshot = settings::snapshot_of(overlay, {}, "");
  try {
    validator::validate_config(*snapshot.sections);
  } catch (const Error& e) {
    // The check's refusals; anything else escaping it is a fault.
    if (e.kind != ErrorKind::kBadValue && e.kind != ErrorKind::kWrongType) throw;
  }
  // The reads the bot makes before the check never fail, whatever kind the file gives: each key
  // is read as the kind of its built-in default.
  for (const std::string_view section : settings::kSectionNames) {
    for (const auto& [key, fallback] : settings::defaults(section).items()) {
      if (fallback.is_string()) (void)snapshot.text_or_default(section, key);
      if (fallback.is_number_integer()) (void)snapshot.integer_or_default(section, key);
      if (fallback.is_boolean()) (void)snapshot.boolean_or_default(section, key);
    }
  }
  return 0;
}
