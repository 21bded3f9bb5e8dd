// Tests of the kernel choice: the fallback to the fullest set below that has a form, and the switch
// that forces the baseline for a whole run.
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

TEST(ProcessorTest, ChosenSetIsTheProcessorsUnlessTheBaselineIsForced) {
  const char* force = std::getenv("QUIRN_FORCE_BASELINE");
  bool forced = force != nullptr && std::string_view(force) == "1";
  EXPECT_EQ(ChosenIsa(), forced ? Isa::Baseline : ProcessorIsa())
      << "QUIRN_FORCE_BASELINE " << (force ? force : "unset");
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
