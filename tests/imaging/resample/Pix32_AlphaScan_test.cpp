#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Pix32_AlphaScan.h"

namespace pix32 {
namespace {

TAlphaKind PlainAlphaKind(const std::vector<TColor32>& P, size_t Count) {
  bool Transparent = false;
  for (size_t I = 0; I < Count; ++I) {
    if ((P[I] >> 24) != 0 && (P[I] >> 24) != 255) return akPartial;
    Transparent = Transparent || (P[I] >> 24) == 0;
  }
  return Transparent ? akBinary : akOpaque;
}

// Opaque and binary runs of lengths around the block edges, with no partial pixel, one at a
// chosen place (first, last, each side of a block edge) of each alpha 1 .. 254, or several.
TEST(AlphaScan, TellsOpaqueBinaryAndPartialAlphaApart) {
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
      EXPECT_EQ(AlphaKind(P.data(), Count), PlainAlphaKind(P, Count));
      if (Count > 1) {
        EXPECT_EQ(AlphaKind(P.data(), Count - 1), PlainAlphaKind(P, Count - 1));
      }
    }
  const std::vector<TColor32> Edges = {0x00FFFFFFu, 0xFF000000u, 0x01000000u, 0xFE000000u, 0xFFFFFFFFu};
  EXPECT_EQ(AlphaKind(Edges.data(), 2), akBinary);
  EXPECT_EQ(AlphaKind(Edges.data(), 1), akBinary);
  EXPECT_EQ(AlphaKind(Edges.data() + 1, 1), akOpaque);
  EXPECT_EQ(AlphaKind(Edges.data() + 2, 1), akPartial);
  EXPECT_EQ(AlphaKind(Edges.data() + 3, 1), akPartial);
  EXPECT_EQ(AlphaKind(Edges.data() + 4, 1), akOpaque);
  EXPECT_EQ(AlphaKind(Edges.data(), 0), akOpaque);
}

// The scan on several threads, over a few pieces: the one partial pixel is found wherever it
// lies (each side of a piece edge, first, last), and so is the one transparent pixel of an
// otherwise opaque picture.
TEST(AlphaScan, InPartsTellsWhatTheSerialScanTells) {
  std::mt19937 Rng(2021);
  const size_t Count = AlphaKindPiece * 3 + 77;
  std::vector<TColor32> P(Count);
  for (TColor32& C : P) C = 0xFF000000u | (Rng() & 0xFFFFFF);
  const size_t None = Count;
  for (const TColor32 Alpha : {0x7F000000u, 0x00000000u})
    for (const size_t At : {None, size_t(0), AlphaKindPiece - 1, AlphaKindPiece, AlphaKindPiece * 2 + 5, Count - 1})
      for (const int32_t Parts : {1, 2, 3, 4, 7}) {
        std::vector<TColor32> Q = P;
        if (At != None) Q[At] = Alpha | (Q[At] & 0xFFFFFF);
        SCOPED_TRACE(testing::Message() << "alpha " << (Alpha >> 24) << " at " << At << ", " << Parts << " parts");
        const TAlphaKind Found = Alpha == 0 ? akBinary : akPartial;
        EXPECT_EQ(AlphaKind(Q.data(), Count, Parts), At != None ? Found : akOpaque);
        EXPECT_EQ(AlphaKind(Q.data(), Count - 1, Parts), At < Count - 1 ? Found : akOpaque);
      }
}

}  // namespace
}  // namespace pix32
