#include "Pix32_ResamplersPrims.h"

#include "Pix32_Blend.h"

namespace pix32 {

TAverageBlock AverageBlock = nullptr;
TInterpolate2x2 Interpolate2x2 = nullptr;

namespace {

TColor32 AverageBlock_Pas(const TColor32* P, int32_t Stride, int32_t W, int32_t H) {
  uint32_t SumB = 0, SumG = 0, SumR = 0, SumA = 0;
  for (int32_t Y = 0; Y < H; ++Y, P += Stride) {
    for (int32_t X = 0; X < W; ++X) {
      const TColor32 C = P[X];
      SumB += C & 0xFF;
      SumG += (C >> 8) & 0xFF;
      SumR += (C >> 16) & 0xFF;
      SumA += C >> 24;
    }
  }
  const uint32_t Sums[4] = {SumB, SumG, SumR, SumA};
  return RoundedMeans(Sums, static_cast<uint32_t>(W) * static_cast<uint32_t>(H));
}

// LerpPixels(X, Y, W), except that every channel on which X and Y agree keeps that value:
// the bound mix may round a channel of two equal values down by a step (the plain-x86 form
// computes 255 as 254 at most weights), which would darken flat areas and take opaque
// pixels off 255.
TColor32 LerpKeepingEqual(TColor32 X, TColor32 Y, int32_t W) {
  const TColor32 Mixed = LerpPixels(X, Y, W);
  const TColor32 Differ = X ^ Y;
  TColor32 Keep = 0;
  for (int Shift = 0; Shift < 32; Shift += 8)
    if (((Differ >> Shift) & 0xFF) == 0) Keep |= TColor32{0xFF} << Shift;
  return (Mixed & ~Keep) | (X & Keep);
}

// Three weighted mixes through the bound LerpPixels, which weighs its first pixel by W out of
// 255 and takes weights up to 255 only: a share of 256 is limited to 255 first. A channel on
// which the two pixels of a mix agree comes out unchanged, so a channel on which all four
// agree does too.
TColor32 Interpolate2x2_Pas(uint32_t WX, uint32_t WY, const TColor32* P1, const TColor32* P2) {
  if (WX > 255) WX = 255;
  if (WY > 255) WY = 255;
  const TColor32 Top = LerpKeepingEqual(P1[0], P1[1], static_cast<int32_t>(WX));
  const TColor32 Bottom = LerpKeepingEqual(P2[0], P2[1], static_cast<int32_t>(WX));
  return LerpKeepingEqual(Top, Bottom, static_cast<int32_t>(WY));
}

}  // namespace

TFunctionRegistry* ResamplerBindings() { return FindRegistry(ResamplerBindingsName); }

bool Interpolate2x2IsTruncatingMix() { return Interpolate2x2 != nullptr && Interpolate2x2 != &Interpolate2x2_Pas; }

void CreateResamplerBindings() {
  TFunctionRegistry& R = *CreateRegistry(ResamplerBindingsName);
  R.RegisterBinding(FID_AVERAGEBLOCK, &AverageBlock);
  R.RegisterBinding(FID_INTERPOLATE2X2, &Interpolate2x2);
  // The order decides ties between equal priorities: the last usable entry wins.
  R.Add(FID_AVERAGEBLOCK, Impl<TAverageBlock>(&AverageBlock_Pas), {}, 0, PriorityPortable);
  R.Add(FID_INTERPOLATE2X2, Impl<TInterpolate2x2>(&Interpolate2x2_Pas), {}, 0, PriorityPortable);
#if PIX32_X86_SIMD
  RegisterResamplersMMX(R, FID_AVERAGEBLOCK);
  RegisterResamplersSSE2(R, FID_AVERAGEBLOCK);
  RegisterResamplersMMX(R, FID_INTERPOLATE2X2);
  RegisterResamplersSSE2(R, FID_INTERPOLATE2X2);
#elif PIX32_NEON
  RegisterResamplersSSE2(R, FID_AVERAGEBLOCK);
  RegisterResamplersSSE2(R, FID_INTERPOLATE2X2);
#endif
  R.RebindAll();
}

}  // namespace pix32
