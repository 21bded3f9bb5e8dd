// SPDX-License-Identifier: MIT
// The one place that asks the processor which instruction sets it has, and the test switch that forces
// the kernels of a smaller set.
#include "platform/processor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quirn::detail {
namespace {

Isa DetectIsa() noexcept {
#if defined(__x86_64__)
  // Each test rules out every fuller set, because a set includes those before it: AVX2 without
  // PCLMUL yields Popcnt, even where AVX-512 is present.
  if (!__builtin_cpu_supports("popcnt")) return Isa::Baseline;
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("pclmul")) return Isa::Popcnt;
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2"))
    return Isa::Avx512;
  return Isa::Avx2;
#else
  return Isa::Baseline;
#endif
}

}  // namespace

Isa ProcessorIsa() noexcept {
  static const Isa detected = DetectIsa();
  return detected;
}

std::optional<Isa> IsaNamed(std::string_view name) noexcept {
  // Listed in the order of Isa, since the index found is cast to the enumerator: "avx2" at index 2
  // gives Isa::Avx2. The match is exact, so "AVX2" names nothing.
  constexpr std::array<std::string_view, kIsaCount> kNames{"baseline", "popcnt", "avx2", "avx512"};
  for (std::size_t isa = 0; isa < kIsaCount; ++isa)
    if (name == kNames[isa]) return static_cast<Isa>(isa);
  return std::nullopt;
}

Isa IsaChosenFor(Isa processor, const char* forced) noexcept {
  if (forced == nullptr) return processor;
  std::optional<Isa> named = IsaNamed(forced);
  if (!named) {
    std::fprintf(stderr, "QUIRN_FORCE_ISA=%s names no instruction set (baseline, popcnt, avx2, avx512)\n",
                 forced);
    return processor;
  }
  // Relies on the enumerators rising with the sets: on an Avx2 processor, "avx512" gives Avx2 and
  // "popcnt" gives Popcnt.
  return std::min(*named, processor);
}

Isa ChosenIsa() noexcept {
  // Initialised on the first call only, so a bad name is reported once and later changes to the
  // environment have no effect.
  static const Isa chosen = IsaChosenFor(ProcessorIsa(), std::getenv("QUIRN_FORCE_ISA"));
  return chosen;
}

}  // namespace quirn::detail
