// SPDX-License-Identifier: MIT
// Choosing the processor's kernels: the instruction sets they are built for, how a kernel's forms and its
// rule are written and one of them chosen, the target and inlining macros, and the one place that asks
// the processor what it has. The component's kernel table is in component/kernels.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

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

#if defined(__x86_64__)
inline constexpr bool kBuildsForX86 = true;
#else
inline constexpr bool kBuildsForX86 = false;
#endif

// What each kernel has and when it is used.
struct KernelRule {
  std::array<bool, kIsaCount> forms;  // whether the set has a form of its own, a column per Isa
  Isa lowest;  // below this set the kernel is not used at all, and its callers take their general path
};

// Whether the kernel of this rule is used at all on a processor with `isa`.
constexpr bool UsesKernel(const KernelRule& rule, Isa isa) noexcept {
  return isa >= rule.lowest;
}

// A kernel's forms indexed by Isa, empty where the set has none. Not null pointers: whether a function's
// address is null is not a constant under -fsanitize=null.
template <typename Function>
using KernelForms = std::array<std::optional<Function>, kIsaCount>;

// A form of a kernel that only x86-64 builds, as it stands in the kernel's KernelForms: the form there,
// none elsewhere, where its name does not exist.
#if defined(__x86_64__)
#define QUIRN_X86_FORM(...) (__VA_ARGS__)
#else
#define QUIRN_X86_FORM(...) std::nullopt
#endif

// Whether the forms are those that the rule lists, for a static_assert beside the forms.
template <typename Function>
constexpr bool MatchesKernelRule(const KernelRule& rule, const KernelForms<Function>& forms) {
  for (std::size_t isa = 0; isa < kIsaCount; ++isa)
    if (forms[isa].has_value() != rule.forms[isa]) return false;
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
// The set whose kernels run: ProcessorIsa(), or for the whole run the set that the environment variable
// QUIRN_FORCE_ISA names (baseline, popcnt, avx2 or avx512) when the processor has it, so that tests reach
// every set's kernels end to end. Read once.
Isa ChosenIsa() noexcept;
// The set a value of QUIRN_FORCE_ISA names, if it names one.
std::optional<Isa> IsaNamed(std::string_view name) noexcept;
// The set chosen for a processor with `processor` when QUIRN_FORCE_ISA is `forced` (null when unset): the
// named set, but never more than the processor has.
Isa IsaChosenFor(Isa processor, const char* forced) noexcept;

}  // namespace quirn::detail
