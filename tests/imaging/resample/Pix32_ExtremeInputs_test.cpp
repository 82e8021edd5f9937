// Inputs at the edges of what the public calls accept: kernels whose weights all round to 0,
// rectangles near the limits of 32-bit coordinates, destinations of 2^24 pixels and more,
// out-of-range settings and sampling positions. Each ends with a defined picture or a clear
// exception; the sanitizer build runs the same cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Pix32_KernelResample.h"
#include "Pix32_Resamplers.h"
#include "Pix32_StretchLinear.h"
#include "Pix32_StretchNearest.h"
#include "Pix32_Transfer.h"
#include "ResampleTestKit.h"

namespace pix32 {
namespace {
using namespace testkit;

// A kernel of the caller's making: a filter and a reach.
class TUserKernel : public TCustomKernel {
 public:
  TUserKernel(float Width, float (*Fn)(float)) : FWidth(Width), FFn(Fn) {}
  float Filter(float Value) const override { return FFn(Value); }
  float GetWidth() const override { return FWidth; }

 private:
  float FWidth;
  float (*FFn)(float);
};

float ZeroFilter(float) { return 0; }
// A triangle of half-width 1e-4: no source cell gets as much as half a 256th.
float NarrowTriangle(float V) {
  V *= 1e4f;
  return V < -1 ? 0.0f : V < 0 ? 1 + V : V < 1 ? 1 - V : 0.0f;
}

// The source cell under the centre of destination pixel D of DstW, for SrcW source cells.
int32_t CellUnderCentre(int32_t D, int32_t DstW, int32_t SrcW) {
  const double Middle = (D + 0.5) * SrcW / DstW - 0.5;
  return std::clamp(static_cast<int32_t>(std::floor(Middle)), 0, SrcW - 1);
}

// A kernel whose weights all round to 0 (nothing at all, or too narrow for the cells it meets)
// samples the cell under each destination centre, on every route and drawn onto the source
// bitmap itself.
TEST(DegenerateKernels, EnlargementsSampleTheCellUnderTheCentre) {
  struct TCase {
    const char* Name;
    float Width;
    float (*Fn)(float);
  };
  const TCase Cases[] = {{"zero filter", 1, ZeroFilter}, {"narrow triangle", 1e-4f, NarrowTriangle}};
  std::mt19937 Rng(15);
  const TImage Src = RandomImage(Rng, 3, 4, apOpaque);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TKernelShape Shape{C.Width, C.Fn, false};
    for (const TCluster& Cluster : ComputeMappingTable(0, 7, 0, 7, 0, 3, Shape)) ASSERT_EQ(Cluster.size(), 1u);
    auto Expect = [&](auto Pixel, int32_t Left, int32_t Top) {
      for (int32_t Y = 0; Y < 9; ++Y)
        for (int32_t X = 0; X < 7; ++X)
          ASSERT_EQ(Pixel(Left + X, Top + Y), Src.Pixels[CellUnderCentre(Y, 9, 4) * 3 + CellUnderCentre(X, 7, 3)])
              << X << ", " << Y;
    };
    for (TResampleRoute Route : {rrPlain, rrScalar, rrSSE2, rrSSE41, rrAVX2, rrNEON, rrAVX512}) {
      SCOPED_TRACE(RouteName(Route));
      TResampleRouteScope Scope(Route);
      TImage Dst(7, 9, 0x12345678);
      ResampleWithKernelPixels(Dst.Target(), {0, 0, 7, 9}, {0, 0, 7, 9}, Src.Source(), {0, 0, 3, 4}, Shape, dmOpaque,
                               nullptr);
      Expect([&](int32_t X, int32_t Y) { return Dst.At(X, Y); }, 0, 0);
    }
    // The source's own bitmap as destination, through a kernel resampler holding the kernel.
    TCustomBitmap32 Bitmap(12, 14);
    for (int32_t Y = 0; Y < 4; ++Y)
      for (int32_t X = 0; X < 3; ++X) Bitmap.SetPixel(X, Y, Src.Pixels[Y * 3 + X]);
    auto* Resampler = new TKernelResampler(&Bitmap);
    Resampler->SetKernel(new TUserKernel(C.Width, C.Fn));
    Bitmap.Draw({4, 5, 11, 14}, {0, 0, 3, 4}, &Bitmap);
    Expect([&](int32_t X, int32_t Y) { return Bitmap.Pixel(X, Y); }, 4, 5);
  }
}

// Gives Bitmap a resampler of the named class (owned by the bitmap from then on).
void UseResampler(TCustomBitmap32& Bitmap, const char* Name) {
  Bitmap.SetResamplerClassName(Name);
  ASSERT_STREQ(Bitmap.Resampler()->ClassName(), Name);
}

const char* const ResamplerNames[] = {"TNearestResampler", "TLinearResampler", "TDraftResampler", "TKernelResampler"};

// Destination rectangles from INT32_MIN to INT32_MAX (2^32 - 1 wide or tall) map the source's
// middle onto the destination bitmap at 0, whichever resampler draws: a source whose centre
// block differs from the rest shows a wrong mapping at once.
TEST(WideRectangles, DestinationsWiderThanTheIntegerRangeMapTheMiddle) {
  constexpr TColor32 Centre = 0xFF2080C0, Rest = 0xFF000000;
  TCustomBitmap32 Src(33, 33);
  for (int32_t Y = 0; Y < 33; ++Y)
    for (int32_t X = 0; X < 33; ++X) Src.SetPixel(X, Y, X >= 14 && X <= 18 && Y >= 14 && Y <= 18 ? Centre : Rest);
  struct TCase {
    const char* Name;
    TRect DstRect, SrcRect;
    int32_t W, H;  // of the destination bitmap
  };
  const TCase Cases[] = {{"wide", {INT32_MIN, 0, INT32_MAX, 1}, {0, 16, 33, 17}, 8, 1},
                         {"tall", {0, INT32_MIN, 1, INT32_MAX}, {16, 0, 17, 33}, 1, 8},
                         {"both", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 33, 33}, 8, 8}};
  for (const char* Name : ResamplerNames) {
    UseResampler(Src, Name);
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(Name) + ", " + C.Name);
      TCustomBitmap32 Dst(C.W, C.H);
      std::vector<TRect> Areas;
      Dst.SetOnAreaChanged([&Areas](vcl::TObject*, const TRect& Area, uint32_t) { Areas.push_back(Area); });
      Dst.Draw(C.DstRect, C.SrcRect, &Src);
      for (int32_t I = 0; I < C.W * C.H; ++I) ASSERT_EQ(Dst.Bits()[I], Centre) << "pixel " << I;
      ASSERT_EQ(Areas.size(), 1u);
      EXPECT_EQ(Areas[0], C.DstRect);
    }
  }
}

// A block transfer whose shift into destination coordinates leaves the 32-bit range lands
// far outside the destination: nothing is written and nothing is reported, also where a
// 32-bit shift would wrap around into the bitmap.
TEST(WideRectangles, BlockTransfersShiftedPastTheIntegerRangeDrawNothing) {
  TCustomBitmap32 Src(8, 2), Dst(8, 2);
  Src.Clear(0xFFFFFFFF);
  Dst.Clear(0xFF000000);
  struct TCase {
    const char* Name;
    int32_t X, Y;
    TRect SrcRect;
  };
  const TCase Cases[] = {{"right", INT32_MAX - 5, 0, {0, 0, 8, 2}},
                         {"below", 0, INT32_MAX - 1, {0, 0, 8, 2}},
                         {"wraps onto the bitmap", INT32_MAX, 0, {INT32_MIN + 1, 0, 8, 2}},
                         {"wraps from above", 0, INT32_MIN, {0, 2, 8, 2}},
                         {"left", INT32_MIN, 0, {1, 0, 8, 2}},
                         {"source far left", 6, 0, {INT32_MIN, 0, 8, 2}}};
  int Reports = 0;
  Dst.SetOnAreaChanged([&Reports](vcl::TObject*, const TRect&, uint32_t) { ++Reports; });
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Dst.Draw(C.X, C.Y, C.SrcRect, &Src);
    for (int32_t I = 0; I < 16; ++I) ASSERT_EQ(Dst.Bits()[I], 0xFF000000u) << "pixel " << I;
    EXPECT_EQ(Reports, 0);
  }
  // The same positions in range still draw.
  Dst.Draw(-6, 1, &Src);
  EXPECT_EQ(Dst.Pixel(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(Dst.Pixel(2, 1), 0xFF000000u);
}

// A destination of 2^24 pixels and more on one axis: the single-precision scale carries the
// last positions past the source, and every one is held on the last source pixel. The
// destination rectangle is placed so that only its last row (column) lands on the bitmap.
TEST(LongAxes, NearestTakesTheLastSourcePixelForTheLastDestinationPixel) {
  constexpr int32_t Long = 17039294;
  for (int32_t Length : {Long, 1 << 24, INT32_MAX}) {
    const std::vector<int32_t> Map = BuildNearestMap(0, Length, Length - 3, Length, 0, 33);
    for (int32_t P : Map) EXPECT_TRUE(P >= 30 && P <= 32) << Length << ": " << P;
    EXPECT_EQ(Map.back(), 32) << Length;
  }
  TCustomBitmap32 Tall(1, 33), Wide(33, 1), Dst(1, 1);
  for (int32_t I = 0; I < 33; ++I) Tall.Bits()[I] = Wide.Bits()[I] = 0xFF000000u | static_cast<TColor32>(I);
  for (TDrawMode Mode : {dmOpaque, dmBlend, dmTransparent}) {
    SCOPED_TRACE(int(Mode));
    Tall.SetDrawMode(Mode);
    Wide.SetDrawMode(Mode);
    Dst.Clear(0);
    Dst.Draw({0, 1 - Long, 1, 1}, Tall.BoundsRect(), &Tall);
    EXPECT_EQ(Dst.Pixel(0, 0), 0xFF000020u);
    Dst.Clear(0);
    Dst.Draw({1 - Long, 0, 1, 1}, Wide.BoundsRect(), &Wide);
    EXPECT_EQ(Dst.Pixel(0, 0), 0xFF000020u);
  }
}

// A source rectangle that ends one pixel short of a bitmap of 2^23 pixels and more on one
// axis: the last enlarged positions round onto the pixel after the rectangle. Each takes the
// rectangle's last pixel whole, as the right (lower) neighbour, and nothing past it is read.
TEST(LongAxes, BilinearEnlargementReadsNothingPastTheSourceRectangle) {
  for (int32_t SrcHi : {(1 << 23) + 1, (1 << 24) + 1, 1 << 30}) {
    for (int32_t Extra : {1, 2, 3}) {
      const int32_t DstHi = SrcHi + Extra;
      const std::vector<TPointRec> Map = BuildLinearMap(0, DstHi, DstHi - 4, DstHi, 0, SrcHi, SrcHi);
      for (const TPointRec& P : Map) ASSERT_LE(P.Pos + (P.Weight < 256 ? 1 : 0), SrcHi - 1) << SrcHi << "+" << Extra;
      EXPECT_EQ(Map.back(), (TPointRec{SrcHi - 2, 0})) << SrcHi << "+" << Extra;
    }
  }
  // Through the bitmaps: the last source row (column) is 2, the row past it 1.
  constexpr int32_t Long = (1 << 23) + 2;
  struct TCase {
    const char* Name;
    int32_t W, H;
    TRect SrcRect, DstRect;
  };
  const TCase Cases[] = {{"rows", 2, Long, {0, 0, 2, Long - 1}, {0, 1 - Long, 3, 1}},
                         {"columns", Long, 2, {0, 0, Long - 1, 2}, {1 - Long, 0, 1, 3}}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCustomBitmap32 Src(C.W, C.H), Dst(1, 1);
    Src.Clear(0xFF000002);
    for (int32_t I = 0; I < 2; ++I)
      if (C.H == Long)
        Src.SetPixel(I, Long - 1, 0xFF000001);
      else
        Src.SetPixel(Long - 1, I, 0xFF000001);
    UseResampler(Src, "TLinearResampler");
    Dst.Draw(C.DstRect, C.SrcRect, &Src);
    EXPECT_EQ(Dst.Pixel(0, 0), 0xFF000002u);
  }
}

// A master alpha above 255 is held at 255 where it is set: the blends index 256-entry weight
// tables with it. Every stretching path then draws as at 255.
TEST(OutOfRangeSettings, MasterAlphaAbove255IsHeldAt255) {
  std::mt19937 Rng(6);
  TCustomBitmap32 Src(5, 4);
  for (int32_t I = 0; I < 20; ++I) Src.Bits()[I] = Rng();
  Src.SetDrawMode(dmBlend);
  const TRect Targets[] = {{0, 0, 11, 9}, {0, 0, 3, 2}, {0, 0, 11, 2}};  // enlarged, reduced, mixed
  for (uint32_t M : {256u, 1000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(M);
    for (const char* Name : ResamplerNames) {
      UseResampler(Src, Name);
      for (const TRect& R : Targets) {
        TCustomBitmap32 Held(11, 9), Full(11, 9);
        Held.Clear(0xFF204060);
        Full.Clear(0xFF204060);
        Src.SetMasterAlpha(M);
        EXPECT_EQ(Src.MasterAlpha(), 255u);
        Held.Draw(R, Src.BoundsRect(), &Src);
        Src.SetMasterAlpha(255);
        Full.Draw(R, Src.BoundsRect(), &Src);
        ASSERT_TRUE(std::equal(Held.Bits(), Held.Bits() + 99, Full.Bits())) << Name;
      }
    }
  }
}

// The sampling readers on an empty clip rectangle (one outside the bitmap, or a bitmap with
// no surface) and at positions no 32-bit pixel coordinate holds give the outer colour.
TEST(SamplingEdges, EmptyClipsAndUnreachablePositionsGiveTheOuterColour) {
  constexpr TColor32 Outer = 0x11223344;
  TCustomBitmap32 Clipped(4, 4), NoSurface;
  Clipped.Clear(0xFF808080);
  Clipped.SetClipRect({20, 20, 30, 30});
  ASSERT_TRUE(RectIsEmpty(Clipped.ClipRect()));
  for (TCustomBitmap32* B : {&Clipped, &NoSurface}) {
    B->SetOuterColor(Outer);
    auto* Nearest = new TNearestResampler(B);
    Nearest->SetPixelAccessMode(pamTransparentEdge);
    Nearest->PrepareSampling();
    for (int32_t P : {-1, 0, 1, 25}) EXPECT_EQ(Nearest->GetSampleInt(P, P), Outer) << P;
    auto* Linear = new TLinearResampler(B);
    Linear->SetPixelAccessMode(pamTransparentEdge);
    Linear->PrepareSampling();
    for (TFixed P : {-65536, 0, 32768, 65536}) EXPECT_EQ(Linear->GetSampleFixed(P, P), Outer) << P;
  }
  TCustomBitmap32 B(4, 4);
  B.Clear(0xFF808080);
  B.SetOuterColor(Outer);
  auto* Kernel = new TKernelResampler(&B);
  const float Inf = std::numeric_limits<float>::infinity(), NaN = std::numeric_limits<float>::quiet_NaN();
  const float Far[][2] = {{1e30f, 1}, {1, -1e30f}, {NaN, 1}, {1, Inf}, {-Inf, 1}, {3e9f, 1}, {1, -2.2e9f}};
  for (TPixelAccessMode Mode : {pamSafe, pamWrap, pamTransparentEdge}) {
    SCOPED_TRACE(int(Mode));
    Kernel->SetPixelAccessMode(Mode);
    Kernel->PrepareSampling();
    for (const auto& P : Far) EXPECT_EQ(Kernel->GetSampleFloat(P[0], P[1]), Outer) << P[0] << ", " << P[1];
    EXPECT_EQ(Kernel->GetSampleFloat(1.5f, 2), 0xFF808080u);  // inside, as before
    Kernel->FinalizeSampling();
  }
}

}  // namespace
}  // namespace pix32
