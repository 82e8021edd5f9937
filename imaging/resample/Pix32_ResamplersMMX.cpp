// MMX forms of the resampler primitives. They leave the MMX state in use: callers run the
// bound ReleaseMmxState before any floating-point work, as the transfers do.
#include <mmintrin.h>

#include <cstring>

#include "Pix32_ResamplersPrims.h"

namespace pix32 {
namespace mmx {
namespace {

// Channel sums in two 32-bit lanes per register ((B, G) and (R, A)); the division is scalar.
TColor32 AverageBlock_MMX(const TColor32* P, int32_t Stride, int32_t W, int32_t H) {
  const __m64 Zero = _mm_setzero_si64();
  __m64 SumBG = Zero, SumRA = Zero;
  for (int32_t Y = 0; Y < H; ++Y, P += Stride) {
    for (int32_t X = 0; X < W; ++X) {
      const __m64 Words = _mm_unpacklo_pi8(_mm_cvtsi32_si64(static_cast<int>(P[X])), Zero);
      SumBG = _mm_add_pi32(SumBG, _mm_unpacklo_pi16(Words, Zero));
      SumRA = _mm_add_pi32(SumRA, _mm_unpackhi_pi16(Words, Zero));
    }
  }
  const uint32_t Sums[4] = {static_cast<uint32_t>(_mm_cvtsi64_si32(SumBG)),
                            static_cast<uint32_t>(_mm_cvtsi64_si32(_mm_srli_si64(SumBG, 32))),
                            static_cast<uint32_t>(_mm_cvtsi64_si32(SumRA)),
                            static_cast<uint32_t>(_mm_cvtsi64_si32(_mm_srli_si64(SumRA, 32)))};
  return RoundedMeans(Sums, static_cast<uint32_t>(W) * static_cast<uint32_t>(H));
}

// Per channel: top = (a*WX + b*(256-WX)) shr 8, bottom likewise, then
// (top*WY + bottom*(256-WY)) shr 8, in unsigned 16-bit lanes (no value exceeds 65280).
TColor32 Interpolate2x2_MMX(uint32_t WX, uint32_t WY, const TColor32* P1, const TColor32* P2) {
  const __m64 Zero = _mm_setzero_si64();
  const __m64 WLeft = _mm_set1_pi16(static_cast<short>(WX));
  const __m64 WRight = _mm_set1_pi16(static_cast<short>(256 - WX));
  const __m64 WUpper = _mm_set1_pi16(static_cast<short>(WY));
  const __m64 WLower = _mm_set1_pi16(static_cast<short>(256 - WY));
  // Two pixels each, one 64-bit load; rows are only 4-byte aligned.
  __m64 Upper, Lower;
  std::memcpy(&Upper, P1, sizeof Upper);
  std::memcpy(&Lower, P2, sizeof Lower);
  const __m64 Top = _mm_srli_pi16(_mm_add_pi16(_mm_mullo_pi16(_mm_unpacklo_pi8(Upper, Zero), WLeft),
                                               _mm_mullo_pi16(_mm_unpackhi_pi8(Upper, Zero), WRight)),
                                  8);
  const __m64 Bottom = _mm_srli_pi16(_mm_add_pi16(_mm_mullo_pi16(_mm_unpacklo_pi8(Lower, Zero), WLeft),
                                                  _mm_mullo_pi16(_mm_unpackhi_pi8(Lower, Zero), WRight)),
                                     8);
  const __m64 Mixed = _mm_srli_pi16(_mm_add_pi16(_mm_mullo_pi16(Top, WUpper), _mm_mullo_pi16(Bottom, WLower)), 8);
  return static_cast<TColor32>(_mm_cvtsi64_si32(_mm_packs_pu16(Mixed, Zero)));
}

}  // namespace
}  // namespace mmx

void RegisterResamplersMMX(TFunctionRegistry& R, int32_t FunctionID) {
  using namespace mmx;
  if (FunctionID == FID_AVERAGEBLOCK)
    R.Add(FID_AVERAGEBLOCK, Impl<TAverageBlock>(&AverageBlock_MMX), {ciMMX}, 0, PriorityPortable);
  else if (FunctionID == FID_INTERPOLATE2X2)
    R.Add(FID_INTERPOLATE2X2, Impl<TInterpolate2x2>(&Interpolate2x2_MMX), {ciMMX, ciSSE}, 0, PriorityPortable);
}

}  // namespace pix32
