// AVX-512 kernels of the kernel resample: the vertical pass sixteen pixels (one cache line of
// each row) per step, and the horizontal pass converting sixteen destination pixels per step.
// They compute what the AVX2 forms compute, in registers twice as wide; the pixels that do not
// fill a step go to the scalar tails and the AVX2 steps as there.
#include "Pix32_Avx512Intrinsics.h"
#include "Pix32_KernelColumnsAVX2.h"
#include "Pix32_KernelResample.h"

namespace pix32 {
namespace {

// Sums of eight pixels left by the unpacking steps as S0 = [p0 | p2 | p4 | p6] and S1 = [p1 |
// p3 | p5 | p7] (128-bit lanes of four sums), stored in column order.
inline void StoreEightPixelSums(int32_t* RowSums, __m512i S0, __m512i S1) {
  const __m512i Low = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), High = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
  _mm512_storeu_si512(RowSums, _mm512_permutex2var_epi64(S0, Low, S1));
  _mm512_storeu_si512(RowSums + 16, _mm512_permutex2var_epi64(S0, High, S1));
}

// Eight pixels as 32 words (b, g, r, a each); with SkipTransparent those with alpha 0 cleared.
template <bool SkipTransparent>
inline __m512i PixelWords(const TColor32* P) {
  __m256i V = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
  if (SkipTransparent) V = _mm256_maskz_mov_epi32(_mm256_test_epi32_mask(V, _mm256_set1_epi32(int32_t(0xFF000000))), V);
  return _mm512_cvtepu8_epi16(V);
}

// As SumRowsUnweighted_AVX2: pairs of rows interleaved into words, c0 * W0 + c1 * W1 per
// 32-bit lane from pmaddwd; sixteen pixels per step.
template <bool SkipTransparent>
void SumRowsUnweighted_AVX512(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                              int32_t* RowSums) {
  const __m512i Zero = _mm512_setzero_si512();
  int32_t X = 0;
  for (; X + 16 <= Count; X += 16) {
    __m512i S0 = Zero, S1 = Zero, S2 = Zero, S3 = Zero;
    int32_t K = 0;
    for (; K + 2 <= NRows; K += 2) {
      const __m512i W = _mm512_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(Weights[K]) & 0xFFFF) |
                                                               static_cast<uint32_t>(Weights[K + 1]) << 16));
      const __m512i A0 = PixelWords<SkipTransparent>(Rows[K] + X), B0 = PixelWords<SkipTransparent>(Rows[K + 1] + X);
      const __m512i A1 = PixelWords<SkipTransparent>(Rows[K] + X + 8), B1 = PixelWords<SkipTransparent>(Rows[K + 1] + X + 8);
      S0 = _mm512_add_epi32(S0, _mm512_madd_epi16(_mm512_unpacklo_epi16(A0, B0), W));
      S1 = _mm512_add_epi32(S1, _mm512_madd_epi16(_mm512_unpackhi_epi16(A0, B0), W));
      S2 = _mm512_add_epi32(S2, _mm512_madd_epi16(_mm512_unpacklo_epi16(A1, B1), W));
      S3 = _mm512_add_epi32(S3, _mm512_madd_epi16(_mm512_unpackhi_epi16(A1, B1), W));
    }
    if (K < NRows) {
      const __m512i W = _mm512_set1_epi32(Weights[K]);
      const __m512i A0 = PixelWords<SkipTransparent>(Rows[K] + X), A1 = PixelWords<SkipTransparent>(Rows[K] + X + 8);
      S0 = _mm512_add_epi32(S0, _mm512_madd_epi16(_mm512_unpacklo_epi16(A0, Zero), W));
      S1 = _mm512_add_epi32(S1, _mm512_madd_epi16(_mm512_unpackhi_epi16(A0, Zero), W));
      S2 = _mm512_add_epi32(S2, _mm512_madd_epi16(_mm512_unpacklo_epi16(A1, Zero), W));
      S3 = _mm512_add_epi32(S3, _mm512_madd_epi16(_mm512_unpackhi_epi16(A1, Zero), W));
    }
    StoreEightPixelSums(RowSums + X * 4, S0, S1);
    StoreEightPixelSums(RowSums + X * 4 + 32, S2, S3);
  }
  if (SkipTransparent)
    SumRowsOpaque_From(Rows, Weights, NRows, X, Count, RowSums);
  else
    SumRowsPremultiplied_From(Rows, Weights, NRows, X, Count, RowSums);
}

// Planar sums [B0..B15], [G..], [R..], [A..] of sixteen pixels stored in column order
// [B G R A] per pixel: within each 128-bit lane j the unpacks give pixels j, 4 + j, 8 + j and
// 12 + j in P0 .. P3, and a 4 x 4 transpose of the lanes puts them in order.
inline void StorePlanar(int32_t* RowSums, __m512i B, __m512i G, __m512i R, __m512i A) {
  const __m512i BG0 = _mm512_unpacklo_epi32(B, G), BG1 = _mm512_unpackhi_epi32(B, G);
  const __m512i RA0 = _mm512_unpacklo_epi32(R, A), RA1 = _mm512_unpackhi_epi32(R, A);
  const __m512i P0 = _mm512_unpacklo_epi64(BG0, RA0), P1 = _mm512_unpackhi_epi64(BG0, RA0);
  const __m512i P2 = _mm512_unpacklo_epi64(BG1, RA1), P3 = _mm512_unpackhi_epi64(BG1, RA1);
  const __m512i T0 = _mm512_shuffle_i32x4(P0, P1, 0x44), T1 = _mm512_shuffle_i32x4(P2, P3, 0x44);
  const __m512i T2 = _mm512_shuffle_i32x4(P0, P1, 0xEE), T3 = _mm512_shuffle_i32x4(P2, P3, 0xEE);
  _mm512_storeu_si512(RowSums, _mm512_shuffle_i32x4(T0, T1, 0x88));
  _mm512_storeu_si512(RowSums + 16, _mm512_shuffle_i32x4(T0, T1, 0xDD));
  _mm512_storeu_si512(RowSums + 32, _mm512_shuffle_i32x4(T2, T3, 0x88));
  _mm512_storeu_si512(RowSums + 48, _mm512_shuffle_i32x4(T2, T3, 0xDD));
}

// As SumRowsWeightedOf_AVX2: E.c += (c * a * W) div 4 and E.A += a * W in planar form, the
// colour term the exact 32-bit product c * m (m = a * W) divided by 4, truncated towards 0 with
// Signed and a shift without.
template <bool Signed>
void SumRowsWeightedOf_AVX512(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                              int32_t* RowSums) {
  const __m512i Zero = _mm512_setzero_si512();
  const __m512i Byte = _mm512_set1_epi32(0xFF);
  int32_t X = 0;
  for (; X + 16 <= Count; X += 16) {
    __m512i B = Zero, G = Zero, R = Zero, A = Zero;
    for (int32_t K = 0; K < NRows; ++K) {
      const __m512i W = _mm512_set1_epi32(Weights[K]);
      _mm_prefetch(reinterpret_cast<const char*>(Rows[K] + X + 256), _MM_HINT_T0);
      const __m512i P = _mm512_loadu_si512(Rows[K] + X);
      const __m512i M = _mm512_madd_epi16(_mm512_srli_epi32(P, 24), W);
      auto Term = [M](__m512i C) {
        const __m512i T = _mm512_mullo_epi32(C, M);
        if (!Signed) return _mm512_srli_epi32(T, 2);
        return _mm512_srai_epi32(_mm512_add_epi32(T, _mm512_srli_epi32(_mm512_srai_epi32(T, 31), 30)), 2);
      };
      B = _mm512_add_epi32(B, Term(_mm512_and_si512(P, Byte)));
      G = _mm512_add_epi32(G, Term(_mm512_and_si512(_mm512_srli_epi32(P, 8), Byte)));
      R = _mm512_add_epi32(R, Term(_mm512_and_si512(_mm512_srli_epi32(P, 16), Byte)));
      A = _mm512_add_epi32(A, M);
    }
    StorePlanar(RowSums + X * 4, B, G, R, A);
  }
  SumRowsWeighted_From(Rows, Weights, NRows, X, Count, RowSums);
}

void SumRowsWeighted_AVX512(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                            int32_t* RowSums) {
  if (HasNegativeWeight(Weights, NRows))
    SumRowsWeightedOf_AVX512<true>(Rows, Weights, NRows, Count, RowSums);
  else
    SumRowsWeightedOf_AVX512<false>(Rows, Weights, NRows, Count, RowSums);
}

// As AddQuarterPair of the AVX2 form: two rows' pixels split into the word pairs (b0, b1),
// (g0, g1), (r0, r1), (a0, a1), the multipliers (a0 * q0, a1 * q1), one pmaddwd per channel.
struct TPlanarSums {
  __m512i B, G, R, A;
};

inline void AddQuarterPair(TPlanarSums& S, const TColor32* Row0, const TColor32* Row1, __m512i Q, __m512i W) {
  const __m512i LowBytes = _mm512_set1_epi32(0x00FF00FF);
  constexpr uint32_t Odd = 0xAAAAAAAA;
  const __m512i P0 = _mm512_loadu_si512(Row0), P1 = _mm512_loadu_si512(Row1);
  const __m512i BR0 = _mm512_and_si512(P0, LowBytes), BR1 = _mm512_and_si512(P1, LowBytes);  // (b, r)
  const __m512i GA0 = _mm512_srli_epi16(P0, 8), GA1 = _mm512_srli_epi16(P1, 8);              // (g, a)
  const __m512i BB = _mm512_mask_blend_epi16(Odd, BR0, _mm512_slli_epi32(BR1, 16));
  const __m512i RR = _mm512_mask_blend_epi16(Odd, _mm512_srli_epi32(BR0, 16), BR1);
  const __m512i GG = _mm512_mask_blend_epi16(Odd, GA0, _mm512_slli_epi32(GA1, 16));
  const __m512i AA = _mm512_mask_blend_epi16(Odd, _mm512_srli_epi32(GA0, 16), GA1);
  const __m512i M = _mm512_mullo_epi16(AA, Q);
  S.B = _mm512_add_epi32(S.B, _mm512_madd_epi16(BB, M));
  S.G = _mm512_add_epi32(S.G, _mm512_madd_epi16(GG, M));
  S.R = _mm512_add_epi32(S.R, _mm512_madd_epi16(RR, M));
  S.A = _mm512_add_epi32(S.A, _mm512_madd_epi16(AA, W));
}

// Rows whose weights are multiples of 4 in 0 .. 256, as SumRowsQuarter_AVX2.
void SumRowsQuarter_AVX512(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                           int32_t* RowSums) {
  const __m512i Zero = _mm512_setzero_si512();
  constexpr int32_t MostPairs = 64;
  if (NRows > MostPairs * 2) return SumRowsWeighted_From(Rows, Weights, NRows, 0, Count, RowSums);
  // Per pair of rows: (q0, q1) and (W0, W1) as 32-bit words; the second row of an odd last
  // pair weighs 0 and reads the first.
  uint32_t Multipliers[MostPairs * 2];
  const TColor32* PairRows[MostPairs * 2];
  const int32_t Pairs = (NRows + 1) / 2;
  for (int32_t P = 0; P < Pairs; ++P) {
    const bool Two = P * 2 + 1 < NRows;
    const uint32_t W0 = static_cast<uint32_t>(Weights[P * 2]), W1 = Two ? static_cast<uint32_t>(Weights[P * 2 + 1]) : 0;
    Multipliers[P * 2] = W0 >> 2 | (W1 >> 2) << 16;
    Multipliers[P * 2 + 1] = W0 | W1 << 16;
    PairRows[P * 2] = Rows[P * 2];
    PairRows[P * 2 + 1] = Two ? Rows[P * 2 + 1] : Rows[P * 2];
  }
  int32_t X = 0;
  for (; X + 16 <= Count; X += 16) {
    TPlanarSums S{Zero, Zero, Zero, Zero};
    for (int32_t P = 0; P < Pairs; ++P) {
      const TColor32* Row0 = PairRows[P * 2] + X;
      const TColor32* Row1 = PairRows[P * 2 + 1] + X;
      _mm_prefetch(reinterpret_cast<const char*>(Row0 + 256), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(Row1 + 256), _MM_HINT_T0);
      AddQuarterPair(S, Row0, Row1, _mm512_set1_epi32(static_cast<int32_t>(Multipliers[P * 2])),
                     _mm512_set1_epi32(static_cast<int32_t>(Multipliers[P * 2 + 1])));
    }
    StorePlanar(RowSums + X * 4, S.B, S.G, S.R, S.A);
  }
  SumRowsWeighted_From(Rows, Weights, NRows, X, Count, RowSums);
}

// The reciprocal R' of ConvertSixteen, as Reciprocal of the AVX2 form from an estimate at
// least as close (rcp14: relative error below 2^-14).
inline __m512 Reciprocal(__m512 Af) {
  const __m512 R = _mm512_rcp14_ps(Af);
  const __m512 Refined = _mm512_mul_ps(R, _mm512_sub_ps(_mm512_set1_ps(2.0f), _mm512_mul_ps(Af, R)));
  return _mm512_mul_ps(Refined, _mm512_set1_ps(1.0f + 0x1p-20f));
}

// Sixteen pixels from the sums of eight pairs, as ConvertEight of the AVX2 form: Q0 .. Q3 hold
// the sums of pixels [0 1 2 3], [4 .. 7], [8 .. 11] and [12 .. 15], one per 128-bit lane. The
// transpose within the lanes gives B, G, R and A of pixels [0 4 8 12 | 1 5 9 13 | 2 6 10 14 |
// 3 7 11 15] in one register each. For scClampPartial it returns non-zero where some pixel needs
// ConvertSums (see NeedsScalarDivision).
template <TSumsConversion Conversion>
inline uint32_t ConvertSixteen(__m512i Q0, __m512i Q1, __m512i Q2, __m512i Q3, TColor32* Out) {
  const __m512i Zero = _mm512_setzero_si512();
  const __m512i Round = _mm512_set1_epi32(0x7FFF);
  const __m512i Limit = _mm512_set1_epi32(0xFF0000);
  const __m512i Byte = _mm512_set1_epi32(0xFF);
  const __m512i T0 = _mm512_unpacklo_epi32(Q0, Q1), T1 = _mm512_unpackhi_epi32(Q0, Q1);
  const __m512i T2 = _mm512_unpacklo_epi32(Q2, Q3), T3 = _mm512_unpackhi_epi32(Q2, Q3);
  __m512i B = _mm512_unpacklo_epi64(T0, T2), G = _mm512_unpackhi_epi64(T0, T2);
  __m512i R = _mm512_unpacklo_epi64(T1, T3), A = _mm512_unpackhi_epi64(T1, T3);
  auto Rounded = [&](__m512i V) {
    if (Conversion != scWrap) V = _mm512_min_epi32(_mm512_max_epi32(V, Zero), Limit);
    return _mm512_srli_epi32(_mm512_add_epi32(V, Round), 16);
  };
  A = Rounded(A);
  __m512i Alpha = Byte;
  if (Conversion == scWrap) {
    B = _mm512_and_si512(Rounded(B), Byte), G = _mm512_and_si512(Rounded(G), Byte), R = _mm512_and_si512(Rounded(R), Byte);
  } else if (Conversion == scClamp) {
    B = Rounded(B), G = Rounded(G), R = Rounded(R);
  } else if (Conversion == scPremultiplied) {
    B = _mm512_min_epi32(Rounded(B), A), G = _mm512_min_epi32(Rounded(G), A), R = _mm512_min_epi32(Rounded(R), A);
    Alpha = A;
  } else {
    const __m512i A8191 = _mm512_sub_epi32(_mm512_slli_epi32(A, 13), A);
    const __m512 Rcp = Reciprocal(_mm512_cvtepi32_ps(A));
    auto Divided = [&](__m512i Sum) {
      const __m512i M = _mm512_srli_epi32(_mm512_add_epi32(_mm512_max_epi32(Sum, Zero), A8191), 14);
      return _mm512_min_epi32(_mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(M), Rcp)), Byte);
    };
    B = Divided(B), G = Divided(G), R = Divided(R);
    Alpha = A;
  }
  // Bytes [B0 B4 B8 B12 G.. R.. A.. | pixels 1 5 9 13 | ...] -> [B0 G0 R0 A0 B4 .. | B1 ..];
  // dword m of lane j is then pixel 4m + j, as in A.
  const __m512i Interleave = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
  __m512i Bytes = _mm512_packus_epi16(_mm512_packus_epi32(B, G), _mm512_packus_epi32(R, Alpha));
  const auto Visible = _mm512_test_epi32_mask(A, A);
  Bytes = _mm512_maskz_mov_epi32(Visible, _mm512_shuffle_epi8(Bytes, Interleave));
  Bytes = _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15), Bytes);
  _mm512_storeu_si512(Out, Bytes);
  if (Conversion != scClampPartial) return 0;
  return _mm512_mask_cmpgt_epi32_mask(Visible, _mm512_set1_epi32(4), A);
}

inline __m512i JoinPairs(__m256i Lo, __m256i Hi) { return _mm512_inserti64x4(_mm512_castsi256_si512(Lo), Hi, 1); }

// Sixteen pixels per step (eight pairs, summed by the AVX2 form's pair sums); the rest of the
// row by the eight-pixel pass.
template <TSumsConversion Conversion, TColumnLayout Layout, int FixedL>
struct TSixteenPixelPass {
  static void Run(const int32_t* RowSums, const int32_t* Offsets, const int32_t* Weights, int32_t L, int32_t Count,
                  TColor32* Out) {
    const int32_t OS = Layout == clPairs ? L * 2 : 2;
    auto Pair = [&](int32_t P) { return SumAnyPair<Layout, FixedL>(RowSums, Offsets + OS * P, Weights + L * 8 * P, L); };
    int32_t I = 0;
    for (; I + 16 <= Count; I += 16, Offsets += OS * 8, Weights += L * 64) {
      const __m256i P[8] = {Pair(0), Pair(1), Pair(2), Pair(3), Pair(4), Pair(5), Pair(6), Pair(7)};
      if (ConvertSixteen<Conversion>(JoinPairs(P[0], P[1]), JoinPairs(P[2], P[3]), JoinPairs(P[4], P[5]),
                                     JoinPairs(P[6], P[7]), Out + I) != 0)
        RedoFewAlpha<Conversion>(P, Out + I, 16);
    }
    SumColumnsWith<Conversion, Layout, FixedL>(RowSums, Offsets, Weights, L, Count - I, Out + I);
  }
};

}  // namespace

void PIX32_AVX512_ENTRY(GetKernelRowKernelsAVX512)(TKernelRowKernels& K) {
  K.SumRowsOpaque = &SumRowsUnweighted_AVX512<true>;
  K.SumRowsWeighted = &SumRowsWeighted_AVX512;
  K.SumRowsPremultiplied = &SumRowsUnweighted_AVX512<false>;
  K.SumRowsQuarter = &SumRowsQuarter_AVX512;
  K.SumColumns = &TColumnPasses<TSixteenPixelPass>::Of<clPairs>;
  K.SumColumnsWindow = &TColumnPasses<TSixteenPixelPass>::Of<clWindow>;
  K.SumColumnsSpan = &TColumnPasses<TSixteenPixelPass>::Of<clSpan>;
}

}  // namespace pix32
