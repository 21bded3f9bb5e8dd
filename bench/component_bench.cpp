// SPDX-License-Identifier: MIT
// Speed of the per-line work: ParseLine on typical lines and MatchPattern on typical tokens.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/sample_text.h"
#include "bench/text_rate.h"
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

// The sample lines one after another, each ended by a NUL and padded with more to whole 64-byte chunks,
// so that a line goes into LineText by whole-chunk moves, much as the file reader moves short lines, and
// the benchmark's own copying weighs little beside ParseLine.
class ChunkedLines {
 public:
  static constexpr std::size_t kChunk = 64;

  explicit ChunkedLines(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
      if (line.size() + kChunk > TQuirn::LineSize) throw std::length_error("sample line too long");
      starts_.push_back(text_.size());
      chunks_.push_back(line.size() / kChunk + 1);
      text_ += line;
      text_.resize(starts_.back() + chunks_.back() * kChunk, '\0');
      bytes_ += line.size();
    }
  }
  [[nodiscard]] std::size_t Count() const noexcept { return starts_.size(); }
  [[nodiscard]] std::size_t Bytes() const noexcept { return bytes_; }
  void CopyInto(TQuirn& quirn, std::size_t index) const noexcept {
    const char* line = text_.data() + starts_[index];
    for (std::size_t chunk = 0; chunk < chunks_[index]; ++chunk)
      std::memcpy(quirn.LineText + chunk * kChunk, line + chunk * kChunk, kChunk);
  }

 private:
  std::string text_;
  std::vector<std::size_t> starts_;
  std::vector<std::size_t> chunks_;
  std::size_t bytes_ = 0;
};

// With read:1 every line's token list is read, so that each line is split; with read:0 only the count
// is, which a line that is only counted gives without building its tokens.
void ParseTypicalLines(benchmark::State& state) {
  const bool readTokens = state.range(1) != 0;
  const auto lines = bench::SampleLines(kLineCount);
  const ChunkedLines chunked(lines);
  const std::size_t bytes = chunked.Bytes();
  std::size_t tokens = 0;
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
    for (std::size_t i = 0; i < chunked.Count(); ++i) {
      chunked.CopyInto(quirn, i);
      quirn.ParseLine();
      tokens += readTokens ? quirn.TokenList().Count() : static_cast<std::size_t>(quirn.TokenCount());
    }
    benchmark::DoNotOptimize(quirn.TokenCount());
  }
  std::size_t allocations = gAllocations.load() - allocationsBefore;
  bench::ReportTextRate(state, bytes);
  state.counters["lines/s"] = benchmark::Counter(kLineCount, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["tokens/line"] = PerIteration(state, tokens) / kLineCount;
  state.counters["bytes/line"] = static_cast<double>(bytes) / kLineCount;
  state.counters["allocs/line"] = PerIteration(state, allocations) / kLineCount;
}
BENCHMARK(ParseTypicalLines)->Args({0, 1})->Args({1, 1})->Args({0, 0})->ArgNames({"filter", "read"});

// ParseLine with case conversion (convert: 1 upper, 2 lower) on the ASCII sample (utf8:0) or on the
// sample with UTF-8 words (utf8:1); every line's tokens are read.
void ConvertTypicalLines(benchmark::State& state) {
  const auto lines =
      state.range(1) != 0 ? bench::SampleUtf8Lines(kLineCount) : bench::SampleLines(kLineCount);
  const ChunkedLines chunked(lines);
  std::size_t tokens = 0;
  TQuirn quirn;
  quirn.FS = " ,";
  quirn.MatchQuotes = true;
  quirn.ConvertCase = static_cast<TBrellconvert>(state.range(0));
  for (auto _ : state) {
    for (std::size_t i = 0; i < chunked.Count(); ++i) {
      chunked.CopyInto(quirn, i);
      quirn.ParseLine();
      tokens += quirn.TokenList().Count();
    }
    benchmark::DoNotOptimize(tokens);
  }
  bench::ReportTextRate(state, chunked.Bytes());
  state.counters["tokens/line"] = PerIteration(state, tokens) / kLineCount;
}
BENCHMARK(ConvertTypicalLines)->ArgsProduct({{1, 2}, {0, 1}})->ArgNames({"convert", "utf8"});

// The copy of each line into LineText alone, which ParseTypicalLines includes: what ParseLine itself
// costs is the difference.
void CopyTypicalLines(benchmark::State& state) {
  const ChunkedLines chunked(bench::SampleLines(kLineCount));
  TQuirn quirn;
  for (auto _ : state) {
    for (std::size_t i = 0; i < chunked.Count(); ++i) {
      chunked.CopyInto(quirn, i);
      benchmark::ClobberMemory();
    }
  }
  bench::ReportTextRate(state, chunked.Bytes());
}
BENCHMARK(CopyTypicalLines);

// Times MatchPattern over the tokens with the component's Pattern and ConvertCase.
void TimeMatching(benchmark::State& state, TQuirn& quirn, const std::vector<std::string>& tokens) {
  std::vector<ShortString> shortTokens(tokens.begin(), tokens.end());
  std::size_t matches = 0;
  for (auto _ : state) {
    for (const auto& token : shortTokens)
      matches += quirn.MatchPattern(token);
    benchmark::DoNotOptimize(matches);
  }
  state.counters["tokens/s"] = benchmark::Counter(kLineCount, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["match ratio"] = PerIteration(state, matches) / kLineCount;
}

void MatchTypicalTokens(benchmark::State& state) {
  const auto tokens = bench::SampleTokens(kLineCount);
  TQuirn quirn;
  quirn.Pattern = state.range(1) == 0 ? "a*[0-9]#" : "?*#";
  quirn.ConvertCase = static_cast<TBrellconvert>(state.range(0));
  TimeMatching(state, quirn, tokens);
}
// Pattern 0 is a*[0-9]#, pattern 1 is ?*# (no literal first character, so every token is walked).
BENCHMARK(MatchTypicalTokens)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"convert", "pattern"});

// Tokens with UTF-8 words (about one in five), against an ASCII pattern with "?" (0: ?*#), a pattern
// with a non-ASCII class (1: [a-\u00ff]*#) and one without wildcards (2: march\u00e9).
void MatchUtf8Tokens(benchmark::State& state) {
  const auto tokens = bench::SampleUtf8Tokens(kLineCount);
  const char* const patterns[] = {"?*#", "[a-\u00ff]*#", "march\u00e9"};
  TQuirn quirn;
  quirn.Pattern = patterns[state.range(0)];
  TimeMatching(state, quirn, tokens);
}
BENCHMARK(MatchUtf8Tokens)->DenseRange(0, 2)->ArgName("pattern");

}  // namespace
}  // namespace quirn

BENCHMARK_MAIN();
