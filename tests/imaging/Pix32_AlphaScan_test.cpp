#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Pix32_KernelResample.h"

namespace pix32 {
namespace {

bool PlainHasPartialAlpha(const std::vector<TColor32>& P, size_t Count) {
  for (size_t I = 0; I < Count; ++I)
    if ((P[I] >> 24) != 0 && (P[I] >> 24) != 255) return true;
  return false;
}

// Opaque and binary runs of lengths around the block edges, with no partial pixel, one at a
// chosen place (first, last, each side of a block edge) of each alpha 1 .. 254, or several.
TEST(AlphaScan, FindsAPartialPixelAnywhereAndNoneWhereThereIsNone) {
  std::mt19937 Rng(2020);
  for (const size_t Count : {size_t(0), size_t(1), size_t(255), size_t(256), size_t(257), size_t(1000), size_t(4096)})
    for (int Trial = 0; Trial < 40; ++Trial) {
      std::vector<TColor32> P(Count);
      const bool Binary = Trial % 2 == 1;
      for (TColor32& C : P) C = (Binary && Rng() % 3 == 0 ? 0u : 0xFF000000u) | (Rng() & 0xFFFFFF);
      if (Count > 0 && Trial >= 2) {
        const size_t Places[] = {0, Count - 1, 255 % Count, 256 % Count, Rng() % Count};
        const size_t At = Places[Trial % 5];
        const TColor32 Alpha = 1 + Rng() % 254;
        P[At] = Alpha << 24 | (P[At] & 0xFFFFFF);
        if (Trial % 7 == 0) P[Rng() % Count] = 0x80000000u;
      }
      SCOPED_TRACE(testing::Message() << Count << " pixels, trial " << Trial);
      EXPECT_EQ(HasPartialAlpha(P.data(), Count), PlainHasPartialAlpha(P, Count));
      if (Count > 1) {
        EXPECT_EQ(HasPartialAlpha(P.data(), Count - 1), PlainHasPartialAlpha(P, Count - 1));
      }
    }
  const std::vector<TColor32> Edges = {0x00FFFFFFu, 0xFF000000u, 0x01000000u, 0xFE000000u};
  EXPECT_FALSE(HasPartialAlpha(Edges.data(), 2));
  EXPECT_TRUE(HasPartialAlpha(Edges.data() + 2, 1));
  EXPECT_TRUE(HasPartialAlpha(Edges.data() + 3, 1));
}

// The scan on several threads, over a few pieces: the one partial pixel is found wherever it
// lies (each side of a piece edge, first, last), and an opaque or binary picture has none.
TEST(AlphaScan, InPartsFindsWhatTheSerialScanFinds) {
  std::mt19937 Rng(2021);
  const size_t Count = PartialAlphaPiece * 3 + 77;
  std::vector<TColor32> P(Count);
  for (TColor32& C : P) C = (Rng() % 3 == 0 ? 0u : 0xFF000000u) | (Rng() & 0xFFFFFF);
  const size_t None = Count;
  for (const size_t At : {None, size_t(0), PartialAlphaPiece - 1, PartialAlphaPiece, PartialAlphaPiece * 2 + 5,
                          Count - 1})
    for (const int32_t Parts : {1, 2, 3, 4, 7}) {
      std::vector<TColor32> Q = P;
      if (At != None) Q[At] = 0x7F000000u | (Q[At] & 0xFFFFFF);
      SCOPED_TRACE(testing::Message() << "partial pixel at " << At << ", " << Parts << " parts");
      EXPECT_EQ(HasPartialAlpha(Q.data(), Count, Parts), At != None);
      EXPECT_EQ(HasPartialAlpha(Q.data(), Count - 1, Parts), At < Count - 1);
    }
}

}  // namespace
}  // namespace pix32
