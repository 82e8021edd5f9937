// AVX-512 kernels of the kernel resample: the vertical pass sixteen pixels (one cache line of
// each row) per step, and the horizontal pass converting sixteen destination pixels per step.
// They compute what the AVX2 forms compute, in registers twice as wide; the pixels that do not
// fill a step go to the scalar tails and the AVX2 steps as there.
#include <algorithm>

#include "Pix32_Avx512Intrinsics.h"
#include "Pix32_KernelColumnsAVX2.h"
#include "Pix32_KernelResample.h"
#include "Pix32_KernelRowPairs.h"

namespace pix32 {
namespace PIX32_ISA_NS {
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

// Two destination rows (see TSumRowsTwo) as SumRowsUnweightedTwo_AVX2: the interleaved words
// of each pair of rows formed once, multiply-added with each destination row's weights.
struct TWordSums {
  __m512i S0, S1, S2, S3;  // as in SumRowsUnweighted_AVX512
};

template <bool SkipTransparent>
void SumRowsUnweightedTwo_AVX512(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1,
                                 int32_t NRows, int32_t First1, int32_t Last0, int32_t Count, int32_t* RowSums0,
                                 int32_t* RowSums1) {
  const TRowPairs R(Rows, NRows, First1, Last0);
  if (!R.Fits) {
    SumRowsUnweighted_AVX512<SkipTransparent>(Rows, Weights0, NRows, Count, RowSums0);
    return SumRowsUnweighted_AVX512<SkipTransparent>(Rows, Weights1, NRows, Count, RowSums1);
  }
  uint32_t W0[TRowPairs::Most], W1[TRowPairs::Most];
  for (int32_t P = 0; P < R.Pairs; ++P) W0[P] = TRowPairs::Packed(Weights0, NRows, P), W1[P] = TRowPairs::Packed(Weights1, NRows, P);
  const __m512i Zero = _mm512_setzero_si512();
  int32_t X = 0;
  for (; X + 16 <= Count; X += 16) {
    TWordSums S{Zero, Zero, Zero, Zero}, T = S;
    auto Words = [&](int32_t P) {
      const TColor32* Row0 = R.Rows[P * 2] + X;
      const TColor32* Row1 = R.Rows[P * 2 + 1] + X;
      _mm_prefetch(reinterpret_cast<const char*>(Row0 + 256), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(Row1 + 256), _MM_HINT_T0);
      const __m512i A0 = PixelWords<SkipTransparent>(Row0), B0 = PixelWords<SkipTransparent>(Row1);
      const __m512i A1 = PixelWords<SkipTransparent>(Row0 + 8), B1 = PixelWords<SkipTransparent>(Row1 + 8);
      return TWordSums{_mm512_unpacklo_epi16(A0, B0), _mm512_unpackhi_epi16(A0, B0), _mm512_unpacklo_epi16(A1, B1),
                       _mm512_unpackhi_epi16(A1, B1)};
    };
    auto Add = [](TWordSums& Sums, const TWordSums& U, uint32_t Packed) {
      const __m512i W = _mm512_set1_epi32(static_cast<int32_t>(Packed));
      Sums.S0 = _mm512_add_epi32(Sums.S0, _mm512_madd_epi16(U.S0, W));
      Sums.S1 = _mm512_add_epi32(Sums.S1, _mm512_madd_epi16(U.S1, W));
      Sums.S2 = _mm512_add_epi32(Sums.S2, _mm512_madd_epi16(U.S2, W));
      Sums.S3 = _mm512_add_epi32(Sums.S3, _mm512_madd_epi16(U.S3, W));
    };
    int32_t P = 0;
    for (; P < R.Only0; ++P) Add(S, Words(P), W0[P]);
    for (; P < R.Both; ++P) {
      const TWordSums U = Words(P);
      Add(S, U, W0[P]);
      Add(T, U, W1[P]);
    }
    for (; P < R.Pairs; ++P) Add(T, Words(P), W1[P]);
    StoreEightPixelSums(RowSums0 + X * 4, S.S0, S.S1);
    StoreEightPixelSums(RowSums0 + X * 4 + 32, S.S2, S.S3);
    StoreEightPixelSums(RowSums1 + X * 4, T.S0, T.S1);
    StoreEightPixelSums(RowSums1 + X * 4 + 32, T.S2, T.S3);
  }
  const auto Tail = SkipTransparent ? &SumRowsOpaque_From : &SumRowsPremultiplied_From;
  Tail(Rows, Weights0, NRows, X, Count, RowSums0);
  Tail(Rows, Weights1, NRows, X, Count, RowSums1);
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

struct TPlanarSums {
  __m512i B, G, R, A;
};

// As SumRowsWeightedOf_AVX2: E.c += (c * a * W) div 4 and E.A += a * W in planar form, the
// colour term the exact 32-bit product c * m (m = a * W) divided by 4, truncated towards 0 with
// Signed and a shift without. TChannels takes one row's sixteen pixels apart once, for as many
// destination rows as use it.
struct TChannels {
  __m512i Alpha, B, G, R;
  explicit TChannels(const TColor32* P) {
    const __m512i Byte = _mm512_set1_epi32(0xFF);
    _mm_prefetch(reinterpret_cast<const char*>(P + 256), _MM_HINT_T0);
    const __m512i V = _mm512_loadu_si512(P);
    Alpha = _mm512_srli_epi32(V, 24);
    B = _mm512_and_si512(V, Byte);
    G = _mm512_and_si512(_mm512_srli_epi32(V, 8), Byte);
    R = _mm512_and_si512(_mm512_srli_epi32(V, 16), Byte);
  }
};

template <bool Signed>
inline void AddWeighted(TPlanarSums& Sums, const TChannels& C, int32_t Weight) {
  const __m512i M = _mm512_madd_epi16(C.Alpha, _mm512_set1_epi32(Weight));
  auto Term = [M](__m512i V) {
    const __m512i T = _mm512_mullo_epi32(V, M);
    if (!Signed) return _mm512_srli_epi32(T, 2);
    return _mm512_srai_epi32(_mm512_add_epi32(T, _mm512_srli_epi32(_mm512_srai_epi32(T, 31), 30)), 2);
  };
  Sums.B = _mm512_add_epi32(Sums.B, Term(C.B));
  Sums.G = _mm512_add_epi32(Sums.G, Term(C.G));
  Sums.R = _mm512_add_epi32(Sums.R, Term(C.R));
  Sums.A = _mm512_add_epi32(Sums.A, M);
}

template <bool Signed>
void SumRowsWeightedOf_AVX512(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                              int32_t* RowSums) {
  const __m512i Zero = _mm512_setzero_si512();
  int32_t X = 0;
  for (; X + 16 <= Count; X += 16) {
    TPlanarSums S{Zero, Zero, Zero, Zero};
    for (int32_t K = 0; K < NRows; ++K) AddWeighted<Signed>(S, TChannels(Rows[K] + X), Weights[K]);
    StorePlanar(RowSums + X * 4, S.B, S.G, S.R, S.A);
  }
  SumRowsWeighted_From(Rows, Weights, NRows, X, Count, RowSums);
}

// Two destination rows (see TSumRowsTwo) as SumRowsWeightedTwoOf_AVX2.
template <bool Signed>
void SumRowsWeightedTwoOf_AVX512(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1,
                                 int32_t NRows, int32_t First1, int32_t Last0, int32_t Count, int32_t* RowSums0,
                                 int32_t* RowSums1) {
  const __m512i Zero = _mm512_setzero_si512();
  const int32_t Only0 = std::min(First1, Last0);
  int32_t X = 0;
  for (; X + 16 <= Count; X += 16) {
    TPlanarSums S{Zero, Zero, Zero, Zero}, T = S;
    int32_t K = 0;
    for (; K < Only0; ++K) AddWeighted<Signed>(S, TChannels(Rows[K] + X), Weights0[K]);
    for (; K < Last0; ++K) {
      const TChannels C(Rows[K] + X);
      AddWeighted<Signed>(S, C, Weights0[K]);
      AddWeighted<Signed>(T, C, Weights1[K]);
    }
    for (; K < NRows; ++K) AddWeighted<Signed>(T, TChannels(Rows[K] + X), Weights1[K]);
    StorePlanar(RowSums0 + X * 4, S.B, S.G, S.R, S.A);
    StorePlanar(RowSums1 + X * 4, T.B, T.G, T.R, T.A);
  }
  SumRowsWeighted_From(Rows, Weights0, NRows, X, Count, RowSums0);
  SumRowsWeighted_From(Rows, Weights1, NRows, X, Count, RowSums1);
}

void SumRowsWeightedTwo_AVX512(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1,
                               int32_t NRows, int32_t First1, int32_t Last0, int32_t Count, int32_t* RowSums0,
                               int32_t* RowSums1) {
  if (HasNegativeWeight(Weights0, NRows) || HasNegativeWeight(Weights1, NRows))
    SumRowsWeightedTwoOf_AVX512<true>(Rows, Weights0, Weights1, NRows, First1, Last0, Count, RowSums0, RowSums1);
  else
    SumRowsWeightedTwoOf_AVX512<false>(Rows, Weights0, Weights1, NRows, First1, Last0, Count, RowSums0, RowSums1);
}

void SumRowsWeighted_AVX512(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                            int32_t* RowSums) {
  if (HasNegativeWeight(Weights, NRows))
    SumRowsWeightedOf_AVX512<true>(Rows, Weights, NRows, Count, RowSums);
  else
    SumRowsWeightedOf_AVX512<false>(Rows, Weights, NRows, Count, RowSums);
}

// As QuarterWords and AddQuarterWords of the AVX2 form: two rows' pixels split into the word
// pairs (b0, b1), (g0, g1), (r0, r1), (a0, a1), the multipliers (a0 * q0, a1 * q1), one
// pmaddwd per channel.
inline TPlanarSums QuarterWords(const TColor32* Row0, const TColor32* Row1) {
  const __m512i LowBytes = _mm512_set1_epi32(0x00FF00FF);
  constexpr uint32_t Odd = 0xAAAAAAAA;
  _mm_prefetch(reinterpret_cast<const char*>(Row0 + 256), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(Row1 + 256), _MM_HINT_T0);
  const __m512i P0 = _mm512_loadu_si512(Row0), P1 = _mm512_loadu_si512(Row1);
  const __m512i BR0 = _mm512_and_si512(P0, LowBytes), BR1 = _mm512_and_si512(P1, LowBytes);  // (b, r)
  const __m512i GA0 = _mm512_srli_epi16(P0, 8), GA1 = _mm512_srli_epi16(P1, 8);              // (g, a)
  return {_mm512_mask_blend_epi16(Odd, BR0, _mm512_slli_epi32(BR1, 16)),
          _mm512_mask_blend_epi16(Odd, GA0, _mm512_slli_epi32(GA1, 16)),
          _mm512_mask_blend_epi16(Odd, _mm512_srli_epi32(BR0, 16), BR1),
          _mm512_mask_blend_epi16(Odd, _mm512_srli_epi32(GA0, 16), GA1)};
}

inline void AddQuarterWords(TPlanarSums& S, const TPlanarSums& Words, uint32_t Q, uint32_t W) {
  const __m512i M = _mm512_mullo_epi16(Words.A, _mm512_set1_epi32(static_cast<int32_t>(Q)));
  S.B = _mm512_add_epi32(S.B, _mm512_madd_epi16(Words.B, M));
  S.G = _mm512_add_epi32(S.G, _mm512_madd_epi16(Words.G, M));
  S.R = _mm512_add_epi32(S.R, _mm512_madd_epi16(Words.R, M));
  S.A = _mm512_add_epi32(S.A, _mm512_madd_epi16(Words.A, _mm512_set1_epi32(static_cast<int32_t>(W))));
}

// Rows whose weights are multiples of 4 in 0 .. 256, as SumRowsQuarter_AVX2: per pair of rows
// the words (q0, q1) of the quarter weights and (W0, W1) of the weights.
void SumRowsQuarter_AVX512(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                           int32_t* RowSums) {
  const TRowPairs R(Rows, NRows, NRows, NRows);
  if (!R.Fits) return SumRowsWeighted_From(Rows, Weights, NRows, 0, Count, RowSums);
  uint32_t W[TRowPairs::Most];
  for (int32_t P = 0; P < R.Pairs; ++P) W[P] = TRowPairs::Packed(Weights, NRows, P);
  const __m512i Zero = _mm512_setzero_si512();
  int32_t X = 0;
  for (; X + 16 <= Count; X += 16) {
    TPlanarSums S{Zero, Zero, Zero, Zero};
    // Each word is a multiple of 4 in 0 .. 256, so its quarter stays within its own word.
    for (int32_t P = 0; P < R.Pairs; ++P) AddQuarterWords(S, QuarterWords(R.Rows[P * 2] + X, R.Rows[P * 2 + 1] + X), W[P] >> 2, W[P]);
    StorePlanar(RowSums + X * 4, S.B, S.G, S.R, S.A);
  }
  SumRowsWeighted_From(Rows, Weights, NRows, X, Count, RowSums);
}

// Two destination rows (see TSumRowsTwo) of quarter weights, as SumRowsQuarterTwo_AVX2.
void SumRowsQuarterTwo_AVX512(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1,
                              int32_t NRows, int32_t First1, int32_t Last0, int32_t Count, int32_t* RowSums0,
                              int32_t* RowSums1) {
  const TRowPairs R(Rows, NRows, First1, Last0);
  if (!R.Fits) {
    SumRowsQuarter_AVX512(Rows, Weights0, NRows, Count, RowSums0);
    return SumRowsQuarter_AVX512(Rows, Weights1, NRows, Count, RowSums1);
  }
  uint32_t W0[TRowPairs::Most], W1[TRowPairs::Most];
  for (int32_t P = 0; P < R.Pairs; ++P) W0[P] = TRowPairs::Packed(Weights0, NRows, P), W1[P] = TRowPairs::Packed(Weights1, NRows, P);
  const __m512i Zero = _mm512_setzero_si512();
  int32_t X = 0;
  for (; X + 16 <= Count; X += 16) {
    TPlanarSums S{Zero, Zero, Zero, Zero}, T = S;
    auto Words = [&](int32_t P) { return QuarterWords(R.Rows[P * 2] + X, R.Rows[P * 2 + 1] + X); };
    int32_t P = 0;
    for (; P < R.Only0; ++P) AddQuarterWords(S, Words(P), W0[P] >> 2, W0[P]);
    for (; P < R.Both; ++P) {
      const TPlanarSums U = Words(P);
      AddQuarterWords(S, U, W0[P] >> 2, W0[P]);
      AddQuarterWords(T, U, W1[P] >> 2, W1[P]);
    }
    for (; P < R.Pairs; ++P) AddQuarterWords(T, Words(P), W1[P] >> 2, W1[P]);
    StorePlanar(RowSums0 + X * 4, S.B, S.G, S.R, S.A);
    StorePlanar(RowSums1 + X * 4, T.B, T.G, T.R, T.A);
  }
  SumRowsWeighted_From(Rows, Weights0, NRows, X, Count, RowSums0);
  SumRowsWeighted_From(Rows, Weights1, NRows, X, Count, RowSums1);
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
}  // namespace PIX32_ISA_NS

void PIX32_AVX512_ENTRY(GetKernelRowKernelsAVX512)(TKernelRowKernels& K) {
  using namespace PIX32_ISA_NS;
  K.SumRowsOpaque = &SumRowsUnweighted_AVX512<true>;
  K.SumRowsWeighted = &SumRowsWeighted_AVX512;
  K.SumRowsPremultiplied = &SumRowsUnweighted_AVX512<false>;
  K.SumRowsQuarter = &SumRowsQuarter_AVX512;
  K.SumRowsOpaqueTwo = &SumRowsUnweightedTwo_AVX512<true>;
  K.SumRowsWeightedTwo = &SumRowsWeightedTwo_AVX512;
  K.SumRowsPremultipliedTwo = &SumRowsUnweightedTwo_AVX512<false>;
  K.SumRowsQuarterTwo = &SumRowsQuarterTwo_AVX512;
  K.SumColumns = &TColumnPasses<TSixteenPixelPass>::Of<clPairs>;
  K.SumColumnsWindow = &TColumnPasses<TSixteenPixelPass>::Of<clWindow>;
  K.SumColumnsSpan = &TColumnPasses<TSixteenPixelPass>::Of<clSpan>;
}

}  // namespace pix32
