// Choosing the processor's kernels: the instruction sets they are built for, which kernels each set has
// a form of, the target and inlining macros, and the one place that asks the processor what it has.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// Forced inline, for the steps of hot loops whose state must stay in registers.
#define QUIRN_HOT [[gnu::always_inline]] inline

#if defined(__x86_64__)
// For kernels that run only where ChosenIsa() is at least Isa::Popcnt, Isa::Avx2 or Isa::Avx512.
#define QUIRN_TARGET_POPCNT [[gnu::target("popcnt")]]
#define QUIRN_TARGET_AVX2 [[gnu::target("avx2,popcnt,pclmul")]]
#define QUIRN_TARGET_AVX512 [[gnu::target("avx2,popcnt,pclmul,bmi2,avx512f,avx512bw,avx512vbmi2")]]
#endif

namespace quirn::detail {

// The instruction sets that kernels are built for, each including those before it: the baseline,
// POPCNT, AVX2 with POPCNT and PCLMUL, and AVX-512 with its byte instructions (BW, VBMI2) and BMI2.
enum class Isa : std::uint8_t { Baseline, Popcnt, Avx2, Avx512 };
inline constexpr std::size_t kIsaCount = 4;

// The kernels that have a form for more than the baseline.
enum class Kernel : std::uint8_t {
  CountTokens,  // component/detail/token_count.cpp
  MarkStops,    // platform/line_reader.cpp
  JoinTokens,   // component/detail/token_join.cpp
};

#if defined(__x86_64__)
inline constexpr bool kBuildsForX86 = true;
#else
inline constexpr bool kBuildsForX86 = false;
#endif

// Whether the set has a form of the kernel of its own, a row per Kernel and a column per Isa. A kernel's
// table of forms (KernelForms) must agree, which MatchesKernelList checks at compile time.
inline constexpr std::array<std::array<bool, kIsaCount>, 3> kKernelList{{
    {true, kBuildsForX86, kBuildsForX86, kBuildsForX86},  // CountTokens
    {true, false, kBuildsForX86, false},                  // MarkStops
    {true, false, kBuildsForX86, kBuildsForX86},          // JoinTokens
}};

// A kernel's forms indexed by Isa, empty where the set has none. Not null pointers: whether a function's
// address is null is not a constant under -fsanitize=null.
template <typename Function>
using KernelForms = std::array<std::optional<Function>, kIsaCount>;

template <typename Function>
constexpr bool MatchesKernelList(Kernel kernel, const KernelForms<Function>& forms) {
  for (std::size_t isa = 0; isa < kIsaCount; ++isa)
    if (forms[isa].has_value() != kKernelList[static_cast<std::size_t>(kernel)][isa]) return false;
  return true;
}

// The form of the kernel that runs on a processor with `isa`: that of the fullest set at or below it
// that has one.
template <typename Function>
constexpr Function FormFor(const KernelForms<Function>& forms, Isa isa) noexcept {
  for (auto index = static_cast<std::size_t>(isa); index > 0; --index)
    if (forms[index]) return *forms[index];
  return *forms[0];
}

// The fullest of the sets that this processor has; asked once.
Isa ProcessorIsa() noexcept;
// The set whose kernels run: ProcessorIsa(), or Isa::Baseline for the whole run when the environment
// variable QUIRN_FORCE_BASELINE is 1, so that tests can reach the baseline kernels end to end. Read once.
Isa ChosenIsa() noexcept;

}  // namespace quirn::detail
