// SSE2 forms of the resampler primitives; the only resampler primitive file with SSE2
// intrinsics.
#include "Pix32_Sse2Intrinsics.h"

#include "Pix32_ResamplersPrims.h"

namespace pix32 {
namespace PIX32_ISA_NS {
namespace {

// Channel sums in 32-bit lanes (B, G, R, A), four pixels per step; the division is scalar.
TColor32 AverageBlock_SSE2(const TColor32* P, int32_t Stride, int32_t W, int32_t H) {
  const __m128i Zero = _mm_setzero_si128();
  __m128i Sum = Zero;
  for (int32_t Y = 0; Y < H; ++Y, P += Stride) {
    int32_t X = 0;
    for (; X + 4 <= W; X += 4) {
      const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + X));
      const __m128i Pairs = _mm_add_epi16(_mm_unpacklo_epi8(V, Zero), _mm_unpackhi_epi8(V, Zero));
      Sum = _mm_add_epi32(Sum, _mm_unpacklo_epi16(Pairs, Zero));
      Sum = _mm_add_epi32(Sum, _mm_unpackhi_epi16(Pairs, Zero));
    }
    for (; X < W; ++X) {
      const __m128i V = _mm_cvtsi32_si128(static_cast<int>(P[X]));
      Sum = _mm_add_epi32(Sum, _mm_unpacklo_epi16(_mm_unpacklo_epi8(V, Zero), Zero));
    }
  }
  alignas(16) uint32_t Lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(Lanes), Sum);
  return RoundedMeans(Lanes, static_cast<uint32_t>(W) * static_cast<uint32_t>(H));
}

// Per channel: top = (a*WX + b*(256-WX)) shr 8, bottom likewise from P2, then
// (top*WY + bottom*(256-WY)) shr 8. No product or sum exceeds 65280, so unsigned 16-bit
// lanes hold every intermediate exactly.
TColor32 Interpolate2x2_SSE2(uint32_t WX, uint32_t WY, const TColor32* P1, const TColor32* P2) {
  const __m128i Zero = _mm_setzero_si128();
  const __m128i WeightX =
      _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(WX)), _mm_set1_epi16(static_cast<short>(256 - WX)));
  const __m128i WeightY =
      _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(WY)), _mm_set1_epi16(static_cast<short>(256 - WY)));
  __m128i Upper = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(P1)), Zero);
  __m128i Lower = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(P2)), Zero);
  Upper = _mm_mullo_epi16(Upper, WeightX);
  Lower = _mm_mullo_epi16(Lower, WeightX);
  Upper = _mm_srli_epi16(_mm_add_epi16(Upper, _mm_srli_si128(Upper, 8)), 8);
  Lower = _mm_srli_epi16(_mm_add_epi16(Lower, _mm_srli_si128(Lower, 8)), 8);
  __m128i Both = _mm_mullo_epi16(_mm_unpacklo_epi64(Upper, Lower), WeightY);
  Both = _mm_srli_epi16(_mm_add_epi16(Both, _mm_srli_si128(Both, 8)), 8);
  return static_cast<TColor32>(_mm_cvtsi128_si32(_mm_packus_epi16(Both, Zero)));
}

}  // namespace
}  // namespace PIX32_ISA_NS

void RegisterResamplersSSE2(TFunctionRegistry& R, int32_t FunctionID) {
  using namespace PIX32_ISA_NS;
  if (FunctionID == FID_AVERAGEBLOCK)
    R.Add(FID_AVERAGEBLOCK, Impl<TAverageBlock>(&AverageBlock_SSE2), Sse2FormFeatures, 0, PriorityPortable);
  else if (FunctionID == FID_INTERPOLATE2X2)
    R.Add(FID_INTERPOLATE2X2, Impl<TInterpolate2x2>(&Interpolate2x2_SSE2), Sse2FormFeatures, 0, PriorityPortable);
}

}  // namespace pix32
