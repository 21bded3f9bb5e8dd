// SPDX-License-Identifier: MIT
// The rate of line text that a benchmark reports, in decimal units (M = 10^6, G = 10^9) as the speed
// goals are stated; SetBytesProcessed would print binary ones.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

namespace quirn::bench {

inline void ReportTextRate(benchmark::State& state, std::size_t bytesPerIteration) {
  state.counters["text/s"] =
      benchmark::Counter(static_cast<double>(bytesPerIteration),
                         benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::OneK::kIs1000);
}

}  // namespace quirn::bench
