// Kernel resample: the mapping table's worked examples and branches, the straight-alpha
// arithmetics chosen by the source's alpha, the premultiplied arithmetic, and the fast routes
// against the line-by-line one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Pix32_Blend.h"
#include "Pix32_KernelPasses.h"
#include "Pix32_KernelResample.h"
#include "Pix32_Kernels.h"
#include "Pix32_Threads.h"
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
  EXPECT_TRUE(ComputeMappingTable(0, 5, 0, 5, 4, 4, Linear).empty());                 // no source
  EXPECT_TRUE(ComputeMappingTable(0, 5, 3, 3, 0, 9, Linear).empty());                 // no clip
  EXPECT_EQ(ComputeMappingTable(4, 4, 0, 1, 2, 9, Linear)[0], (TCluster{{5, 256}}));  // Scale 0
  EXPECT_THROW(ComputeMappingTable(4, 4, 0, 2, 2, 9, Linear), vcl::EAssertionFailed);
}

// The clusters as the mapping defines them, every bound of every cell in extended precision
// (the table computes them in double precision where that is exact): the reference of the
// next test.
TMappingTable ExtendedClusters(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi, int32_t SrcLo,
                               int32_t SrcHi, const TKernelShape& Kernel) {
  const int64_t SrcW = int64_t{SrcHi} - SrcLo, DstW = int64_t{DstHi} - DstLo;
  float Scale = MapFullEdges ? float((long double)DstW / SrcW) : float((long double)(DstW - 1) / (SrcW - 1));
  float Reach = Kernel.Width;
  const bool Reduce = Scale < 1;
  const float Factor = Reduce ? Scale : 1;
  Scale = float(1.0L / Scale);
  if (Reduce) Reach = float((long double)Reach * Scale);
  TMappingTable Result;
  for (int32_t I = 0; I < ClipHi - ClipLo; ++I) {
    const long double D = (long double)(int64_t{ClipLo} - DstLo + I);
    const float Middle =
        MapFullEdges ? float((D + 0.5L) * Scale + ((long double)SrcLo - 0.5L)) : float(D * Scale + (long double)SrcLo);
    TCluster C;
    int32_t Excess = -256;
    for (int64_t J = FloorExtended((long double)Middle - Reach); J <= CeilExtended((long double)Middle + Reach); ++J) {
      const float X0 = float((long double)J - Middle);
      const float X1 = std::max(float((long double)X0 - 0.5L), -Reach);
      const float X2 = std::min(float((long double)X0 + 0.5L), Reach);
      const float X3 = float(((long double)X1 + X2) * 0.5L);
      const long double Weight =
          Reduce ? (long double)Kernel.Filter(float((long double)X3 * Factor)) * 256 * ((long double)X2 - X1) * Factor
                 : (long double)Kernel.Filter(X3) * 256 * ((long double)X2 - X1);
      const int32_t W = int32_t(RoundExtended(Weight));
      if (W != 0) Excess += W, C.push_back({int32_t(std::clamp<int64_t>(J, SrcLo, SrcHi - 1)), W});
    }
    if (C.empty())
      C.push_back({int32_t(std::clamp(FloorExtended(Middle), int64_t{SrcLo}, int64_t{SrcHi} - 1)), 256});
    else if (Excess != 0)
      C[(C.size() - 1) / 2].Weight -= Excess;
    Result.push_back(C);
  }
  return Result;
}

// Tables of random ranges (near 0, where the cells' middles come close to 0, and far from it),
// kernels of widths inside and outside the double-precision bounds, both edge mappings.
TEST(ComputeMappingTable, SameAsInExtendedPrecision) {
  std::mt19937 Rng(97);
  const bool Was = MapFullEdges;
  const float Widths[] = {1, 2, 3, 0.3f, 1e-7f, 2.5f, 200, 300};
  for (int Case = 0; Case < 600; ++Case) {
    SCOPED_TRACE(Case);
    MapFullEdges = Case % 4 != 0;
    const float Width = Widths[Case % std::size(Widths)];
    const TKernelShape Kernel{Width, [Width](float V) { return std::max(0.0f, 1 - std::fabs(V) / Width) + V / 7; },
                              false};
    const int32_t Far = Case % 3 == 0 ? int32_t(Rng() % (1u << 29)) : int32_t(Rng() % 5) - 2;
    const int32_t SrcLo = Far, SrcHi = SrcLo + 2 + int32_t(Rng() % 300);
    const int32_t DstLo = int32_t(Rng() % 7) - 3, DstHi = DstLo + 2 + int32_t(Rng() % (Width > 100 ? 40 : 900));
    ASSERT_EQ(ComputeMappingTable(DstLo, DstHi, DstLo, DstHi, SrcLo, SrcHi, Kernel),
              ExtendedClusters(DstLo, DstHi, DstLo, DstHi, SrcLo, SrcHi, Kernel))
        << SrcLo << " .. " << SrcHi << " onto " << DstLo << " .. " << DstHi << ", width " << Width;
  }
  MapFullEdges = Was;
}

// A width that is not a number maps as 0; an unbounded one as any width past the filter's
// support, within the source, enlarging and reducing.
TEST(ComputeMappingTable, WidthsThatAreNotFiniteNumbers) {
  // Each table walks the whole 2^20-pixel reach with extended products per tap, which 64-bit
  // ARM computes in software quad precision: over four minutes under qemu, so the native
  // builds check it.
  if (PIX32_TEST_EMULATED) GTEST_SKIP() << "too slow under the emulator";
  auto Shape = [](float Width) { return TKernelShape{Width, Linear.Filter, false}; };
  for (const auto& [Src, Dst] : {std::pair{9, 31}, std::pair{50, 7}}) {
    SCOPED_TRACE(testing::Message() << Src << " onto " << Dst);
    const TMappingTable Wide = ComputeMappingTable(0, Dst, 0, Dst, 0, Src, Shape(100));
    EXPECT_EQ(ComputeMappingTable(0, Dst, 0, Dst, 0, Src, Shape(INFINITY)), Wide);
    EXPECT_EQ(ComputeMappingTable(0, Dst, 0, Dst, 0, Src, Shape(1e30f)), Wide);
    EXPECT_EQ(ComputeMappingTable(0, Dst, 0, Dst, 0, Src, Shape(NAN)),
              ComputeMappingTable(0, Dst, 0, Dst, 0, Src, Shape(0)));
  }
}

TEST(ResampleWithKernel, OpaqueAndTransparentSources) {
  std::mt19937 Rng(2);
  TImage Opaque = RandomImage(Rng, 30, 20, apOpaque);
  TImage Dst(7, 9, 0x12345678);
  ResampleWithKernelPixels(Dst.Target(), {0, 0, 7, 9}, {0, 0, 7, 9}, Opaque.Source(), {0, 0, 30, 20}, Linear, dmOpaque,
                           nullptr);
  // Weighted averages of the channels, rounded, and fully opaque.
  const TMappingTable Cols = ComputeMappingTable(0, 7, 0, 7, 0, 30, Linear);
  const TMappingTable Rows = ComputeMappingTable(0, 9, 0, 9, 0, 20, Linear);
  for (int32_t Y = 0; Y < 9; ++Y)
    for (int32_t X = 0; X < 7; ++X) {
      TColor32 Expected = 0xFF000000;
      for (int Shift = 0; Shift < 24; Shift += 8) {
        int64_t Sum = 0;
        for (const TPointRec& R : Rows[Y])
          for (const TPointRec& C : Cols[X])
            Sum += int64_t((Opaque.At(C.Pos, R.Pos) >> Shift) & 0xFF) * R.Weight * C.Weight;
        Expected |= TColor32(((Sum + 0x7FFF) >> 16) & 0xFF) << Shift;
      }
      ASSERT_EQ(Dst.At(X, Y), Expected) << X << ", " << Y;
    }
  TImage Clear = RandomImage(Rng, 30, 20, apTransparent);
  ResampleWithKernelPixels(Dst.Target(), {0, 0, 7, 9}, {0, 0, 7, 9}, Clear.Source(), {0, 0, 30, 20}, Linear, dmOpaque,
                           nullptr);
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

// ---------------------------------------------------------------------------------------
// Premultiplied arithmetic

TTransferSource Premultiplied(const TImage& Img) {
  TTransferSource S = Img.Source();
  S.AlphaConvention = acPremultiplied;
  return S;
}

// Valid premultiplied pixels (colour <= alpha) with soft and binary alpha.
TImage RandomPremultiplied(std::mt19937& Rng, int32_t W, int32_t H) {
  TImage Img(W, H);
  for (TColor32& P : Img.Pixels) {
    const uint32_t R = Rng() % 4;
    const uint32_t A = R == 0 ? 0 : R == 1 ? 255 : Rng() & 0xFF;
    auto C = [&] { return uint32_t(Rng() % (A + 1)); };
    P = A << 24 | C() << 16 | C() << 8 | C();
  }
  return Img;
}

TKernelShape ShapeOf(const TCustomKernel& K) {
  return {K.GetWidth(), [&K](float V) { return K.Filter(V); }, K.RequiresClamp()};
}

// Every channel the same weighted sum of all pixels, alpha 0 included; limited, rounded, and
// each colour limited to the alpha.
TEST(ResampleWithKernel, PremultipliedSumsEveryChannelAlike) {
  std::mt19937 Rng(61);
  const TCubicKernel Cubic;  // negative lobes: sums below 0 and colours above alpha
  struct TCase {
    const char* Name;
    TKernelShape Kernel;
    TImage Src;
  } Cases[] = {
      {"linear, premultiplied pixels", Linear, RandomPremultiplied(Rng, 41, 29)},
      {"linear, any bytes", Linear, RandomImage(Rng, 41, 29, apPartial)},
      {"cubic, premultiplied pixels", ShapeOf(Cubic), RandomPremultiplied(Rng, 41, 29)},
      {"cubic, any bytes", ShapeOf(Cubic), RandomImage(Rng, 41, 29, apPartial)},
  };
  for (TResampleRoute Route : {rrPlain, rrBest})
    for (TCase& C : Cases) {
      SCOPED_TRACE(C.Name);
      SCOPED_TRACE(RouteName(Route));
      TResampleRouteScope Scope(Route);
      for (const TRect DstRect : {TRect{0, 0, 9, 7}, TRect{0, 0, 13, 29}, TRect{-2, 1, 60, 9}}) {
        TImage Dst(12, 10, 0x12345678);
        const TRect Clip{0, 1, 12, 7};
        ResampleWithKernelPixels(Dst.Target(), DstRect, Clip, Premultiplied(C.Src), {0, 0, 41, 29}, C.Kernel, dmOpaque,
                                 nullptr);
        const TMappingTable Cols = ComputeMappingTable(DstRect.Left, DstRect.Right, 0, 12, 0, 41, C.Kernel);
        const TMappingTable Rows = ComputeMappingTable(DstRect.Top, DstRect.Bottom, 1, 7, 0, 29, C.Kernel);
        for (int32_t Y = 1; Y < 7; ++Y)
          for (int32_t X = 0; X < 12; ++X) {
            uint32_t Ch[4];
            for (int K = 0; K < 4; ++K) {
              int64_t Sum = 0;
              for (const TPointRec& R : Rows[Y - 1])
                for (const TPointRec& Col : Cols[X])
                  Sum += int64_t((C.Src.At(Col.Pos, R.Pos) >> (K * 8)) & 0xFF) * R.Weight * Col.Weight;
              Ch[K] = uint32_t((std::clamp<int64_t>(Sum, 0, 0xFF0000) + 0x7FFF) >> 16);
            }
            for (int K = 0; K < 3; ++K) Ch[K] = std::min(Ch[K], Ch[3]);
            const TColor32 Expected = Ch[3] << 24 | Ch[2] << 16 | Ch[1] << 8 | Ch[0];
            ASSERT_EQ(Dst.At(X, Y), Expected) << X << ", " << Y;
          }
      }
    }
}

// The faults of the straight arithmetic on premultiplied pixels: colour above alpha at soft
// edges (a halo when composited) and hard 0/255 alpha at the rim of binary shapes.
TEST(ResampleWithKernel, PremultipliedReductionsGiveSoftEdgesWithoutHalo) {
  // Opaque white beside transparent: half coverage of premultiplied white.
  TImage Pair(2, 1);
  Pair.Pixels = {0xFFFFFFFF, 0x00000000};
  TImage One(1, 1);
  ResampleWithKernelPixels(One.Target(), {0, 0, 1, 1}, {0, 0, 1, 1}, Premultiplied(Pair), {0, 0, 2, 1}, Linear,
                           dmOpaque, nullptr);
  const uint32_t A = One.At(0, 0) >> 24;
  EXPECT_NEAR(A, 128, 1);
  EXPECT_EQ(One.At(0, 0), A * 0x01010101u);

  // A disc of binary alpha reduced by 4: the rim gets intermediate coverage, the inside stays
  // opaque white and the outside clear.
  constexpr int32_t N = 64;
  TImage Disc(N, N);
  for (int32_t Y = 0; Y < N; ++Y)
    for (int32_t X = 0; X < N; ++X)
      Disc.At(X, Y) = std::hypot(X + 0.5 - N / 2.0, Y + 0.5 - N / 2.0) < 24 ? 0xFFFFFFFFu : 0;
  for (TResampleRoute Route : {rrPlain, rrBest}) {
    SCOPED_TRACE(RouteName(Route));
    TResampleRouteScope Scope(Route);
    TImage Small(N / 4, N / 4);
    ResampleWithKernelPixels(Small.Target(), {0, 0, N / 4, N / 4}, {0, 0, N / 4, N / 4}, Premultiplied(Disc),
                             {0, 0, N, N}, Linear, dmOpaque, nullptr);
    int Soft = 0;
    for (int32_t Y = 0; Y < N / 4; ++Y)
      for (int32_t X = 0; X < N / 4; ++X) {
        const TColor32 P = Small.At(X, Y);
        const double R = std::hypot(X + 0.5 - N / 8.0, Y + 0.5 - N / 8.0);
        ASSERT_EQ(P, (P >> 24) * 0x01010101u) << X << ", " << Y;  // premultiplied white
        // The support of a reduction by 4 reaches 8 source pixels along each axis.
        if (R < 2.5) {
          EXPECT_EQ(P, 0xFFFFFFFFu) << X << ", " << Y;
        }
        if (R > 9.5) {
          EXPECT_EQ(P, 0u) << X << ", " << Y;
        }
        if ((P >> 24) > 20 && (P >> 24) < 235) ++Soft;
      }
    EXPECT_GE(Soft, 16) << "the rim has intermediate alpha";
  }
}

// Colour never exceeds alpha, for every registered kernel and route, in every draw mode
// whose written pixel can be seen (the callback of dmCustom sees the resampled pixel).
TEST(ResampleWithKernel, PremultipliedResultsAreValidPremultipliedPixels) {
  std::mt19937 Rng(67);
  ASSERT_NE(KernelClassList(), nullptr);
  std::vector<TResampleRoute> Routes = {rrPlain};
  for (TResampleRoute R : FastRoutes)
    if (ResampleRouteRunnable(R)) Routes.push_back(R);
  for (int I = 0; I < KernelClassList()->Count(); ++I) {
    const std::unique_ptr<TCustomKernel> Kernel((*KernelClassList())[I].Create());
    SCOPED_TRACE(Kernel->ClassName());
    for (int Case = 0; Case < 12; ++Case) {
      const TImage Src = RandomPremultiplied(Rng, 1 + Rng() % 50, 1 + Rng() % 50);
      const int32_t W = 1 + Rng() % 30, H = 1 + Rng() % 30;
      for (TResampleRoute Route : Routes)
        for (TDrawMode Op : {dmOpaque, dmTransparent, dmCustom}) {
          TResampleRouteScope Scope(Route);
          TImage Dst(W, H, 0);
          std::vector<TColor32> Seen;
          const TPixelCombineEvent Record = [&Seen](TColor32 F, TColor32& B, uint32_t) { Seen.push_back(B = F); };
          TTransferSource S = Premultiplied(Src);
          S.OuterColor = 0x01020304;  // never premultiplied, so dmTransparent stores everything
          ResampleWithKernelPixels(Dst.Target(), {0, 0, W, H}, {0, 0, W, H}, S, {0, 0, Src.Width, Src.Height},
                                   ShapeOf(*Kernel), Op, Record);
          ASSERT_EQ(Seen.size(), Op == dmCustom ? Dst.Pixels.size() : 0u);
          for (TColor32 P : Dst.Pixels) {
            const uint32_t A = P >> 24;
            ASSERT_TRUE((P & 0xFF) <= A && ((P >> 8) & 0xFF) <= A && ((P >> 16) & 0xFF) <= A)
                << std::hex << P << std::dec << ", " << RouteName(Route) << ", mode " << int(Op) << ", case " << Case;
          }
        }
    }
  }
}

TEST(ExtendedRounding, MatchesTheLibraryRoundings) {
  std::vector<long double> Values = {0.0L, -0.0L, 0.5L,   1.5L,    2.5L,          -0.5L,          -1.5L,       -2.5L,
                                     3.0L, -3.0L, 1e-30L, -1e-30L, 4294967296.5L, -4294967296.5L, 1e18L + 0.5L};
  for (long double V : {1.0L, 7.0L, -7.0L, 1000.0L})  // just beside integers
    Values.insert(Values.end(), {std::nextafter(V, 1e30L), std::nextafter(V, -1e30L)});
  std::mt19937 Rng(9);
  for (int I = 0; I < 2000; ++I) Values.push_back((int32_t(Rng()) / 65536.0L) + (Rng() % 4) * 0.25L);
  for (long double V : Values) {
    EXPECT_EQ(RoundExtended(V), std::llrint(V)) << double(V);
    EXPECT_EQ(FloorExtended(V), static_cast<int64_t>(std::floor(V))) << double(V);
    EXPECT_EQ(CeilExtended(V), static_cast<int64_t>(std::ceil(V))) << double(V);
    EXPECT_EQ(TruncExtended(V), static_cast<int64_t>(std::trunc(V))) << double(V);
  }
}

// The whole source resampled onto Background under Route gives the plain route's bytes; in
// the premultiplied arithmetic in either order of the passes, wherever the route and the
// tables allow the columns-first one.
void ExpectSameAsPlain(TResampleRoute Route, const TImage& Background, const TRect& DstRect, const TRect& Clip,
                       const TImage& Src, TDrawMode Op, TAlphaConvention Alpha, const TKernelShape& Kernel = Linear) {
  const TRect SrcRect{0, 0, Src.Width, Src.Height};
  TTransferSource S = Src.Source();
  S.AlphaConvention = Alpha;
  TImage Plain = Background;
  {
    TResampleRouteScope Scope(rrPlain);
    ResampleWithKernelPixels(Plain.Target(), DstRect, Clip, S, SrcRect, Kernel, Op, TestCallBack);
  }
  TResampleRouteScope Scope(Route);
  for (const TKernelOrder Order : {koRowsFirst, koColumnsFirst}) {
    if (Order == koColumnsFirst && Alpha != acPremultiplied) break;
    TKernelOrderScope OrderScope(Order);
    TImage Fast = Background;
    ResampleWithKernelPixels(Fast.Target(), DstRect, Clip, S, SrcRect, Kernel, Op, TestCallBack);
    ASSERT_EQ(Fast.Pixels, Plain.Pixels) << (Alpha == acPremultiplied ? "premultiplied" : "straight")
                                         << (Order == koColumnsFirst ? ", columns first" : "");
  }
}

class KernelRoute : public ::testing::TestWithParam<TResampleRoute> {};

TEST_P(KernelRoute, MatchesThePlainRoute) {
  PIX32_SKIP_UNLESS_RUNNABLE(GetParam());
  std::mt19937 Rng(23);
  for (int Case = 0; Case < 400; ++Case) {
    SCOPED_TRACE(Case);
    // Mostly small pictures; every eighth is large enough for long clusters and full vectors.
    const int32_t Most = Case % 8 == 0 ? 300 : 60;
    const TImage Src = RandomImage(Rng, 1 + Rng() % Most, 1 + Rng() % Most, TAlphaPattern(Rng() % 4));
    TRect SrcRect{int32_t(Rng() % Src.Width), int32_t(Rng() % Src.Height), 0, 0};
    SrcRect.Right = SrcRect.Left + 1 + int32_t(Rng() % (Src.Width - SrcRect.Left));
    SrcRect.Bottom = SrcRect.Top + 1 + int32_t(Rng() % (Src.Height - SrcRect.Top));
    const TImage Background = RandomImage(Rng, 4 + Rng() % 40, 4 + Rng() % 40, apPartial);
    const TRect DstRect{int32_t(Rng() % 10) - 5, int32_t(Rng() % 10) - 5, int32_t(Rng() % 50), int32_t(Rng() % 50)};
    TRect Clip{int32_t(Rng() % 10), int32_t(Rng() % 10), int32_t(Rng() % 50), int32_t(Rng() % 50)};
    if (!RectIntersect(Clip, Clip, DstRect) ||
        !RectIntersect(Clip, Clip, {0, 0, Background.Width, Background.Height}) || RectIsEmpty(Clip))
      continue;
    const TDrawMode Op = TDrawMode(Rng() % 4);
    TTransferSource S = Src.Source(Rng() % 2 ? 255 : Rng() % 256, TCombineMode(Rng() % 2), Src.Pixels[0]);
    S.AlphaConvention = TAlphaConvention(Rng() % 2);
    TImage Plain = Background;
    {
      TResampleRouteScope Route(rrPlain);
      ResampleWithKernelPixels(Plain.Target(), DstRect, Clip, S, SrcRect, Linear, Op, TestCallBack);
    }
    TResampleRouteScope Route(GetParam());
    TImage Fast = Background;
    ResampleWithKernelPixels(Fast.Target(), DstRect, Clip, S, SrcRect, Linear, Op, TestCallBack);
    ASSERT_EQ(Fast.Pixels, Plain.Pixels);
  }
}

// Horizontal enlargements have clusters within three columns, which the widest route sums
// from windows: clusters clamped at both edges, clips of odd widths ending at either edge,
// and a vertical reduction or enlargement with them.
TEST_P(KernelRoute, HorizontalEnlargementsMatchThePlainRoute) {
  PIX32_SKIP_UNLESS_RUNNABLE(GetParam());
  std::mt19937 Rng(41);
  for (int Case = 0; Case < 200; ++Case) {
    SCOPED_TRACE(Case);
    const int32_t SrcW = 2 + int32_t(Rng() % 40), SrcH = 1 + int32_t(Rng() % 30);
    const int32_t DstW = SrcW + 1 + int32_t(Rng() % (SrcW * 3));
    // Every fourth a reduction by 2 or 4, whose row weights are all multiples of 4.
    const int32_t DstH = Case % 4 == 3 ? std::max(1, SrcH / (Case % 8 == 3 ? 2 : 4)) : 1 + int32_t(Rng() % 40);
    const TImage Src = RandomImage(Rng, SrcW, SrcH, TAlphaPattern(Case % 4));
    const TImage Background = RandomImage(Rng, DstW, DstH, apPartial);
    const TRect DstRect{0, 0, DstW, DstH};
    TRect Clip = DstRect;
    if (Case % 3 == 1) Clip.Left = int32_t(Rng() % DstW);
    if (Case % 3 == 2) Clip.Right = 1 + int32_t(Rng() % DstW);
    const TDrawMode Op = Case % 5 == 0 ? TDrawMode(Rng() % 4) : dmOpaque;
    for (TAlphaConvention Alpha : {acStraight, acPremultiplied})
      ASSERT_NO_FATAL_FAILURE(ExpectSameAsPlain(GetParam(), Background, DstRect, Clip, Src, Op, Alpha));
  }
}

// Reductions by 2 and 4 have row weights that are all multiples of 4 and clusters of four to
// eight columns, which the widest route sums in pairs of rows and from spans; other factors
// mix such rows with others. Sizes off the factor leave clamped and corrected clusters at the
// edges; the clips end at either side.
TEST_P(KernelRoute, ReductionsMatchThePlainRoute) {
  PIX32_SKIP_UNLESS_RUNNABLE(GetParam());
  std::mt19937 Rng(43);
  const double Factors[] = {2, 4, 3, 8, 2.5, 1.5, 16};
  for (int Case = 0; Case < 140; ++Case) {
    SCOPED_TRACE(Case);
    const double FX = Factors[Case % std::size(Factors)], FY = Factors[Rng() % std::size(Factors)];
    const int32_t DstW = 1 + int32_t(Rng() % 40), DstH = 1 + int32_t(Rng() % 20);
    const int32_t SrcW = int32_t(DstW * FX) + int32_t(Rng() % 3), SrcH = int32_t(DstH * FY) + int32_t(Rng() % 2);
    const TImage Src = RandomImage(Rng, SrcW, SrcH, Case % 3 == 0 ? TAlphaPattern(Rng() % 4) : apPartial);
    const TImage Background = RandomImage(Rng, DstW, DstH, apPartial);
    const TRect DstRect{0, 0, DstW, DstH};
    TRect Clip = DstRect;
    if (Case % 4 == 1) Clip.Left = int32_t(Rng() % DstW);
    if (Case % 4 == 2) Clip.Right = 1 + int32_t(Rng() % DstW);
    const TDrawMode Op = Case % 5 == 0 ? TDrawMode(Rng() % 4) : dmOpaque;
    for (TAlphaConvention Alpha : {acStraight, acPremultiplied})
      ASSERT_NO_FATAL_FAILURE(ExpectSameAsPlain(GetParam(), Background, DstRect, Clip, Src, Op, Alpha));
  }
}

// Every registered kernel with its defaults and with other parameters, and shapes whose
// weights change sign often (so that some vertical sums have alpha 0 and colour), enlarging
// and reducing by up to 8 (Lanczos 3 then has about 48 taps per axis), on every alpha pattern.
TEST_P(KernelRoute, EveryKernelMatchesThePlainRoute) {
  PIX32_SKIP_UNLESS_RUNNABLE(GetParam());
  std::vector<std::unique_ptr<TCustomKernel>> Kernels;
  for (int I = 0; I < KernelClassList()->Count(); ++I) Kernels.emplace_back((*KernelClassList())[I].Create());
  auto* Wide = new TLanczosKernel;
  Wide->SetWidth(5.5f);
  auto* Sharp = new TCubicKernel;
  Sharp->SetCoeff(-2);
  auto* Lopsided = new THermiteKernel;
  Lopsided->SetBias(0.7f);
  Lopsided->SetTension(-1);
  Kernels.emplace_back(Wide);
  Kernels.emplace_back(Sharp);
  Kernels.emplace_back(Lopsided);
  std::vector<TKernelShape> Shapes;
  for (const auto& K : Kernels)
    Shapes.push_back({K->GetWidth(), [&K](float X) { return K->Filter(X); }, K->RequiresClamp()});
  Shapes.push_back({2.5f, [](float X) { return std::fabs(X) < 2.5f ? float(std::cos(3 * X)) : 0.0f; }, true});
  Shapes.push_back({2, [](float X) { return std::fabs(X) < 0.5f ? 1.5f : std::fabs(X) < 2 ? -0.25f : 0.0f; }, false});
  std::mt19937 Rng(47);
  const double Factors[] = {8, 3.7, 2, 1.3, 1, 0.6, 0.25};
  for (int Case = 0; Case < 30 * int(Shapes.size()); ++Case) {
    SCOPED_TRACE(Case);
    const TKernelShape& Shape = Shapes[size_t(Case) % Shapes.size()];
    const int32_t DstW = 1 + int32_t(Rng() % 40), DstH = 1 + int32_t(Rng() % 24);
    const double FX = Factors[Rng() % std::size(Factors)], FY = Factors[Rng() % std::size(Factors)];
    const int32_t SrcW = std::max(1, int32_t(DstW * FX) + int32_t(Rng() % 3));
    const int32_t SrcH = std::max(1, int32_t(DstH * FY) + int32_t(Rng() % 2));
    const TImage Src = RandomImage(Rng, SrcW, SrcH, TAlphaPattern(Case / int(Shapes.size()) % 4));
    const TImage Background = RandomImage(Rng, DstW, DstH, apPartial);
    const TRect DstRect{0, 0, DstW, DstH};
    TRect Clip = DstRect;
    if (Case % 5 == 1) Clip.Left = int32_t(Rng() % DstW);
    const TDrawMode Op = Case % 7 == 0 ? TDrawMode(Rng() % 4) : dmOpaque;
    for (const TAlphaConvention Alpha : {acStraight, acPremultiplied})
      ASSERT_NO_FATAL_FAILURE(ExpectSameAsPlain(GetParam(), Background, DstRect, Clip, Src, Op, Alpha, Shape));
  }
}

// A straight source whose first and last rows are opaque, or opaque with holes, is drawn in
// the arithmetic of that alpha class while its rows are checked; one pixel of another alpha
// anywhere in the bitmap must still give the bytes of the scanned arithmetic: read early or
// late, in a row or column no cluster reads, on one thread or in bands. On the source's hard black and white edges the
// kernel's negative lobes make the opaque arithmetic wrap where the alpha-weighted one clamps, so the two differ
// visibly.
TEST_P(KernelRoute, APixelOfAnotherAlphaAnywhereGivesTheScannedArithmetic) {
  PIX32_SKIP_UNLESS_RUNNABLE(GetParam());
  const TKernelShape CatmullRom{
      2,
      [](float V) {
        const float X = std::fabs(V);
        return X < 1 ? (1.5f * X - 2.5f) * X * X + 1 : X < 2 ? ((-0.5f * X + 2.5f) * X - 4) * X + 2 : 0.0f;
      },
      false};
  struct TCase {
    const char* Name;
    int32_t Width, Height, DstW, DstH;
    TRect SrcRect;
    int32_t X, Y;
    TColor32 Alpha;
    bool Holes = false;  // pixels of alpha 0 in the first and last rows
  };
  const TCase Cases[] = {
      {"partial, read early", 64, 48, 20, 15, {0, 0, 64, 48}, 5, 3, 0x80},
      {"partial, read late", 64, 48, 20, 15, {0, 0, 64, 48}, 63, 46, 0x80},
      {"transparent, read in the middle", 64, 48, 20, 15, {0, 0, 64, 48}, 30, 24, 0},
      {"partial, right of the columns read", 64, 48, 20, 15, {0, 0, 40, 48}, 60, 20, 0x80},
      {"partial, below the rows read", 64, 48, 20, 15, {0, 0, 64, 30}, 10, 40, 0x80},
      {"partial, between the rows read", 64, 2048, 20, 2, {0, 0, 64, 2048}, 7, 1000, 0x80},
      {"holes and a transparent pixel: the guess holds", 64, 48, 20, 15, {0, 0, 64, 48}, 35, 24, 0, true},
      {"holes, then partial, read late", 64, 48, 20, 15, {0, 0, 64, 48}, 50, 44, 0x80, true},
      {"holes, then partial, below the rows read", 64, 48, 20, 15, {0, 0, 64, 30}, 10, 40, 0x80, true},
  };
  std::mt19937 Rng(53);
  for (const TCase& C : Cases)
    for (const int32_t Threads : {1, 3}) {
      SCOPED_TRACE(testing::Message() << C.Name << ", " << Threads << " threads");
      TImage Src = RandomImage(Rng, C.Width, C.Height, apOpaque);
      for (int32_t Y = 0; Y < C.Height; ++Y)
        for (int32_t X = 0; X < C.Width; ++X)
          Src.At(X, Y) = (X / 7 + Y / 5) % 2 != 0 ? 0xFFFFFFFF : 0xFF000000 | (Src.At(X, Y) & 0x0F0F0F);
      if (C.Holes)
        for (const int32_t Y : {0, C.Height - 1})
          for (int32_t X = 3; X < C.Width; X += 11) Src.At(X, Y) &= 0xFFFFFF;
      const TImage Background = RandomImage(Rng, C.DstW, C.DstH, apPartial);
      const TRect DstRect{0, 0, C.DstW, C.DstH};
      auto Draw = [&](TResampleRoute Route) {
        TImage Dst = Background;
        TResampleRouteScope Scope(Route);
        TResampleThreadsScope Bands(Threads, 0);
        ResampleWithKernelPixels(Dst.Target(), DstRect, DstRect, Src.Source(), C.SrcRect, CatmullRom, dmOpaque,
                                 nullptr);
        return Dst.Pixels;
      };
      const std::vector<TColor32> AllOpaque = Draw(rrPlain);
      Src.At(C.X, C.Y) = (Src.At(C.X, C.Y) & 0xFFFFFF) | C.Alpha << 24;
      const std::vector<TColor32> Scanned = Draw(rrPlain);
      ASSERT_NE(Scanned, AllOpaque);
      ASSERT_EQ(Draw(GetParam()), Scanned);
    }
}

// The stated conversion of one pixel's sums, for any 32-bit sums.
TColor32 StatedConversion(int32_t B, int32_t G, int32_t R, int32_t SumA, TSumsConversion C) {
  if (C == scWrap) {
    const uint32_t A = (uint32_t(SumA) + 0x7FFF) >> 16;
    auto Ch = [](int32_t S) { return ((uint32_t(S) + 0x7FFF) >> 16) & 0xFF; };
    return A == 0 ? 0 : 0xFF000000u | Ch(R) << 16 | Ch(G) << 8 | Ch(B);
  }
  const int64_t A = (std::clamp<int64_t>(SumA, 0, 0xFF0000) + 0x7FFF) >> 16;
  if (C == scPremultiplied) {
    auto Ch = [A](int32_t S) { return uint32_t(std::min((std::clamp<int64_t>(S, 0, 0xFF0000) + 0x7FFF) >> 16, A)); };
    return uint32_t(A) << 24 | Ch(R) << 16 | Ch(G) << 8 | Ch(B);
  }
  if (A == 0) return 0;
  if (C == scClamp) {
    auto Ch = [](int32_t S) { return uint32_t((std::clamp<int64_t>(S, 0, 0xFF0000) + 0x7FFF) >> 16); };
    return 0xFF000000u | Ch(R) << 16 | Ch(G) << 8 | Ch(B);
  }
  auto Ch = [A](int32_t S) {  // the product by 4 wraps as a 32-bit integer
    return uint32_t((std::clamp<int64_t>(int32_t(uint32_t(S / A) * 4), 0, 0xFF0000) + 0x7FFF) >> 16);
  };
  return uint32_t(A) << 24 | Ch(R) << 16 | Ch(G) << 8 | Ch(B);
}

// Runs the route's column kernel over Sums (four per pixel), each pixel one entry of weight 1.
std::vector<TColor32> ConvertWithRoute(TResampleRoute Route, const std::vector<int32_t>& Sums, TSumsConversion C) {
  const int32_t Count = int32_t(Sums.size() / 4);
  std::vector<int32_t> Offsets(size_t(Count + 1)), Weights(size_t(Count + 1) * 4, 1);
  for (int32_t I = 0; I < Count; ++I) Offsets[I] = I * 4;
  Offsets[Count] = (Count - 1) * 4;
  std::vector<TColor32> Out(static_cast<size_t>(Count));
  KernelRowKernels(Route).SumColumns(Sums.data(), Offsets.data(), Weights.data(), 1, Count, C, Out.data());
  return Out;
}

TEST_P(KernelRoute, ConversionOfAlphaWeightedSumsIsExactForEveryAlphaAndQuotient) {
  PIX32_SKIP_UNLESS_RUNNABLE(GetParam());
  // With non-negative weights summing to 256 a colour sum is at most 255 / 4 of the alpha
  // sum, and the alpha sum of a pixel with rounded alpha A is below 65536 * A + 32768. Each
  // colour channel depends on its sum only through M = (sum + 8191 * A) shr 14. For every A
  // and every M those sums reach, the lowest and the highest sum with that M, and one inside.
  for (int32_t A = 1; A <= 255; ++A) {
    const int64_t MostSum = 255 * (65536 * int64_t(A) + 32767) / 4;
    std::vector<int32_t> Sums;
    for (int64_t M = 0; M * 16384 - 8191 * A <= MostSum; ++M) {
      const int64_t Low = std::max<int64_t>(0, M * 16384 - 8191 * A);
      Sums.insert(Sums.end(), {int32_t(Low), int32_t(Low + 16383), int32_t(Low + 8191), A << 16});
    }
    const std::vector<TColor32> Out = ConvertWithRoute(GetParam(), Sums, scClampPartial);
    for (size_t I = 0; I < Out.size(); ++I) {
      const int32_t* S = &Sums[I * 4];
      ASSERT_EQ(Out[I], StatedConversion(S[0], S[1], S[2], S[3], scClampPartial)) << "A " << A << ", sum " << S[0];
    }
  }
}

TEST_P(KernelRoute, ConversionOfAnySums) {
  PIX32_SKIP_UNLESS_RUNNABLE(GetParam());
  std::mt19937 Rng(5);
  // With the alpha sums of the lowest rounded alphas 1 .. 3, the alpha-weighted quotients of the
  // largest sums wrap when multiplied by 4.
  const int32_t Edges[] = {0,        1,          0x7FFF,  0x8000,        0xFF0000,   0xFF7FFF,
                           0xFF8000, -1,         -0x8000, INT32_MIN,     INT32_MAX,  0x10000,
                           0x20000,  0x30000,    1 << 29, (1 << 29) - 1, -(1 << 29), -(1 << 29) - 1,
                           1 << 30,  -(1 << 30), 3 << 29};
  // First pairs of pixels whose sums are all inside the division-free range: quotients of
  // 2^15 and more (alpha 1), and sums inside only for the larger alphas (2^30 with alpha 3);
  // then a pair outside it.
  std::vector<int32_t> Sums = {196608,     (1 << 29) - 1, 32767,   0x10000,    (1 << 29) - 8191,
                               0,          -(1 << 29),    0x10000, 1 << 30,    (3 << 29) - 1,
                               -(3 << 29), 0x30000,       1 << 29, -(2 << 29), 0,
                               0x20000,    1 << 29,       0,       0,          0x10000,
                               -(1 << 30), INT32_MAX,     0,       0x30000};
  for (int I = 0; I < 20000; ++I)
    for (int C = 0; C < 4; ++C) Sums.push_back(Rng() % 3 == 0 ? Edges[Rng() % std::size(Edges)] : int32_t(Rng()));
  for (TSumsConversion C : {scWrap, scClamp, scPremultiplied, scClampPartial}) {
    const std::vector<TColor32> Out = ConvertWithRoute(GetParam(), Sums, C);
    for (size_t I = 0; I < Out.size(); ++I) {
      const int32_t* S = &Sums[I * 4];
      ASSERT_EQ(Out[I], StatedConversion(S[0], S[1], S[2], S[3], C))
          << "conversion " << int(C) << ", pixel " << I << " sums " << S[0] << " " << S[1] << " " << S[2] << " "
          << S[3];
    }
  }
}

// The route's horizontal pass over planes against the scalar pass: windows of two and three
// columns anywhere within each step's columns, weights mostly of a real kernel's size and sign
// and now and then of the whole 16-bit range, sums of alpha-weighted size and any 32-bit ones,
// every conversion, and rows that end inside a step. Every third case has the bounded sums
// and weights of a kernel without negative lobes, which the pass takes without limits.
TEST_P(KernelRoute, PlaneSumsMatchTheScalarPass) {
  PIX32_SKIP_UNLESS_RUNNABLE(GetParam());
  const TKernelRowKernels K = KernelRowKernels(GetParam());
  if (K.SumPlanes == nullptr) GTEST_SKIP() << "the route has no pass over planes";
  std::mt19937 Rng(67);
  const int32_t Group = K.PlaneGroup;
  for (int Case = 0; Case < 160; ++Case) {
    SCOPED_TRACE(Case);
    const int32_t L = 2 + Case % 2, Count = 1 + int32_t(Rng() % 70), Columns = Group + int32_t(Rng() % 40);
    const int32_t Steps = (Count + Group - 1) / Group, Stride = Columns + 5;
    TPlaneTable T{L,
                  Group,
                  Count,
                  std::vector<int32_t>(size_t(Steps)),
                  std::vector<int32_t>(size_t(Steps) * Group),
                  std::vector<int32_t>(size_t(Steps) * Group * L)};
    const bool Wide = Case % 6 == 0, Bounded = Case % 3 == 1;
    for (int32_t S = 0; S < Steps; ++S) T.Starts[S] = int32_t(Rng() % uint32_t(Columns - Group + 1));
    for (int32_t& I : T.Index) I = int32_t(Rng() % uint32_t(Group - L + 1));
    for (int32_t& W : T.Weights) W = Wide ? int32_t(Rng() % 65535) - 32767 : int32_t(Rng() % 400) - 72;
    // Bounded: each pixel's weights a random split of at most 256, often of exactly 256.
    for (int32_t I = 0; Bounded && I < Steps * Group; ++I) {
      int32_t Left = Rng() % 2 ? 256 : int32_t(Rng() % 257);
      for (int32_t E = 0; E < L; ++E) {
        int32_t& W = T.Weights[size_t(((I / Group) * L + E) * Group + I % Group)];
        W = E + 1 == L ? Left : int32_t(Rng() % uint32_t(Left + 1));
        Left -= W;
      }
    }
    T.Bounded = Bounded;
    // Bounded: alpha sums up to $FF00 (often an edge), colour sums up to $FF00 too, or up to
    // 255 / 4 of the alpha sum for the alpha-weighted conversion.
    std::vector<int32_t> Sums(size_t(Columns) * 4), Planes(size_t(Stride) * 4, 0x5A5A5A5A);
    auto Fill = [&](bool AlphaWeighted) {
      for (int32_t X = 0; X < Columns; ++X) {
        int32_t* E = &Sums[size_t(X) * 4];
        if (Bounded) {
          E[3] = Rng() % 4 == 0 ? int32_t(Rng() % 2) * 0xFF00 : int32_t(Rng() % 0xFF01);
          for (int C = 0; C < 3; ++C)
            E[C] = AlphaWeighted ? int32_t(uint64_t(Rng() % 256) * E[3] / 4 / (Rng() % 2 ? 1 : 255))
                                 : int32_t(Rng() % 0xFF01);
        } else {
          E[3] = Rng() % 5 == 0 ? int32_t(Rng()) : int32_t(Rng() % 256) * 256;
          // (a product that wraps, as the sums may)
          for (int C = 0; C < 3; ++C)
            E[C] = Rng() % 5 == 0 ? int32_t(Rng()) : int32_t(uint32_t(Rng() % 256) * uint32_t(E[3] / 4));
        }
        for (int C = 0; C < 4; ++C) Planes[size_t(C * Stride + X)] = E[C];
      }
    };
    // The same entries in the pair layout of the scalar pass.
    const int32_t Pairs = (Count + 1) / 2;
    std::vector<int32_t> Offsets(size_t(Pairs) * L * 2), Weights(Offsets.size() * 4);
    for (int32_t P = 0; P < Pairs; ++P)
      for (int32_t J = 0; J < 2; ++J)
        for (int32_t E = 0; E < L; ++E) {
          const int32_t I = std::min(P * 2 + J, Count - 1), Step = I / Group;
          const size_t At = size_t(P * L + E) * 2 + J;
          Offsets[At] = (T.Starts[Step] + T.Index[I] + E) * 4;
          std::fill_n(Weights.begin() + ptrdiff_t(At * 4), 4, T.Weights[size_t((Step * L + E) * Group + I % Group)]);
        }
    for (TSumsConversion C : {scWrap, scClamp, scClampPartial, scPremultiplied}) {
      Fill(C == scClampPartial);
      std::vector<TColor32> Want(size_t(Count) + 1, 0x12345678), Got = Want;
      SumColumns_Scalar(Sums.data(), Offsets.data(), Weights.data(), L, Count, C, Want.data());
      K.SumPlanes(Planes.data(), Stride, T, Count, C, Bounded, Got.data());
      ASSERT_EQ(Got, Want) << "L " << L << ", " << Count << " pixels, conversion " << int(C)
                           << (Bounded ? ", bounded" : "");
      // Bounded sums of four times a word (other than the alpha-weighted ones) as planes of words.
      if (!Bounded || C == scClampPartial || K.SumWords == nullptr) continue;
      std::vector<int16_t> Words(Planes.size(), 0x5A5A);
      for (int32_t X = 0; X < Columns; ++X)
        for (int Ch = 0; Ch < 4; ++Ch) {
          int32_t& E = Sums[size_t(X) * 4 + Ch];
          E &= ~3;
          Words[size_t(Ch * Stride + X)] = int16_t(E / 4);
        }
      SumColumns_Scalar(Sums.data(), Offsets.data(), Weights.data(), L, Count, C, Want.data());
      std::fill(Got.begin(), Got.end(), 0x12345678);
      K.SumWords(Words.data(), Stride, T, Count, C, Got.data());
      ASSERT_EQ(Got, Want) << "words, L " << L << ", " << Count << " pixels, conversion " << int(C);
    }
  }
}

// The route's vertical-pass kernels against the scalar ones, with weights of either sign up to
// the extremes (where the alpha-weighted products c * a * W come within 2^24 of 2^31), rows
// of every alpha, and column counts around the vector widths. The quarter kernel takes only
// its rows: weights that are multiples of 4 in 0 .. 256.
TEST_P(KernelRoute, RowKernelsMatchTheScalarOnes) {
  PIX32_SKIP_UNLESS_RUNNABLE(GetParam());
  const TKernelRowKernels Scalar = KernelRowKernels(rrPlain), Route = KernelRowKernels(GetParam());
  std::mt19937 Rng(53);
  for (int Case = 0; Case < 300; ++Case) {
    SCOPED_TRACE(Case);
    const int32_t NRows = 1 + int32_t(Rng() % (Case % 10 == 0 ? 140 : 12)), Count = 1 + int32_t(Rng() % 40);
    ASSERT_NO_FATAL_FAILURE(ExpectRowKernelsMatch(Scalar, Route, Rng, NRows, Count, Case % 3 == 0));
  }
}

// The route's two-row kernels against the scalar one-row kernels (ExpectTwoRowKernelsMatch).
TEST_P(KernelRoute, TwoRowKernelsMatchTheOneRowOnes) {
  PIX32_SKIP_UNLESS_RUNNABLE(GetParam());
  const TKernelRowKernels Route = KernelRowKernels(GetParam());
  if (Route.SumRowsOpaqueTwo == nullptr) GTEST_SKIP() << "the route has no two-row kernels";
  ExpectTwoRowKernelsMatch(KernelRowKernels(rrPlain), Route, 59);
}

TEST_P(KernelRoute, ColumnsFirstKernelsMatchTheScalarOnes) {
  PIX32_SKIP_UNLESS_RUNNABLE(GetParam());
  const TKernelRowKernels Route = KernelRowKernels(GetParam());
  if (Route.ReduceRow == nullptr) GTEST_SKIP() << "the route keeps the rows-first order";
  ExpectColumnsFirstKernelsMatch(Route, 61);
}

TEST_P(KernelRoute, DraftKernelsMatchPlainSumsAndMeans) {
  PIX32_SKIP_UNLESS_RUNNABLE(GetParam());
  ExpectDraftKernelsMatch(KernelRowKernels(GetParam()), 62);
}

TEST_P(KernelRoute, LargeOutputMatchesThePlainRoute) {
  PIX32_SKIP_UNLESS_RUNNABLE(GetParam());
  ExpectLargeOutputMatchesPlain(
      GetParam(), [](const TTransferTarget& D, const TRect& R, const TRect& C, const TTransferSource& S,
                     const TRect& SR) { ResampleWithKernelPixels(D, R, C, S, SR, Linear, dmOpaque, nullptr); });
}

INSTANTIATE_TEST_SUITE_P(Routes, KernelRoute, ::testing::ValuesIn(FastRoutes), TRouteNamer());

}  // namespace
}  // namespace pix32
