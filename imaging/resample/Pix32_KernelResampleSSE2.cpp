// SSE2 vertical-pass kernels of the kernel resample: the 32-bit sums (B, G, R, A) of every
// column over the rows of one cluster (or of two destination rows' clusters at once), kept in
// registers for a group of columns.
#include "Pix32_Sse2Intrinsics.h"

#include <algorithm>

#include "Pix32_KernelResample.h"
#include "Pix32_KernelRowPairs.h"

namespace pix32 {
namespace PIX32_ISA_NS {
namespace {

// Per pixel: E.c += c * W and E.A += a * W. With SkipTransparent (straight alpha) pixels with
// a = 0 are zeroed first. Each channel is paired with a zero word so that pmaddwd yields
// c * W in a 32-bit lane. Four pixels per step.
template <bool SkipTransparent>
void SumRowsUnweighted_SSE2(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                            int32_t* RowSums) {
  const __m128i Zero = _mm_setzero_si128();
  const __m128i AlphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int32_t X = 0;
  for (; X + 4 <= Count; X += 4) {
    __m128i S0 = Zero, S1 = Zero, S2 = Zero, S3 = Zero;
    for (int32_t K = 0; K < NRows; ++K) {
      const __m128i Weight = _mm_set1_epi32(Weights[K] & 0xFFFF);
      __m128i P = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Rows[K] + X));
      if (SkipTransparent) P = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(P, AlphaMask), Zero), P);
      const __m128i Lo = _mm_unpacklo_epi8(P, Zero);
      const __m128i Hi = _mm_unpackhi_epi8(P, Zero);
      S0 = _mm_add_epi32(S0, _mm_madd_epi16(_mm_unpacklo_epi16(Lo, Zero), Weight));
      S1 = _mm_add_epi32(S1, _mm_madd_epi16(_mm_unpackhi_epi16(Lo, Zero), Weight));
      S2 = _mm_add_epi32(S2, _mm_madd_epi16(_mm_unpacklo_epi16(Hi, Zero), Weight));
      S3 = _mm_add_epi32(S3, _mm_madd_epi16(_mm_unpackhi_epi16(Hi, Zero), Weight));
    }
    __m128i* Out = reinterpret_cast<__m128i*>(RowSums + X * 4);
    _mm_storeu_si128(Out + 0, S0);
    _mm_storeu_si128(Out + 1, S1);
    _mm_storeu_si128(Out + 2, S2);
    _mm_storeu_si128(Out + 3, S3);
  }
  if (SkipTransparent)
    SumRowsOpaque_From(Rows, Weights, NRows, X, Count, RowSums);
  else
    SumRowsPremultiplied_From(Rows, Weights, NRows, X, Count, RowSums);
}

// Four pixels; with SkipTransparent those with alpha 0 cleared.
template <bool SkipTransparent>
inline __m128i LoadPixels(const TColor32* P) {
  const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
  if (!SkipTransparent) return V;
  return _mm_andnot_si128(_mm_cmpeq_epi32(_mm_srli_epi32(V, 24), _mm_setzero_si128()), V);
}

// Two destination rows (see TSumRowsTwo): the words of a pair of source rows are interleaved
// once, and pmaddwd with the pair's weights (W0, W1) of each destination row forms
// c0 * W0 + c1 * W1 in one 32-bit lane, already in column order. Four pixels per step.
template <bool SkipTransparent>
void SumRowsUnweightedTwo_SSE2(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1,
                               int32_t NRows, int32_t First1, int32_t Last0, int32_t Count, int32_t* RowSums0,
                               int32_t* RowSums1) {
  const TRowPairs R(Rows, NRows, First1, Last0);
  if (!R.Fits) {
    SumRowsUnweighted_SSE2<SkipTransparent>(Rows, Weights0, NRows, Count, RowSums0);
    return SumRowsUnweighted_SSE2<SkipTransparent>(Rows, Weights1, NRows, Count, RowSums1);
  }
  __m128i W0[TRowPairs::Most], W1[TRowPairs::Most];
  for (int32_t P = 0; P < R.Pairs; ++P) {
    W0[P] = _mm_set1_epi32(static_cast<int32_t>(TRowPairs::Packed(Weights0, NRows, P)));
    W1[P] = _mm_set1_epi32(static_cast<int32_t>(TRowPairs::Packed(Weights1, NRows, P)));
  }
  const __m128i Zero = _mm_setzero_si128();
  int32_t X = 0;
  for (; X + 4 <= Count; X += 4) {
    __m128i S[4] = {Zero, Zero, Zero, Zero}, T[4] = {Zero, Zero, Zero, Zero};
    __m128i U[4];
    auto Words = [&](int32_t P) {
      const __m128i A = LoadPixels<SkipTransparent>(R.Rows[P * 2] + X);
      const __m128i B = LoadPixels<SkipTransparent>(R.Rows[P * 2 + 1] + X);
      const __m128i ALo = _mm_unpacklo_epi8(A, Zero), BLo = _mm_unpacklo_epi8(B, Zero);
      const __m128i AHi = _mm_unpackhi_epi8(A, Zero), BHi = _mm_unpackhi_epi8(B, Zero);
      U[0] = _mm_unpacklo_epi16(ALo, BLo);
      U[1] = _mm_unpackhi_epi16(ALo, BLo);
      U[2] = _mm_unpacklo_epi16(AHi, BHi);
      U[3] = _mm_unpackhi_epi16(AHi, BHi);
    };
    auto Add = [&U](__m128i(&Sums)[4], __m128i W) {
      for (int I = 0; I < 4; ++I) Sums[I] = _mm_add_epi32(Sums[I], _mm_madd_epi16(U[I], W));
    };
    int32_t P = 0;
    for (; P < R.Only0; ++P) Words(P), Add(S, W0[P]);
    for (; P < R.Both; ++P) Words(P), Add(S, W0[P]), Add(T, W1[P]);
    for (; P < R.Pairs; ++P) Words(P), Add(T, W1[P]);
    for (int I = 0; I < 4; ++I) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(RowSums0 + X * 4) + I, S[I]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(RowSums1 + X * 4) + I, T[I]);
    }
  }
  const auto Tail = SkipTransparent ? &SumRowsOpaque_From : &SumRowsPremultiplied_From;
  Tail(Rows, Weights0, NRows, X, Count, RowSums0);
  Tail(Rows, Weights1, NRows, X, Count, RowSums1);
}

// Alpha-weighted: E.c += (c * a * W) div 4 and E.A += a * W. The words (c * a, c * a, c * a, a)
// are multiplied by W into 32-bit products; the high halves come from the unsigned multiply,
// which for a negative W reads W + 65536 and so exceeds the signed product's by the word
// c * a. With Signed the div 4 truncates towards 0 (the products may be negative); without,
// every weight is non-negative and the div 4 is a shift. Two pixels per step.
// Two pixels' sums: colours (divided terms) and alphas of pixels 0 and 1.
struct TWeightedSums {
  __m128i C0, C1, A0, A1;
};

// The words (c * a, c * a, c * a, a) of two pixels; c * a <= 65025 fits an unsigned word.
inline __m128i AlphaProducts(const TColor32* Pixels) {
  const __m128i P = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(Pixels)), _mm_setzero_si128());
  __m128i A = _mm_shufflehi_epi16(_mm_shufflelo_epi16(P, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  A = _mm_or_si128(_mm_and_si128(A, _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1)),
                   _mm_set_epi16(1, 0, 0, 0, 1, 0, 0, 0));
  return _mm_mullo_epi16(P, A);
}

template <bool Signed>
inline void AddWeighted(TWeightedSums& S, __m128i Ca, int32_t Weight) {
  auto Quarter = [](__m128i P) {
    if (!Signed) return _mm_srli_epi32(P, 2);
    return _mm_srai_epi32(_mm_add_epi32(P, _mm_srli_epi32(_mm_srai_epi32(P, 31), 30)), 2);
  };
  const __m128i W = _mm_set1_epi16(static_cast<short>(Weight));
  const __m128i ProdLo = _mm_mullo_epi16(Ca, W);
  __m128i ProdHi = _mm_mulhi_epu16(Ca, W);
  if (Signed && Weight < 0) ProdHi = _mm_sub_epi16(ProdHi, Ca);
  const __m128i P0 = _mm_unpacklo_epi16(ProdLo, ProdHi);
  const __m128i P1 = _mm_unpackhi_epi16(ProdLo, ProdHi);
  S.C0 = _mm_add_epi32(S.C0, Quarter(P0));
  S.C1 = _mm_add_epi32(S.C1, Quarter(P1));
  S.A0 = _mm_add_epi32(S.A0, P0);
  S.A1 = _mm_add_epi32(S.A1, P1);
}

// The colour lanes of the divided terms, the alpha lane of the undivided one.
inline void StoreWeighted(int32_t* RowSums, const TWeightedSums& S) {
  const __m128i ColourLanes = _mm_set_epi32(0, -1, -1, -1);
  __m128i* Out = reinterpret_cast<__m128i*>(RowSums);
  _mm_storeu_si128(Out + 0, _mm_or_si128(_mm_and_si128(S.C0, ColourLanes), _mm_andnot_si128(ColourLanes, S.A0)));
  _mm_storeu_si128(Out + 1, _mm_or_si128(_mm_and_si128(S.C1, ColourLanes), _mm_andnot_si128(ColourLanes, S.A1)));
}

// Alpha-weighted: E.c += (c * a * W) div 4 and E.A += a * W. The words (c * a, c * a, c * a, a)
// are multiplied by W into 32-bit products; the high halves come from the unsigned multiply,
// which for a negative W reads W + 65536 and so exceeds the signed product's by the word
// c * a. With Signed the div 4 truncates towards 0 (the products may be negative); without,
// every weight is non-negative and the div 4 is a shift. Two pixels per step.
template <bool Signed>
void SumRowsWeightedOf_SSE2(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                            int32_t* RowSums) {
  const __m128i Zero = _mm_setzero_si128();
  int32_t X = 0;
  for (; X + 2 <= Count; X += 2) {
    TWeightedSums S{Zero, Zero, Zero, Zero};
    for (int32_t K = 0; K < NRows; ++K) AddWeighted<Signed>(S, AlphaProducts(Rows[K] + X), Weights[K]);
    StoreWeighted(RowSums + X * 4, S);
  }
  SumRowsWeighted_From(Rows, Weights, NRows, X, Count, RowSums);
}

void SumRowsWeighted_SSE2(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                          int32_t* RowSums) {
  if (HasNegativeWeight(Weights, NRows))
    SumRowsWeightedOf_SSE2<true>(Rows, Weights, NRows, Count, RowSums);
  else
    SumRowsWeightedOf_SSE2<false>(Rows, Weights, NRows, Count, RowSums);
}

// Two destination rows (see TSumRowsTwo): the words c * a of a source row are formed once and
// multiplied by the weight of each destination row the row counts for.
template <bool Signed>
void SumRowsWeightedTwoOf_SSE2(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1,
                               int32_t NRows, int32_t First1, int32_t Last0, int32_t Count, int32_t* RowSums0,
                               int32_t* RowSums1) {
  const __m128i Zero = _mm_setzero_si128();
  const int32_t Only0 = std::min(First1, Last0);
  int32_t X = 0;
  for (; X + 2 <= Count; X += 2) {
    TWeightedSums S{Zero, Zero, Zero, Zero}, T = S;
    int32_t K = 0;
    for (; K < Only0; ++K) AddWeighted<Signed>(S, AlphaProducts(Rows[K] + X), Weights0[K]);
    for (; K < Last0; ++K) {
      const __m128i Ca = AlphaProducts(Rows[K] + X);
      AddWeighted<Signed>(S, Ca, Weights0[K]);
      AddWeighted<Signed>(T, Ca, Weights1[K]);
    }
    for (; K < NRows; ++K) AddWeighted<Signed>(T, AlphaProducts(Rows[K] + X), Weights1[K]);
    StoreWeighted(RowSums0 + X * 4, S);
    StoreWeighted(RowSums1 + X * 4, T);
  }
  SumRowsWeighted_From(Rows, Weights0, NRows, X, Count, RowSums0);
  SumRowsWeighted_From(Rows, Weights1, NRows, X, Count, RowSums1);
}

void SumRowsWeightedTwo_SSE2(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1,
                             int32_t NRows, int32_t First1, int32_t Last0, int32_t Count, int32_t* RowSums0,
                             int32_t* RowSums1) {
  if (HasNegativeWeight(Weights0, NRows) || HasNegativeWeight(Weights1, NRows))
    SumRowsWeightedTwoOf_SSE2<true>(Rows, Weights0, Weights1, NRows, First1, Last0, Count, RowSums0, RowSums1);
  else
    SumRowsWeightedTwoOf_SSE2<false>(Rows, Weights0, Weights1, NRows, First1, Last0, Count, RowSums0, RowSums1);
}

// Rows whose weights W are multiples of 4 (at most 256): the colour term (c * a * W) shr 2 is
// c * m with m = a * (W shr 2) <= 16320, and the alpha term a * W, so two rows share one
// pmaddwd. Masks and shifts split four pixels of both rows into the word pairs (b0, b1),
// (g0, g1), (r0, r1) and (a0, a1), one register per channel; (a0, a1) times (q0, q1) gives the
// multipliers (m0, m1). Pixels of alpha 0 get m = 0 and add nothing.
struct TPlanarSums {
  __m128i B, G, R, A;
};

inline TPlanarSums QuarterWords(const TColor32* Row0, const TColor32* Row1) {
  const __m128i LowBytes = _mm_set1_epi32(0x00FF00FF), LowWord = _mm_set1_epi32(0xFFFF);
  const __m128i P0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row0));
  const __m128i P1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row1));
  const __m128i BR0 = _mm_and_si128(P0, LowBytes), BR1 = _mm_and_si128(P1, LowBytes);  // (b, r)
  const __m128i GA0 = _mm_srli_epi16(P0, 8), GA1 = _mm_srli_epi16(P1, 8);              // (g, a)
  return {_mm_or_si128(_mm_and_si128(BR0, LowWord), _mm_slli_epi32(BR1, 16)),
          _mm_or_si128(_mm_and_si128(GA0, LowWord), _mm_slli_epi32(GA1, 16)),
          _mm_or_si128(_mm_srli_epi32(BR0, 16), _mm_andnot_si128(LowWord, BR1)),
          _mm_or_si128(_mm_srli_epi32(GA0, 16), _mm_andnot_si128(LowWord, GA1))};
}

inline void AddQuarterWords(TPlanarSums& S, const TPlanarSums& Words, __m128i Q, __m128i W) {
  const __m128i M = _mm_mullo_epi16(Words.A, Q);
  S.B = _mm_add_epi32(S.B, _mm_madd_epi16(Words.B, M));
  S.G = _mm_add_epi32(S.G, _mm_madd_epi16(Words.G, M));
  S.R = _mm_add_epi32(S.R, _mm_madd_epi16(Words.R, M));
  S.A = _mm_add_epi32(S.A, _mm_madd_epi16(Words.A, W));
}

// Planar sums of four pixels stored in column order [B G R A] per pixel.
inline void StorePlanar(int32_t* RowSums, const TPlanarSums& S) {
  const __m128i BG0 = _mm_unpacklo_epi32(S.B, S.G), BG1 = _mm_unpackhi_epi32(S.B, S.G);
  const __m128i RA0 = _mm_unpacklo_epi32(S.R, S.A), RA1 = _mm_unpackhi_epi32(S.R, S.A);
  __m128i* Out = reinterpret_cast<__m128i*>(RowSums);
  _mm_storeu_si128(Out + 0, _mm_unpacklo_epi64(BG0, RA0));
  _mm_storeu_si128(Out + 1, _mm_unpackhi_epi64(BG0, RA0));
  _mm_storeu_si128(Out + 2, _mm_unpacklo_epi64(BG1, RA1));
  _mm_storeu_si128(Out + 3, _mm_unpackhi_epi64(BG1, RA1));
}

// (q0, q1) and (W0, W1) of pair P in every 32-bit lane; each word is a multiple of 4 in
// 0 .. 256, so its quarter stays within its own word.
inline void QuarterMultipliers(const int32_t* Weights, int32_t NRows, int32_t P, __m128i* M) {
  const uint32_t V = TRowPairs::Packed(Weights, NRows, P);
  M[0] = _mm_set1_epi32(static_cast<int32_t>(V >> 2));
  M[1] = _mm_set1_epi32(static_cast<int32_t>(V));
}

void SumRowsQuarter_SSE2(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                         int32_t* RowSums) {
  const TRowPairs R(Rows, NRows, 0, NRows);
  if (!R.Fits) return SumRowsWeighted_SSE2(Rows, Weights, NRows, Count, RowSums);
  __m128i Multipliers[TRowPairs::Most * 2];
  for (int32_t P = 0; P < R.Pairs; ++P) QuarterMultipliers(Weights, NRows, P, Multipliers + P * 2);
  const __m128i Zero = _mm_setzero_si128();
  int32_t X = 0;
  for (; X + 4 <= Count; X += 4) {
    TPlanarSums S{Zero, Zero, Zero, Zero};
    for (int32_t P = 0; P < R.Pairs; ++P)
      AddQuarterWords(S, QuarterWords(R.Rows[P * 2] + X, R.Rows[P * 2 + 1] + X), Multipliers[P * 2],
                      Multipliers[P * 2 + 1]);
    StorePlanar(RowSums + X * 4, S);
  }
  SumRowsWeighted_From(Rows, Weights, NRows, X, Count, RowSums);
}

// Two destination rows (see TSumRowsTwo) of quarter weights: the word pairs of two rows are
// formed once and multiply-added with the weights of each destination row the pair counts for.
void SumRowsQuarterTwo_SSE2(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1,
                            int32_t NRows, int32_t First1, int32_t Last0, int32_t Count, int32_t* RowSums0,
                            int32_t* RowSums1) {
  const TRowPairs R(Rows, NRows, First1, Last0);
  if (!R.Fits) {
    SumRowsQuarter_SSE2(Rows, Weights0, NRows, Count, RowSums0);
    return SumRowsQuarter_SSE2(Rows, Weights1, NRows, Count, RowSums1);
  }
  // Per pair: the multipliers of the first destination row, then of the second.
  __m128i Multipliers[TRowPairs::Most * 4];
  for (int32_t P = 0; P < R.Pairs; ++P) {
    QuarterMultipliers(Weights0, NRows, P, Multipliers + P * 4);
    QuarterMultipliers(Weights1, NRows, P, Multipliers + P * 4 + 2);
  }
  const __m128i Zero = _mm_setzero_si128();
  int32_t X = 0;
  for (; X + 4 <= Count; X += 4) {
    TPlanarSums S{Zero, Zero, Zero, Zero}, T = S;
    auto Words = [&](int32_t P) { return QuarterWords(R.Rows[P * 2] + X, R.Rows[P * 2 + 1] + X); };
    const __m128i* M = Multipliers;
    int32_t P = 0;
    for (; P < R.Only0; ++P, M += 4) AddQuarterWords(S, Words(P), M[0], M[1]);
    for (; P < R.Both; ++P, M += 4) {
      const TPlanarSums W = Words(P);
      AddQuarterWords(S, W, M[0], M[1]);
      AddQuarterWords(T, W, M[2], M[3]);
    }
    for (; P < R.Pairs; ++P, M += 4) AddQuarterWords(T, Words(P), M[2], M[3]);
    StorePlanar(RowSums0 + X * 4, S);
    StorePlanar(RowSums1 + X * 4, T);
  }
  SumRowsWeighted_From(Rows, Weights0, NRows, X, Count, RowSums0);
  SumRowsWeighted_From(Rows, Weights1, NRows, X, Count, RowSums1);
}

// Acc[i] := the sum of the rows' bytes i, sixteen bytes per step, widened to words and summed
// in registers over all rows; every fourth step asks for a cache line of each row Ahead.
void SumBytes_SSE2(const uint8_t* const* Rows, int32_t NRows, int32_t Count, uint16_t* Acc, const uint8_t* const* Ahead,
                   int32_t NAhead) {
  const __m128i Zero = _mm_setzero_si128();
  int32_t I = 0;
  for (; I + 16 <= Count; I += 16) {
    if (I % 64 == 0)
      for (int32_t K = 0; K < NAhead; ++K) __builtin_prefetch(Ahead[K] + I, 0, 2);
    __m128i Lo = Zero, Hi = Zero;
    for (int32_t K = 0; K < NRows; ++K) {
      const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Rows[K] + I));
      Lo = _mm_add_epi16(Lo, _mm_unpacklo_epi8(V, Zero));
      Hi = _mm_add_epi16(Hi, _mm_unpackhi_epi8(V, Zero));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Acc + I), Lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Acc + I + 8), Hi);
  }
  for (int32_t K = 0; K < NAhead; ++K)
    for (int32_t B = (I + 63) / 64 * 64; B < Count; B += 64) __builtin_prefetch(Ahead[K] + B, 0, 2);
  SumBytes_From(Rows, NRows, I, Count, Acc);
}

// The block means: per block, the counters of its columns added into 32-bit lanes (b, g, r, a),
// then the quotient of V = sum + N div 2 by N, truncated from (V + 1/2) * R in single
// precision with R = 1/N rounded. V / N lies in [k, k + 1 - 1/N] for a whole k <= 256, so
// (V + 1/2) / N lies in [k + 1/(2N), k + 1 - 1/(2N)]; the two roundings move it by at most
// 2^-15, less than 1/(2N) while N < 4096, and the truncation gives k. A block of at most 257
// pixels sums to at most 65535 per channel, so its counters are added as words, two columns a
// load, and widened once.
inline TColor32 BlockMean(__m128i Sums, __m128 Half, __m128 R) {
  const __m128i Q = _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(Sums), Half), R));
  const __m128i Words = _mm_packs_epi32(Q, Q);
  return static_cast<TColor32>(_mm_cvtsi128_si32(_mm_packus_epi16(Words, Words)));
}

// Blocks of one width W of 2 or 4 columns (the reductions by 2 and by 4), at most 257 pixels
// each: a fixed number of loads per block, from Acc on.
template <int32_t W>
void AverageEvenBlocks(const uint16_t* Acc, int32_t Count, uint32_t N, TColor32* Out) {
  const __m128 R = _mm_set1_ps(1.0f / static_cast<float>(N));
  const __m128 Half = _mm_set1_ps(static_cast<float>(N / 2) + 0.5f);
  for (int32_t I = 0; I < Count; ++I, Acc += W * 4) {
    __m128i S = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Acc));
    if (W == 4) S = _mm_add_epi16(S, _mm_loadu_si128(reinterpret_cast<const __m128i*>(Acc + 8)));
    S = _mm_add_epi16(S, _mm_unpackhi_epi64(S, S));
    Out[I] = BlockMean(_mm_unpacklo_epi16(S, _mm_setzero_si128()), Half, R);
  }
}

bool OneWidth(const int32_t* Columns, int32_t Count, int32_t Width) {
  for (int32_t I = 0; I < Count; ++I)
    if (Columns[I + 1] - Columns[I] != Width) return false;
  return true;
}

void AverageBlocks_SSE2(const uint16_t* Acc, const int32_t* Columns, int32_t Count, uint32_t Rows, TColor32* Out) {
  const int32_t Width = Count > 0 ? Columns[1] - Columns[0] : 0;
  const uint32_t Pixels = static_cast<uint32_t>(Width) * Rows;
  if ((Width == 2 || Width == 4) && Pixels <= 257 && OneWidth(Columns, Count, Width))
    return Width == 2 ? AverageEvenBlocks<2>(Acc + Columns[0] * 4, Count, Pixels, Out)
                      : AverageEvenBlocks<4>(Acc + Columns[0] * 4, Count, Pixels, Out);
  const __m128i Zero = _mm_setzero_si128();
  uint32_t LastN = 0;
  __m128 R = _mm_setzero_ps(), Half = R;
  for (int32_t I = 0; I < Count; ++I) {
    const int32_t X0 = Columns[I], X1 = Columns[I + 1];
    const uint32_t N = static_cast<uint32_t>(X1 - X0) * Rows;
    __m128i S = Zero;
    int32_t X = X0;
    if (N <= 257) {
      for (; X + 2 <= X1; X += 2) S = _mm_add_epi16(S, _mm_loadu_si128(reinterpret_cast<const __m128i*>(Acc + X * 4)));
      S = _mm_add_epi16(S, _mm_unpackhi_epi64(S, S));
      if (X < X1) S = _mm_add_epi16(S, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Acc + X * 4)));
      S = _mm_unpacklo_epi16(S, Zero);
    } else {
      for (; X < X1; ++X)
        S = _mm_add_epi32(S, _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(Acc + X * 4)), Zero));
    }
    if (N != LastN) {
      LastN = N;
      R = _mm_set1_ps(1.0f / static_cast<float>(N));
      Half = _mm_set1_ps(static_cast<float>(N / 2) + 0.5f);
    }
    Out[I] = BlockMean(S, Half, R);
  }
}

}  // namespace
}  // namespace PIX32_ISA_NS

void GetKernelRowKernelsSSE2(TKernelRowKernels& K) {
  using namespace PIX32_ISA_NS;
  K.AverageBlocks = &AverageBlocks_SSE2;
  K.SumRowsOpaque = &SumRowsUnweighted_SSE2<true>;
  K.SumRowsWeighted = &SumRowsWeighted_SSE2;
  K.SumRowsPremultiplied = &SumRowsUnweighted_SSE2<false>;
  K.SumBytes = &SumBytes_SSE2;
  K.SumRowsQuarter = &SumRowsQuarter_SSE2;
  K.SumRowsOpaqueTwo = &SumRowsUnweightedTwo_SSE2<true>;
  K.SumRowsWeightedTwo = &SumRowsWeightedTwo_SSE2;
  K.SumRowsPremultipliedTwo = &SumRowsUnweightedTwo_SSE2<false>;
  K.SumRowsQuarterTwo = &SumRowsQuarterTwo_SSE2;
}

}  // namespace pix32
