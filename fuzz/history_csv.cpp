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
    try {
      const auto table = store::history::parse_rows(std::string(bytes), drop_partial);
      for (const auto& row : table.rows) {
        if (row.empty()) std::abort();  // blank lines are skipped, never a row
        if (row.size() != table.rows.front().size()) std::abort();  // as many cells as named
      }
      // Lines named once each, in file order, and only lines the text has.
      for (std::size_t k = 0; k < table.bad_lines.size(); ++k) {
        if (table.bad_lines[k] == 0 || (k > 0 && table.bad_lines[k] <= table.bad_lines[k - 1]))
          std::abort();
        if (table.bad_lines[k] > static_cast<std::uint64_t>(bytes.size()) + 1) std::abort();
      }
    } catch (const Error& e) {
      if (e.kind != ErrorKind::kIo) throw;  // a first line that names no columns
    }
  }
  fuzz::write_input(history_file(), bytes);
  try {
    const auto rows =
        store::history::read_rows_keeping(history_file(), true, {"Job ID", "Date Applied"});
    const auto all = store::history::read_rows(history_file(), true);
    if (rows.rows.size() != all.rows.size() || rows.bad_lines != all.bad_lines) std::abort();
  } catch (const Error& e) {
    if (e.kind != ErrorKind::kIo) throw;
  }
  bot::records::AppliedHistory applied;
  try {
    applied = bot::records::read_applied(config());
  } catch (const Error& e) {
    if (e.kind != ErrorKind::kIo) throw;  // the run stops: no history to go by
    return 0;
  }
  // Every application read back is of a job the file holds.
  for (const auto& past : applied.past) {
    if (!applied.ids.contains(past.job_id)) std::abort();
  }
  return 0;
}
