// GET /applied-jobs on a history of 50,000 rows: the whole file read, parsed and turned into the
// page's JSON, as one request of the history page does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "panel/history_api.h"
#include "store/history.h"
#include "support/product.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane;

// A data folder holding a realistic 50,000-row applied history; removed at exit.
const fs::path& history_folder() {
  static const fs::path dir = [] {
    char name[] = "/tmp/corvane-bench-XXXXXX";
    const fs::path made = mkdtemp(name);
    fs::create_directories(made / "all excels");
    std::ofstream out(made / "all excels" / "all_applied_applications_history.csv",
                      std::ios::binary);
    out << store::history::csv_row(store::history::applied_header());
    for (int i = 0; i < 50'000; ++i) {
      store::history::AppliedJob job{
          .job_id = std::to_string(4'000'000'000LL + i),
          .title = "Senior Data Engineer, Platform",
          .company = "Acme Analytics",
          .work_location = "Dubai, United Arab Emirates",
          .work_style = "Hybrid",
          .description = std::string(1500, 'x'),
          .hr_name = "Jane Doe",
          .hr_link = "https://www.linkedin.com/in/jane",
          .date_applied = "2026-12-01 10:00:00",
          .job_link = "https://www.linkedin.com/jobs/view/" + std::to_string(i),
          .application_link = i % 3 ? "Easy Applied" : "https://jobs.example/"};
      out << store::history::csv_row(store::history::applied_row(job));
    }
    std::atexit([] { fs::remove_all(history_folder()); });
    return made;
  }();
  return dir;
}

void BM_ListAppliedJobs50k(benchmark::State& state) {
  support::product::Info info;
  info.DATA_DIR = history_folder();
  info.RESOURCE_DIR = info.DATA_DIR;
  support::product::set_for_test(info);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto reply = panel::history_api::list_applied();
    bytes = reply.body.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ListAppliedJobs50k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
