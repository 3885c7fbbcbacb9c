// The applied and failed history files, as a spreadsheet may have saved them: the row reader,
// the column-selective reader the panel uses, and the bot's set of applied job ids.
#include <nlohmann/json.hpp>

#include "bot/records.h"
#include "bot/run_state.h"
#include "core/error.h"
#include "fuzz/fuzz_support.h"
#include "settings/sections.h"
#include "store/history.h"

namespace {

using namespace corvane;

const std::filesystem::path& history_file() {
  static const std::filesystem::path file = fuzz::data_dir() / "history.csv";
  return file;
}

// The settings that name the history file, read once.
settings::Snapshot& config() {
  static settings::Snapshot k;
  return k;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const nlohmann::ordered_json overlay = {{"settings", {{"file_name", history_file().string()}}}};
  config() = settings::snapshot_of(overlay, {}, "");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  for (const bool drop_partial : {false, true}) {
    for (const auto& row : store::history::parse_rows(std::string(bytes), drop_partial)) {
      if (row.empty()) std::abort();  // blank lines are skipped, never a row
    }
  }
  fuzz::write_input(history_file(), bytes);
  try {
    const auto rows =
        store::history::read_rows_keeping(history_file(), true, {"Job ID", "Date Applied"});
    const auto all = store::history::read_rows(history_file(), true);
    if (rows.size() != all.size()) std::abort();
  } catch (const Error& e) {
    if (e.kind != ErrorKind::kIo) throw;
  }
  const auto applied = bot::records::read_applied(config());
  // Every application read back is of a job the file holds.
  for (const auto& past : applied.past) {
    if (!applied.ids.contains(past.job_id)) std::abort();
  }
  return 0;
}
