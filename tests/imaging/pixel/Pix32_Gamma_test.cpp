/*
 * Checks the encode and decode gamma lookup tables, first as start-up leaves them and then after
 * rebuilding them with SetGammaTables. Both tables and GammaValue are shared global state, so the
 * test that changes them ends by putting 1.6 back; otherwise the start-up test would fail when run
 * after it.
 */
#include "Pix32_Gamma.h"

#include <gtest/gtest.h>

namespace pix32 {
namespace {

TEST(Gamma, StartUpBuildsTheTablesForOnePointSix) {
  EXPECT_EQ(GammaValue, 1.6);
  struct TCase {
    int Index, Encode, Decode;
  };
  // An Encode of -1 leaves that index unchecked in the encode table. Decode first reaches 1 at
  // index 6.
  const TCase Cases[] = {{0, 0, 0},  {1, 8, 0},     {2, 12, 0},     {3, 16, 0},      {4, 19, 0},     {5, -1, 0},
                         {6, -1, 1}, {64, 107, 28}, {128, 166, 85}, {192, 214, 162}, {255, 255, 255}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Index);
    if (C.Encode >= 0) {
      EXPECT_EQ(GammaEncodeTable[C.Index], C.Encode);
    }
    EXPECT_EQ(GammaDecodeTable[C.Index], C.Decode);
  }
  for (int I = 1; I < 256; ++I) {
    EXPECT_LE(GammaEncodeTable[I - 1], GammaEncodeTable[I]) << I;
    EXPECT_LE(GammaDecodeTable[I - 1], GammaDecodeTable[I]) << I;
    EXPECT_GE(GammaEncodeTable[I], GammaDecodeTable[I]) << I;
  }
}

TEST(Gamma, RebuildsForAnotherGamma) {
  SetGammaTables(1.0);
  EXPECT_EQ(GammaValue, 1.0);
  for (int I = 0; I < 256; ++I) {
    EXPECT_EQ(GammaEncodeTable[I], I);
    EXPECT_EQ(GammaDecodeTable[I], I);
  }
  SetGammaTables(2.0);
  EXPECT_EQ(GammaDecodeTable[128], 64);  // 255 * (128/255)^2 = 64.25
  EXPECT_EQ(GammaEncodeTable[64], 128);  // 255 * sqrt(64/255) = 127.75
  SetGammaTables(1.6);                   // as start-up left them
  EXPECT_EQ(GammaEncodeTable[1], 8);
}

}  // namespace
}  // namespace pix32
