// What the settings page posts to /api/config, and the question routes' bodies: every body is
// parsed, converted field by field or refused with a reason, and never leaves a broken file.
#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "panel/questions_api.h"
#include "panel/settings_api.h"
#include "support/json_file.h"
#include "support/product.h"

using namespace corvane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)fuzz::data_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(fuzz::as_text(data, size));
  const panel::Reply reply = panel::settings_api::save_config(body);
  // 409: a body carrying a revision the panel never showed, with a field in it.
  if (reply.status != 200 && reply.status != 400 && reply.status != 409 && reply.status != 500)
    std::abort();
  // Saved or refused, the file is one JSON object.
  const auto path = support::product::current().USER_CONFIG_PATH;
  if (std::filesystem::exists(path) && !support::json_file::read_object(path).is_object())
    std::abort();
  for (const panel::Reply& r :
       {panel::questions_api::answer_question(body), panel::questions_api::forget_question(body)}) {
    if (r.status != 200 && r.status != 400 && r.status != 404 && r.status != 500) std::abort();
  }
  return 0;
}
