// Bilinear enlargement: the position tables, the worked examples, every draw mode, clipping,
// and the fast routes against the line-by-line one on random cases.
#include <gtest/gtest.h>

#include "Pix32_Blend.h"
#include "Pix32_ResamplersPrims.h"
#include "Pix32_StretchLinear.h"
#include "ResampleTestKit.h"

namespace pix32 {
namespace {
using namespace testkit;

TEST(BuildLinearMap, TwoOntoFourAndTheRightEdgeFixUp) {
  // t = -0.25, 0.25, 0.75, 1.25: the first clamps to 0, the last is turned into (0, 0).
  const std::vector<TPointRec> Expected = {{0, 256}, {0, 192}, {0, 64}, {0, 0}};
  EXPECT_EQ(BuildLinearMap(0, 4, 0, 4, 0, 2, 1), Expected);
  // A clip that sees only the columns on the last source column: every entry is fixed up.
  const std::vector<TPointRec> Tail = {{1, 0}, {1, 0}};
  EXPECT_EQ(BuildLinearMap(0, 12, 10, 12, 0, 3, 2), Tail);
}

TEST(BuildLinearMap, WeightsRoundHalfToEven) {
  // 2 onto 512: column 191 has Frac(t) * 256 = 63.5 and column 192 has 64.5; both weigh 192.
  const std::vector<TPointRec> Expected = {{0, 192}, {0, 192}};
  EXPECT_EQ(BuildLinearMap(0, 512, 191, 193, 0, 2, 1), Expected);
}

TEST(BuildLinearMap, SourceInsideALargerBitmap) {
  // The first columns blend in the column left of SrcRect; the clamp is to the bitmap's last
  // column, and on the right nothing beyond SrcRect is needed.
  const std::vector<TPointRec> Map = BuildLinearMap(0, 8, 0, 8, 3, 7, 9);
  EXPECT_EQ(Map.front().Pos, 2);
  for (const TPointRec& P : Map) EXPECT_LE(P.Pos + (P.Weight < 256 ? 1 : 0), 6);
}

TEST(BuildLinearMap, DoublePositionsEqualTheExtendedOnes) {
  // Random ranges, small and far from the origin; the double way is taken only where it is
  // exact, and both ways must give the table of the extended arithmetic.
  std::mt19937 Rng(12);
  int Exact = 0, Extended = 0;
  for (int Case = 0; Case < 3000; ++Case) {
    const int32_t SrcW = 2 + int32_t(Rng() % (Case % 3 == 0 ? 100000 : 300));
    const int32_t DstW = SrcW + 1 + int32_t(Rng() % (Case % 5 == 0 ? 1000000 : 700));
    const int32_t SrcLo = Case % 4 == 0 ? int32_t(Rng() % (1u << 30)) : int32_t(Rng() % 50);
    const int32_t DstLo = int32_t(Rng() % 2000) - 1000;
    const int32_t ClipLo = DstLo + int32_t(Rng() % DstW);
    const int32_t ClipHi = ClipLo + 1 + int32_t(Rng() % std::min(DstLo + DstW - ClipLo, 600));
    const int32_t SrcLast = SrcLo + SrcW - 1 + int32_t(Rng() % 3);
    const float Scale = static_cast<float>(static_cast<long double>(SrcW) / DstW);
    (PositionsExactInDouble(Scale, ClipLo - DstLo, ClipHi - 1 - DstLo, SrcLo) ? Exact : Extended)++;
    std::vector<TPointRec> Expected(size_t(ClipHi - ClipLo));
    BuildLinearPositions(Expected, Scale, DstLo, ClipLo, SrcLo, SrcLast);
    // Far from the origin a position can round onto or past SrcHi - 1 by more than one.
    for (int32_t I = int32_t(Expected.size()) - 1; I >= 0 && Expected[I].Pos >= SrcLo + SrcW - 1; --I)
      Expected[I] = {SrcLo + SrcW - 2, 0};
    for (TResampleRoute R : {rrScalar, rrAVX2, rrAVX512}) {  // the AVX2 kernels have their own double way
      if (!ResampleRouteRunnable(R)) continue;
      TResampleRouteScope Route(R);
      ASSERT_EQ(BuildLinearMap(DstLo, DstLo + DstW, ClipLo, ClipHi, SrcLo, SrcLo + SrcW, SrcLast), Expected)
          << "case " << Case << ", route " << int(R);
    }
  }
  EXPECT_GT(Exact, 100);
  EXPECT_GT(Extended, 100);
}

TEST(StretchLinearUp, TwoByTwoOntoFourByFourKeepsTheCorners) {
  TImage Src(2, 2);
  Src.Pixels = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
  TImage Dst(4, 4);
  StretchLinearUpPixels(Dst.Target(), {0, 0, 4, 4}, {0, 0, 4, 4}, Src.Source(), {0, 0, 2, 2}, dmOpaque, nullptr);
  EXPECT_EQ(Dst.At(0, 0), Src.Pixels[0]);
  EXPECT_EQ(Dst.At(3, 0), Src.Pixels[1]);
  EXPECT_EQ(Dst.At(0, 3), Src.Pixels[2]);
  EXPECT_EQ(Dst.At(3, 3), Src.Pixels[3]);
}

// Each draw mode writes what the opaque drawing computed, combined as that mode states.
TEST(StretchLinearUp, EveryDrawModeCombinesTheInterpolatedPixel) {
  std::mt19937 Rng(5);
  const TImage Src = RandomImage(Rng, 5, 4, apPartial);
  const TImage Background = RandomImage(Rng, 11, 9, apPartial);
  const TRect DstRect{1, 1, 11, 9}, Clip{1, 1, 11, 9};
  TImage Opaque = Background;
  StretchLinearUpPixels(Opaque.Target(), DstRect, Clip, Src.Source(), {0, 0, 5, 4}, dmOpaque, nullptr);
  const TColor32 Outer = Opaque.At(5, 5);
  for (TCombineMode Mode : {cmBlend, cmMerge})
    for (uint32_t Master : {255u, 100u})
      for (TDrawMode Op : {dmBlend, dmTransparent, dmCustom}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(Mode) << " master " << Master << " op " << int(Op));
        TImage Dst = Background;
        StretchLinearUpPixels(Dst.Target(), DstRect, Clip, Src.Source(Master, Mode, Outer), {0, 0, 5, 4}, Op,
                              TestCallBack);
        for (int32_t Y = 1; Y < 9; ++Y)
          for (int32_t X = 1; X < 11; ++X) {
            TColor32 Expected = Background.Pixels[Y * 11 + X];
            const TColor32 C = Opaque.At(X, Y);
            if (Op == dmBlend)
              (*ToPixelMasterByMode[Mode])(C, Expected, Master);  // the master form, also at 255
            else if (Op == dmTransparent)
              Expected = C == Outer ? Expected : C;
            else
              TestCombine(C, Expected, Master);
            ASSERT_EQ(Dst.At(X, Y), Expected) << X << ", " << Y;
          }
      }
}

TEST(StretchLinearUp, FastRoutesMatchThePlainOneAndClipsMatchTheWhole) {
  if (!Interpolate2x2IsTruncatingMix()) GTEST_SKIP() << "the fast route serves the SIMD interpolators only";
  std::mt19937 Rng(17);
  for (int Case = 0; Case < 300; ++Case) {
    SCOPED_TRACE(Case);
    const int32_t SW = 2 + Rng() % 20, SH = 2 + Rng() % 20;
    const TImage Src = RandomImage(Rng, SW + Rng() % 4, SH + Rng() % 4, TAlphaPattern(Rng() % 4));
    TRect SrcRect{int32_t(Rng() % (Src.Width - SW + 1)), int32_t(Rng() % (Src.Height - SH + 1)), 0, 0};
    SrcRect.Right = SrcRect.Left + SW;
    SrcRect.Bottom = SrcRect.Top + SH;
    const int32_t DW = SW + 1 + Rng() % 40, DH = SH + 1 + Rng() % 40;
    const TImage Background = RandomImage(Rng, 8 + Rng() % 50, 8 + Rng() % 50, apPartial);
    const TRect DstRect{int32_t(Rng() % 12) - 6, int32_t(Rng() % 12) - 6, 0, 0};
    const TRect Whole{DstRect.Left, DstRect.Top, DstRect.Left + DW, DstRect.Top + DH};
    TRect Full, Clip{int32_t(Rng() % 20), int32_t(Rng() % 20), int32_t(Rng() % 60), int32_t(Rng() % 60)};
    RectIntersect(Full, Whole, TRect{0, 0, Background.Width, Background.Height});
    if (!RectIntersect(Clip, Clip, Full) || RectIsEmpty(Clip) || RectIsEmpty(Full)) continue;
    const TDrawMode Op = TDrawMode(Rng() % 4);
    const TTransferSource S = Src.Source(Rng() % 2 ? 255 : Rng() % 256, TCombineMode(Rng() % 2), Src.Pixels[Rng() % 8]);

    TImage Plain = Background;
    {
      TResampleRouteScope Route(rrPlain);
      StretchLinearUpPixels(Plain.Target(), Whole, Clip, S, SrcRect, Op, TestCallBack);
    }
    for (TResampleRoute R : FastRoutes) {
      if (!ResampleRouteRunnable(R)) continue;  // the golden test reports the routes it skips
      TResampleRouteScope Route(R);
      TImage Fast = Background;
      StretchLinearUpPixels(Fast.Target(), Whole, Clip, S, SrcRect, Op, TestCallBack);
      ASSERT_EQ(Fast.Pixels, Plain.Pixels) << "route " << int(R);
    }
    // The clipped drawing is the same area of the whole drawing, and nothing else changes.
    TImage Unclipped = Background;
    StretchLinearUpPixels(Unclipped.Target(), Whole, Full, S, SrcRect, Op, TestCallBack);
    for (int32_t Y = 0; Y < Background.Height; ++Y)
      for (int32_t X = 0; X < Background.Width; ++X) {
        const bool Inside = X >= Clip.Left && X < Clip.Right && Y >= Clip.Top && Y < Clip.Bottom;
        ASSERT_EQ(Plain.At(X, Y), Inside ? Unclipped.At(X, Y) : Background.Pixels[Y * Background.Width + X])
            << X << ", " << Y;
      }
  }
}

// The row mix of every route, for every pair of channel values and every weight.
TEST(LinearRowKernels, MixEveryValuePairWithEveryWeight) {
  std::vector<TColor32> Upper(65536), Lower(65536), Out(65536);
  for (uint32_t I = 0; I < 65536; ++I) {
    Upper[I] = (I >> 8) * 0x01010101u;
    Lower[I] = (I & 0xFF) * 0x01010101u;
  }
  for (TResampleRoute R : FastRoutes) {
    if (!ResampleRouteRunnable(R)) continue;
    const TLinearRowKernels K = LinearRowKernels(R);
    for (uint32_t W = 0; W <= 256; ++W) {
      TColor32* Outs[1] = {Out.data()};
      if (K.MixRowsMany != nullptr)
        K.MixRowsMany(Upper.data(), Lower.data(), &W, Outs, 1, 65536, false);
      else
        K.MixRows(Upper.data(), Lower.data(), W, 65536, Out.data());
      for (uint32_t I = 0; I < 65536; ++I)
        ASSERT_EQ(Out[I], (((I >> 8) * W + (I & 0xFF) * (256 - W)) >> 8) * 0x01010101u)
            << "route " << int(R) << ", weight " << W << ", x " << (I >> 8) << ", y " << (I & 0xFF);
    }
  }
}

class LinearLargeOutput : public ::testing::TestWithParam<TResampleRoute> {};

TEST_P(LinearLargeOutput, MatchesThePlainRoute) {
  PIX32_SKIP_UNLESS_RUNNABLE(GetParam());
  if (!Interpolate2x2IsTruncatingMix()) GTEST_SKIP() << "the fast route serves the SIMD interpolators only";
  auto Stretch = [](const TTransferTarget& D, const TRect& R, const TRect& C, const TTransferSource& S,
                    const TRect& SR) { StretchLinearUpPixels(D, R, C, S, SR, dmOpaque, nullptr); };
  ExpectLargeOutputMatchesPlain(GetParam(), Stretch);
  // Rows on the same 32-byte offset are streamed several at a time.
  ExpectLargeOutputMatchesPlain(GetParam(), Stretch, 1600);
}

INSTANTIATE_TEST_SUITE_P(Routes, LinearLargeOutput, ::testing::ValuesIn(FastRoutes), TRouteNamer());

}  // namespace
}  // namespace pix32
