// Inputs at the edges of what the public calls accept: kernels whose weights all round to 0,
// rectangles near the limits of 32-bit coordinates, destinations of 2^24 pixels and more,
// out-of-range settings and sampling positions. Each ends with a defined picture or a clear
// exception; the sanitizer build runs the same cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Pix32_KernelResample.h"
#include "Pix32_Resamplers.h"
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
    for (TResampleRoute Route : {rrPlain, rrScalar, rrSSE2, rrSSE41, rrAVX2}) {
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

}  // namespace
}  // namespace pix32
