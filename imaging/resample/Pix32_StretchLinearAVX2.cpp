// AVX2 row kernels of the linear enlargement. Per channel both compute
// (x*W + y*(256-W)) shr 8 in unsigned 16-bit lanes: no product or sum exceeds 65280.
#include <immintrin.h>

#include <algorithm>

#include "Pix32_StretchLinear.h"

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
    const __m256i Mixed = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(Left, W), _mm256_mullo_epi16(Right, IW)), 8);
    const __m256i Pixels = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(Mixed, Mixed), PixelOrder);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), _mm256_castsi256_si128(Pixels));
  }
  MixColumns_Scalar(SrcRow, Map + I, Count - I, Out + I);
}

// Each channel mixes as y + ((x - y) * 128 * (2 * W)) shr 16 with a signed high product: the
// factors fit 16 bits (|x - y| * 128 <= 32640, 2 * W <= 512), the shift floors, and
// y + Floor((x - y) * W / 256) = (x * W + y * (256 - W)) shr 8 exactly.
inline __m256i MixWords(__m256i Y, __m256i D128, __m256i W2) {
  return _mm256_add_epi16(Y, _mm256_mulhi_epi16(D128, W2));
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
    auto Mix = [](__m256i X, __m256i Y, __m256i W2) { return MixWords(Y, _mm256_slli_epi16(_mm256_sub_epi16(X, Y), 7), W2); };
    const __m256i Lo = Mix(_mm256_unpacklo_epi8(Left, Zero), _mm256_unpacklo_epi8(Right, Zero), _mm256_loadu_si256(W));
    const __m256i Hi = Mix(_mm256_unpackhi_epi8(Left, Zero), _mm256_unpackhi_epi8(Right, Zero), _mm256_loadu_si256(W + 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + G * 8), _mm256_packus_epi16(Lo, Hi));
  }
  MixColumns_AVX2(SrcRow, Map + Groups * 8, Count - Groups * 8, Out + Groups * 8);
}

// One pair of mixed rows into NOut destination rows: the pixels of both are unpacked once,
// and each row mixes them by MixWords. Streamed
// rows take sixteen pixels at a time from a 64-byte boundary on, so that each row's cache
// line is written whole before the next row's.
struct TUnpackedPair {
  __m256i Lo, Hi, DLo, DHi;  // y and (x - y) * 128, 16-bit lanes, pixels [0 1 | 4 5] and [2 3 | 6 7]
};

inline TUnpackedPair Unpack(const TColor32* Upper, const TColor32* Lower) {
  const __m256i Zero = _mm256_setzero_si256();
  const __m256i U = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Upper));
  const __m256i L = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Lower));
  const __m256i LLo = _mm256_unpacklo_epi8(L, Zero), LHi = _mm256_unpackhi_epi8(L, Zero);
  return {LLo, LHi, _mm256_slli_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(U, Zero), LLo), 7),
          _mm256_slli_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(U, Zero), LHi), 7)};
}

inline __m256i MixUnpacked(const TUnpackedPair& P, __m256i W2) {
  return _mm256_packus_epi16(MixWords(P.Lo, P.DLo, W2), MixWords(P.Hi, P.DHi, W2));
}

template <bool Stream>
void MixRowsManyWith(const TColor32* Upper, const TColor32* Lower, const uint32_t* WY, TColor32* const* Outs,
                     int32_t NOut, int32_t Count) {
  constexpr int32_t MostOut = 8;
  __m256i W[MostOut];
  for (int32_t K = 0; K < NOut; ++K) W[K] = _mm256_set1_epi16(static_cast<short>(WY[K] * 2));
  int32_t I = 0;
  if (Stream) {
    while (I < Count && (reinterpret_cast<uintptr_t>(Outs[0] + I) & 63) != 0) ++I;
    for (int32_t K = 0; K < NOut; ++K) MixRows_Scalar(Upper, Lower, WY[K], I, Outs[K]);
    for (; I + 16 <= Count; I += 16) {
      const TUnpackedPair A = Unpack(Upper + I, Lower + I), B = Unpack(Upper + I + 8, Lower + I + 8);
      for (int32_t K = 0; K < NOut; ++K) {
        __m256i* To = reinterpret_cast<__m256i*>(Outs[K] + I);
        _mm256_stream_si256(To, MixUnpacked(A, W[K]));
        _mm256_stream_si256(To + 1, MixUnpacked(B, W[K]));
      }
    }
  } else {
    for (; I + 8 <= Count; I += 8) {
      const TUnpackedPair A = Unpack(Upper + I, Lower + I);
      for (int32_t K = 0; K < NOut; ++K)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Outs[K] + I), MixUnpacked(A, W[K]));
    }
  }
  for (int32_t K = 0; K < NOut; ++K) MixRows_Scalar(Upper + I, Lower + I, WY[K], Count - I, Outs[K] + I);
}

void MixRowsMany_AVX2(const TColor32* Upper, const TColor32* Lower, const uint32_t* WY, TColor32* const* Outs,
                      int32_t NOut, int32_t Count, bool Stream) {
  for (; NOut > 0; NOut -= 8, WY += 8, Outs += 8) {
    if (Stream)
      MixRowsManyWith<true>(Upper, Lower, WY, Outs, std::min(NOut, 8), Count);
    else
      MixRowsManyWith<false>(Upper, Lower, WY, Outs, std::min(NOut, 8), Count);
  }
}

// One destination row: the same mix with one weight.
void MixRows_AVX2(const TColor32* Upper, const TColor32* Lower, uint32_t WY, int32_t Count, TColor32* Out) {
  MixRowsManyWith<false>(Upper, Lower, &WY, &Out, 1, Count);
}

void MixRowsStream_AVX2(const TColor32* Upper, const TColor32* Lower, uint32_t WY, int32_t Count, TColor32* Out) {
  MixRowsManyWith<true>(Upper, Lower, &WY, &Out, 1, Count);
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
  K.MixRows = &MixRows_AVX2;
  K.MixRowsStream = &MixRowsStream_AVX2;
  K.MixColumnsWindows = &MixColumnsWindows_AVX2;
  K.MixRowsMany = &MixRowsMany_AVX2;
}

}  // namespace pix32
