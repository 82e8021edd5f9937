// The horizontal pass of the kernel resample in AVX2 form: the sums of each destination pixel
// over its column entries and their conversion into pixels, eight per step. The AVX2 route
// binds it; the AVX-512 route's wider pass takes it for the pixels that do not fill its own
// step. The including file provides the intrinsics (immintrin.h, or SIMDe's forms of them)
// and the flags, and names its instruction set's namespace (PIX32_ISA_NS); every function
// here has internal linkage besides.
#pragma once

#include <algorithm>

#include "Pix32_KernelResample.h"

#ifndef PIX32_ISA_NS
#error "Pix32_KernelColumnsAVX2.h belongs to an instruction-set file, which defines PIX32_ISA_NS"
#endif

namespace pix32::PIX32_ISA_NS {
namespace {

// The conversion of two pixels' sums [B0 G0 R0 A0 | B1 G1 R1 A1] into the 32-bit lanes
// [B0 G0 R0 A0 | B1 G1 R1 A1] of the two pixels' channels (0 .. 255).
//   scWrap:  A := (SumA + $7FFF) shr 16 (unsigned); c := ((sum + $7FFF) shr 16) and $FF; alpha 255.
//   scClamp: the same on sums limited to 0 .. $FF0000 (no mask needed).
//   scClampPartial: SumA limited, A as above, and c := (limit((sum div A) * 4, 0, $FF0000) +
//     $7FFF) shr 16. For 0 <= sum < A * 2^29 this equals min(255, M div A) with M := (sum +
//     8191 * A) shr 14: (4q + 32767) shr 16 = (q + 8191) div 16384 for q = sum div A (4q does
//     not wrap), and nested floor divisions merge; M < 2^17 + 2^7. For -A * 2^29 <= sum < 0,
//     -2^31 <= 4q <= 0 gives 0, as the sum 0 does, so the sums are limited to at least 0 first.
//     For A >= 4 every 32-bit sum lies in that range; the pixels with A = 1, 2 or 3 are
//     converted again by ConvertSums (see NeedsScalarDivision).
//     M div A = Trunc(M * R') (see Reciprocal), limited to 255 before the packs (a quotient of
//     2^15 or more, which A = 1 reaches, would pass the first pack as a negative word).
//   A = 0 gives the pixel 0 in every conversion.
//
// R' is the reciprocal of A from rcpps (relative error at most 1.5 * 2^-12) after one Newton
// step (then within 2^-21 of 1 / A, roundings included), raised by 2^-20: 1 / A <= R' <
// (1 + 2^-19) / A even after the rounding of the product M * R'. So the product is at least
// M / A, and it stays below the next integer, which lies at least 1 / A above M / A, because
// M / A * 2^-19 < 1 / A for M < 2^19.
inline __m256 Reciprocal(__m256 Af) {
  const __m256 R = _mm256_rcp_ps(Af);
  const __m256 Refined = _mm256_mul_ps(R, _mm256_sub_ps(_mm256_set1_ps(2.0f), _mm256_mul_ps(Af, R)));
  return _mm256_mul_ps(Refined, _mm256_set1_ps(1.0f + 0x1p-20f));
}

inline __m256i Quotient(__m256i M, __m256 R) { return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(M), R)); }

template <TSumsConversion Conversion>
inline __m256i ConvertTwo(__m256i Sums) {
  const __m256i Zero = _mm256_setzero_si256();
  const __m256i Round = _mm256_set1_epi32(0x7FFF);
  const __m256i Limit = _mm256_set1_epi32(0xFF0000);
  const __m256i Byte = _mm256_set1_epi32(0xFF);
  __m256i Result, A;
  if (Conversion == scWrap) {
    const __m256i T = _mm256_srli_epi32(_mm256_add_epi32(Sums, Round), 16);
    A = _mm256_shuffle_epi32(T, 0xFF);
    Result = _mm256_blend_epi32(_mm256_and_si256(T, Byte), Byte, 0x88);
  } else if (Conversion == scClamp) {
    const __m256i T = _mm256_srli_epi32(_mm256_add_epi32(_mm256_min_epi32(_mm256_max_epi32(Sums, Zero), Limit), Round), 16);
    A = _mm256_shuffle_epi32(T, 0xFF);
    Result = _mm256_blend_epi32(T, Byte, 0x88);
  } else if (Conversion == scPremultiplied) {
    const __m256i T = _mm256_srli_epi32(_mm256_add_epi32(_mm256_min_epi32(_mm256_max_epi32(Sums, Zero), Limit), Round), 16);
    A = _mm256_shuffle_epi32(T, 0xFF);
    Result = _mm256_min_epi32(T, A);  // colours limited to the alpha, the alpha lane kept
  } else {
    const __m256i T = _mm256_srli_epi32(_mm256_add_epi32(_mm256_min_epi32(_mm256_max_epi32(Sums, Zero), Limit), Round), 16);
    A = _mm256_shuffle_epi32(T, 0xFF);
    const __m256i M = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_max_epi32(Sums, Zero), _mm256_sub_epi32(_mm256_slli_epi32(A, 13), A)), 14);
    // A = 0 gives an infinite reciprocal here; those pixels are cleared below.
    Result = _mm256_blend_epi32(_mm256_min_epi32(Quotient(M, Reciprocal(_mm256_cvtepi32_ps(A))), Byte), A, 0x88);
  }
  return _mm256_andnot_si256(_mm256_cmpeq_epi32(A, Zero), Result);
}

// The sums of the two pixels of one pair over its L entries.
// FixedL > 0 fixes the length at compile time (short clusters, unrolled); 0 reads L.
template <int FixedL>
inline __m256i SumPair(const int32_t* RowSums, const int32_t* Offsets, const int32_t* Weights, int32_t L) {
  if (FixedL > 0) L = FixedL;
  __m256i Sums = _mm256_setzero_si256();
  for (int32_t K = 0; K < L; ++K) {
    const __m256i V = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(RowSums + Offsets[K * 2 + 1]),
                                          reinterpret_cast<const __m128i*>(RowSums + Offsets[K * 2]));
    const __m256i W = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Weights + K * 8));
    Sums = _mm256_add_epi32(Sums, _mm256_mullo_epi32(V, W));
  }
  return Sums;
}

// Eight pixels from the sums of four pairs, converted channel-wise: a transpose within each
// 128-bit half gives B, G, R and A of pixels [0 2 4 6 | 1 3 5 7] in one register each, the
// conversion runs on those (the same steps as ConvertTwo), and the bytes are put back in
// pixel order. For scClampPartial it returns the pixels that ConvertSums must convert again
// (see NeedsScalarDivision), bit i for the pixel in lane i of the channel registers.
template <TSumsConversion Conversion>
inline uint32_t ConvertEight(__m256i S01, __m256i S23, __m256i S45, __m256i S67, TColor32* Out) {
  const __m256i Zero = _mm256_setzero_si256();
  const __m256i Round = _mm256_set1_epi32(0x7FFF);
  const __m256i Limit = _mm256_set1_epi32(0xFF0000);
  const __m256i Byte = _mm256_set1_epi32(0xFF);
  const __m256i T0 = _mm256_unpacklo_epi32(S01, S23), T1 = _mm256_unpackhi_epi32(S01, S23);
  const __m256i T2 = _mm256_unpacklo_epi32(S45, S67), T3 = _mm256_unpackhi_epi32(S45, S67);
  __m256i B = _mm256_unpacklo_epi64(T0, T2), G = _mm256_unpackhi_epi64(T0, T2);
  __m256i R = _mm256_unpacklo_epi64(T1, T3), A = _mm256_unpackhi_epi64(T1, T3);
  auto Rounded = [&](__m256i V) {
    if (Conversion != scWrap) V = _mm256_min_epi32(_mm256_max_epi32(V, Zero), Limit);
    return _mm256_srli_epi32(_mm256_add_epi32(V, Round), 16);
  };
  A = Rounded(A);
  __m256i Alpha = Byte;
  if (Conversion == scWrap) {
    B = _mm256_and_si256(Rounded(B), Byte), G = _mm256_and_si256(Rounded(G), Byte), R = _mm256_and_si256(Rounded(R), Byte);
  } else if (Conversion == scClamp) {
    B = Rounded(B), G = Rounded(G), R = Rounded(R);
  } else if (Conversion == scPremultiplied) {
    B = _mm256_min_epi32(Rounded(B), A), G = _mm256_min_epi32(Rounded(G), A), R = _mm256_min_epi32(Rounded(R), A);
    Alpha = A;
  } else {
    const __m256i A8191 = _mm256_sub_epi32(_mm256_slli_epi32(A, 13), A);
    const __m256 Rcp = Reciprocal(_mm256_cvtepi32_ps(A));
    auto Divided = [&](__m256i Sum) {
      return _mm256_min_epi32(Quotient(_mm256_srli_epi32(_mm256_add_epi32(_mm256_max_epi32(Sum, Zero), A8191), 14), Rcp), Byte);
    };
    B = Divided(B), G = Divided(G), R = Divided(R);
    Alpha = A;
  }
  // Bytes [B0 B2 B4 B6 G.. R.. A.. | odd pixels] -> [B0 G0 R0 A0 B2 .. | B1 G1 R1 A1 ..].
  const __m256i Interleave = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                              0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  __m256i Bytes = _mm256_packus_epi16(_mm256_packus_epi32(B, G), _mm256_packus_epi32(R, Alpha));
  Bytes = _mm256_andnot_si256(_mm256_cmpeq_epi32(A, Zero), _mm256_shuffle_epi8(Bytes, Interleave));
  Bytes = _mm256_permutevar8x32_epi32(Bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out), Bytes);
  if (Conversion != scClampPartial) return 0;
  const __m256i Few = _mm256_and_si256(_mm256_cmpgt_epi32(A, Zero), _mm256_cmpgt_epi32(_mm256_set1_epi32(4), A));
  return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(Few)));
}

// The sums of the two pixels of one pair of a window table: pixel 0's first two entries are
// one load, pixel 1's another; the halves are added across, and the third entries of both
// pixels (L = 3) come as one pair.
template <int L>
inline __m256i SumWindowPair(const int32_t* RowSums, const int32_t* Offsets, const int32_t* Weights) {
  const int32_t* P0 = RowSums + Offsets[0];
  const int32_t* P1 = RowSums + Offsets[1];
  const __m256i A = _mm256_mullo_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(P0)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Weights)));
  const __m256i B = _mm256_mullo_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(P1)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Weights + 8)));
  __m256i Sums = _mm256_add_epi32(_mm256_permute2x128_si256(A, B, 0x20), _mm256_permute2x128_si256(A, B, 0x31));
  if (L == 3) {
    const __m256i C = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(P1 + 8), reinterpret_cast<const __m128i*>(P0 + 8));
    Sums = _mm256_add_epi32(Sums, _mm256_mullo_epi32(C, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Weights + 16))));
  }
  return Sums;
}

// The sums of the two pixels of one pair of a span table: each pixel's L entries are L / 2
// loads of two entries, and the halves are added across at the end.
template <int FixedL>
inline __m256i SumSpanPair(const int32_t* RowSums, const int32_t* Offsets, const int32_t* Weights, int32_t L) {
  if (FixedL > 0) L = FixedL;
  const int32_t* P0 = RowSums + Offsets[0];
  const int32_t* P1 = RowSums + Offsets[1];
  const int32_t* W0 = Weights;
  const int32_t* W1 = Weights + L * 4;
  auto Product = [](const int32_t* P, const int32_t* W) {
    return _mm256_mullo_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(P)),
                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(W)));
  };
  __m256i A = Product(P0, W0), B = Product(P1, W1);
  for (int32_t K = 8; K < L * 4; K += 8) {
    A = _mm256_add_epi32(A, Product(P0 + K, W0 + K));
    B = _mm256_add_epi32(B, Product(P1 + K, W1 + K));
  }
  return _mm256_add_epi32(_mm256_permute2x128_si256(A, B, 0x20), _mm256_permute2x128_si256(A, B, 0x31));
}

// The column table layouts (see Pix32_KernelResample.h). FixedL > 0 fixes the length at
// compile time (short clusters, unrolled); 0 reads L.
enum TColumnLayout { clPairs, clWindow, clSpan };

template <TColumnLayout Layout, int FixedL>
inline __m256i SumAnyPair(const int32_t* RowSums, const int32_t* Offsets, const int32_t* Weights, int32_t L) {
  if constexpr (Layout == clWindow) return SumWindowPair<FixedL>(RowSums, Offsets, Weights);
  else if constexpr (Layout == clSpan) return SumSpanPair<FixedL>(RowSums, Offsets, Weights, L);
  else return SumPair<FixedL>(RowSums, Offsets, Weights, L);
}

// scClampPartial: the pixels among N (at most 8) whose sums lie in consecutive pairs of
// Pairs and that need ConvertSums (see NeedsScalarDivision), converted again.
template <TSumsConversion Conversion, int NPairs>
inline void RedoFewAlpha(const __m256i (&Pairs)[NPairs], TColor32* Out, int32_t N) {
  if (Conversion != scClampPartial) return;
  alignas(32) int32_t S[NPairs * 8];
  for (int P = 0; P < NPairs; ++P) _mm256_store_si256(reinterpret_cast<__m256i*>(S + P * 8), Pairs[P]);
  for (int32_t J = 0; J < N; ++J)
    if (NeedsScalarDivision(S[J * 4 + 3])) Out[J] = ConvertSums(S[J * 4], S[J * 4 + 1], S[J * 4 + 2], S[J * 4 + 3], Conversion);
}

// Eight pixels per step (four pairs), then four (two pairs), then the last pair alone. The
// offsets of a pair take L * 2 entries in a pair table and 2 otherwise, its weights L * 8.
template <TSumsConversion Conversion, TColumnLayout Layout, int FixedL>
void SumColumnsWith(const int32_t* RowSums, const int32_t* Offsets, const int32_t* Weights, int32_t L, int32_t Count,
                    TColor32* Out) {
  const __m256i Order = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
  const int32_t OS = Layout == clPairs ? L * 2 : 2;
  auto Pair = [&](int32_t P) { return SumAnyPair<Layout, FixedL>(RowSums, Offsets + OS * P, Weights + L * 8 * P, L); };
  int32_t I = 0;
  for (; I + 8 <= Count; I += 8, Offsets += OS * 4, Weights += L * 32) {
    const __m256i P[4] = {Pair(0), Pair(1), Pair(2), Pair(3)};
    if (ConvertEight<Conversion>(P[0], P[1], P[2], P[3], Out + I) != 0) RedoFewAlpha<Conversion>(P, Out + I, 8);
  }
  for (; I + 4 <= Count; I += 4, Offsets += OS * 2, Weights += L * 16) {
    const __m256i P[2] = {Pair(0), Pair(1)};
    const __m256i Words = _mm256_packus_epi32(ConvertTwo<Conversion>(P[0]), ConvertTwo<Conversion>(P[1]));  // [p0 p2 | p1 p3]
    const __m256i Bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(Words, Words), Order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), _mm256_castsi256_si128(Bytes));
    RedoFewAlpha<Conversion>(P, Out + I, 4);
  }
  for (; I < Count; I += 2, Offsets += OS, Weights += L * 8) {
    const __m256i P[1] = {Pair(0)};
    const __m256i Words = _mm256_packus_epi32(ConvertTwo<Conversion>(P[0]), _mm256_setzero_si256());
    const __m256i Pixels = _mm256_packus_epi16(Words, Words);
    Out[I] = static_cast<TColor32>(_mm_cvtsi128_si32(_mm256_castsi256_si128(Pixels)));
    if (I + 1 < Count) Out[I + 1] = static_cast<TColor32>(_mm_cvtsi128_si32(_mm256_extracti128_si256(Pixels, 1)));
    RedoFewAlpha<Conversion>(P, Out + I, std::min(2, Count - I));
  }
}

// The eight-pixel pass as a class template, the form TColumnPasses dispatches to.
template <TSumsConversion Conversion, TColumnLayout Layout, int FixedL>
struct TEightPixelPass {
  static void Run(const int32_t* RowSums, const int32_t* Offsets, const int32_t* Weights, int32_t L, int32_t Count,
                  TColor32* Out) {
    SumColumnsWith<Conversion, Layout, FixedL>(RowSums, Offsets, Weights, L, Count, Out);
  }
};

// A TSumColumns kernel of one layout from Pass<Conversion, Layout, FixedL>::Run: the
// conversion and the length chosen at run time, the lengths a layout has most fixed at
// compile time (enlargements have pair clusters and windows of two or three entries,
// reductions by 2 and 4 spans of four to eight).
template <template <TSumsConversion, TColumnLayout, int> class Pass>
struct TColumnPasses {
  template <TSumsConversion Conversion, TColumnLayout Layout>
  static void OfLength(const int32_t* RowSums, const int32_t* Offsets, const int32_t* Weights, int32_t L,
                       int32_t Count, TColor32* Out) {
    if (Layout == clWindow) {
      if (L == 2) return Pass<Conversion, clWindow, 2>::Run(RowSums, Offsets, Weights, L, Count, Out);
      return Pass<Conversion, clWindow, 3>::Run(RowSums, Offsets, Weights, L, Count, Out);
    }
    if (Layout == clSpan) {
      switch (L) {
        case 4:
          return Pass<Conversion, clSpan, 4>::Run(RowSums, Offsets, Weights, L, Count, Out);
        case 6:
          return Pass<Conversion, clSpan, 6>::Run(RowSums, Offsets, Weights, L, Count, Out);
        case 8:
          return Pass<Conversion, clSpan, 8>::Run(RowSums, Offsets, Weights, L, Count, Out);
        default:
          return Pass<Conversion, clSpan, 0>::Run(RowSums, Offsets, Weights, L, Count, Out);
      }
    }
    switch (L) {
      case 2:
        return Pass<Conversion, clPairs, 2>::Run(RowSums, Offsets, Weights, L, Count, Out);
      case 3:
        return Pass<Conversion, clPairs, 3>::Run(RowSums, Offsets, Weights, L, Count, Out);
      default:
        return Pass<Conversion, clPairs, 0>::Run(RowSums, Offsets, Weights, L, Count, Out);
    }
  }

  template <TColumnLayout Layout>
  static void Of(const int32_t* RowSums, const int32_t* Offsets, const int32_t* Weights, int32_t L, int32_t Count,
                 TSumsConversion Conversion, TColor32* Out) {
    switch (Conversion) {
      case scWrap:
        return OfLength<scWrap, Layout>(RowSums, Offsets, Weights, L, Count, Out);
      case scClamp:
        return OfLength<scClamp, Layout>(RowSums, Offsets, Weights, L, Count, Out);
      case scPremultiplied:
        return OfLength<scPremultiplied, Layout>(RowSums, Offsets, Weights, L, Count, Out);
      default:
        return OfLength<scClampPartial, Layout>(RowSums, Offsets, Weights, L, Count, Out);
    }
  }
};

}  // namespace
}  // namespace pix32::PIX32_ISA_NS
