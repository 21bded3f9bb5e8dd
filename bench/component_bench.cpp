// Speed of the per-line work: ParseLine on typical lines and MatchPattern on typical tokens.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bench/sample_text.h"
#include "component/quirn.h"

// Counts heap allocations, to show that the steady-state line loop makes none.
static std::atomic<std::size_t> gAllocations{0};

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The replaced new allocates with malloc, so delete frees with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace quirn {
namespace {

constexpr std::size_t kLineCount = 4096;

double PerIteration(const benchmark::State& state, std::size_t total) {
  return static_cast<double>(total) / static_cast<double>(state.iterations());
}

void ParseTypicalLines(benchmark::State& state) {
  const auto lines = bench::SampleLines(kLineCount);
  std::size_t bytes = 0, tokens = 0;
  for (const auto& line : lines)
    bytes += line.size();
  TQuirn quirn;
  quirn.FS = " ,";
  quirn.MatchQuotes = true;
  quirn.FilterQuotes = state.range(0) != 0;
  for (const auto& line : lines) {  // warm up: the token list reaches its working size
    quirn.SetLineText(line);
    quirn.ParseLine();
  }
  std::size_t allocationsBefore = gAllocations.load();
  for (auto _ : state) {
    for (const auto& line : lines) {
      std::memcpy(quirn.LineText, line.c_str(), line.size() + 1);
      quirn.ParseLine();
      tokens += static_cast<std::size_t>(quirn.TokenCount());
    }
    benchmark::DoNotOptimize(quirn.TokenCount());
  }
  std::size_t allocations = gAllocations.load() - allocationsBefore;
  // Decimal units (G = 10^9), as the speed goals are stated; SetBytesProcessed would print binary ones.
  state.counters["text/s"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsIterationInvariantRate,
                         benchmark::Counter::OneK::kIs1000);
  state.counters["lines/s"] = benchmark::Counter(kLineCount, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["tokens/line"] = PerIteration(state, tokens) / kLineCount;
  state.counters["bytes/line"] = static_cast<double>(bytes) / kLineCount;
  state.counters["allocs/line"] = PerIteration(state, allocations) / kLineCount;
}
BENCHMARK(ParseTypicalLines)->Arg(0)->Arg(1)->ArgName("filter");

// The copy of each line into LineText alone, which ParseTypicalLines includes: what ParseLine itself
// costs is the difference.
void CopyTypicalLines(benchmark::State& state) {
  const auto lines = bench::SampleLines(kLineCount);
  std::size_t bytes = 0;
  for (const auto& line : lines)
    bytes += line.size();
  TQuirn quirn;
  for (auto _ : state) {
    for (const auto& line : lines) {
      std::memcpy(quirn.LineText, line.c_str(), line.size() + 1);
      benchmark::ClobberMemory();
    }
  }
  state.counters["text/s"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsIterationInvariantRate,
                         benchmark::Counter::OneK::kIs1000);
}
BENCHMARK(CopyTypicalLines);

void MatchTypicalTokens(benchmark::State& state) {
  const auto tokens = bench::SampleTokens(kLineCount);
  std::vector<ShortString> shortTokens(tokens.begin(), tokens.end());
  TQuirn quirn;
  quirn.Pattern = state.range(1) == 0 ? "a*[0-9]#" : "?*#";
  quirn.ConvertCase = static_cast<TBrellconvert>(state.range(0));
  std::size_t matches = 0;
  for (auto _ : state) {
    for (const auto& token : shortTokens)
      matches += quirn.MatchPattern(token);
    benchmark::DoNotOptimize(matches);
  }
  state.counters["tokens/s"] = benchmark::Counter(kLineCount, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["match ratio"] = PerIteration(state, matches) / kLineCount;
}
// Pattern 0 is a*[0-9]#, pattern 1 is ?*# (no literal first character, so every token is walked).
BENCHMARK(MatchTypicalTokens)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"convert", "pattern"});

}  // namespace
}  // namespace quirn

BENCHMARK_MAIN();
