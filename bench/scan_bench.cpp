// SPDX-License-Identifier: MIT
// Speed of ScanFile on a generated 100 MB file (page cache warm): Action 1 without and with an output
// file, and Action 3 with a wildcard pattern. No window, no handlers beyond counting.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/sample_text.h"
#include "bench/text_rate.h"
#include "component/quirn.h"

namespace quirn {
namespace {

namespace fs = std::filesystem;

// Writes realistic CR LF lines until the file holds at least `bytes` bytes.
void WriteSampleFile(const fs::path& path, std::size_t bytes) {
  const auto lines = bench::SampleLines(65536);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::size_t written = 0;
  for (std::size_t i = 0; written < bytes; i = (i + 1) % lines.size()) {
    std::fputs(lines[i].c_str(), file);
    std::fputs("\r\n", file);
    written += lines[i].size() + 2;
  }
  std::fclose(file);
}

class SampleFile {
 public:
  SampleFile() : dir_(fs::temp_directory_path() / ("quirn-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
    WriteSampleFile(Input(), 100 * 1000 * 1000);
  }
  ~SampleFile() { fs::remove_all(dir_); }
  fs::path Input() const { return dir_ / "input.txt"; }
  fs::path Output() const { return dir_ / "output.txt"; }

 private:
  fs::path dir_;
};

const SampleFile& Sample() {
  static SampleFile sample;
  return sample;
}

void Scan(benchmark::State& state, std::int16_t action, bool output) {
  TQuirn quirn;
  quirn.Filename = Sample().Input().string();
  quirn.FS = " ,";
  quirn.MatchQuotes = true;
  quirn.Action = action;
  quirn.Pattern = "a*[0-9]#";
  if (output) {
    quirn.OutputFile = Sample().Output().string();
    quirn.OutputOverwrite = true;
  }
  long tokens = 0, matches = 0;
  quirn.OnScan = [&] { tokens += quirn.TokenCount(); };
  quirn.OnPatternMatched = [&] { ++matches; };
  for (auto _ : state)
    quirn.Execute();
  bench::ReportTextRate(state, static_cast<std::size_t>(fs::file_size(Sample().Input())));
  state.counters["tokens/run"] = static_cast<double>(tokens) / static_cast<double>(state.iterations());
}

void ScanCount(benchmark::State& state) {
  Scan(state, 1, false);
}
void ScanWithOutput(benchmark::State& state) {
  Scan(state, 1, true);
}
void ScanMatching(benchmark::State& state) {
  Scan(state, 3, false);
}

BENCHMARK(ScanCount)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScanWithOutput)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScanMatching)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quirn

BENCHMARK_MAIN();
