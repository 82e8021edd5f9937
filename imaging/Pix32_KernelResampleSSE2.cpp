// SSE2 vertical-pass kernels of the kernel resample: one source row added into the 32-bit
// sums (B, G, R, A) of every column, two pixels per step.
#include <emmintrin.h>

#include "Pix32_KernelResample.h"

namespace pix32 {
namespace {

// E.c += c * W and E.A += a * W for pixels with a <> 0. Pixels with a = 0 are zeroed first;
// each channel is paired with a zero word so that pmaddwd yields c * W in a 32-bit lane, which
// is exact for any 16-bit W.
void AddRowOpaque_SSE2(const TColor32* Row, int32_t Count, int32_t W, int32_t* RowSums) {
  const __m128i Zero = _mm_setzero_si128();
  const __m128i AlphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i Weight = _mm_set1_epi32(W & 0xFFFF);
  int32_t X = 0;
  for (; X + 4 <= Count; X += 4) {
    __m128i P = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + X));
    P = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(P, AlphaMask), Zero), P);
    const __m128i Lo = _mm_unpacklo_epi8(P, Zero);
    const __m128i Hi = _mm_unpackhi_epi8(P, Zero);
    __m128i* S = reinterpret_cast<__m128i*>(RowSums + X * 4);
    _mm_storeu_si128(S + 0, _mm_add_epi32(_mm_loadu_si128(S + 0), _mm_madd_epi16(_mm_unpacklo_epi16(Lo, Zero), Weight)));
    _mm_storeu_si128(S + 1, _mm_add_epi32(_mm_loadu_si128(S + 1), _mm_madd_epi16(_mm_unpackhi_epi16(Lo, Zero), Weight)));
    _mm_storeu_si128(S + 2, _mm_add_epi32(_mm_loadu_si128(S + 2), _mm_madd_epi16(_mm_unpacklo_epi16(Hi, Zero), Weight)));
    _mm_storeu_si128(S + 3, _mm_add_epi32(_mm_loadu_si128(S + 3), _mm_madd_epi16(_mm_unpackhi_epi16(Hi, Zero), Weight)));
  }
  AddRowOpaque_Scalar(Row + X, Count - X, W, RowSums + X * 4);
}

// Alpha-weighted: E.c += (c * a * W) shr 2 and E.A += a * W, for 0 <= W <= 32767 (the fast
// route's condition, under which the products are non-negative and the div 4 is a shift).
// The words (c * a, c * a, c * a, a) are multiplied by W into 32-bit products.
void AddRowWeighted_SSE2(const TColor32* Row, int32_t Count, int32_t W, int32_t* RowSums) {
  const __m128i Zero = _mm_setzero_si128();
  const __m128i Weight = _mm_set1_epi16(static_cast<short>(W));
  const __m128i ColourWords = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i AlphaOne = _mm_set_epi16(1, 0, 0, 0, 1, 0, 0, 0);
  const __m128i ColourLanes = _mm_set_epi32(0, -1, -1, -1);
  int32_t X = 0;
  for (; X + 2 <= Count; X += 2) {
    const __m128i P = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(Row + X)), Zero);
    __m128i A = _mm_shufflehi_epi16(_mm_shufflelo_epi16(P, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    A = _mm_or_si128(_mm_and_si128(A, ColourWords), AlphaOne);
    const __m128i Ca = _mm_mullo_epi16(P, A);  // c * a <= 65025 fits an unsigned word
    const __m128i ProdLo = _mm_mullo_epi16(Ca, Weight);
    const __m128i ProdHi = _mm_mulhi_epu16(Ca, Weight);
    __m128i P0 = _mm_unpacklo_epi16(ProdLo, ProdHi);
    __m128i P1 = _mm_unpackhi_epi16(ProdLo, ProdHi);
    P0 = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(P0, 2), ColourLanes), _mm_andnot_si128(ColourLanes, P0));
    P1 = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(P1, 2), ColourLanes), _mm_andnot_si128(ColourLanes, P1));
    __m128i* S = reinterpret_cast<__m128i*>(RowSums + X * 4);
    _mm_storeu_si128(S + 0, _mm_add_epi32(_mm_loadu_si128(S + 0), P0));
    _mm_storeu_si128(S + 1, _mm_add_epi32(_mm_loadu_si128(S + 1), P1));
  }
  AddRowWeighted_Scalar(Row + X, Count - X, W, RowSums + X * 4);
}

}  // namespace

void GetKernelRowKernelsSSE2(TKernelRowKernels& K) {
  K.AddRowOpaque = &AddRowOpaque_SSE2;
  K.AddRowWeighted = &AddRowWeighted_SSE2;
}

}  // namespace pix32
