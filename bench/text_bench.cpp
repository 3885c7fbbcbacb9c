// find_bad_word over a job description the size of a long posting, with a phrase list the size
// of a generous bad-words setting: every phrase misses, so each one is tried.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/text.h"

namespace {

using corvane::support::text::find_bad_word;

std::string description() {
  static const std::string kParagraph =
      "We are looking for a Software Engineer to join our platform team in Zürich. You will "
      "design, build and operate services in C++ and Go, review code, mentor colleagues and "
      "work with product managers on the roadmap. Experience with distributed systems, "
      "observability and cloud infrastructure is a plus; 5+ years of experience preferred. ";
  std::string text;
  while (text.size() < 10'000) text += kParagraph;
  text.resize(10'000);
  return text;
}

std::vector<std::string> phrases(long generation) {
  std::vector<std::string> words;
  words.reserve(100);
  for (int i = 0; i < 100; ++i) {
    words.push_back("unpaid trial " + std::to_string(generation) + "-" + std::to_string(i));
  }
  return words;
}

// Every iteration brings phrases never seen before, so each one is compiled first.
void BM_FindBadWordColdCache(benchmark::State& state) {
  const std::string text = description();
  long generation = 1'000'000;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<std::string> words = phrases(generation++);
    state.ResumeTiming();
    benchmark::DoNotOptimize(find_bad_word(text, words));
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_FindBadWordColdCache)->Unit(benchmark::kMicrosecond);

// The same phrases every time, as in a run that screens posting after posting.
void BM_FindBadWordWarmCache(benchmark::State& state) {
  const std::string text = description();
  const std::vector<std::string> words = phrases(0);
  benchmark::DoNotOptimize(find_bad_word(text, words));
  for (auto _ : state) benchmark::DoNotOptimize(find_bad_word(text, words));
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_FindBadWordWarmCache)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
