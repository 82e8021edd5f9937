// The vertical pass of the kernel resample at any register width: the 32-bit sums B, G, R, A
// of every column over the rows of one cluster (TSumRows, TSumRowsTwo), V::Pixels columns per
// step, V being TVec256 or TVec512. The AVX2 and AVX-512 files compile it once each; the
// columns that do not fill a step go to the scalar tails. The including file provides the
// intrinsics and names its instruction set's namespace (PIX32_ISA_NS), so that each set
// compiles its own copy and the linker cannot hand one set's code to the other.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "Pix32_KernelResample.h"
#include "Pix32_KernelRowPairs.h"
#include "Pix32_Vec256.h"

#ifndef PIX32_ISA_NS
#error "Pix32_KernelRowsWide.h belongs to an instruction-set file, which defines PIX32_ISA_NS"
#endif

namespace pix32::PIX32_ISA_NS {
namespace {

// With many rows in flight the hardware prefetch loses track of the streams: each step asks
// for the cache line 1 KiB ahead in every row it reads.
inline void PrefetchAhead(const TColor32* Row) { _mm_prefetch(reinterpret_cast<const char*>(Row + 256), _MM_HINT_T0); }

// ---------------------------------------------------------------------------------------
// Opaque and premultiplied: per pixel E.c += c * W and E.A += a * W; with SkipTransparent
// (straight alpha) only where a <> 0. Two rows at a time: their words are interleaved and
// pmaddwd forms c0 * W0 + c1 * W1 in one 32-bit lane (c <= 255, |W| <= 32767).

// The word pairs (c0, c1) of one step's pixels of two rows, in the order the multiply steps
// leave them: the pixels of 128-bit lane j of S0 are 2j and of S1 2j + 1 within the first half
// of the step, S2 and S3 the same for the second half.
template <class V>
struct TWordSums {
  typename V::TReg S0, S1, S2, S3;
};

template <class V, bool SkipTransparent, bool Prefetch = true>
inline TWordSums<V> WordPairs(const TColor32* Row0, const TColor32* Row1) {
  constexpr int32_t Half = V::Pixels / 2;
  if (Prefetch) PrefetchAhead(Row0), PrefetchAhead(Row1);
  const auto A0 = V::template PixelWords<SkipTransparent>(Row0);
  const auto B0 = V::template PixelWords<SkipTransparent>(Row1);
  const auto A1 = V::template PixelWords<SkipTransparent>(Row0 + Half);
  const auto B1 = V::template PixelWords<SkipTransparent>(Row1 + Half);
  return {V::UnpackLo16(A0, B0), V::UnpackHi16(A0, B0), V::UnpackLo16(A1, B1), V::UnpackHi16(A1, B1)};
}

template <class V>
inline void AddWordPairs(TWordSums<V>& Sums, const TWordSums<V>& U, uint32_t Packed) {
  const auto W = V::Set1(static_cast<int32_t>(Packed));
  Sums.S0 = V::Add32(Sums.S0, V::MulAdd16(U.S0, W));
  Sums.S1 = V::Add32(Sums.S1, V::MulAdd16(U.S1, W));
  Sums.S2 = V::Add32(Sums.S2, V::MulAdd16(U.S2, W));
  Sums.S3 = V::Add32(Sums.S3, V::MulAdd16(U.S3, W));
}

// The registers go by value: a sum that passes through memory would keep the loops' sums out
// of registers wherever the compiler does not inline the store.
template <class V, class TReg = typename V::TReg>
inline void StoreWordSums(int32_t* RowSums, TReg S0, TReg S1, TReg S2, TReg S3) {
  V::StoreLanes(RowSums, S0, S1);
  V::StoreLanes(RowSums + V::Pixels * 2, S2, S3);
}

// One destination row. Only the 256-bit form prefetches here (half a cache line of each row
// per step): the 512-bit one ran up to a quarter slower with it (KernelRows_bench). The two-row
// forms prefetch at both widths.
template <class V, bool SkipTransparent>
void SumRowsUnweighted(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                       int32_t* RowSums) {
  constexpr bool Prefetch = V::Pixels < 16;
  int32_t X = 0;
  for (; X + V::Pixels <= Count; X += V::Pixels) {
    TWordSums<V> S{V::Zero(), V::Zero(), V::Zero(), V::Zero()};
    int32_t K = 0;
    for (; K + 2 <= NRows; K += 2)
      AddWordPairs<V>(S, WordPairs<V, SkipTransparent, Prefetch>(Rows[K] + X, Rows[K + 1] + X),
                      TRowPairs::PackedPair(Weights[K], Weights[K + 1]));
    // The last row of an odd count pairs with itself at weight 0, as in TRowPairs.
    if (K < NRows)
      AddWordPairs<V>(S, WordPairs<V, SkipTransparent, Prefetch>(Rows[K] + X, Rows[K] + X),
                      TRowPairs::PackedPair(Weights[K], 0));
    StoreWordSums<V>(RowSums + X * 4, S.S0, S.S1, S.S2, S.S3);
  }
  if (SkipTransparent)
    SumRowsOpaque_From(Rows, Weights, NRows, X, Count, RowSums);
  else
    SumRowsPremultiplied_From(Rows, Weights, NRows, X, Count, RowSums);
}

// Two destination rows (see TSumRowsTwo): the word pairs of each pair of rows formed once and
// multiply-added with the weights of each destination row the pair counts for.
template <class V, bool SkipTransparent>
void SumRowsUnweightedTwo(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1, int32_t NRows,
                          int32_t First1, int32_t Last0, int32_t Count, int32_t* RowSums0, int32_t* RowSums1) {
  const TRowPairs R(Rows, NRows, First1, Last0);
  if (!R.Fits) {
    SumRowsUnweighted<V, SkipTransparent>(Rows, Weights0, NRows, Count, RowSums0);
    return SumRowsUnweighted<V, SkipTransparent>(Rows, Weights1, NRows, Count, RowSums1);
  }
  uint32_t W0[TRowPairs::Most], W1[TRowPairs::Most];
  for (int32_t P = 0; P < R.Pairs; ++P)
    W0[P] = TRowPairs::Packed(Weights0, NRows, P), W1[P] = TRowPairs::Packed(Weights1, NRows, P);
  int32_t X = 0;
  for (; X + V::Pixels <= Count; X += V::Pixels) {
    TWordSums<V> S{V::Zero(), V::Zero(), V::Zero(), V::Zero()}, T = S;
    auto Words = [&](int32_t P) { return WordPairs<V, SkipTransparent>(R.Rows[P * 2] + X, R.Rows[P * 2 + 1] + X); };
    int32_t P = 0;
    for (; P < R.Only0; ++P) AddWordPairs<V>(S, Words(P), W0[P]);
    for (; P < R.Both; ++P) {
      const TWordSums<V> U = Words(P);
      AddWordPairs<V>(S, U, W0[P]);
      AddWordPairs<V>(T, U, W1[P]);
    }
    for (; P < R.Pairs; ++P) AddWordPairs<V>(T, Words(P), W1[P]);
    StoreWordSums<V>(RowSums0 + X * 4, S.S0, S.S1, S.S2, S.S3);
    StoreWordSums<V>(RowSums1 + X * 4, T.S0, T.S1, T.S2, T.S3);
  }
  const auto Tail = SkipTransparent ? &SumRowsOpaque_From : &SumRowsPremultiplied_From;
  Tail(Rows, Weights0, NRows, X, Count, RowSums0);
  Tail(Rows, Weights1, NRows, X, Count, RowSums1);
}

// ---------------------------------------------------------------------------------------
// The planar form of the other kernels: the sums of one step's pixels in one register per
// channel, lane i for pixel i.
template <class V>
struct TPlanarSums {
  typename V::TReg B, G, R, A;
};

// Stored in column order [B G R A] per pixel: within each 128-bit lane j the unpacks give
// pixels 4j, 4j + 1, 4j + 2 and 4j + 3 in P0 .. P3, which StoreLanes puts in order.
// The registers go by value, as in StoreWordSums.
template <class V, class TReg = typename V::TReg>
inline void StorePlanar(int32_t* RowSums, TReg B, TReg G, TReg R, TReg A) {
  const TReg BG0 = V::UnpackLo32(B, G), BG1 = V::UnpackHi32(B, G);
  const TReg RA0 = V::UnpackLo32(R, A), RA1 = V::UnpackHi32(R, A);
  V::StoreLanes(RowSums, V::UnpackLo64(BG0, RA0), V::UnpackHi64(BG0, RA0), V::UnpackLo64(BG1, RA1),
                V::UnpackHi64(BG1, RA1));
}

// Alpha-weighted: E.c += (c * a * W) div 4 truncated towards 0, and E.A += a * W. With
// m = a * |W| (pmaddwd; m < 2^23) each colour product c * m is exact in 32 bits (< 2^31), and
// c * a * W is c * m for W >= 0 and -(c * m) for W < 0. Truncating towards 0 floors the
// magnitude, so the term is (c * m) shr 2 added for W >= 0 and subtracted for W < 0, and the
// alpha term is m added or subtracted alike: the sign of a row's weight picks the add or the
// subtract, and no term needs the correction of a signed quotient. TChannels takes one row's
// pixels of a step apart once, for as many destination rows as use it.
template <class V>
struct TChannels {
  typename V::TReg Alpha, B, G, R;
  TChannels() = default;
  explicit TChannels(const TColor32* P) {
    PrefetchAhead(P);
    const auto Pixels = V::Load(P);
    // Bytes 1 and 2 of each pixel to the low byte of its lane, the others cleared.
    const auto Green = V::EveryLane(int32_t(0x80808001), int32_t(0x80808005), int32_t(0x80808009), int32_t(0x8080800D));
    const auto Red = V::EveryLane(int32_t(0x80808002), int32_t(0x80808006), int32_t(0x8080800A), int32_t(0x8080800E));
    Alpha = V::template Srli32<24>(Pixels);
    B = V::And(Pixels, V::Set1(0xFF));
    G = V::ShuffleBytes(Pixels, Green);
    R = V::ShuffleBytes(Pixels, Red);
  }
};

// Weight is |W| of the row and Negative its sign. With Short every |W| of the call is at most
// 128 (ShortWeights): then m = a * |W| <= 32640 fits the low word of its lane, whose high word
// is 0 as the channel's is, and pmaddwd gives c * m at less cost than the 32-bit multiply
// (2 to 5% of a whole 4x reduction on the processor measured, bench/README.md).
template <class V, bool Negative, bool Short>
inline void AddWeighted(TPlanarSums<V>& Sums, const TChannels<V>& C, int32_t Weight) {
  using TReg = typename V::TReg;
  const TReg M = V::MulAdd16(C.Alpha, V::Set1(Weight));
  auto Add = [](TReg Sum, TReg Term) { return Negative ? V::Sub32(Sum, Term) : V::Add32(Sum, Term); };
  auto Product = [M](TReg Channel) { return Short ? V::MulAdd16(Channel, M) : V::MulLo32(Channel, M); };
  Sums.B = Add(Sums.B, V::template Srli32<2>(Product(C.B)));
  Sums.G = Add(Sums.G, V::template Srli32<2>(Product(C.G)));
  Sums.R = Add(Sums.R, V::template Srli32<2>(Product(C.R)));
  Sums.A = Add(Sums.A, M);
}

inline bool ShortWeights(const int32_t* Weights, int32_t NRows) {
  for (int32_t K = 0; K < NRows; ++K)
    if (Weights[K] < -128 || Weights[K] > 128) return false;
  return true;
}

// One row of weight W over Steps steps of pixels: C[j] are its channels and Sums[j] the sums
// of step j. The sign is tested once for all steps.
template <class V, int32_t Steps, bool Short>
inline void AddWeightedSteps(TPlanarSums<V>* Sums, const TChannels<V>* C, int32_t Weight) {
  if (Weight < 0) {
#pragma GCC unroll 2
    for (int32_t J = 0; J < Steps; ++J) AddWeighted<V, true, Short>(Sums[J], C[J], -Weight);
  } else {
#pragma GCC unroll 2
    for (int32_t J = 0; J < Steps; ++J) AddWeighted<V, false, Short>(Sums[J], C[J], Weight);
  }
}

template <class V, int32_t Steps>
struct TStepChannels {
  TChannels<V> C[Steps];
  TStepChannels(const TColor32* Row) {
#pragma GCC unroll 2
    for (int32_t J = 0; J < Steps; ++J) C[J] = TChannels<V>(Row + J * V::Pixels);
  }
};

// The sums stored with the colours of entries whose alpha sum is 0 cleared, as the horizontal
// pass leaves such entries out (see WeightedClearsEmpty); with weights of one sign no such entry
// has colour anyway. ClearWithoutAlpha does the same for the columns From .. Count - 1 of the
// scalar tails.
template <class V>
inline void StoreWeighted(int32_t* RowSums, const TPlanarSums<V>& S) {
  StorePlanar<V>(RowSums, V::KeepNonZero(S.A, S.B), V::KeepNonZero(S.A, S.G), V::KeepNonZero(S.A, S.R), S.A);
}

template <class V, int32_t Steps>
inline void StoreWeightedSteps(int32_t* RowSums, const TPlanarSums<V>* S) {
#pragma GCC unroll 2
  for (int32_t J = 0; J < Steps; ++J) StoreWeighted<V>(RowSums + J * V::Pixels * 4, S[J]);
}

inline void ClearWithoutAlpha(int32_t* RowSums, int32_t From, int32_t Count) {
  for (int32_t* E = RowSums + From * 4; From < Count; ++From, E += 4)
    if (E[3] == 0) E[0] = E[1] = E[2] = 0;
}

// At 512 bits the kernels below take two steps at a time (the registers hold the sums of
// both), so that each row's pointer, weight and sign test serve twice the pixels; at 256 bits
// two steps would take all 16 registers for sums.
template <class V>
constexpr int32_t WeightedSteps = V::Pixels == 16 ? 2 : 1;

template <class V, int32_t Steps, bool Short>
[[gnu::always_inline]] inline void SumWeightedSteps(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows,
                                                    int32_t X, int32_t* RowSums) {
  TPlanarSums<V> S[Steps];
#pragma GCC unroll 2
  for (TPlanarSums<V>& Sums : S) Sums = {V::Zero(), V::Zero(), V::Zero(), V::Zero()};
  for (int32_t K = 0; K < NRows; ++K)
    AddWeightedSteps<V, Steps, Short>(S, TStepChannels<V, Steps>(Rows[K] + X).C, Weights[K]);
  StoreWeightedSteps<V, Steps>(RowSums + X * 4, S);
}

template <class V, bool Short>
void SumRowsWeightedOf(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                       int32_t* RowSums) {
  constexpr int32_t Steps = WeightedSteps<V>;
  int32_t X = 0;
  for (; X + Steps * V::Pixels <= Count; X += Steps * V::Pixels)
    SumWeightedSteps<V, Steps, Short>(Rows, Weights, NRows, X, RowSums);
  for (; X + V::Pixels <= Count; X += V::Pixels) SumWeightedSteps<V, 1, Short>(Rows, Weights, NRows, X, RowSums);
  SumRowsWeighted_From(Rows, Weights, NRows, X, Count, RowSums);
  ClearWithoutAlpha(RowSums, X, Count);
}

template <class V>
void SumRowsWeighted(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                     int32_t* RowSums) {
  if (ShortWeights(Weights, NRows))
    SumRowsWeightedOf<V, true>(Rows, Weights, NRows, Count, RowSums);
  else
    SumRowsWeightedOf<V, false>(Rows, Weights, NRows, Count, RowSums);
}

// Two destination rows (see TSumRowsTwo): the channels of a row are taken out once, each
// destination row forms its own m = a * |W|.
template <class V, int32_t Steps, bool Short>
[[gnu::always_inline]] inline void SumWeightedTwoSteps(const TColor32* const* Rows, const int32_t* Weights0,
                                                       const int32_t* Weights1, int32_t NRows, int32_t Only0,
                                                       int32_t Last0, int32_t X, int32_t* RowSums0, int32_t* RowSums1) {
  TPlanarSums<V> S[Steps], T[Steps];
#pragma GCC unroll 2
  for (int32_t J = 0; J < Steps; ++J) S[J] = T[J] = {V::Zero(), V::Zero(), V::Zero(), V::Zero()};
  int32_t K = 0;
  for (; K < Only0; ++K) AddWeightedSteps<V, Steps, Short>(S, TStepChannels<V, Steps>(Rows[K] + X).C, Weights0[K]);
  for (; K < Last0; ++K) {
    const TStepChannels<V, Steps> C(Rows[K] + X);
    AddWeightedSteps<V, Steps, Short>(S, C.C, Weights0[K]);
    AddWeightedSteps<V, Steps, Short>(T, C.C, Weights1[K]);
  }
  for (; K < NRows; ++K) AddWeightedSteps<V, Steps, Short>(T, TStepChannels<V, Steps>(Rows[K] + X).C, Weights1[K]);
  StoreWeightedSteps<V, Steps>(RowSums0 + X * 4, S);
  StoreWeightedSteps<V, Steps>(RowSums1 + X * 4, T);
}

template <class V, bool Short>
void SumRowsWeightedTwoOf(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1, int32_t NRows,
                          int32_t First1, int32_t Last0, int32_t Count, int32_t* RowSums0, int32_t* RowSums1) {
  constexpr int32_t Steps = WeightedSteps<V>;
  const int32_t Only0 = std::min(First1, Last0);
  int32_t X = 0;
  for (; X + Steps * V::Pixels <= Count; X += Steps * V::Pixels)
    SumWeightedTwoSteps<V, Steps, Short>(Rows, Weights0, Weights1, NRows, Only0, Last0, X, RowSums0, RowSums1);
  for (; X + V::Pixels <= Count; X += V::Pixels)
    SumWeightedTwoSteps<V, 1, Short>(Rows, Weights0, Weights1, NRows, Only0, Last0, X, RowSums0, RowSums1);
  SumRowsWeighted_From(Rows, Weights0, NRows, X, Count, RowSums0);
  SumRowsWeighted_From(Rows, Weights1, NRows, X, Count, RowSums1);
  ClearWithoutAlpha(RowSums0, X, Count);
  ClearWithoutAlpha(RowSums1, X, Count);
}

template <class V>
void SumRowsWeightedTwo(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1, int32_t NRows,
                        int32_t First1, int32_t Last0, int32_t Count, int32_t* RowSums0, int32_t* RowSums1) {
  if (ShortWeights(Weights0, NRows) && ShortWeights(Weights1, NRows))
    SumRowsWeightedTwoOf<V, true>(Rows, Weights0, Weights1, NRows, First1, Last0, Count, RowSums0, RowSums1);
  else
    SumRowsWeightedTwoOf<V, false>(Rows, Weights0, Weights1, NRows, First1, Last0, Count, RowSums0, RowSums1);
}

// ---------------------------------------------------------------------------------------
// Rows whose weights W are multiples of 4 (at most 256): the colour term (c * a * W) shr 2 is
// c * m with m = a * (W shr 2) <= 16320, and the alpha term a * W, so two rows share one
// pmaddwd. Masks and shifts split the pixels of both rows into the word pairs (b0, b1),
// (g0, g1), (r0, r1) and (a0, a1) of each pixel, in one register per channel; (a0, a1) times
// (q0, q1) gives the multipliers (m0, m1). Pixels of alpha 0 get m = 0 and add nothing.

// The word pairs of one step's pixels of two rows, one register per channel.
template <class V>
inline TPlanarSums<V> QuarterWords(const TColor32* Row0, const TColor32* Row1) {
  const auto LowBytes = V::Set1(0x00FF00FF);
  const auto P0 = V::Load(Row0), P1 = V::Load(Row1);
  const auto BR0 = V::And(P0, LowBytes), BR1 = V::And(P1, LowBytes);            // (b, r)
  const auto GA0 = V::template Srli16<8>(P0), GA1 = V::template Srli16<8>(P1);  // (g, a)
  return {V::BlendOddWords(BR0, V::template Slli32<16>(BR1)), V::BlendOddWords(GA0, V::template Slli32<16>(GA1)),
          V::BlendOddWords(V::template Srli32<16>(BR0), BR1), V::BlendOddWords(V::template Srli32<16>(GA0), GA1)};
}

// The multipliers of one pair of rows: the quarters (q0, q1) and the weights (W0, W1) as the
// words of a 32-bit lane, from the packed weights (TRowPairs::Packed). Each weight is a multiple
// of 4 in 0 .. 256, so its quarter stays within its own word. Kept in memory, each is one
// broadcast load where the loops use it.
struct TQuarterPair {
  int32_t Q, W;
  static TQuarterPair Of(uint32_t Packed) { return {static_cast<int32_t>(Packed >> 2), static_cast<int32_t>(Packed)}; }
};

template <class V>
inline void AddQuarterWords(TPlanarSums<V>& S, const TPlanarSums<V>& Words, const TQuarterPair& M) {
  const auto C = V::MulLo16(Words.A, V::Set1(M.Q));
  S.B = V::Add32(S.B, V::MulAdd16(Words.B, C));
  S.G = V::Add32(S.G, V::MulAdd16(Words.G, C));
  S.R = V::Add32(S.R, V::MulAdd16(Words.R, C));
  S.A = V::Add32(S.A, V::MulAdd16(Words.A, V::Set1(M.W)));
}

// The same word pairs give the premultiplied sums c0 * W0 + c1 * W1 of every channel, for any
// 16-bit weights (no alpha test: the opaque sums of a source without alpha 0 too).
struct TWeightPair {
  int32_t W;
  static TWeightPair Of(uint32_t Packed) { return {static_cast<int32_t>(Packed)}; }
};

template <class V>
inline void AddQuarterWords(TPlanarSums<V>& S, const TPlanarSums<V>& Words, const TWeightPair& M) {
  const auto W = V::Set1(M.W);
  S.B = V::Add32(S.B, V::MulAdd16(Words.B, W));
  S.G = V::Add32(S.G, V::MulAdd16(Words.G, W));
  S.R = V::Add32(S.R, V::MulAdd16(Words.R, W));
  S.A = V::Add32(S.A, V::MulAdd16(Words.A, W));
}

// Premultiplied sums of quarter weights over four: c0 * q0 + c1 * q1 in every channel.
struct TQuarterOnly {
  int32_t Q;
  static TQuarterOnly Of(uint32_t Packed) { return {static_cast<int32_t>(Packed >> 2)}; }
};

template <class V>
inline void AddQuarterWords(TPlanarSums<V>& S, const TPlanarSums<V>& Words, const TQuarterOnly& M) {
  AddQuarterWords<V>(S, Words, TWeightPair{M.Q});
}

// Where the word-pair kernels put their sums: the columns' interleaved sums (TSumRows), or
// planes of Stride entries (TSumRowsPlanes). The AVX2 form left the planar stores as calls,
// which took each step's sums through memory (8.9 M instructions against 6.4 M for the vertical
// pass of a 3000-column enlargement, under callgrind), so there they are always inlined; the
// AVX-512 form inlines them anyway and ran a few percent slower with the attribute. Tail sums
// the columns From .. Count - 1 with the scalar kernel (SumRowsWeighted_From or
// SumRowsPremultiplied_From).
#if defined(__AVX512F__)
#define PIX32_SINK_STORE
#else
#define PIX32_SINK_STORE [[gnu::always_inline]]
#endif
template <class V>
struct TColumnSink {
  int32_t* Sums;
  PIX32_SINK_STORE void Store(int32_t X, const TPlanarSums<V>& S) const {
    StorePlanar<V>(Sums + X * 4, S.B, S.G, S.R, S.A);
  }
  // The sink of the columns from X on, for the kernels of register type W.
  template <class W>
  TColumnSink<W> At(int32_t X) const {
    return {Sums + X * 4};
  }
  template <class TTail>
  void Tail(TTail From, const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t X,
            int32_t Count) const {
    From(Rows, Weights, NRows, X, Count, Sums);
  }
};

// The scalar sums of columns X .. Count - 1 (TSumRows's From forms), sixteen columns at a time
// through a buffer with the rows moved to the first of them, handed to Put(channel, column,
// sum). No standard container here: its members would be code of this instruction set that
// other objects define too (see scripts/check-isa-symbols.sh).
template <class TTail, class TPut>
void SumTailInBlocks(TTail From, const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t X,
                     int32_t Count, const TPut& Put) {
  constexpr int32_t Block = 16;
  const TColor32* Local[TRowPairs::Most * 2];
  const TColor32** Moved = NRows > TRowPairs::Most * 2 ? new const TColor32*[static_cast<size_t>(NRows)] : Local;
  int32_t Sums[Block * 4];
  for (; X < Count; X += Block) {
    const int32_t N = std::min(Block, Count - X);
    for (int32_t K = 0; K < NRows; ++K) Moved[K] = Rows[K] + X;
    From(Moved, Weights, NRows, 0, N, Sums);
    for (int32_t I = 0; I < N; ++I)
      for (int32_t C = 0; C < 4; ++C) Put(C, X + I, Sums[I * 4 + C]);
  }
  if (Moved != Local) delete[] Moved;
}

// Planes of Stride entries (TSumRowsPlanes), or of words (TSumRowsWords: the sums of
// TQuarterOnly, a quarter of the premultiplied sums the scalar tail gives).
template <class V, class TEntry>
struct TPlaneSink {
  static constexpr int32_t Scale = std::is_same_v<TEntry, int16_t> ? 4 : 1;
  TEntry* Planes;
  int32_t Stride;
  static void StoreEntries(int32_t* P, typename V::TReg S) { V::Store(P, S); }
  static void StoreEntries(int16_t* P, typename V::TReg S) { V::StoreWords(P, S); }
  PIX32_SINK_STORE void Store(int32_t X, const TPlanarSums<V>& S) const {
    StoreEntries(Planes + X, S.B);
    StoreEntries(Planes + Stride + X, S.G);
    StoreEntries(Planes + Stride * 2 + X, S.R);
    StoreEntries(Planes + Stride * 3 + X, S.A);
  }
  template <class W>
  TPlaneSink<W, TEntry> At(int32_t X) const {
    return {Planes + X, Stride};
  }
  template <class TTail>
  void Tail(TTail From, const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t X,
            int32_t Count) const {
    SumTailInBlocks(From, Rows, Weights, NRows, X, Count, [this](int32_t C, int32_t At, int32_t Sum) {
      Planes[Stride * C + At] = static_cast<TEntry>(Sum / Scale);
    });
  }
};

#undef PIX32_SINK_STORE

// The scalar kernel of the columns the vector steps leave: the alpha-weighted one for quarter
// weights, the premultiplied one for the others.
template <class TMul>
constexpr auto WordPairTail() {
  if constexpr (std::is_same_v<TMul, TQuarterPair>)
    return &SumRowsWeighted_From;
  else
    return &SumRowsPremultiplied_From;
}

template <class V, class TMul, class TSink>
void SumRowsWordPairs(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                      const TSink& Sink) {
  const TRowPairs R(Rows, NRows, NRows, NRows);
  if (!R.Fits) return Sink.Tail(WordPairTail<TMul>(), Rows, Weights, NRows, 0, Count);
  TMul W[TRowPairs::Most];
  for (int32_t P = 0; P < R.Pairs; ++P) W[P] = TMul::Of(TRowPairs::Packed(Weights, NRows, P));
  // Sixteen pixels (one cache line of each row, in Regs registers) per step, then the
  // registers that are left.
  constexpr int32_t Regs = 16 / V::Pixels;
  int32_t X = 0;
  for (; X + 16 <= Count; X += 16) {
    // Unrolled, so that the sums stay in registers.
    TPlanarSums<V> S[Regs];
#pragma GCC unroll 2
    for (TPlanarSums<V>& Sums : S) Sums = {V::Zero(), V::Zero(), V::Zero(), V::Zero()};
    for (int32_t P = 0; P < R.Pairs; ++P) {
      const TColor32* Row0 = R.Rows[P * 2] + X;
      const TColor32* Row1 = R.Rows[P * 2 + 1] + X;
      PrefetchAhead(Row0);
      PrefetchAhead(Row1);
#pragma GCC unroll 2
      for (int32_t J = 0; J < Regs; ++J)
        AddQuarterWords<V>(S[J], QuarterWords<V>(Row0 + J * V::Pixels, Row1 + J * V::Pixels), W[P]);
    }
#pragma GCC unroll 2
    for (int32_t J = 0; J < Regs; ++J) Sink.Store(X + J * V::Pixels, S[J]);
  }
  for (; X + V::Pixels <= Count; X += V::Pixels) {
    TPlanarSums<V> S{V::Zero(), V::Zero(), V::Zero(), V::Zero()};
    for (int32_t P = 0; P < R.Pairs; ++P)
      AddQuarterWords<V>(S, QuarterWords<V>(R.Rows[P * 2] + X, R.Rows[P * 2 + 1] + X), W[P]);
    Sink.Store(X, S);
  }
  if constexpr (V::Pixels > TVec256::Pixels) {
    // Eight columns or more left: the 256-bit steps, then the scalar tail.
    if (X + TVec256::Pixels <= Count) {
      const TColor32* Moved[TRowPairs::Most * 2];
      for (int32_t K = 0; K < NRows; ++K) Moved[K] = Rows[K] + X;
      return SumRowsWordPairs<TVec256, TMul>(Moved, Weights, NRows, Count - X, Sink.template At<TVec256>(X));
    }
  }
  Sink.Tail(WordPairTail<TMul>(), Rows, Weights, NRows, X, Count);
}

template <class V>
void SumRowsQuarter(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                    int32_t* RowSums) {
  SumRowsWordPairs<V, TQuarterPair>(Rows, Weights, NRows, Count, TColumnSink<V>{RowSums});
}

// TSumRowsPlanes (TEntry int32_t) and TSumRowsWords (int16_t).
template <class V, class TMul, class TEntry>
void SumRowsWordPairsPlanes(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                            TEntry* Planes, int32_t Stride) {
  SumRowsWordPairs<V, TMul>(Rows, Weights, NRows, Count, TPlaneSink<V, TEntry>{Planes, Stride});
}

// Two destination rows (see TSumRowsTwo): the word pairs of two rows are formed once and
// multiply-added with the weights of each destination row the pair counts for.
template <class V, class TMul, class TSink>
void SumRowsWordPairsTwo(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1, int32_t NRows,
                         int32_t First1, int32_t Last0, int32_t Count, const TSink& Sink0, const TSink& Sink1) {
  const TRowPairs R(Rows, NRows, First1, Last0);
  if (!R.Fits) {
    SumRowsWordPairs<V, TMul>(Rows, Weights0, NRows, Count, Sink0);
    return SumRowsWordPairs<V, TMul>(Rows, Weights1, NRows, Count, Sink1);
  }
  TMul W0[TRowPairs::Most], W1[TRowPairs::Most];
  for (int32_t P = 0; P < R.Pairs; ++P) {
    W0[P] = TMul::Of(TRowPairs::Packed(Weights0, NRows, P));
    W1[P] = TMul::Of(TRowPairs::Packed(Weights1, NRows, P));
  }
  int32_t X = 0;
  for (; X + V::Pixels <= Count; X += V::Pixels) {
    TPlanarSums<V> S{V::Zero(), V::Zero(), V::Zero(), V::Zero()}, T = S;
    auto Words = [&](int32_t P) {
      const TColor32* Row0 = R.Rows[P * 2] + X;
      const TColor32* Row1 = R.Rows[P * 2 + 1] + X;
      PrefetchAhead(Row0);
      PrefetchAhead(Row1);
      return QuarterWords<V>(Row0, Row1);
    };
    int32_t P = 0;
    for (; P < R.Only0; ++P) AddQuarterWords<V>(S, Words(P), W0[P]);
    for (; P < R.Both; ++P) {
      const TPlanarSums<V> U = Words(P);
      AddQuarterWords<V>(S, U, W0[P]);
      AddQuarterWords<V>(T, U, W1[P]);
    }
    for (; P < R.Pairs; ++P) AddQuarterWords<V>(T, Words(P), W1[P]);
    Sink0.Store(X, S);
    Sink1.Store(X, T);
  }
  if constexpr (V::Pixels > TVec256::Pixels) {
    if (X + TVec256::Pixels <= Count) {
      const TColor32* Moved[TRowPairs::Most * 2];
      for (int32_t K = 0; K < NRows; ++K) Moved[K] = Rows[K] + X;
      return SumRowsWordPairsTwo<TVec256, TMul>(Moved, Weights0, Weights1, NRows, First1, Last0, Count - X,
                                                Sink0.template At<TVec256>(X), Sink1.template At<TVec256>(X));
    }
  }
  Sink0.Tail(WordPairTail<TMul>(), Rows, Weights0, NRows, X, Count);
  Sink1.Tail(WordPairTail<TMul>(), Rows, Weights1, NRows, X, Count);
}

template <class V>
void SumRowsQuarterTwo(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1, int32_t NRows,
                       int32_t First1, int32_t Last0, int32_t Count, int32_t* RowSums0, int32_t* RowSums1) {
  SumRowsWordPairsTwo<V, TQuarterPair>(Rows, Weights0, Weights1, NRows, First1, Last0, Count, TColumnSink<V>{RowSums0},
                                       TColumnSink<V>{RowSums1});
}

template <class V, class TMul, class TEntry>
void SumRowsWordPairsTwoPlanes(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1,
                               int32_t NRows, int32_t First1, int32_t Last0, int32_t Count, TEntry* Planes0,
                               TEntry* Planes1, int32_t Stride) {
  SumRowsWordPairsTwo<V, TMul>(Rows, Weights0, Weights1, NRows, First1, Last0, Count,
                               TPlaneSink<V, TEntry>{Planes0, Stride}, TPlaneSink<V, TEntry>{Planes1, Stride});
}

// The vertical-pass members of K at V's width.
template <class V>
void BindRowKernels(TKernelRowKernels& K) {
  K.SumRowsOpaque = &SumRowsUnweighted<V, true>;
  K.SumRowsWeighted = &SumRowsWeighted<V>;
  K.SumRowsPremultiplied = &SumRowsUnweighted<V, false>;
  K.SumRowsQuarter = &SumRowsQuarter<V>;
  K.SumRowsOpaqueTwo = &SumRowsUnweightedTwo<V, true>;
  K.SumRowsWeightedTwo = &SumRowsWeightedTwo<V>;
  K.SumRowsPremultipliedTwo = &SumRowsUnweightedTwo<V, false>;
  K.SumRowsQuarterTwo = &SumRowsQuarterTwo<V>;
  K.SumRowsPremultipliedPlanes = &SumRowsWordPairsPlanes<V, TWeightPair, int32_t>;
  K.SumRowsQuarterPlanes = &SumRowsWordPairsPlanes<V, TQuarterPair, int32_t>;
  K.SumRowsPremultipliedTwoPlanes = &SumRowsWordPairsTwoPlanes<V, TWeightPair, int32_t>;
  K.SumRowsQuarterTwoPlanes = &SumRowsWordPairsTwoPlanes<V, TQuarterPair, int32_t>;
  K.SumRowsPremultipliedWords = &SumRowsWordPairsPlanes<V, TQuarterOnly, int16_t>;
  K.SumRowsPremultipliedTwoWords = &SumRowsWordPairsTwoPlanes<V, TQuarterOnly, int16_t>;
  K.WeightedClearsEmpty = true;
}

}  // namespace
}  // namespace pix32::PIX32_ISA_NS
