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
  fuzz::write_input(support::product::current().USER_CONFIG_PATH, fuzz::as_text(data, size));
  const nlohmann::ordered_json overlay = settings::load_user_config();
  if (!overlay.is_object()) std::abort();  // never anything but an object
  const settings::Snapshot snapshot = settings::snapshot_of(overlay, {}, "");
  bool passed = false;
  try {
    passed = settings::validator::validate_config(*snapshot.sections);
  } catch (const Error& e) {
    // The check's refusals; anything else escaping it is a fault.
    if (e.kind != ErrorKind::kBadValue && e.kind != ErrorKind::kWrongType) throw;
  }
  // The typed values were read when the snapshot was made, without failing whatever the file
  // held; a value the check passed is read as it stands.
  if (passed && snapshot->search.switch_number != snapshot.raw("search", "switch_number")) {
    std::abort();
  }
  return 0;
}
