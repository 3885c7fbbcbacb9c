// The small files the panel and the bot share in the data folder, as a crash or another version
// may have left them: the test-mode question and the pause record, the note of the last run, the
// rewrite counts, the questions inbox and the saved answers, and the routes that show them.
#include <nlohmann/json.hpp>

#include "core/error.h"
#include "fuzz/fuzz_support.h"
#include "panel/boost.h"
#include "panel/history_api.h"
#include "panel/questions_api.h"
#include "store/answer_memory.h"
#include "store/runctl.h"

using namespace corvane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)fuzz::data_dir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  for (const char* name : {"ask.json", "answer.json", "pause.json", "last_run.json", "boost.json",
                           "questions_inbox.json", "saved_answers.json"}) {
    fuzz::write_input(fuzz::data_dir() / name, bytes);
  }
  (void)store::runctl::pending();
  (void)store::runctl::paused();
  (void)store::runctl::last_run();
  (void)panel::boost::status();
  (void)panel::boost::left("resume");
  // An answers file that cannot be read is refused with its sentence; nothing else may escape.
  try {
    (void)store::answer_memory::saved_answers();
  } catch (const Error& e) {
    if (e.kind != ErrorKind::kConfig) std::abort();
  }
  for (const panel::Reply& reply :
       {panel::history_api::daily_meter(), panel::questions_api::list_questions()}) {
    if (reply.status != 200) std::abort();  // a broken file reads as empty, never an error
  }
  return 0;
}
