// Tests of the kernel choice: the fallback to the fullest set below that has a form, the kernel table's
// rules, and the switch that forces a smaller set for a whole run.
#include "platform/processor.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

TEST(ProcessorTest, ChosenSetIsTheProcessorsUnlessASmallerOneIsForced) {
  const char* force = std::getenv("QUIRN_FORCE_ISA");
  EXPECT_EQ(ChosenIsa(), IsaChosenFor(ProcessorIsa(), force))
      << "QUIRN_FORCE_ISA " << (force ? force : "unset");
  if (force == nullptr) {
    EXPECT_EQ(ChosenIsa(), ProcessorIsa());
  }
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

// The kernel table says where each kernel is used: the joiner only from AVX2 on.
TEST(ProcessorTest, KernelTableHoldsEachKernelsRule) {
  EXPECT_TRUE(UsesKernel(Kernel::CountTokens, Isa::Baseline));
  EXPECT_FALSE(UsesKernel(Kernel::JoinTokens, Isa::Popcnt));
  EXPECT_TRUE(UsesKernel(Kernel::JoinTokens, Isa::Avx2));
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
