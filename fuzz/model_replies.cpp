// What a language model answers, which no one controls: the bot's JSON reading, the rewrite
// replies with their cleaning, and the profile read from a résumé with its mapping to settings.
#include <nlohmann/json.hpp>

#include "ai/client.h"
#include "core/error.h"
#include "fuzz/fuzz_support.h"
#include "panel/boost.h"
#include "panel/resume_upload.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply = fuzz::as_text(data, size);
  (void)ai::convert_to_json(reply);
  try {
    const auto resume = panel::boost::parse_reply(reply, {"resume"});
    (void)panel::boost::clean_resume(resume).dump();
  } catch (const Error& e) {
    if (e.kind != ErrorKind::kLlm) throw;
  }
  try {
    const auto profile = panel::boost::parse_reply(reply, {"headline"});
    (void)panel::boost::clean_linkedin(profile).dump();
  } catch (const Error& e) {
    if (e.kind != ErrorKind::kLlm) throw;
  }
  try {
    const auto profile = panel::resume_upload::profile_of_reply(reply);
    // The update must be writable as the settings file is written.
    (void)panel::resume_upload::profile_to_config(profile).dump();
  } catch (const Error& e) {
    if (e.kind != ErrorKind::kLlm) throw;
  }
  return 0;
}
