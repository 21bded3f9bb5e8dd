// SPDX-License-Identifier: MIT
// The component's kernel table: every kernel that has a form for more than the baseline, which
// instruction sets have a form of it, and from which set on it is used. How forms are written and one of
// them is chosen is in platform/processor.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/processor.h"

namespace quirn::detail {

// Each kernel file starts by naming its plain reference form and the test that holds every form
// against it.
enum class Kernel : std::uint8_t {
  CountTokens,  // tokenizer/token_count.cpp: the counter, the marker and the block-line counter
  JoinTokens,   // tokenizer/token_join.cpp
  FindLiteral,  // matcher/pattern_kernels.cpp
  FindLines,    // scan/line_window.cpp
  CountByRule,  // matcher/pattern_kernels.cpp: matches that a pattern's first characters decide
  MarkLiteral,  // matcher/pattern_kernels.cpp: the places of the literal in a marked line
  CountSuffix,  // matcher/pattern_kernels.cpp: the matches of "*" and then a literal
};
inline constexpr std::size_t kKernelCount = 7;

// The kernel table, a row per Kernel. A kernel's table of forms (KernelForms) must agree with its row,
// which MatchesKernelList checks at compile time.
//
// Adding a kernel: add it to Kernel and a row here; write its forms in its file with the target macros of
// platform/processor.h, starting with the plain reference form that every other form is tested against;
// list them in a KernelForms with a static_assert of MatchesKernelList; give the file one select
// function, `Select…(isa)`, which returns FormFor(forms, isa), and have its caller choose with ChosenIsa()
// once (and ask UsesKernel when its row's `lowest` is above the baseline); and hold every form of
// ProcessorIsas() against the reference in a test (tests/support/processor_isas.h), so that each set this
// processor has is tested. CTest also runs the end-to-end tests once for each set below the processor's
// (QUIRN_FORCE_ISA).
inline constexpr std::array<KernelRule, kKernelCount> kKernels{{
    {{true, kBuildsForX86, kBuildsForX86, kBuildsForX86}, Isa::Baseline},  // CountTokens
    // Byte by byte, a join costs more than splitting and writing the elements: only the vector forms
    // pay, and the baseline form serves the tests.
    {{true, false, kBuildsForX86, kBuildsForX86}, Isa::Avx2},              // JoinTokens
    {{true, false, kBuildsForX86, false}, Isa::Baseline},                  // FindLiteral
    {{true, kBuildsForX86, kBuildsForX86, kBuildsForX86}, Isa::Baseline},  // FindLines
    {{true, kBuildsForX86, kBuildsForX86, kBuildsForX86}, Isa::Baseline},  // CountByRule
    {{true, false, kBuildsForX86, kBuildsForX86}, Isa::Baseline},          // MarkLiteral
    {{true, false, kBuildsForX86, kBuildsForX86}, Isa::Baseline},          // CountSuffix
}};

constexpr const KernelRule& RuleOf(Kernel kernel) noexcept {
  return kKernels[static_cast<std::size_t>(kernel)];
}

// Whether the kernel is used at all on a processor with `isa`.
constexpr bool UsesKernel(Kernel kernel, Isa isa) noexcept {
  return UsesKernel(RuleOf(kernel), isa);
}

template <typename Function>
constexpr bool MatchesKernelList(Kernel kernel, const KernelForms<Function>& forms) {
  return MatchesKernelRule(RuleOf(kernel), forms);
}

}  // namespace quirn::detail
