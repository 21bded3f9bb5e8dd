// The one place that asks the processor which instruction sets it has, and the test switch that
// forces the baseline kernels.
#include "platform/processor.h"

#include <cstdlib>
#include <string_view>

namespace quirn::detail {
namespace {

Isa DetectIsa() noexcept {
#if defined(__x86_64__)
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

bool BaselineForced() noexcept {
  const char* value = std::getenv("QUIRN_FORCE_BASELINE");
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace

Isa ProcessorIsa() noexcept {
  static const Isa detected = DetectIsa();
  return detected;
}

Isa ChosenIsa() noexcept {
  static const Isa chosen = BaselineForced() ? Isa::Baseline : ProcessorIsa();
  return chosen;
}

}  // namespace quirn::detail
