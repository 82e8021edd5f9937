// Kernel resample: the mapping table's worked examples and branches, the two arithmetics
// chosen by the source's alpha, and the fast routes against the line-by-line one.
#include <gtest/gtest.h>

#include "Pix32_Blend.h"
#include "Pix32_KernelResample.h"
#include "graphics/SysUtils.h"
#include "ResampleTestKit.h"

namespace pix32 {
namespace {
using namespace testkit;

const TKernelShape Linear{1, [](float V) { return V < -1 ? 0.0f : V < 0 ? 1 + V : V < 1 ? 1 - V : 0.0f; }, false};

TEST(ComputeMappingTable, WorkedExamples) {
  // 512 onto 256: Reach 2, cells -2 and 3 weigh 0, cell -1 is limited to 0.
  const TCluster Half = {{0, 32}, {0, 96}, {1, 96}, {2, 32}};
  EXPECT_EQ(ComputeMappingTable(0, 256, 0, 1, 0, 512, Linear)[0], Half);
  // 100 onto 100 (Scale 1, enlargement branch): raw 32, 256, 32 corrected on the middle entry.
  const TMappingTable Same = ComputeMappingTable(0, 100, 0, 100, 0, 100, Linear);
  EXPECT_EQ(Same[50], (TCluster{{49, 32}, {50, 192}, {51, 32}}));
  EXPECT_EQ(Same[0], (TCluster{{0, 32}, {0, 192}, {1, 32}}));
  EXPECT_EQ(Same[99], (TCluster{{98, 32}, {99, 192}, {99, 32}}));
  // One source pixel: every cluster takes it whole.
  const TMappingTable One = ComputeMappingTable(0, 7, 2, 5, 3, 4, Linear);
  ASSERT_EQ(One.size(), 3u);
  for (const TCluster& C : One) EXPECT_EQ(C, (TCluster{{3, 256}}));
}

TEST(ComputeMappingTable, EmptyClustersOfStrongReductionsWeighExactly256) {
  // 1024 onto 2 (and stronger): every weight rounds to 0; the entry (Floor(Middle), 256) is
  // final and takes no Excess correction.
  for (int32_t Src : {1024, 4096}) {
    const TMappingTable T = ComputeMappingTable(0, 2, 0, 2, 0, Src, Linear);
    ASSERT_EQ(T.size(), 2u);
    EXPECT_EQ(T[0], (TCluster{{Src / 4 - 1, 256}})) << Src;
    EXPECT_EQ(T[1], (TCluster{{3 * Src / 4 - 1, 256}})) << Src;
  }
  // Every cluster of every table sums to 256.
  for (int32_t Src : {3, 10, 255, 600, 1000})
    for (int32_t Dst : {1, 2, 7, 100, 257})
      for (const TCluster& C : ComputeMappingTable(0, Dst, 0, Dst, 0, Src, Linear)) {
        int32_t Sum = 0;
        for (const TPointRec& P : C) {
          Sum += P.Weight;
          EXPECT_TRUE(P.Pos >= 0 && P.Pos < Src);
        }
        EXPECT_EQ(Sum, 256) << Src << " onto " << Dst;
      }
}

TEST(ComputeMappingTable, EdgeBranches) {
  EXPECT_TRUE(ComputeMappingTable(0, 5, 0, 5, 4, 4, Linear).empty());           // no source
  EXPECT_TRUE(ComputeMappingTable(0, 5, 3, 3, 0, 9, Linear).empty());           // no clip
  EXPECT_EQ(ComputeMappingTable(4, 4, 0, 1, 2, 9, Linear)[0], (TCluster{{5, 256}}));  // Scale 0
  EXPECT_THROW(ComputeMappingTable(4, 4, 0, 2, 2, 9, Linear), vcl::EAssertionFailed);
}

TEST(ResampleWithKernel, OpaqueAndTransparentSources) {
  std::mt19937 Rng(2);
  TImage Opaque = RandomImage(Rng, 30, 20, apOpaque);
  TImage Dst(7, 9, 0x12345678);
  ResampleWithKernelPixels(Dst.Target(), {0, 0, 7, 9}, {0, 0, 7, 9}, Opaque.Source(), {0, 0, 30, 20}, Linear,
                           dmOpaque, nullptr);
  // Weighted averages of the channels, rounded, and fully opaque.
  const TMappingTable Cols = ComputeMappingTable(0, 7, 0, 7, 0, 30, Linear);
  const TMappingTable Rows = ComputeMappingTable(0, 9, 0, 9, 0, 20, Linear);
  for (int32_t Y = 0; Y < 9; ++Y)
    for (int32_t X = 0; X < 7; ++X) {
      TColor32 Expected = 0xFF000000;
      for (int Shift = 0; Shift < 24; Shift += 8) {
        int64_t Sum = 0;
        for (const TPointRec& R : Rows[Y])
          for (const TPointRec& C : Cols[X]) Sum += int64_t((Opaque.At(C.Pos, R.Pos) >> Shift) & 0xFF) * R.Weight * C.Weight;
        Expected |= TColor32(((Sum + 0x7FFF) >> 16) & 0xFF) << Shift;
      }
      ASSERT_EQ(Dst.At(X, Y), Expected) << X << ", " << Y;
    }
  TImage Clear = RandomImage(Rng, 30, 20, apTransparent);
  ResampleWithKernelPixels(Dst.Target(), {0, 0, 7, 9}, {0, 0, 7, 9}, Clear.Source(), {0, 0, 30, 20}, Linear,
                           dmOpaque, nullptr);
  for (TColor32 P : Dst.Pixels) ASSERT_EQ(P, 0u);
}

TEST(ResampleWithKernel, PartialAlphaAnywhereSwitchesToAlphaWeightedColours) {
  // 4 x 1 onto 2 x 1, one transparent pixel: the opaque arithmetic keeps alpha 255 and darkens;
  // a single pixel of alpha 128 outside SrcRect turns it into the premultiplied average.
  TImage Src(5, 1);
  Src.Pixels = {0xFFC8C8C8, 0x00000000, 0xFFC8C8C8, 0xFFC8C8C8, 0xFFC8C8C8};
  TImage Dst(2, 1);
  ResampleWithKernelPixels(Dst.Target(), {0, 0, 2, 1}, {0, 0, 2, 1}, Src.Source(), {0, 0, 4, 1}, Linear, dmOpaque,
                           nullptr);
  const TColor32 Binary = Dst.At(0, 0);
  EXPECT_EQ(Binary >> 24, 255u);
  EXPECT_LT(Binary & 0xFF, 0xC8u);
  Src.Pixels[4] = 0x80C8C8C8;
  ResampleWithKernelPixels(Dst.Target(), {0, 0, 2, 1}, {0, 0, 2, 1}, Src.Source(), {0, 0, 4, 1}, Linear, dmOpaque,
                           nullptr);
  EXPECT_LT(Dst.At(0, 0) >> 24, 255u);
  EXPECT_GE(Dst.At(0, 0) & 0xFF, 0xC7u);  // colour divided back by the coverage
}

TEST(ResampleWithKernel, FastRoutesMatchThePlainOne) {
  std::mt19937 Rng(23);
  for (int Case = 0; Case < 300; ++Case) {
    SCOPED_TRACE(Case);
    const TImage Src = RandomImage(Rng, 1 + Rng() % 60, 1 + Rng() % 60, TAlphaPattern(Rng() % 4));
    TRect SrcRect{int32_t(Rng() % Src.Width), int32_t(Rng() % Src.Height), 0, 0};
    SrcRect.Right = SrcRect.Left + 1 + int32_t(Rng() % (Src.Width - SrcRect.Left));
    SrcRect.Bottom = SrcRect.Top + 1 + int32_t(Rng() % (Src.Height - SrcRect.Top));
    const TImage Background = RandomImage(Rng, 4 + Rng() % 40, 4 + Rng() % 40, apPartial);
    const TRect DstRect{int32_t(Rng() % 10) - 5, int32_t(Rng() % 10) - 5, int32_t(Rng() % 50), int32_t(Rng() % 50)};
    TRect Clip{int32_t(Rng() % 10), int32_t(Rng() % 10), int32_t(Rng() % 50), int32_t(Rng() % 50)};
    if (!RectIntersect(Clip, Clip, DstRect) || !RectIntersect(Clip, Clip, {0, 0, Background.Width, Background.Height}) ||
        RectIsEmpty(Clip))
      continue;
    const TDrawMode Op = TDrawMode(Rng() % 4);
    const TTransferSource S = Src.Source(Rng() % 2 ? 255 : Rng() % 256, TCombineMode(Rng() % 2), Src.Pixels[0]);
    TImage Plain = Background;
    {
      TResampleRouteScope Route(rrPlain);
      ResampleWithKernelPixels(Plain.Target(), DstRect, Clip, S, SrcRect, Linear, Op, TestCallBack);
    }
    for (TResampleRoute R : {rrScalar, rrSSE2}) {
      TResampleRouteScope Route(R);
      TImage Fast = Background;
      ResampleWithKernelPixels(Fast.Target(), DstRect, Clip, S, SrcRect, Linear, Op, TestCallBack);
      ASSERT_EQ(Fast.Pixels, Plain.Pixels) << "route " << int(R);
    }
  }
}

}  // namespace
}  // namespace pix32
