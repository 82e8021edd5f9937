// SSE2 row kernels of the linear enlargement. Per channel both compute
// (x*W + y*(256-W)) shr 8 in unsigned 16-bit lanes: no product or sum exceeds 65280.
#include "Pix32_Sse2Intrinsics.h"

#include "Pix32_StretchLinear.h"

namespace pix32 {
namespace PIX32_ISA_NS {
namespace {

// Two destination pixels per step: the pairs (Pos, Pos + 1) of both are loaded as 64 bits,
// regrouped into left pixels and right pixels, and mixed with each pixel's own weight.
void MixColumns_SSE2(const TColor32* SrcRow, const TPointRec* Map, int32_t Count, TColor32* Out) {
  const __m128i Zero = _mm_setzero_si128();
  const __m128i Full = _mm_set1_epi16(256);
  int32_t I = 0;
  for (; I + 2 <= Count; I += 2) {
    const __m128i P0 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(SrcRow + Map[I].Pos)), Zero);
    const __m128i P1 =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(SrcRow + Map[I + 1].Pos)), Zero);
    const __m128i Left = _mm_unpacklo_epi64(P0, P1);
    const __m128i Right = _mm_unpackhi_epi64(P0, P1);
    const __m128i W = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(Map[I].Weight)),
                                         _mm_set1_epi16(static_cast<short>(Map[I + 1].Weight)));
    const __m128i IW = _mm_sub_epi16(Full, W);
    const __m128i Mixed = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(Left, W), _mm_mullo_epi16(Right, IW)), 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(Out + I), _mm_packus_epi16(Mixed, Mixed));
  }
  MixColumns_Scalar(SrcRow, Map + I, Count - I, Out + I);
}

// Four pixels per step with one weight for all.
void MixRows_SSE2(const TColor32* Upper, const TColor32* Lower, uint32_t WY, int32_t Count, TColor32* Out) {
  const __m128i Zero = _mm_setzero_si128();
  const __m128i W = _mm_set1_epi16(static_cast<short>(WY));
  const __m128i IW = _mm_set1_epi16(static_cast<short>(256 - WY));
  int32_t I = 0;
  for (; I + 4 <= Count; I += 4) {
    const __m128i U = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Upper + I));
    const __m128i L = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Lower + I));
    const __m128i Lo = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(U, Zero), W), _mm_mullo_epi16(_mm_unpacklo_epi8(L, Zero), IW)),
        8);
    const __m128i Hi = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(U, Zero), W), _mm_mullo_epi16(_mm_unpackhi_epi8(L, Zero), IW)),
        8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), _mm_packus_epi16(Lo, Hi));
  }
  MixRows_Scalar(Upper + I, Lower + I, WY, Count - I, Out + I);
}

}  // namespace
}  // namespace PIX32_ISA_NS

void GetLinearRowKernelsSSE2(TLinearRowKernels& K) {
  using namespace PIX32_ISA_NS;
  K.MixColumns = &MixColumns_SSE2;
  K.MixRows = &MixRows_SSE2;
}

}  // namespace pix32
