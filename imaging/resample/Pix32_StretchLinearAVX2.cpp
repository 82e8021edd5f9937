// AVX2 row kernels of the linear enlargement: the column mixes and the positions here, the
// row mix of Pix32_StretchLinearWide.h at 256 bits. Per channel all compute
// (x*W + y*(256-W)) shr 8 in unsigned 16-bit lanes: no product or sum exceeds 65280.
#include <immintrin.h>

#include <algorithm>

// The namespace of this file's code and of the row mix it shares with the AVX-512 form.
#define PIX32_ISA_NS avx2
#include "Pix32_StretchLinear.h"
#include "Pix32_StretchLinearWide.h"
#include "Pix32_Vec256.h"

namespace pix32 {
namespace avx2 {
namespace {

// Four destination pixels per step: the pairs (Pos, Pos + 1) of all four are loaded as 64 bits,
// regrouped into left pixels [0 2 | 1 3] and right pixels, and mixed with each one's weight.
void MixColumns_AVX2(const TColor32* SrcRow, const TPointRec* Map, int32_t Count, TColor32* Out) {
  const __m256i Full = _mm256_set1_epi16(256);
  const __m256i WeightOrder = _mm256_setr_epi32(1, 1, 5, 5, 3, 3, 7, 7);
  const __m256i PixelOrder = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
  int32_t I = 0;
  for (; I + 4 <= Count; I += 4) {
    const __m128i Q0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(SrcRow + Map[I].Pos));
    const __m128i Q1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(SrcRow + Map[I + 1].Pos));
    const __m128i Q2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(SrcRow + Map[I + 2].Pos));
    const __m128i Q3 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(SrcRow + Map[I + 3].Pos));
    const __m256i P01 = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(Q0, Q1));  // words L0 R0 | L1 R1
    const __m256i P23 = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(Q2, Q3));  // words L2 R2 | L3 R3
    const __m256i Left = _mm256_unpacklo_epi64(P01, P23);                  // L0 L2 | L1 L3
    const __m256i Right = _mm256_unpackhi_epi64(P01, P23);                 // R0 R2 | R1 R3
    // The four weights (the odd 32-bit words of the map entries), each in four 16-bit lanes.
    __m256i W = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Map + I)), WeightOrder);
    W = _mm256_or_si256(W, _mm256_slli_epi32(W, 16));
    const __m256i IW = _mm256_sub_epi16(Full, W);
    const __m256i Mixed =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(Left, W), _mm256_mullo_epi16(Right, IW)), 8);
    const __m256i Pixels = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(Mixed, Mixed), PixelOrder);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), _mm256_castsi256_si128(Pixels));
  }
  MixColumns_Scalar(SrcRow, Map + I, Count - I, Out + I);
}

// Eight destination pixels per window: their left pixels are gathered from the eight source
// pixels at Base by one permute, the right ones by another (the weights in the table are
// doubled, as MixWords takes them).
void MixColumnsWindows_AVX2(const TColor32* SrcRow, const TPointRec* Map, const TLinearWindows& Windows, int32_t Count,
                            TColor32* Out) {
  const __m256i Zero = _mm256_setzero_si256();
  const __m256i One = _mm256_set1_epi32(1);
  const int32_t Groups = std::min(Count / 8, static_cast<int32_t>(Windows.Base.size()));
  for (int32_t G = 0; G < Groups; ++G) {
    const int32_t Base = Windows.Base[G];
    if (Base < 0) {
      MixColumns_AVX2(SrcRow, Map + G * 8, 8, Out + G * 8);
      continue;
    }
    const __m256i Source = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(SrcRow + Base));
    const __m256i Lanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Windows.Lanes.data() + G * 8));
    const __m256i Left = _mm256_permutevar8x32_epi32(Source, Lanes);
    const __m256i Right = _mm256_permutevar8x32_epi32(Source, _mm256_add_epi32(Lanes, One));
    const __m256i* W = reinterpret_cast<const __m256i*>(Windows.Weights.data() + G * 32);
    auto Mix = [](__m256i X, __m256i Y, __m256i W2) {
      return MixWords<TVec256>(Y, _mm256_slli_epi16(_mm256_sub_epi16(X, Y), 7), W2);
    };
    const __m256i Lo = Mix(_mm256_unpacklo_epi8(Left, Zero), _mm256_unpacklo_epi8(Right, Zero), _mm256_loadu_si256(W));
    const __m256i Hi =
        Mix(_mm256_unpackhi_epi8(Left, Zero), _mm256_unpackhi_epi8(Right, Zero), _mm256_loadu_si256(W + 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + G * 8), _mm256_packus_epi16(Lo, Hi));
  }
  MixColumns_AVX2(SrcRow, Map + Groups * 8, Count - Groups * 8, Out + Groups * 8);
}

}  // namespace
}  // namespace avx2

// As the scalar loop of BuildLinearMap: T = single((D + 0.5) * Scale + Offset) limited to
// 0 .. Last, Pos = Trunc(T), and 256 minus the fraction times 256 rounded half to even by
// adding and taking away 2^52. No product and sum fuse (separate instructions).
int32_t LinearPositionsDouble_AVX2(TPointRec* Map, int32_t Count, int32_t D0, double Scale, double Offset, float Last) {
  const __m256d Half = _mm256_set1_pd(0.5), S = _mm256_set1_pd(Scale), O = _mm256_set1_pd(Offset);
  const __m256d Big = _mm256_set1_pd(4503599627370496.0), Full = _mm256_set1_pd(256.0);
  const __m128 Zero = _mm_setzero_ps(), Most = _mm_set1_ps(Last);
  const __m128i Steps = _mm_setr_epi32(0, 1, 2, 3);
  int32_t I = 0;
  for (; I + 4 <= Count; I += 4) {
    const __m256d D = _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(D0 + I), Steps));
    __m128 T = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(D, Half), S), O));
    T = _mm_min_ps(_mm_max_ps(T, Zero), Most);
    const __m128i Pos = _mm_cvttps_epi32(T);
    const __m256d Scaled = _mm256_mul_pd(_mm256_sub_pd(_mm256_cvtps_pd(T), _mm256_cvtepi32_pd(Pos)), Full);
    const __m256d Rounded = _mm256_sub_pd(_mm256_add_pd(Scaled, Big), Big);
    const __m128i Weight = _mm_sub_epi32(_mm_set1_epi32(256), _mm256_cvttpd_epi32(Rounded));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Map + I), _mm_unpacklo_epi32(Pos, Weight));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Map + I + 2), _mm_unpackhi_epi32(Pos, Weight));
  }
  return I;
}

void GetLinearRowKernelsAVX2(TLinearRowKernels& K) {
  using namespace avx2;
  K.MixColumns = &MixColumns_AVX2;
  K.MixColumnsWindows = &MixColumnsWindows_AVX2;
  BindRowMixes<TVec256>(K);
}

}  // namespace pix32
