// The two pixel primitives of the resamplers and their registry, "Pix32_Resamplers bindings".
//
// Both are called through bound function-pointer variables; CreateResamplerBindings fills the
// registry with every implementation this build carries and binds the variables by the
// processor rule. The resamplers unit calls it first in its start-up.
#pragma once

#include <cstdint>

#include "Pix32_Bindings.h"
#include "Pix32_Types.h"

namespace pix32 {

// The average of a W x H block of pixels whose rows are Stride pixels apart, channel by
// channel: (sum + N div 2) div N with N = W * H. Needs W, H >= 1 and N <= 16843009, so that
// the 32-bit channel sums cannot overflow.
using TAverageBlock = TColor32 (*)(const TColor32* P, int32_t Stride, int32_t W, int32_t H);

// The rounded means (sum + N div 2) div N of the four channel sums Sums[0 .. 3] (B, G, R, A)
// of a block of N pixels, as one pixel. The rounding is added in 64 bits: near the largest N
// the sum and N div 2 together pass 2^32.
inline TColor32 RoundedMeans(const uint32_t* Sums, uint32_t N) {
  TColor32 Result = 0;
  for (int K = 0; K < 4; ++K) Result |= static_cast<TColor32>((uint64_t{Sums[K]} + N / 2) / N) << (K * 8);
  return Result;
}

// The bilinear mix of a 2 x 2 block: P1 points at the upper-left pixel (upper-right after it),
// P2 at the lower-left (lower-right after it). WX is the left column's share and WY the upper
// row's share, both in 256ths (0 .. 256).
using TInterpolate2x2 = TColor32 (*)(uint32_t WX, uint32_t WY, const TColor32* P1, const TColor32* P2);

inline constexpr int32_t FID_AVERAGEBLOCK = 0;
inline constexpr int32_t FID_INTERPOLATE2X2 = 1;

extern TAverageBlock AverageBlock;
extern TInterpolate2x2 Interpolate2x2;

inline constexpr const char* ResamplerBindingsName = "Pix32_Resamplers bindings";

// The registry made by the last CreateResamplerBindings; nil before it and after the
// registries were freed at shut-down.
TFunctionRegistry* ResamplerBindings();

// Creates "Pix32_Resamplers bindings", registers AverageBlock and Interpolate2x2, adds their
// implementations in the fixed order portable, portable, MMX, SSE2, MMX, SSE2 and binds them.
void CreateResamplerBindings();

// The arithmetic the MMX and SSE2 forms of Interpolate2x2 share, for every channel c:
//   top = (a*WX + b*(256-WX)) shr 8, bottom = (c*WX + d*(256-WX)) shr 8,
//   result = (top*WY + bottom*(256-WY)) shr 8.
// The fast paths of the linear enlargement compute exactly this, split into a horizontal and a
// vertical step, whenever one of these two forms is bound.
bool Interpolate2x2IsTruncatingMix();

// Registration hooks of the instruction-set files: each adds its implementation of one id.
void RegisterResamplersMMX(TFunctionRegistry& R, int32_t FunctionID);
void RegisterResamplersSSE2(TFunctionRegistry& R, int32_t FunctionID);

}  // namespace pix32
