// SSE4.1 horizontal pass of the kernel resample with the division-free conversion, one
// destination pixel per 128-bit register (the 32-bit multiply and the limits need SSE4.1).
#include <smmintrin.h>

#include "Pix32_KernelResample.h"

namespace pix32 {
namespace sse41 {
namespace {

// One pixel's sums [B G R A] into its channels, as ConvertTwo of the AVX2 form (see there for
// the conversions and why the refined reciprocal divides exactly).
template <TSumsConversion Conversion>
inline __m128i ConvertOne(__m128i Sums) {
  const __m128i Zero = _mm_setzero_si128();
  const __m128i Round = _mm_set1_epi32(0x7FFF);
  const __m128i Byte = _mm_set1_epi32(0xFF);
  __m128i Result, A;
  if (Conversion == scWrap) {
    const __m128i T = _mm_srli_epi32(_mm_add_epi32(Sums, Round), 16);
    A = _mm_shuffle_epi32(T, 0xFF);
    Result = _mm_blend_epi16(_mm_and_si128(T, Byte), Byte, 0xC0);
  } else {
    const __m128i Limited = _mm_min_epi32(_mm_max_epi32(Sums, Zero), _mm_set1_epi32(0xFF0000));
    const __m128i T = _mm_srli_epi32(_mm_add_epi32(Limited, Round), 16);
    A = _mm_shuffle_epi32(T, 0xFF);
    if (Conversion == scClamp) {
      Result = _mm_blend_epi16(T, Byte, 0xC0);
    } else if (Conversion == scPremultiplied) {
      Result = _mm_min_epi32(T, A);  // colours limited to the alpha, the alpha lane kept
    } else {
      const __m128i M =
          _mm_srli_epi32(_mm_add_epi32(_mm_max_epi32(Sums, Zero), _mm_sub_epi32(_mm_slli_epi32(A, 13), A)), 14);
      const __m128 Af = _mm_cvtepi32_ps(A);
      __m128 R = _mm_rcp_ps(Af);
      R = _mm_mul_ps(R, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(Af, R)));
      const __m128 Mf = _mm_add_ps(_mm_cvtepi32_ps(M), _mm_set1_ps(0.5f));
      const __m128i Q = _mm_cvttps_epi32(_mm_mul_ps(Mf, R));
      Result = _mm_blend_epi16(_mm_min_epi32(Q, Byte), A, 0xC0);
    }
  }
  return _mm_andnot_si128(_mm_cmpeq_epi32(A, Zero), Result);
}

// One pixel per step; the conversion is chosen per pixel (the branch always goes the same way).
void SumColumns_SSE41(const int32_t* RowSums, const int32_t* Offsets, const int32_t* Weights, int32_t L, int32_t Count,
                      TSumsConversion Conversion, TColor32* Out) {
  for (int32_t I = 0; I < Count; ++I) {
    const size_t Base = static_cast<size_t>(I / 2) * L * 2 + (I & 1);
    __m128i Sums = _mm_setzero_si128();
    for (int32_t K = 0; K < L; ++K) {
      const size_t At = Base + static_cast<size_t>(K) * 2;
      const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(RowSums + Offsets[At]));
      const __m128i W = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Weights + At * 4));
      Sums = _mm_add_epi32(Sums, _mm_mullo_epi32(V, W));
    }
    if (Conversion == scClampPartial && NeedsScalarDivision(_mm_extract_epi32(Sums, 3))) {
      Out[I] = ConvertSums(_mm_cvtsi128_si32(Sums), _mm_extract_epi32(Sums, 1), _mm_extract_epi32(Sums, 2),
                           _mm_extract_epi32(Sums, 3), scClampPartial);
      continue;
    }
    const __m128i C = Conversion == scWrap            ? ConvertOne<scWrap>(Sums)
                      : Conversion == scClamp         ? ConvertOne<scClamp>(Sums)
                      : Conversion == scPremultiplied ? ConvertOne<scPremultiplied>(Sums)
                                                      : ConvertOne<scClampPartial>(Sums);
    const __m128i Words = _mm_packus_epi32(C, C);
    Out[I] = static_cast<TColor32>(_mm_cvtsi128_si32(_mm_packus_epi16(Words, Words)));
  }
}

}  // namespace
}  // namespace sse41

void GetKernelRowKernelsSSE41(TKernelRowKernels& K) { K.SumColumns = &sse41::SumColumns_SSE41; }

}  // namespace pix32
