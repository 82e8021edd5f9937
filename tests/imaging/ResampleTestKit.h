// Small fixtures of the transfer and resampling tests: pixel buffers with chosen alpha
// patterns, the views onto them, and a deterministic custom combine callback.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Pix32_KernelResample.h"
#include "Pix32_TransferPixels.h"

namespace pix32::testkit {

enum TAlphaPattern { apOpaque, apBinary, apPartial, apTransparent };

struct TImage {
  int32_t Width = 0, Height = 0;
  std::vector<TColor32> Pixels;
  TImage(int32_t W, int32_t H, TColor32 Fill = 0) : Width(W), Height(H), Pixels(size_t(W) * H, Fill) {}
  TColor32& At(int32_t X, int32_t Y) { return Pixels[size_t(Y) * Width + X]; }
  TTransferTarget Target() { return {Pixels.data(), Width, Height}; }
  TTransferSource Source(uint32_t MasterAlpha = 255, TCombineMode Mode = cmBlend, TColor32 Outer = 0) const {
    return {Pixels.data(), Width, Height, MasterAlpha, Mode, Outer};
  }
};

inline TImage RandomImage(std::mt19937& Rng, int32_t W, int32_t H, TAlphaPattern Alpha) {
  TImage Img(W, H);
  for (TColor32& P : Img.Pixels) {
    TColor32 A;
    switch (Alpha) {
      case apOpaque: A = 255; break;
      case apBinary: A = Rng() % 4 == 0 ? 0 : 255; break;
      case apTransparent: A = 0; break;
      default: {
        const uint32_t R = Rng() % 6;
        A = R == 0 ? 0 : R == 1 ? 255 : Rng() & 0xFF;
      }
    }
    P = (A << 24) | (Rng() & 0xFFFFFF);
  }
  return Img;
}

// F over B with M: a mix that depends on all three, so that any change of order or argument shows.
inline void TestCombine(TColor32 F, TColor32& B, uint32_t M) { B = (F ^ (B >> 1)) + M * 0x01010101u; }
inline const TPixelCombineEvent TestCallBack = &TestCombine;

// The fast routes; a test over them skips, by name, each one this processor or build lacks.
inline const TResampleRoute FastRoutes[] = {rrScalar, rrSSE2, rrSSE41, rrAVX2, rrNEON, rrAVX512};
inline const char* RouteName(TResampleRoute R) {
  switch (R) {
    case rrPlain: return "plain";
    case rrScalar: return "scalar";
    case rrSSE2: return "SSE2";
    case rrSSE41: return "SSE41";
    case rrAVX2: return "AVX2";
    case rrNEON: return "NEON";
    case rrAVX512: return "AVX512";
    default: return "best";
  }
}
struct TRouteNamer {
  std::string operator()(const ::testing::TestParamInfo<TResampleRoute>& Info) const { return RouteName(Info.param); }
};
#define PIX32_SKIP_UNLESS_RUNNABLE(Route)                                                            \
  if (!ResampleRouteRunnable(Route)) GTEST_SKIP() << RouteName(Route) << ": not in this build or processor"

// An output of 8 MiB and more is streamed past the caches: Resample(Target, DstRect, Clip,
// Source, SrcRect) under Route gives the plain route's bytes, also with rows that start off
// the 16-byte grid and a clip that leaves columns out. Width is the destination's (a multiple
// of 8 keeps every row on the same 32-byte offset).
template <class F>
void ExpectLargeOutputMatchesPlain(TResampleRoute Route, F Resample, int32_t Width = 1603) {
  std::mt19937 Rng(31);
  const TImage Src = RandomImage(Rng, 401, 333, apPartial);
  const TImage Background = RandomImage(Rng, Width, 1402, apOpaque);
  const TRect DstRect{1, 0, Width, 1402}, Clip{3, 1, Width - 3, 1402}, SrcRect{0, 0, 401, 333};
  TImage Plain = Background, Fast = Background;
  {
    TResampleRouteScope Scope(rrPlain);
    Resample(Plain.Target(), DstRect, Clip, Src.Source(), SrcRect);
  }
  TResampleRouteScope Scope(Route);
  Resample(Fast.Target(), DstRect, Clip, Src.Source(), SrcRect);
  ASSERT_TRUE(Fast.Pixels == Plain.Pixels);
}

// The vertical-pass kernels of K against those of Scalar on NRows random rows of Count pixels:
// rows of every alpha class and rows of $FFFFFFFF (where the alpha-weighted products come
// within 2^24 of 2^31), weights of either sign up to the extremes; with Quarter, weights that
// are multiples of 4 in 0 .. 256, which the quarter kernel takes too.
inline void ExpectRowKernelsMatch(const TKernelRowKernels& Scalar, const TKernelRowKernels& K, std::mt19937& Rng,
                                  int32_t NRows, int32_t Count, bool Quarter) {
  const int32_t Extremes[] = {-32767, 32767, -1, 1, 0, -256, 256};
  std::vector<TImage> Images;
  std::vector<const TColor32*> Rows;
  std::vector<int32_t> Weights;
  for (int32_t R = 0; R < NRows; ++R) {
    Images.push_back(RandomImage(Rng, Count, 1, TAlphaPattern(Rng() % 4)));
    if (Rng() % 4 == 0) std::fill(Images.back().Pixels.begin(), Images.back().Pixels.end(), 0xFFFFFFFFu);
    Weights.push_back(Quarter ? int32_t(Rng() % 65) * 4
                      : Rng() % 3 == 0 ? Extremes[Rng() % std::size(Extremes)]
                                       : int32_t(Rng() % 65535) - 32767);
  }
  for (const TImage& I : Images) Rows.push_back(I.Pixels.data());
  auto Compare = [&](TSumRows Expected, TSumRows Actual, const char* Name) {
    std::vector<int32_t> Want(static_cast<size_t>(Count) * 4, 7), Got(static_cast<size_t>(Count) * 4, 9);
    Expected(Rows.data(), Weights.data(), NRows, Count, Want.data());
    Actual(Rows.data(), Weights.data(), NRows, Count, Got.data());
    ASSERT_EQ(Got, Want) << Name << ", " << NRows << " rows of " << Count;
  };
  ASSERT_NO_FATAL_FAILURE(Compare(Scalar.SumRowsOpaque, K.SumRowsOpaque, "opaque"));
  ASSERT_NO_FATAL_FAILURE(Compare(Scalar.SumRowsWeighted, K.SumRowsWeighted, "alpha-weighted"));
  ASSERT_NO_FATAL_FAILURE(Compare(Scalar.SumRowsPremultiplied, K.SumRowsPremultiplied, "premultiplied"));
  if (Quarter && K.SumRowsQuarter != nullptr) {
    ASSERT_NO_FATAL_FAILURE(Compare(Scalar.SumRowsWeighted, K.SumRowsQuarter, "quarter"));
  }
}

}  // namespace pix32::testkit
