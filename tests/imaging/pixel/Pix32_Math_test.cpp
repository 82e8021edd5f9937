/*
 * Checks the cumulative sum through the registry that holds its implementations. The first test
 * pins the entries, their required processor features and the choice made for given feature sets.
 * The second calls each entry the processor can run directly and compares its output with a plain
 * loop. Both walk the registry by index, with the portable form at 0.
 */
#include "Pix32_Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "support/PretendProcessor.h"

namespace pix32 {
namespace {

using test::FindFor;

TFunctionRegistry& Registry() { return *MathRegistry(); }

TEST(CumSumBinding, PortableAndSse2EntriesAndTheChoice) {
  ASSERT_EQ(Registry().Name(), "Pix32_Math bindings");
  ASSERT_EQ(Registry().Count(), PIX32_X86_SIMD || PIX32_NEON ? 2 : 1);
  const PFunctionInfo Portable = Registry().Items(0);
  EXPECT_EQ(Portable->CPUFeatures, TCPUFeatures{});
  EXPECT_EQ(Portable->Flags, FlagPortable);
  EXPECT_EQ(Portable->Priority, 0);
  EXPECT_EQ(FindFor(Registry(), FID_CUMSUM, {}), Portable->Proc);
  if (PIX32_NEON) {
    const PFunctionInfo Neon = Registry().Items(1);
    EXPECT_EQ(Neon->CPUFeatures, TCPUFeatures{ciNEON});
    EXPECT_EQ(FindFor(Registry(), FID_CUMSUM, {ciNEON}), Neon->Proc);
  }
  if (PIX32_X86_SIMD) {
    const PFunctionInfo Sse2 = Registry().Items(1);
    EXPECT_EQ(Sse2->CPUFeatures, TCPUFeatures{ciSSE2});
    EXPECT_EQ(Sse2->Flags, 0);
    EXPECT_EQ(Sse2->Priority, 0);
    EXPECT_EQ(FindFor(Registry(), FID_CUMSUM, {ciMMX, ciSSE, ciSSE2}), Sse2->Proc);
    // MMX alone doesn't meet the SSE2 entry's requirement, so the choice falls back to the
    // portable form.
    EXPECT_EQ(FindFor(Registry(), FID_CUMSUM, {ciMMX}), Portable->Proc);
  }
  EXPECT_EQ(Impl<TCumSumProc>(CumSum), Registry().FindFunction(FID_CUMSUM, PriorityByProcessor));
}

// Every registered form the processor can run, against the sums added in order in float.
TEST(CumSum, EachFormAddsInOrderInSinglePrecision) {
  std::mt19937 Rng(12345);
  std::uniform_real_distribution<float> Dist(-1000.0f, 1000.0f);
  std::vector<float> Input(257);
  for (float& V : Input) V = Dist(Rng);
  // Values whose sums round: large and small mixed, and a negative zero at the start.
  const float Edge[] = {-0.0f, 1e8f, 1.0f, 1.0f, -1e8f, 0.1f, 3e-8f, -0.0f, 16777216.0f, 1.0f};
  // Floats near 1e8 are 8 apart, so adding 1.0f twice changes nothing and the fifth sum is 0, not
  // the exact 2.
  std::memcpy(Input.data(), Edge, sizeof(Edge));

  std::vector<float> Expected = Input;
  // Starting from the first value rather than 0 keeps its sign: 0.0f + -0.0f would give +0.
  float S = Expected[0];
  for (size_t I = 1; I < Expected.size(); ++I) Expected[I] = S = S + Expected[I];

  int Skipped = 0;
  for (int I = 0; I < Registry().Count(); ++I) {
    const PFunctionInfo Info = Registry().Items(I);
    SCOPED_TRACE(I);
    if (!test::ProcessorCanRun(Info->CPUFeatures)) {
      ++Skipped;
      continue;
    }
    const auto Sum = reinterpret_cast<TCumSumProc>(Info->Proc);
    for (int Count : {-1, 0, 1, 2, 3, 10, 257}) {
      SCOPED_TRACE(Count);
      std::vector<float> V = Input;
      Sum(V.data(), Count);
      for (int J = 0; J < 257; ++J) {
        // Values from Count on must stay untouched, so counts -1 and 0 leave the whole buffer as
        // it was.
        const float Want = J < Count ? Expected[J] : Input[J];
        // Compared as bytes because == treats -0.0f and 0.0f as equal.
        ASSERT_EQ(std::memcmp(&V[J], &Want, 4), 0) << "value " << J << ": " << V[J] << " vs " << Want;
      }
    }
  }
  if (Skipped > 0) GTEST_SKIP() << Skipped << " form(s) not runnable on this processor";
}

}  // namespace
}  // namespace pix32
