// SPDX-License-Identifier: MIT
// Tests of the kernel choice: the fallback to the fullest set below that has a form, what a kernel's rule
// says, and the switch that forces a smaller set for a whole run.
#include "platform/processor.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace quirn::detail {
namespace {

int OnBaseline() {
  return 0;
}
int OnAvx2() {
  return 2;
}
int OnAvx512() {
  return 3;
}
using Form = int (*)();
constexpr KernelForms<Form> kForms{&OnBaseline, std::nullopt, &OnAvx2, std::nullopt};
constexpr KernelForms<Form> kFullForms{&OnBaseline, std::nullopt, std::nullopt, &OnAvx512};

TEST(ProcessorTest, FormForTakesTheFullestSetAtOrBelowThatHasOne) {
  EXPECT_EQ(FormFor(kForms, Isa::Baseline)(), 0);
  EXPECT_EQ(FormFor(kForms, Isa::Popcnt)(), 0);
  EXPECT_EQ(FormFor(kForms, Isa::Avx2)(), 2);
  EXPECT_EQ(FormFor(kForms, Isa::Avx512)(), 2);
  EXPECT_EQ(FormFor(kFullForms, Isa::Avx2)(), 0);
  EXPECT_EQ(FormFor(kFullForms, Isa::Avx512)(), 3);
}

// CTest runs this program once more with each set below the processor's forced (QUIRN_FORCE_ISA).
TEST(ProcessorTest, ChosenSetIsTheForcedOneElseTheProcessors) {
  const char* force = std::getenv("QUIRN_FORCE_ISA");
  if (force == nullptr) {
    EXPECT_EQ(ChosenIsa(), ProcessorIsa());
  } else {
    EXPECT_EQ(ChosenIsa(), IsaNamed(force)) << "QUIRN_FORCE_ISA " << force;
  }
}

TEST(ProcessorTest, ChosenSetStaysForTheWholeRun) {
  const Isa chosen = ChosenIsa();
  const char* force = std::getenv("QUIRN_FORCE_ISA");
  const std::string before = force == nullptr ? "" : force;
  setenv("QUIRN_FORCE_ISA", chosen == Isa::Baseline ? "avx512" : "baseline", 1);
  EXPECT_EQ(ChosenIsa(), chosen);
  if (force == nullptr)
    unsetenv("QUIRN_FORCE_ISA");
  else
    setenv("QUIRN_FORCE_ISA", before.c_str(), 1);
}

TEST(ProcessorTest, ForcedSetIsNamedAndNeverMoreThanTheProcessorHas) {
  EXPECT_EQ(IsaChosenFor(Isa::Avx512, nullptr), Isa::Avx512);
  EXPECT_EQ(IsaChosenFor(Isa::Avx512, "baseline"), Isa::Baseline);
  EXPECT_EQ(IsaChosenFor(Isa::Avx512, "popcnt"), Isa::Popcnt);
  EXPECT_EQ(IsaChosenFor(Isa::Avx512, "avx2"), Isa::Avx2);
  EXPECT_EQ(IsaChosenFor(Isa::Avx2, "avx512"), Isa::Avx2);
  EXPECT_EQ(IsaChosenFor(Isa::Popcnt, "AVX2"), Isa::Popcnt);  // names are lower case; unknown is ignored
  EXPECT_EQ(IsaNamed("avx512"), Isa::Avx512);
  EXPECT_EQ(IsaNamed("1"), std::nullopt);
}

// A rule says from which set on its kernel is used, and which forms its kernel must have.
TEST(ProcessorTest, KernelRuleSaysWhereItsKernelRunsAndWhichFormsItHas) {
  constexpr KernelRule kFromAvx2{{true, false, true, false}, Isa::Avx2};
  EXPECT_FALSE(UsesKernel(kFromAvx2, Isa::Baseline));
  EXPECT_FALSE(UsesKernel(kFromAvx2, Isa::Popcnt));
  EXPECT_TRUE(UsesKernel(kFromAvx2, Isa::Avx2));
  EXPECT_TRUE(UsesKernel(kFromAvx2, Isa::Avx512));
  EXPECT_TRUE(MatchesKernelRule(kFromAvx2, kForms));
  EXPECT_FALSE(MatchesKernelRule(kFromAvx2, kFullForms));  // an AVX-512 form the rule does not list
}

#if defined(__x86_64__)
TEST(ProcessorTest, ProcessorSetHasWhatItsKernelsUse) {
  if (ProcessorIsa() >= Isa::Popcnt) {
    EXPECT_TRUE(__builtin_cpu_supports("popcnt"));
  }
  if (ProcessorIsa() >= Isa::Avx2) {
    EXPECT_TRUE(__builtin_cpu_supports("avx2"));
    EXPECT_TRUE(__builtin_cpu_supports("pclmul"));
  }
  if (ProcessorIsa() >= Isa::Avx512) {
    EXPECT_TRUE(__builtin_cpu_supports("avx512f"));
    EXPECT_TRUE(__builtin_cpu_supports("avx512bw"));
    EXPECT_TRUE(__builtin_cpu_supports("avx512vbmi2"));
    EXPECT_TRUE(__builtin_cpu_supports("bmi2"));
  }
}
#endif

}  // namespace
}  // namespace quirn::detail
