// AVX2 kernels of the kernel resample: the vertical pass (32-bit sums B, G, R, A of every
// column over the rows of one cluster, eight pixels per step) and the horizontal pass with the
// conversion back into pixels (two destination pixels per step).
#include <immintrin.h>

#include <algorithm>

#include "Pix32_KernelResample.h"

namespace pix32 {
namespace {

// Sums of four pixels leave the multiply steps as [p0 | p2] and [p1 | p3] (the 128-bit halves
// of the 256-bit registers); this stores them in column order.
inline void StoreFour(int32_t* RowSums, __m256i S02, __m256i S13) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(RowSums), _mm256_permute2x128_si256(S02, S13, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(RowSums + 8), _mm256_permute2x128_si256(S02, S13, 0x31));
}

// Four pixels as 16 words (b, g, r, a each); with SkipTransparent those with alpha 0 cleared.
template <bool SkipTransparent>
inline __m256i PixelWords(const TColor32* P) {
  __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
  if (SkipTransparent) {
    const __m128i Clear = _mm_cmpeq_epi32(_mm_srli_epi32(V, 24), _mm_setzero_si128());
    V = _mm_andnot_si128(Clear, V);
  }
  return _mm256_cvtepu8_epi16(V);
}

// Per pixel: E.c += c * W and E.A += a * W; with SkipTransparent (straight alpha) only where
// a <> 0. Two rows at a time: their words are interleaved and pmaddwd forms c0 * W0 + c1 * W1
// in one 32-bit lane (c <= 255, |W| <= 32767).
template <bool SkipTransparent>
void SumRowsUnweighted_AVX2(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                            int32_t* RowSums) {
  const __m256i Zero = _mm256_setzero_si256();
  int32_t X = 0;
  for (; X + 8 <= Count; X += 8) {
    __m256i S0 = Zero, S1 = Zero, S2 = Zero, S3 = Zero;
    int32_t K = 0;
    for (; K + 2 <= NRows; K += 2) {
      const __m256i W = _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(Weights[K]) & 0xFFFF) |
                                                               static_cast<uint32_t>(Weights[K + 1]) << 16));
      _mm_prefetch(reinterpret_cast<const char*>(Rows[K] + X + 256), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(Rows[K + 1] + X + 256), _MM_HINT_T0);
      const __m256i A0 = PixelWords<SkipTransparent>(Rows[K] + X), B0 = PixelWords<SkipTransparent>(Rows[K + 1] + X);
      const __m256i A1 = PixelWords<SkipTransparent>(Rows[K] + X + 4), B1 = PixelWords<SkipTransparent>(Rows[K + 1] + X + 4);
      S0 = _mm256_add_epi32(S0, _mm256_madd_epi16(_mm256_unpacklo_epi16(A0, B0), W));
      S1 = _mm256_add_epi32(S1, _mm256_madd_epi16(_mm256_unpackhi_epi16(A0, B0), W));
      S2 = _mm256_add_epi32(S2, _mm256_madd_epi16(_mm256_unpacklo_epi16(A1, B1), W));
      S3 = _mm256_add_epi32(S3, _mm256_madd_epi16(_mm256_unpackhi_epi16(A1, B1), W));
    }
    if (K < NRows) {
      const __m256i W = _mm256_set1_epi32(Weights[K]);
      const __m256i A0 = PixelWords<SkipTransparent>(Rows[K] + X), A1 = PixelWords<SkipTransparent>(Rows[K] + X + 4);
      S0 = _mm256_add_epi32(S0, _mm256_madd_epi16(_mm256_unpacklo_epi16(A0, Zero), W));
      S1 = _mm256_add_epi32(S1, _mm256_madd_epi16(_mm256_unpackhi_epi16(A0, Zero), W));
      S2 = _mm256_add_epi32(S2, _mm256_madd_epi16(_mm256_unpacklo_epi16(A1, Zero), W));
      S3 = _mm256_add_epi32(S3, _mm256_madd_epi16(_mm256_unpackhi_epi16(A1, Zero), W));
    }
    StoreFour(RowSums + X * 4, S0, S1);
    StoreFour(RowSums + X * 4 + 16, S2, S3);
  }
  if (SkipTransparent)
    SumRowsOpaque_From(Rows, Weights, NRows, X, Count, RowSums);
  else
    SumRowsPremultiplied_From(Rows, Weights, NRows, X, Count, RowSums);
}

// Four registers of eight 32-bit lanes: the sums of eight pixels in planar form, one register
// per channel, or four steps of eight lanes of one row kernel.
struct TPlanarSums {
  __m256i B, G, R, A;
};

// The pairs of rows a two-row kernel reads (see TSumRowsTwo): pairs [0, Only0) count for the
// first destination row only, [Only0, Both) for both and [Both, Pairs) for the second only. The
// second row of an odd last pair weighs 0 and reads the first.
struct TRowPairs {
  static constexpr int32_t Most = 64;
  int32_t Pairs, Only0, Both;
  const TColor32* Rows[Most * 2];
  bool Fits;
  TRowPairs(const TColor32* const* R, int32_t NRows, int32_t First1, int32_t Last0)
      : Pairs((NRows + 1) / 2), Only0(std::min(First1 / 2, (Last0 + 1) / 2)), Both((Last0 + 1) / 2),
        Fits(Pairs <= Most) {
    if (!Fits) return;
    for (int32_t P = 0; P < Pairs; ++P) {
      Rows[P * 2] = R[P * 2];
      Rows[P * 2 + 1] = P * 2 + 1 < NRows ? R[P * 2 + 1] : R[P * 2];
    }
  }
  // (W[2p], W[2p + 1]) as the two words of a 32-bit lane; 0 for the missing row of an odd pair.
  static uint32_t Packed(const int32_t* Weights, int32_t NRows, int32_t P) {
    const uint32_t W1 = P * 2 + 1 < NRows ? static_cast<uint32_t>(Weights[P * 2 + 1]) : 0;
    return (static_cast<uint32_t>(Weights[P * 2]) & 0xFFFF) | W1 << 16;
  }
};

template <bool SkipTransparent>
void SumRowsUnweightedTwo_AVX2(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1,
                               int32_t NRows, int32_t First1, int32_t Last0, int32_t Count, int32_t* RowSums0,
                               int32_t* RowSums1) {
  const TRowPairs R(Rows, NRows, First1, Last0);
  if (!R.Fits) {
    SumRowsUnweighted_AVX2<SkipTransparent>(Rows, Weights0, NRows, Count, RowSums0);
    return SumRowsUnweighted_AVX2<SkipTransparent>(Rows, Weights1, NRows, Count, RowSums1);
  }
  uint32_t W0[TRowPairs::Most], W1[TRowPairs::Most];
  for (int32_t P = 0; P < R.Pairs; ++P) W0[P] = TRowPairs::Packed(Weights0, NRows, P), W1[P] = TRowPairs::Packed(Weights1, NRows, P);
  const __m256i Zero = _mm256_setzero_si256();
  int32_t X = 0;
  for (; X + 8 <= Count; X += 8) {
    TPlanarSums S{Zero, Zero, Zero, Zero}, T = S;
    // The interleaved words (c0, c1) of pixels 0-1, 2-3, 4-5 and 6-7 of pair P, in the order
    // of the multiply steps.
    auto Words = [&](int32_t P) {
      const TColor32* Row0 = R.Rows[P * 2] + X;
      const TColor32* Row1 = R.Rows[P * 2 + 1] + X;
      _mm_prefetch(reinterpret_cast<const char*>(Row0 + 256), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(Row1 + 256), _MM_HINT_T0);
      const __m256i A0 = PixelWords<SkipTransparent>(Row0), B0 = PixelWords<SkipTransparent>(Row1);
      const __m256i A1 = PixelWords<SkipTransparent>(Row0 + 4), B1 = PixelWords<SkipTransparent>(Row1 + 4);
      return TPlanarSums{_mm256_unpacklo_epi16(A0, B0), _mm256_unpackhi_epi16(A0, B0), _mm256_unpacklo_epi16(A1, B1),
                         _mm256_unpackhi_epi16(A1, B1)};
    };
    auto Add = [](TPlanarSums& Sums, const TPlanarSums& U, uint32_t Packed) {
      const __m256i W = _mm256_set1_epi32(static_cast<int32_t>(Packed));
      Sums.B = _mm256_add_epi32(Sums.B, _mm256_madd_epi16(U.B, W));
      Sums.G = _mm256_add_epi32(Sums.G, _mm256_madd_epi16(U.G, W));
      Sums.R = _mm256_add_epi32(Sums.R, _mm256_madd_epi16(U.R, W));
      Sums.A = _mm256_add_epi32(Sums.A, _mm256_madd_epi16(U.A, W));
    };
    int32_t P = 0;
    for (; P < R.Only0; ++P) Add(S, Words(P), W0[P]);
    for (; P < R.Both; ++P) {
      const TPlanarSums U = Words(P);
      Add(S, U, W0[P]);
      Add(T, U, W1[P]);
    }
    for (; P < R.Pairs; ++P) Add(T, Words(P), W1[P]);
    StoreFour(RowSums0 + X * 4, S.B, S.G);
    StoreFour(RowSums0 + X * 4 + 16, S.R, S.A);
    StoreFour(RowSums1 + X * 4, T.B, T.G);
    StoreFour(RowSums1 + X * 4 + 16, T.R, T.A);
  }
  const auto Tail = SkipTransparent ? &SumRowsOpaque_From : &SumRowsPremultiplied_From;
  Tail(Rows, Weights0, NRows, X, Count, RowSums0);
  Tail(Rows, Weights1, NRows, X, Count, RowSums1);
}

// Planar sums [B0..B7], [G0..G7], [R0..R7], [A0..A7] of eight pixels stored in column order
// [B G R A] per pixel.
inline void StorePlanar(int32_t* RowSums, __m256i B, __m256i G, __m256i R, __m256i A) {
  const __m256i BG0 = _mm256_unpacklo_epi32(B, G), BG1 = _mm256_unpackhi_epi32(B, G);
  const __m256i RA0 = _mm256_unpacklo_epi32(R, A), RA1 = _mm256_unpackhi_epi32(R, A);
  const __m256i P04 = _mm256_unpacklo_epi64(BG0, RA0), P15 = _mm256_unpackhi_epi64(BG0, RA0);
  const __m256i P26 = _mm256_unpacklo_epi64(BG1, RA1), P37 = _mm256_unpackhi_epi64(BG1, RA1);
  __m256i* Out = reinterpret_cast<__m256i*>(RowSums);
  _mm256_storeu_si256(Out + 0, _mm256_permute2x128_si256(P04, P15, 0x20));
  _mm256_storeu_si256(Out + 1, _mm256_permute2x128_si256(P26, P37, 0x20));
  _mm256_storeu_si256(Out + 2, _mm256_permute2x128_si256(P04, P15, 0x31));
  _mm256_storeu_si256(Out + 3, _mm256_permute2x128_si256(P26, P37, 0x31));
}

// Alpha-weighted: E.c += (c * a * W) div 4 and E.A += a * W. Eight pixels at a time in planar
// form, one register per channel: masks and shifts take the channels out of the pixels,
// m = a * W (|m| < 2^23) comes from pmaddwd, and each colour term is the exact 32-bit product
// c * m divided by 4: truncated towards 0 with Signed, a shift without (no weight below 0).
template <bool Signed>
void SumRowsWeightedOf_AVX2(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                            int32_t* RowSums) {
  const __m256i Zero = _mm256_setzero_si256();
  const __m256i Byte = _mm256_set1_epi32(0xFF);
  int32_t X = 0;
  for (; X + 8 <= Count; X += 8) {
    __m256i B = Zero, G = Zero, R = Zero, A = Zero;
    for (int32_t K = 0; K < NRows; ++K) {
      const __m256i W = _mm256_set1_epi32(Weights[K]);
      // With many rows in flight the hardware prefetch loses track of the streams.
      _mm_prefetch(reinterpret_cast<const char*>(Rows[K] + X + 256), _MM_HINT_T0);
      const __m256i P = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Rows[K] + X));
      const __m256i M = _mm256_madd_epi16(_mm256_srli_epi32(P, 24), W);
      auto Term = [M](__m256i C) {
        const __m256i T = _mm256_mullo_epi32(C, M);
        if (!Signed) return _mm256_srli_epi32(T, 2);
        return _mm256_srai_epi32(_mm256_add_epi32(T, _mm256_srli_epi32(_mm256_srai_epi32(T, 31), 30)), 2);
      };
      B = _mm256_add_epi32(B, Term(_mm256_and_si256(P, Byte)));
      G = _mm256_add_epi32(G, Term(_mm256_and_si256(_mm256_srli_epi32(P, 8), Byte)));
      R = _mm256_add_epi32(R, Term(_mm256_and_si256(_mm256_srli_epi32(P, 16), Byte)));
      A = _mm256_add_epi32(A, M);
    }
    StorePlanar(RowSums + X * 4, B, G, R, A);
  }
  SumRowsWeighted_From(Rows, Weights, NRows, X, Count, RowSums);
}

void SumRowsWeighted_AVX2(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                          int32_t* RowSums) {
  if (HasNegativeWeight(Weights, NRows))
    SumRowsWeightedOf_AVX2<true>(Rows, Weights, NRows, Count, RowSums);
  else
    SumRowsWeightedOf_AVX2<false>(Rows, Weights, NRows, Count, RowSums);
}

// Two destination rows (see TSumRowsTwo) in the planar form of SumRowsWeightedOf_AVX2: the
// channels of a row are taken out once, each destination row forms its own m = a * W.
template <bool Signed>
void SumRowsWeightedTwoOf_AVX2(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1,
                               int32_t NRows, int32_t First1, int32_t Last0, int32_t Count, int32_t* RowSums0,
                               int32_t* RowSums1) {
  const __m256i Zero = _mm256_setzero_si256();
  const __m256i Byte = _mm256_set1_epi32(0xFF);
  const int32_t Only0 = std::min(First1, Last0);
  int32_t X = 0;
  for (; X + 8 <= Count; X += 8) {
    TPlanarSums S{Zero, Zero, Zero, Zero}, T = S;
    auto Add = [](TPlanarSums& Sums, __m256i Alpha, __m256i B, __m256i G, __m256i R, int32_t Weight) {
      const __m256i M = _mm256_madd_epi16(Alpha, _mm256_set1_epi32(Weight));
      auto Term = [M](__m256i C) {
        const __m256i P = _mm256_mullo_epi32(C, M);
        if (!Signed) return _mm256_srli_epi32(P, 2);
        return _mm256_srai_epi32(_mm256_add_epi32(P, _mm256_srli_epi32(_mm256_srai_epi32(P, 31), 30)), 2);
      };
      Sums.B = _mm256_add_epi32(Sums.B, Term(B));
      Sums.G = _mm256_add_epi32(Sums.G, Term(G));
      Sums.R = _mm256_add_epi32(Sums.R, Term(R));
      Sums.A = _mm256_add_epi32(Sums.A, M);
    };
    __m256i Alpha, B, G, R;
    auto Channels = [&](int32_t K) {
      _mm_prefetch(reinterpret_cast<const char*>(Rows[K] + X + 256), _MM_HINT_T0);
      const __m256i P = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Rows[K] + X));
      Alpha = _mm256_srli_epi32(P, 24);
      B = _mm256_and_si256(P, Byte);
      G = _mm256_and_si256(_mm256_srli_epi32(P, 8), Byte);
      R = _mm256_and_si256(_mm256_srli_epi32(P, 16), Byte);
    };
    int32_t K = 0;
    for (; K < Only0; ++K) Channels(K), Add(S, Alpha, B, G, R, Weights0[K]);
    for (; K < Last0; ++K) Channels(K), Add(S, Alpha, B, G, R, Weights0[K]), Add(T, Alpha, B, G, R, Weights1[K]);
    for (; K < NRows; ++K) Channels(K), Add(T, Alpha, B, G, R, Weights1[K]);
    StorePlanar(RowSums0 + X * 4, S.B, S.G, S.R, S.A);
    StorePlanar(RowSums1 + X * 4, T.B, T.G, T.R, T.A);
  }
  SumRowsWeighted_From(Rows, Weights0, NRows, X, Count, RowSums0);
  SumRowsWeighted_From(Rows, Weights1, NRows, X, Count, RowSums1);
}

void SumRowsWeightedTwo_AVX2(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1,
                             int32_t NRows, int32_t First1, int32_t Last0, int32_t Count, int32_t* RowSums0,
                             int32_t* RowSums1) {
  if (HasNegativeWeight(Weights0, NRows) || HasNegativeWeight(Weights1, NRows))
    SumRowsWeightedTwoOf_AVX2<true>(Rows, Weights0, Weights1, NRows, First1, Last0, Count, RowSums0, RowSums1);
  else
    SumRowsWeightedTwoOf_AVX2<false>(Rows, Weights0, Weights1, NRows, First1, Last0, Count, RowSums0, RowSums1);
}

// Rows whose weights W are multiples of 4 (at most 256): the colour term (c * a * W) shr 2 is
// c * m with m = a * (W shr 2) <= 16320, and the alpha term a * W, so two rows share one
// pmaddwd. Masks and shifts split the pixels of both rows into the word pairs (b0, b1),
// (g0, g1), (r0, r1) and (a0, a1) of each pixel, in one register per channel; (a0, a1) times
// (q0, q1) gives the multipliers (m0, m1). Pixels of alpha 0 get m = 0 and add nothing.
// The word pairs of eight pixels of two rows, one register per channel (as TPlanarSums).
inline TPlanarSums QuarterWords(const TColor32* Row0, const TColor32* Row1) {
  const __m256i LowBytes = _mm256_set1_epi32(0x00FF00FF);
  const __m256i P0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Row0));
  const __m256i P1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Row1));
  const __m256i BR0 = _mm256_and_si256(P0, LowBytes), BR1 = _mm256_and_si256(P1, LowBytes);  // (b, r)
  const __m256i GA0 = _mm256_srli_epi16(P0, 8), GA1 = _mm256_srli_epi16(P1, 8);              // (g, a)
  return {_mm256_blend_epi16(BR0, _mm256_slli_epi32(BR1, 16), 0xAA),
          _mm256_blend_epi16(GA0, _mm256_slli_epi32(GA1, 16), 0xAA),
          _mm256_blend_epi16(_mm256_srli_epi32(BR0, 16), BR1, 0xAA),
          _mm256_blend_epi16(_mm256_srli_epi32(GA0, 16), GA1, 0xAA)};
}

inline void AddQuarterWords(TPlanarSums& S, const TPlanarSums& Words, __m256i Q, __m256i W) {
  const __m256i M = _mm256_mullo_epi16(Words.A, Q);
  S.B = _mm256_add_epi32(S.B, _mm256_madd_epi16(Words.B, M));
  S.G = _mm256_add_epi32(S.G, _mm256_madd_epi16(Words.G, M));
  S.R = _mm256_add_epi32(S.R, _mm256_madd_epi16(Words.R, M));
  S.A = _mm256_add_epi32(S.A, _mm256_madd_epi16(Words.A, W));
}

inline void AddQuarterPair(TPlanarSums& S, const TColor32* Row0, const TColor32* Row1, __m256i Q, __m256i W) {
  AddQuarterWords(S, QuarterWords(Row0, Row1), Q, W);
}

void SumRowsQuarter_AVX2(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                         int32_t* RowSums) {
  const __m256i Zero = _mm256_setzero_si256();
  // Per pair of rows: (q0, q1) and (W0, W1) in every 32-bit lane; the second row of an odd
  // last pair weighs 0 and reads the first.
  constexpr int32_t MostPairs = 64;
  __m256i Multipliers[MostPairs * 2];
  const TColor32* PairRows[MostPairs * 2];
  if (NRows > MostPairs * 2) return SumRowsWeighted_From(Rows, Weights, NRows, 0, Count, RowSums);
  const int32_t Pairs = (NRows + 1) / 2;
  for (int32_t P = 0; P < Pairs; ++P) {
    const bool Two = P * 2 + 1 < NRows;
    const uint32_t W0 = static_cast<uint32_t>(Weights[P * 2]), W1 = Two ? static_cast<uint32_t>(Weights[P * 2 + 1]) : 0;
    Multipliers[P * 2] = _mm256_set1_epi32(static_cast<int32_t>(W0 >> 2 | (W1 >> 2) << 16));
    Multipliers[P * 2 + 1] = _mm256_set1_epi32(static_cast<int32_t>(W0 | W1 << 16));
    PairRows[P * 2] = Rows[P * 2];
    PairRows[P * 2 + 1] = Two ? Rows[P * 2 + 1] : Rows[P * 2];
  }
  // Sixteen pixels (one cache line of each row) per step.
  int32_t X = 0;
  for (; X + 16 <= Count; X += 16) {
    TPlanarSums S0{Zero, Zero, Zero, Zero}, S1 = S0;
    for (int32_t P = 0; P < Pairs; ++P) {
      const TColor32* Row0 = PairRows[P * 2] + X;
      const TColor32* Row1 = PairRows[P * 2 + 1] + X;
      _mm_prefetch(reinterpret_cast<const char*>(Row0 + 256), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(Row1 + 256), _MM_HINT_T0);
      AddQuarterPair(S0, Row0, Row1, Multipliers[P * 2], Multipliers[P * 2 + 1]);
      AddQuarterPair(S1, Row0 + 8, Row1 + 8, Multipliers[P * 2], Multipliers[P * 2 + 1]);
    }
    StorePlanar(RowSums + X * 4, S0.B, S0.G, S0.R, S0.A);
    StorePlanar(RowSums + X * 4 + 32, S1.B, S1.G, S1.R, S1.A);
  }
  for (; X + 8 <= Count; X += 8) {
    TPlanarSums S{Zero, Zero, Zero, Zero};
    for (int32_t P = 0; P < Pairs; ++P)
      AddQuarterPair(S, PairRows[P * 2] + X, PairRows[P * 2 + 1] + X, Multipliers[P * 2], Multipliers[P * 2 + 1]);
    StorePlanar(RowSums + X * 4, S.B, S.G, S.R, S.A);
  }
  SumRowsWeighted_From(Rows, Weights, NRows, X, Count, RowSums);
}

// Two destination rows (see TSumRowsTwo) of quarter weights: the word pairs of two rows are
// formed once and multiply-added with the weights of each destination row the pair counts for.
void SumRowsQuarterTwo_AVX2(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1,
                            int32_t NRows, int32_t First1, int32_t Last0, int32_t Count, int32_t* RowSums0,
                            int32_t* RowSums1) {
  const TRowPairs R(Rows, NRows, First1, Last0);
  if (!R.Fits) {
    SumRowsQuarter_AVX2(Rows, Weights0, NRows, Count, RowSums0);
    return SumRowsQuarter_AVX2(Rows, Weights1, NRows, Count, RowSums1);
  }
  // Per pair: (q0, q1) and (W0, W1) of the first destination row, then of the second.
  __m256i Multipliers[TRowPairs::Most * 4];
  for (int32_t P = 0; P < R.Pairs; ++P) {
    const uint32_t V0 = TRowPairs::Packed(Weights0, NRows, P), V1 = TRowPairs::Packed(Weights1, NRows, P);
    // Each word is a multiple of 4 in 0 .. 256, so its quarter stays within its own word.
    Multipliers[P * 4] = _mm256_set1_epi32(static_cast<int32_t>(V0 >> 2));
    Multipliers[P * 4 + 1] = _mm256_set1_epi32(static_cast<int32_t>(V0));
    Multipliers[P * 4 + 2] = _mm256_set1_epi32(static_cast<int32_t>(V1 >> 2));
    Multipliers[P * 4 + 3] = _mm256_set1_epi32(static_cast<int32_t>(V1));
  }
  const __m256i Zero = _mm256_setzero_si256();
  int32_t X = 0;
  for (; X + 8 <= Count; X += 8) {
    TPlanarSums S{Zero, Zero, Zero, Zero}, T = S;
    auto Words = [&](int32_t P) {
      const TColor32* Row0 = R.Rows[P * 2] + X;
      const TColor32* Row1 = R.Rows[P * 2 + 1] + X;
      _mm_prefetch(reinterpret_cast<const char*>(Row0 + 256), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(Row1 + 256), _MM_HINT_T0);
      return QuarterWords(Row0, Row1);
    };
    const __m256i* M = Multipliers;
    int32_t P = 0;
    for (; P < R.Only0; ++P, M += 4) AddQuarterWords(S, Words(P), M[0], M[1]);
    for (; P < R.Both; ++P, M += 4) {
      const TPlanarSums W = Words(P);
      AddQuarterWords(S, W, M[0], M[1]);
      AddQuarterWords(T, W, M[2], M[3]);
    }
    for (; P < R.Pairs; ++P, M += 4) AddQuarterWords(T, Words(P), M[2], M[3]);
    StorePlanar(RowSums0 + X * 4, S.B, S.G, S.R, S.A);
    StorePlanar(RowSums1 + X * 4, T.B, T.G, T.R, T.A);
  }
  SumRowsWeighted_From(Rows, Weights0, NRows, X, Count, RowSums0);
  SumRowsWeighted_From(Rows, Weights1, NRows, X, Count, RowSums1);
}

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

// A layout by its length: enlargements have pair clusters and windows of two or three
// entries, reductions by 2 and 4 spans of four to eight.
template <TSumsConversion Conversion, TColumnLayout Layout>
void SumColumnsOfLength(const int32_t* RowSums, const int32_t* Offsets, const int32_t* Weights, int32_t L,
                        int32_t Count, TColor32* Out) {
  if (Layout == clWindow) {
    if (L == 2) return SumColumnsWith<Conversion, clWindow, 2>(RowSums, Offsets, Weights, L, Count, Out);
    return SumColumnsWith<Conversion, clWindow, 3>(RowSums, Offsets, Weights, L, Count, Out);
  }
  if (Layout == clSpan) {
    switch (L) {
      case 4:
        return SumColumnsWith<Conversion, clSpan, 4>(RowSums, Offsets, Weights, L, Count, Out);
      case 6:
        return SumColumnsWith<Conversion, clSpan, 6>(RowSums, Offsets, Weights, L, Count, Out);
      case 8:
        return SumColumnsWith<Conversion, clSpan, 8>(RowSums, Offsets, Weights, L, Count, Out);
      default:
        return SumColumnsWith<Conversion, clSpan, 0>(RowSums, Offsets, Weights, L, Count, Out);
    }
  }
  switch (L) {
    case 2:
      return SumColumnsWith<Conversion, clPairs, 2>(RowSums, Offsets, Weights, L, Count, Out);
    case 3:
      return SumColumnsWith<Conversion, clPairs, 3>(RowSums, Offsets, Weights, L, Count, Out);
    default:
      return SumColumnsWith<Conversion, clPairs, 0>(RowSums, Offsets, Weights, L, Count, Out);
  }
}

template <TColumnLayout Layout>
void SumColumnsOf_AVX2(const int32_t* RowSums, const int32_t* Offsets, const int32_t* Weights, int32_t L,
                       int32_t Count, TSumsConversion Conversion, TColor32* Out) {
  switch (Conversion) {
    case scWrap:
      return SumColumnsOfLength<scWrap, Layout>(RowSums, Offsets, Weights, L, Count, Out);
    case scClamp:
      return SumColumnsOfLength<scClamp, Layout>(RowSums, Offsets, Weights, L, Count, Out);
    case scPremultiplied:
      return SumColumnsOfLength<scPremultiplied, Layout>(RowSums, Offsets, Weights, L, Count, Out);
    default:
      return SumColumnsOfLength<scClampPartial, Layout>(RowSums, Offsets, Weights, L, Count, Out);
  }
}

// Acc[i] := the sum of the rows' bytes i, thirty-two bytes per step, widened to words and
// summed in registers over all rows.
void SumBytes_AVX2(const uint8_t* const* Rows, int32_t NRows, int32_t Count, uint16_t* Acc) {
  int32_t I = 0;
  for (; I + 32 <= Count; I += 32) {
    __m256i Lo = _mm256_setzero_si256(), Hi = _mm256_setzero_si256();
    for (int32_t K = 0; K < NRows; ++K) {
      Lo = _mm256_add_epi16(Lo, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Rows[K] + I))));
      Hi = _mm256_add_epi16(Hi, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Rows[K] + I + 16))));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Acc + I), Lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Acc + I + 16), Hi);
  }
  SumBytes_From(Rows, NRows, I, Count, Acc);
}

}  // namespace

void GetKernelRowKernelsAVX2(TKernelRowKernels& K) {
  K.SumBytes = &SumBytes_AVX2;
  K.SumRowsOpaque = &SumRowsUnweighted_AVX2<true>;
  K.SumRowsWeighted = &SumRowsWeighted_AVX2;
  K.SumRowsPremultiplied = &SumRowsUnweighted_AVX2<false>;
  K.SumColumns = &SumColumnsOf_AVX2<clPairs>;
  K.SumColumnsWindow = &SumColumnsOf_AVX2<clWindow>;
  K.SumColumnsSpan = &SumColumnsOf_AVX2<clSpan>;
  K.SumRowsQuarter = &SumRowsQuarter_AVX2;
  K.SumRowsOpaqueTwo = &SumRowsUnweightedTwo_AVX2<true>;
  K.SumRowsWeightedTwo = &SumRowsWeightedTwo_AVX2;
  K.SumRowsPremultipliedTwo = &SumRowsUnweightedTwo_AVX2<false>;
  K.SumRowsQuarterTwo = &SumRowsQuarterTwo_AVX2;
}

}  // namespace pix32
