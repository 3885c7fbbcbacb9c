// GET /applied-jobs on a history of 50,000 rows (about 87 MB): the first request, a warm one, one
// after the bot appended 100 rows, and one after a date stamp rewrote the file; beside them the
// time Python's csv module takes to read the same file (a Python panel's floor). Then what the
// history page asks for: its newest hundred rows, a search, another sort, the chart's 90 days.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "fixtures/long_history.h"
#include "panel/history_api.h"
#include "panel/history_view.h"
#include "store/history.h"
#include "support/product.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane;

// A data folder holding a realistic 50,000-row applied history; removed at exit.
const fs::path& history_folder() {
  static const fs::path dir = [] {
    char name[] = "/tmp/corvane-bench-XXXXXX";
    fs::path made = mkdtemp(name);
    fixtures::write_long_history(made, 50'000);
    // On disk before anything is timed: the kernel's write-back of 87 MB would slow the first
    // request by half.
    ::sync();
    std::atexit([] { fs::remove_all(history_folder()); });
    return made;
  }();
  return dir;
}

fs::path history_file() {
  return history_folder() / "all excels" / "all_applied_applications_history.csv";
}

void use_history_folder() {
  support::product::Info info;
  info.DATA_DIR = history_folder();
  info.RESOURCE_DIR = info.DATA_DIR;
  support::product::set_for_test(info);
}

std::size_t list() {
  const auto reply = panel::history_api::list_applied();
  if (reply.status != 200) std::abort();
  return reply.body.size();
}

// Registered first: the panel's first request after it started.
void BM_FirstRequest(benchmark::State& state) {
  use_history_folder();
  for (auto _ : state) benchmark::DoNotOptimize(list());
}
BENCHMARK(BM_FirstRequest)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WarmRequest(benchmark::State& state) {
  use_history_folder();
  (void)list();
  std::size_t bytes = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bytes = list());
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WarmRequest)->Unit(benchmark::kMillisecond);

void BM_After100AppendedRows(benchmark::State& state) {
  use_history_folder();
  (void)list();
  int next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 100; ++i) {
      store::history::append_row(
          history_file(), store::history::applied_header(),
          store::history::applied_row({.job_id = std::to_string(5'000'000'000LL + next++),
                                       .title = "Data Engineer",
                                       .company = "Acme Analytics",
                                       .description = std::string(1500, 'y'),
                                       .date_applied = "2026-12-17 10:00:00",
                                       .application_link = "Easy Applied"}));
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(list());
  }
}
BENCHMARK(BM_After100AppendedRows)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AfterADateStamp(benchmark::State& state) {
  use_history_folder();
  (void)list();
  for (auto _ : state) {
    state.PauseTiming();
    if (panel::history_api::stamp_applied("4000000007").status != 200) std::abort();
    state.ResumeTiming();
    benchmark::DoNotOptimize(list());
  }
}
BENCHMARK(BM_AfterADateStamp)->Unit(benchmark::kMillisecond)->Iterations(3);

// One of the history page's views answered again and again, the rows already read; `ask` gets
// the iteration's number.
void time_view(benchmark::State& state, const std::function<panel::Reply(int)>& ask) {
  use_history_folder();
  (void)list();
  int iteration = 0;
  for (auto _ : state) {
    const panel::Reply reply = ask(iteration++);
    if (reply.status != 200) std::abort();
    benchmark::DoNotOptimize(reply.body.size());
  }
}

// What the history page asks for first: the newest hundred rows.
void BM_PageOfNewestRows(benchmark::State& state) {
  time_view(state, [](int) { return panel::history_view::rows_page({}); });
}
BENCHMARK(BM_PageOfNewestRows)->Unit(benchmark::kMillisecond);

// A search typed into the page: every row's title and company looked through.
void BM_PageOfASearch(benchmark::State& state) {
  time_view(state, [](int) { return panel::history_view::rows_page({.words = "globex"}); });
}
BENCHMARK(BM_PageOfASearch)->Unit(benchmark::kMillisecond);

// Another sort each time: the whole order is built again for the new key.
void BM_PageSortedByAnotherKey(benchmark::State& state) {
  time_view(state, [](int i) {
    return panel::history_view::rows_page({.sort = i % 2 ? "Company" : "Title"});
  });
}
BENCHMARK(BM_PageSortedByAnotherKey)->Unit(benchmark::kMillisecond);

// The chart's 90 days.
void BM_DaysOfTheChart(benchmark::State& state) {
  time_view(state, [](int) { return panel::history_view::activity_by_day(""); });
}
BENCHMARK(BM_DaysOfTheChart)->Unit(benchmark::kMillisecond);

// Python's csv module reading the same file: the floor of a panel written in Python.
void BM_PythonCsvReadsTheFile(benchmark::State& state) {
  const std::string command =
      "python3 -c 'import csv,sys; csv.field_size_limit(10**7); "
      "n=sum(1 for _ in csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\")))' '" +
      history_file().string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("python3 could not read the file");
  }
}
BENCHMARK(BM_PythonCsvReadsTheFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
