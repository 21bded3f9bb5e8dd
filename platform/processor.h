// Choosing the processor's kernels: the instruction sets they are built for, which kernels each set has
// a form of, the target and inlining macros, and the one place that asks the processor what it has.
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

// The kernels that have a form for more than the baseline. Each kernel file starts by naming its plain
// reference form and the test that holds every form against it.
enum class Kernel : std::uint8_t {
  CountTokens,  // component/tokenizer/token_count.cpp: the counter, the marker and the block-line counter
  MarkStops,    // platform/line_reader.cpp
  JoinTokens,   // component/tokenizer/token_join.cpp
  FindLiteral,  // component/matcher/pattern_kernels.cpp
  FindLines,    // component/scan/line_window.cpp
  CountByRule,  // component/matcher/pattern_kernels.cpp: matches that a pattern's first characters decide
  MarkLiteral,  // component/matcher/pattern_kernels.cpp: the places of the literal in a marked line
  CountSuffix,  // component/matcher/pattern_kernels.cpp: the matches of "*" and then a literal
};
inline constexpr std::size_t kKernelCount = 8;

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

// The kernel table, a row per Kernel. A kernel's table of forms (KernelForms) must agree with its row,
// which MatchesKernelList checks at compile time.
//
// Adding a kernel: add it to Kernel and a row here; write its forms in its file with the target macros
// above, starting with the plain reference form that every other form is tested against; list them in a
// KernelForms with a static_assert of MatchesKernelList; give the file one select function, `Select…(isa)`,
// which returns FormFor(forms, isa), and have its caller choose with ChosenIsa() once (and ask UsesKernel
// when its row's `lowest` is above the baseline); and hold every form of ProcessorIsas() against the
// reference in a test (tests/support/processor_isas.h), so that each set this processor has is tested.
// CTest also runs the end-to-end tests once for each set below the processor's (QUIRN_FORCE_ISA).
inline constexpr std::array<KernelRule, kKernelCount> kKernels{{
    {{true, kBuildsForX86, kBuildsForX86, kBuildsForX86}, Isa::Baseline},  // CountTokens
    {{true, false, kBuildsForX86, false}, Isa::Baseline},                  // MarkStops
    // Byte by byte, a join costs more than splitting and writing the elements: only the vector forms
    // pay, and the baseline form serves the tests.
    {{true, false, kBuildsForX86, kBuildsForX86}, Isa::Avx2},              // JoinTokens
    {{true, false, kBuildsForX86, false}, Isa::Baseline},                  // FindLiteral
    {{true, kBuildsForX86, kBuildsForX86, kBuildsForX86}, Isa::Baseline},  // FindLines
    {{true, kBuildsForX86, kBuildsForX86, kBuildsForX86}, Isa::Baseline},  // CountByRule
    {{true, false, kBuildsForX86, kBuildsForX86}, Isa::Baseline},          // MarkLiteral
    {{true, false, kBuildsForX86, kBuildsForX86}, Isa::Baseline},          // CountSuffix
}};

// Whether the kernel is used at all on a processor with `isa`.
constexpr bool UsesKernel(Kernel kernel, Isa isa) noexcept {
  return isa >= kKernels[static_cast<std::size_t>(kernel)].lowest;
}

// A kernel's forms indexed by Isa, empty where the set has none. Not null pointers: whether a function's
// address is null is not a constant under -fsanitize=null.
template <typename Function>
using KernelForms = std::array<std::optional<Function>, kIsaCount>;

template <typename Function>
constexpr bool MatchesKernelList(Kernel kernel, const KernelForms<Function>& forms) {
  for (std::size_t isa = 0; isa < kIsaCount; ++isa)
    if (forms[isa].has_value() != kKernels[static_cast<std::size_t>(kernel)].forms[isa]) return false;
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
