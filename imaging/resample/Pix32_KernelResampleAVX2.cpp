// AVX2 kernels of the kernel resample: the vertical pass (32-bit sums B, G, R, A of every
// column over the rows of one cluster, eight pixels per step) and the horizontal pass with the
// conversion back into pixels (Pix32_KernelColumnsAVX2.h).
#include <immintrin.h>

#include <algorithm>

// The namespace of this file's code and of the kernel headers it shares with the AVX-512 form.
#define PIX32_ISA_NS avx2
#include "Pix32_KernelColumnsAVX2.h"
#include "Pix32_KernelResample.h"
#include "Pix32_KernelRowPairs.h"

namespace pix32 {
namespace avx2 {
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
}  // namespace avx2

void GetKernelRowKernelsAVX2(TKernelRowKernels& K) {
  using namespace avx2;
  K.SumBytes = &SumBytes_AVX2;
  K.SumRowsOpaque = &SumRowsUnweighted_AVX2<true>;
  K.SumRowsWeighted = &SumRowsWeighted_AVX2;
  K.SumRowsPremultiplied = &SumRowsUnweighted_AVX2<false>;
  K.SumColumns = &TColumnPasses<TEightPixelPass>::Of<clPairs>;
  K.SumColumnsWindow = &TColumnPasses<TEightPixelPass>::Of<clWindow>;
  K.SumColumnsSpan = &TColumnPasses<TEightPixelPass>::Of<clSpan>;
  K.SumRowsQuarter = &SumRowsQuarter_AVX2;
  K.SumRowsOpaqueTwo = &SumRowsUnweightedTwo_AVX2<true>;
  K.SumRowsWeightedTwo = &SumRowsWeightedTwo_AVX2;
  K.SumRowsPremultipliedTwo = &SumRowsUnweightedTwo_AVX2<false>;
  K.SumRowsQuarterTwo = &SumRowsQuarterTwo_AVX2;
}

}  // namespace pix32
