// SSE2 vertical-pass kernels of the kernel resample: the 32-bit sums (B, G, R, A) of every
// column over the rows of one cluster, kept in registers for a group of columns.
#include "Pix32_Sse2Intrinsics.h"

#include "Pix32_KernelResample.h"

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

// Alpha-weighted: E.c += (c * a * W) div 4 and E.A += a * W. The words (c * a, c * a, c * a, a)
// are multiplied by W into 32-bit products; the high halves come from the unsigned multiply,
// which for a negative W reads W + 65536 and so exceeds the signed product's by the word
// c * a. With Signed the div 4 truncates towards 0 (the products may be negative); without,
// every weight is non-negative and the div 4 is a shift. Two pixels per step.
template <bool Signed>
void SumRowsWeightedOf_SSE2(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                            int32_t* RowSums) {
  const __m128i Zero = _mm_setzero_si128();
  const __m128i ColourWords = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i AlphaOne = _mm_set_epi16(1, 0, 0, 0, 1, 0, 0, 0);
  const __m128i ColourLanes = _mm_set_epi32(0, -1, -1, -1);
  auto Quarter = [](__m128i P) {
    if (!Signed) return _mm_srli_epi32(P, 2);
    return _mm_srai_epi32(_mm_add_epi32(P, _mm_srli_epi32(_mm_srai_epi32(P, 31), 30)), 2);
  };
  int32_t X = 0;
  for (; X + 2 <= Count; X += 2) {
    __m128i C0 = Zero, C1 = Zero, A0 = Zero, A1 = Zero;  // colour sums (divided terms) and alpha sums
    for (int32_t K = 0; K < NRows; ++K) {
      const __m128i Weight = _mm_set1_epi16(static_cast<short>(Weights[K]));
      const __m128i P = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(Rows[K] + X)), Zero);
      __m128i A = _mm_shufflehi_epi16(_mm_shufflelo_epi16(P, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
      A = _mm_or_si128(_mm_and_si128(A, ColourWords), AlphaOne);
      const __m128i Ca = _mm_mullo_epi16(P, A);  // c * a <= 65025 fits an unsigned word
      const __m128i ProdLo = _mm_mullo_epi16(Ca, Weight);
      __m128i ProdHi = _mm_mulhi_epu16(Ca, Weight);
      if (Signed && Weights[K] < 0) ProdHi = _mm_sub_epi16(ProdHi, Ca);
      const __m128i P0 = _mm_unpacklo_epi16(ProdLo, ProdHi);
      const __m128i P1 = _mm_unpackhi_epi16(ProdLo, ProdHi);
      C0 = _mm_add_epi32(C0, Quarter(P0));
      C1 = _mm_add_epi32(C1, Quarter(P1));
      A0 = _mm_add_epi32(A0, P0);
      A1 = _mm_add_epi32(A1, P1);
    }
    __m128i* Out = reinterpret_cast<__m128i*>(RowSums + X * 4);
    _mm_storeu_si128(Out + 0, _mm_or_si128(_mm_and_si128(C0, ColourLanes), _mm_andnot_si128(ColourLanes, A0)));
    _mm_storeu_si128(Out + 1, _mm_or_si128(_mm_and_si128(C1, ColourLanes), _mm_andnot_si128(ColourLanes, A1)));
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

// Acc[i] := the sum of the rows' bytes i, sixteen bytes per step, widened to words and summed
// in registers over all rows.
void SumBytes_SSE2(const uint8_t* const* Rows, int32_t NRows, int32_t Count, uint16_t* Acc) {
  const __m128i Zero = _mm_setzero_si128();
  int32_t I = 0;
  for (; I + 16 <= Count; I += 16) {
    __m128i Lo = Zero, Hi = Zero;
    for (int32_t K = 0; K < NRows; ++K) {
      const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Rows[K] + I));
      Lo = _mm_add_epi16(Lo, _mm_unpacklo_epi8(V, Zero));
      Hi = _mm_add_epi16(Hi, _mm_unpackhi_epi8(V, Zero));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Acc + I), Lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Acc + I + 8), Hi);
  }
  SumBytes_From(Rows, NRows, I, Count, Acc);
}

// One block per step: the counters of its columns widened to 32-bit lanes (b, g, r, a) and
// added, then (sum + N div 2) * M shr 32 with M = Ceil(2^32 / N), which is the exact quotient
// while N < 4096: with V = sum + N div 2 <= 256 N, V M / 2^32 exceeds V / N by less than
// V / 2^32 < 1 / N, and V / N is a whole number or at least 1 / N above one.
void AverageBlocks_SSE2(const uint16_t* Acc, const int32_t* Columns, int32_t Count, uint32_t Rows, TColor32* Out) {
  const __m128i Zero = _mm_setzero_si128();
  uint32_t LastN = 0;
  __m128i M = Zero, Half = Zero;
  for (int32_t I = 0; I < Count; ++I) {
    const int32_t X0 = Columns[I], X1 = Columns[I + 1];
    __m128i S = Zero;
    for (int32_t X = X0; X < X1; ++X)
      S = _mm_add_epi32(S, _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(Acc + X * 4)), Zero));
    const uint32_t N = static_cast<uint32_t>(X1 - X0) * Rows;
    if (N != LastN) {
      LastN = N;
      M = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(((uint64_t(1) << 32) + N - 1) / N)));
      Half = _mm_set1_epi32(static_cast<int32_t>(N / 2));
    }
    S = _mm_add_epi32(S, Half);
    const __m128i Q02 = _mm_srli_epi64(_mm_mul_epu32(S, M), 32);
    const __m128i Q13 = _mm_mul_epu32(_mm_srli_epi64(S, 32), M);
    const __m128i Q = _mm_or_si128(Q02, _mm_and_si128(Q13, _mm_set_epi32(-1, 0, -1, 0)));
    const __m128i Words = _mm_packs_epi32(Q, Q);
    Out[I] = static_cast<TColor32>(_mm_cvtsi128_si32(_mm_packus_epi16(Words, Words)));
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
}

}  // namespace pix32
