// The horizontal pass of the kernel resample at any register width: the sums of each
// destination pixel over its column entries and their conversion into pixels, V::Pixels per
// step (V being TVec256 or TVec512). The sums of a pair of pixels fill one 256-bit register at
// every width; the wider form joins pairs before the conversion and leaves the pixels that do
// not fill its step to the 256-bit one. The including file provides the intrinsics
// (immintrin.h, or SIMDe's forms of them) and the flags, and names its instruction set's
// namespace (PIX32_ISA_NS); every function here has internal linkage besides.
#pragma once

#include <algorithm>

#include "Pix32_KernelResample.h"
#include "Pix32_Vec256.h"

#ifndef PIX32_ISA_NS
#error "Pix32_KernelColumnsWide.h belongs to an instruction-set file, which defines PIX32_ISA_NS"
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
// R' is the reciprocal of A from the estimate (relative error at most 1.5 * 2^-12: rcpps, or
// the closer rcp14 of the 512-bit registers) after one Newton step (then within 2^-21 of
// 1 / A, roundings included), raised by 2^-20: 1 / A <= R' < (1 + 2^-19) / A even after the
// rounding of the product M * R'. So the product is at least M / A, and it stays below the
// next integer, which lies at least 1 / A above M / A, because M / A * 2^-19 < 1 / A for
// M < 2^19.
template <class V>
inline typename V::TFloat Reciprocal(typename V::TFloat Af) {
  const auto R = V::ReciprocalEstimate(Af);
  const auto Refined = V::Mul(R, V::Sub(V::Set1Float(2.0f), V::Mul(Af, R)));
  return V::Mul(Refined, V::Set1Float(1.0f + 0x1p-20f));
}

// A sum rounded to a channel: (sum + $7FFF) shr 16, the sum first limited to 0 .. $FF0000
// except with scWrap.
// Bounded: the caller knows every sum to lie in 0 .. $FF0000 already, and for scClampPartial
// every colour sum to be at most 255 / 4 of its alpha sum (see TSumPlanes).
template <class V, TSumsConversion Conversion, bool Bounded = false>
inline typename V::TReg Rounded(typename V::TReg Sum) {
  if (Conversion != scWrap && !Bounded) Sum = V::Min32(V::Max32(Sum, V::Zero()), V::Set1(0xFF0000));
  return V::template Srli32<16>(V::Add32(Sum, V::Set1(0x7FFF)));
}

// scClampPartial's colour: min(255, M div A) with M = (sum + 8191 * A) shr 14, A8191 being
// 8191 * A (Times8191) and R the reciprocal of A. Bounded sums need neither limit: the sum is
// not negative, and the alpha sum is below 65536 * A + 32768, so M div A <= 255.5 + 127.5 / A,
// which the packs of the conversion limit to 255 as the minimum does.
template <class V, bool Bounded = false>
inline typename V::TReg Divided(typename V::TReg Sum, typename V::TReg A8191, typename V::TFloat R) {
  if (!Bounded) Sum = V::Max32(Sum, V::Zero());
  const auto Q = V::Truncated(V::Mul(V::ToFloat(V::template Srli32<14>(V::Add32(Sum, A8191))), R));
  return Bounded ? Q : V::Min32(Q, V::Set1(0xFF));
}

template <class V>
inline typename V::TReg Times8191(typename V::TReg A) {
  return V::Sub32(V::template Slli32<13>(A), A);
}

template <TSumsConversion Conversion>
inline __m256i ConvertTwo(__m256i Sums) {
  using V = TVec256;
  const __m256i Byte = V::Set1(0xFF);
  const __m256i T = Rounded<V, Conversion>(Sums);
  const __m256i A = _mm256_shuffle_epi32(T, 0xFF);  // each pixel's alpha in its four lanes
  __m256i Result;
  if (Conversion == scWrap) {
    Result = _mm256_blend_epi32(V::And(T, Byte), Byte, 0x88);
  } else if (Conversion == scClamp) {
    Result = _mm256_blend_epi32(T, Byte, 0x88);
  } else if (Conversion == scPremultiplied) {
    Result = V::Min32(T, A);  // colours limited to the alpha, the alpha lane kept
  } else {
    // A = 0 gives an infinite reciprocal here; those pixels are cleared below.
    Result = _mm256_blend_epi32(Divided<V>(Sums, Times8191<V>(A), Reciprocal<V>(V::ToFloat(A))), A, 0x88);
  }
  return V::KeepNonZero(A, Result);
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

// V::Pixels pixels from their sums in one register per channel, converted channel-wise (the
// steps of ConvertTwo): the packs and a byte shuffle put each pixel's bytes together. Dword m
// of 128-bit lane j holds pixel Lanes * m + j with Transposed (as ConvertPixels leaves them,
// then put in order by PixelOrder), pixel 4 * j + m without. For scClampPartial it returns
// non-zero where some pixel needs ConvertSums (see NeedsScalarDivision).
template <class V, TSumsConversion Conversion, bool Transposed, bool Bounded = false, class TReg = typename V::TReg>
inline uint32_t ConvertChannels(TReg B, TReg G, TReg R, TReg A, TColor32* Out) {
  const TReg Byte = V::Set1(0xFF);
  auto Round = [](TReg Sum) { return Rounded<V, Conversion, Bounded>(Sum); };
  A = Round(A);
  TReg Alpha = Byte;
  if (Conversion == scWrap && !Bounded) {
    B = V::And(Round(B), Byte), G = V::And(Round(G), Byte), R = V::And(Round(R), Byte);
  } else if (Conversion == scWrap || Conversion == scClamp) {
    B = Round(B), G = Round(G), R = Round(R);  // bounded sums round to 0 .. 255
  } else if (Conversion == scPremultiplied) {
    B = V::Min32(Round(B), A), G = V::Min32(Round(G), A), R = V::Min32(Round(R), A);
    Alpha = A;
  } else {
    const TReg A8191 = Times8191<V>(A);
    const typename V::TFloat Rcp = Reciprocal<V>(V::ToFloat(A));
    B = Divided<V, Bounded>(B, A8191, Rcp), G = Divided<V, Bounded>(G, A8191, Rcp);
    R = Divided<V, Bounded>(R, A8191, Rcp);
    Alpha = A;
  }
  // Bytes [B0 B1 B2 B3 G.. R.. A..] of dwords 0 .. 3 in each lane -> [B0 G0 R0 A0 B1 ..]:
  // output dword m takes the bytes m, 4 + m, 8 + m and 12 + m.
  const TReg Interleave = V::EveryLane(0x0C080400, 0x0D090501, 0x0E0A0602, 0x0F0B0703);
  TReg Pixels = V::ShuffleBytes(V::PackUnsigned16(V::PackUnsigned32(B, G), V::PackUnsigned32(R, Alpha)), Interleave);
  // A premultiplied pixel of alpha 0 is 0 already (each colour is limited to the alpha).
  if (Conversion != scPremultiplied) Pixels = V::KeepNonZero(A, Pixels);
  V::Store(Out, Transposed ? V::PixelOrder(Pixels) : Pixels);
  if (Conversion != scClampPartial) return 0;
  return V::Between(A, 0, 4);
}

// V::Pixels pixels from their sums: Qk holds the sums [B G R A] of pixel Lanes * k + j in its
// 128-bit lane j, and the 4 x 4 transpose within the lanes gives B, G, R and A of pixel
// Lanes * m + j in dword m of lane j, one register each, for ConvertChannels.
template <class V, TSumsConversion Conversion, class TReg = typename V::TReg>
inline uint32_t ConvertPixels(TReg Q0, TReg Q1, TReg Q2, TReg Q3, TColor32* Out) {
  const TReg T0 = V::UnpackLo32(Q0, Q1), T1 = V::UnpackHi32(Q0, Q1);
  const TReg T2 = V::UnpackLo32(Q2, Q3), T3 = V::UnpackHi32(Q2, Q3);
  return ConvertChannels<V, Conversion, true>(V::UnpackLo64(T0, T2), V::UnpackHi64(T0, T2), V::UnpackLo64(T1, T3),
                                              V::UnpackHi64(T1, T3), Out);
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
    const __m256i C =
        _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(P1 + 8), reinterpret_cast<const __m128i*>(P0 + 8));
    Sums = _mm256_add_epi32(Sums,
                            _mm256_mullo_epi32(C, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Weights + 16))));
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
  if constexpr (Layout == clWindow)
    return SumWindowPair<FixedL>(RowSums, Offsets, Weights);
  else if constexpr (Layout == clSpan)
    return SumSpanPair<FixedL>(RowSums, Offsets, Weights, L);
  else
    return SumPair<FixedL>(RowSums, Offsets, Weights, L);
}

// The sums of NPairs consecutive pairs, Pair(0) .. Pair(NPairs - 1), in that order.
template <int32_t NPairs>
struct TPairSums {
  __m256i Of[NPairs];
  const __m256i& operator[](int32_t P) const { return Of[P]; }
};

// One call of Pair, unrolled after the compiler has inlined it: eight calls written out were
// left as calls in the 512-bit pass, which cost it a tenth of its speed.
template <int32_t NPairs, class TPair>
inline TPairSums<NPairs> SumPairs(const TPair& Pair) {
  TPairSums<NPairs> S;
#pragma GCC unroll 8
  for (int32_t P = 0; P < NPairs; ++P) S.Of[P] = Pair(P);
  return S;
}

// scClampPartial: the pixels among N (at most NPairs * 2) whose sums lie in Pairs and that need
// ConvertSums (see NeedsScalarDivision), converted again.
template <TSumsConversion Conversion, int32_t NPairs>
inline void RedoFewAlpha(const TPairSums<NPairs>& Pairs, TColor32* Out, int32_t N) {
  if (Conversion != scClampPartial) return;
  alignas(32) int32_t S[NPairs * 8];
  for (int32_t P = 0; P < NPairs; ++P) _mm256_store_si256(reinterpret_cast<__m256i*>(S + P * 8), Pairs[P]);
  for (int32_t J = 0; J < N; ++J)
    if (NeedsScalarDivision(S[J * 4 + 3]))
      Out[J] = ConvertSums(S[J * 4], S[J * 4 + 1], S[J * 4 + 2], S[J * 4 + 3], Conversion);
}

// V::Pixels pixels per step (V::Pixels / 2 pairs, Lanes / 2 of them per register); the rest
// of the row at 256 bits: eight pixels per step, then four (two pairs), then the last pair
// alone. The offsets of a pair take L * 2 entries in a pair table and 2 otherwise, its
// weights L * 8.
template <class V, TSumsConversion Conversion, TColumnLayout Layout, int FixedL>
void SumColumnsWide(const int32_t* RowSums, const int32_t* Offsets, const int32_t* Weights, int32_t L, int32_t Count,
                    TColor32* Out) {
  constexpr int32_t NPairs = V::Pixels / 2, PerRegister = V::Lanes / 2;
  const int32_t OS = Layout == clPairs ? L * 2 : 2;
  auto Pair = [&](int32_t P) { return SumAnyPair<Layout, FixedL>(RowSums, Offsets + OS * P, Weights + L * 8 * P, L); };
  int32_t I = 0;
  for (; I + V::Pixels <= Count; I += V::Pixels, Offsets += OS * NPairs, Weights += L * 8 * NPairs) {
    const TPairSums<NPairs> P = SumPairs<NPairs>(Pair);
    if (ConvertPixels<V, Conversion>(V::FromPairs(&P[0]), V::FromPairs(&P[PerRegister]),
                                     V::FromPairs(&P[PerRegister * 2]), V::FromPairs(&P[PerRegister * 3]),
                                     Out + I) != 0)
      RedoFewAlpha<Conversion>(P, Out + I, V::Pixels);
  }
  if constexpr (V::Pixels > TVec256::Pixels) {
    return SumColumnsWide<TVec256, Conversion, Layout, FixedL>(RowSums, Offsets, Weights, L, Count - I, Out + I);
  } else {
    const __m256i Order = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
    for (; I + 4 <= Count; I += 4, Offsets += OS * 2, Weights += L * 16) {
      const TPairSums<2> P = SumPairs<2>(Pair);
      const __m256i Words =
          _mm256_packus_epi32(ConvertTwo<Conversion>(P[0]), ConvertTwo<Conversion>(P[1]));  // [p0 p2 | p1 p3]
      const __m256i Bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(Words, Words), Order);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), _mm256_castsi256_si128(Bytes));
      RedoFewAlpha<Conversion>(P, Out + I, 4);
    }
    for (; I < Count; I += 2, Offsets += OS, Weights += L * 8) {
      const TPairSums<1> P = SumPairs<1>(Pair);
      const __m256i Words = _mm256_packus_epi32(ConvertTwo<Conversion>(P[0]), _mm256_setzero_si256());
      const __m256i Pixels = _mm256_packus_epi16(Words, Words);
      Out[I] = static_cast<TColor32>(_mm_cvtsi128_si32(_mm256_castsi256_si128(Pixels)));
      if (I + 1 < Count) Out[I + 1] = static_cast<TColor32>(_mm_cvtsi128_si32(_mm256_extracti128_si256(Pixels, 1)));
      RedoFewAlpha<Conversion>(P, Out + I, std::min(2, Count - I));
    }
  }
}

// A TSumColumns kernel of one layout at V's width: the conversion and the length chosen at
// run time, the lengths a layout has most fixed at compile time (enlargements have pair
// clusters and windows of two or three entries, reductions by 2 and 4 spans of four to eight).
template <class V>
struct TColumnPasses {
  template <TSumsConversion Conversion, TColumnLayout Layout>
  static void OfLength(const int32_t* RowSums, const int32_t* Offsets, const int32_t* Weights, int32_t L, int32_t Count,
                       TColor32* Out) {
    if (Layout == clWindow) {
      if (L == 2) return SumColumnsWide<V, Conversion, clWindow, 2>(RowSums, Offsets, Weights, L, Count, Out);
      return SumColumnsWide<V, Conversion, clWindow, 3>(RowSums, Offsets, Weights, L, Count, Out);
    }
    if (Layout == clSpan) {
      switch (L) {
        case 4: return SumColumnsWide<V, Conversion, clSpan, 4>(RowSums, Offsets, Weights, L, Count, Out);
        case 6: return SumColumnsWide<V, Conversion, clSpan, 6>(RowSums, Offsets, Weights, L, Count, Out);
        case 8: return SumColumnsWide<V, Conversion, clSpan, 8>(RowSums, Offsets, Weights, L, Count, Out);
        default: return SumColumnsWide<V, Conversion, clSpan, 0>(RowSums, Offsets, Weights, L, Count, Out);
      }
    }
    switch (L) {
      case 2: return SumColumnsWide<V, Conversion, clPairs, 2>(RowSums, Offsets, Weights, L, Count, Out);
      case 3: return SumColumnsWide<V, Conversion, clPairs, 3>(RowSums, Offsets, Weights, L, Count, Out);
      default: return SumColumnsWide<V, Conversion, clPairs, 0>(RowSums, Offsets, Weights, L, Count, Out);
    }
  }

  template <TColumnLayout Layout>
  static void Of(const int32_t* RowSums, const int32_t* Offsets, const int32_t* Weights, int32_t L, int32_t Count,
                 TSumsConversion Conversion, TColor32* Out) {
    switch (Conversion) {
      case scWrap: return OfLength<scWrap, Layout>(RowSums, Offsets, Weights, L, Count, Out);
      case scClamp: return OfLength<scClamp, Layout>(RowSums, Offsets, Weights, L, Count, Out);
      case scPremultiplied: return OfLength<scPremultiplied, Layout>(RowSums, Offsets, Weights, L, Count, Out);
      default: return OfLength<scClampPartial, Layout>(RowSums, Offsets, Weights, L, Count, Out);
    }
  }
};

// The steps of a plane table (TPlaneTable) over a row of Count pixels: Step(Start, Index,
// Weights, To, N) converts the pixels of one step, reading the Group columns from Start, into
// To, of which the first N are kept. Whole steps go straight into Out, the last one (N < Group)
// through a buffer. The table's pointers are kept in locals: the stores of the pixels would
// otherwise reload them from the table.
template <class V, int L, class TStep>
inline void ForEachPlaneStep(const TPlaneTable& Table, int32_t Count, TColor32* Out, const TStep& Step) {
  constexpr int32_t Group = V::Pixels;
  const int32_t* Index = Table.Index.data();
  const int32_t* Weights = Table.Weights.data();
  const int32_t* Starts = Table.Starts.data();
  alignas(64) TColor32 Last[Group];
  for (int32_t I = 0; I < Count; I += Group, ++Starts, Index += Group, Weights += L * Group) {
    const int32_t N = std::min(Group, Count - I);
    TColor32* To = N == Group ? Out + I : Last;
    Step(*Starts, Index, Weights, To, N);
    if (To == Last) std::copy_n(Last, N, Out + I);
  }
}

// The horizontal pass over planes (TSumPlanes), one step of V::Pixels pixels (lane i for pixel
// i) per step of the table: each entry of each channel is one permute of the Group columns the
// step reads and one 32-bit product, the conversion needs no transpose.
template <class V, TSumsConversion Conversion, bool Bounded, int L>
void SumPlanesWide(const int32_t* Planes, int32_t Stride, const TPlaneTable& Table, int32_t Count, TColor32* Out) {
  using TReg = typename V::TReg;
  constexpr int32_t Group = V::Pixels;
  const TReg One = V::Set1(1), Two = V::Set1(2);
  ForEachPlaneStep<V, L>(
      Table, Count, Out, [&](int32_t Start, const int32_t* Index, const int32_t* Weights, TColor32* To, int32_t N) {
        const int32_t* P = Planes + Start;
        const TReg I0 = V::Load(Index), I1 = V::Add32(I0, One), I2 = V::Add32(I0, Two);
        const TReg W0 = V::Load(Weights), W1 = V::Load(Weights + Group);
        const TReg W2 = L == 3 ? V::Load(Weights + Group * 2) : V::Zero();
        auto Channel = [&](int32_t C) {
          const int32_t* Q = P + static_cast<ptrdiff_t>(Stride) * C;
          TReg S = V::Add32(V::MulLo32(V::Permute32(I0, Q), W0), V::MulLo32(V::Permute32(I1, Q), W1));
          if (L == 3) S = V::Add32(S, V::MulLo32(V::Permute32(I2, Q), W2));
          return S;
        };
        const TReg B = Channel(0), G = Channel(1), R = Channel(2), A = Channel(3);
        if (ConvertChannels<V, Conversion, false, Bounded>(B, G, R, A, To) != 0) {
          alignas(64) int32_t S[4][Group];
          V::Store(S[0], B), V::Store(S[1], G), V::Store(S[2], R), V::Store(S[3], A);
          for (int32_t J = 0; J < N; ++J)
            if (NeedsScalarDivision(S[3][J])) To[J] = ConvertSums(S[0][J], S[1][J], S[2][J], S[3][J], Conversion);
        }
      });
}

template <class V>
struct TPlanePasses {
  template <TSumsConversion Conversion, bool Bounded>
  static void OfLength(const int32_t* Planes, int32_t Stride, const TPlaneTable& Table, int32_t Count, TColor32* Out) {
    if (Table.L == 2) return SumPlanesWide<V, Conversion, Bounded, 2>(Planes, Stride, Table, Count, Out);
    return SumPlanesWide<V, Conversion, Bounded, 3>(Planes, Stride, Table, Count, Out);
  }

  template <TSumsConversion Conversion>
  static void OfBound(const int32_t* Planes, int32_t Stride, const TPlaneTable& Table, int32_t Count, bool Bounded,
                      TColor32* Out) {
    if (Bounded) return OfLength<Conversion, true>(Planes, Stride, Table, Count, Out);
    return OfLength<Conversion, false>(Planes, Stride, Table, Count, Out);
  }

  static void Of(const int32_t* Planes, int32_t Stride, const TPlaneTable& Table, int32_t Count,
                 TSumsConversion Conversion, bool Bounded, TColor32* Out) {
    switch (Conversion) {
      case scWrap: return OfBound<scWrap>(Planes, Stride, Table, Count, Bounded, Out);
      case scClamp: return OfBound<scClamp>(Planes, Stride, Table, Count, Bounded, Out);
      case scPremultiplied: return OfBound<scPremultiplied>(Planes, Stride, Table, Count, Bounded, Out);
      default: return OfBound<scClampPartial>(Planes, Stride, Table, Count, Bounded, Out);
    }
  }
};

// The horizontal pass over planes of words (TSumWords): each step's Group words of a plane
// give, by one byte or word shuffle each, the word pairs of entries (0, 1) and (1, 2) of every
// pixel, which pmaddwd multiplies by (4 * w0, 4 * w1) and (0, 4 * w2).
template <class V, TSumsConversion Conversion, int L>
void SumWordsWide(const int16_t* Planes, int32_t Stride, const TPlaneTable& Table, int32_t Count, TColor32* Out) {
  using TReg = typename V::TReg;
  constexpr int32_t Group = V::Pixels;
  ForEachPlaneStep<V, L>(
      Table, Count, Out, [&](int32_t Start, const int32_t* Index, const int32_t* Weights, TColor32* To, int32_t) {
        const int16_t* P = Planes + Start;
        const TReg S = V::Load(Index);
        const TReg Pairs01 = V::template WordPairIndex<0>(S), Pairs12 = V::template WordPairIndex<1>(S);
        const TReg W01 =
            V::Add32(V::template Slli32<2>(V::Load(Weights)), V::template Slli32<18>(V::Load(Weights + Group)));
        const TReg W12 = L == 3 ? V::template Slli32<18>(V::Load(Weights + Group * 2)) : V::Zero();
        auto Channel = [&](int32_t C) {
          const int16_t* Q = P + static_cast<ptrdiff_t>(Stride) * C;
          const TReg Sum = V::MulAdd16(V::WordPairs(Pairs01, Q), W01);
          return L == 3 ? V::Add32(Sum, V::MulAdd16(V::WordPairs(Pairs12, Q), W12)) : Sum;
        };
        ConvertChannels<V, Conversion, false, true>(Channel(0), Channel(1), Channel(2), Channel(3), To);
      });
}

template <class V>
struct TWordPasses {
  template <TSumsConversion Conversion>
  static void OfLength(const int16_t* Planes, int32_t Stride, const TPlaneTable& Table, int32_t Count, TColor32* Out) {
    if (Table.L == 2) return SumWordsWide<V, Conversion, 2>(Planes, Stride, Table, Count, Out);
    return SumWordsWide<V, Conversion, 3>(Planes, Stride, Table, Count, Out);
  }

  // The alpha-weighted sums never come as words.
  static void Of(const int16_t* Planes, int32_t Stride, const TPlaneTable& Table, int32_t Count,
                 TSumsConversion Conversion, TColor32* Out) {
    switch (Conversion) {
      case scWrap: return OfLength<scWrap>(Planes, Stride, Table, Count, Out);
      case scPremultiplied: return OfLength<scPremultiplied>(Planes, Stride, Table, Count, Out);
      default: return OfLength<scClamp>(Planes, Stride, Table, Count, Out);
    }
  }
};

// ---------------------------------------------------------------------------------------
// The columns-first order: each source row reduced to the destination's columns straight
// from its bytes (TReduceRow), then the reduced rows summed and converted (TSumReduced).

// The sums of one destination pixel over its span of L source pixels (L a multiple of 4), as
// V::Lanes partial sums [B G R A], one per 128-bit lane. V::Pixels / 2 source pixels a step
// are widened to words, the two pixels of each lane regrouped as word pairs per channel
// (b0 b1 g0 g1 r0 r1 a0 a1), and pmaddwd with the lane's two weights gives the four partial
// sums at once. The 512-bit form takes a last step of four pixels at 256 bits.
template <class V, int FixedL>
inline typename V::TReg SpanSums(const TColor32* S, const int32_t* W, int32_t L) {
  using TReg = typename V::TReg;
  if (FixedL > 0) L = FixedL;
  constexpr int32_t Step = V::Pixels / 2;
  const TReg Regroup = V::EveryLane(0x09080100, 0x0B0A0302, 0x0D0C0504, 0x0F0E0706);
  TReg Sums = V::Zero();
  int32_t K = 0;
  for (; K + Step <= L; K += Step)
    Sums =
        V::Add32(Sums, V::MulAdd16(V::ShuffleBytes(V::template PixelWords<false>(S + K), Regroup), V::Load(W + K * 2)));
  if constexpr (Step > 4) {
    if (K < L) {
      const __m256i Words =
          _mm256_shuffle_epi8(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S + K))),
                              _mm512_castsi512_si256(Regroup));
      const __m256i Last[2] = {
          _mm256_madd_epi16(Words, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(W + K * 2))),
          _mm256_setzero_si256()};
      Sums = V::Add32(Sums, V::FromPairs(Last));
    }
  }
  return Sums;
}

// The four partial sums of each of V::Lanes pixels (P[j] for pixel j) added up: pixel j's
// [B G R A] in lane j.
template <class V, class TReg = typename V::TReg>
inline TReg LaneSums(const TReg* P) {
  if constexpr (V::Lanes == 4) {
    const TReg A = V::Add32(_mm512_shuffle_i32x4(P[0], P[1], 0x44), _mm512_shuffle_i32x4(P[0], P[1], 0xEE));
    const TReg B = V::Add32(_mm512_shuffle_i32x4(P[2], P[3], 0x44), _mm512_shuffle_i32x4(P[2], P[3], 0xEE));
    return V::Add32(_mm512_shuffle_i32x4(A, B, 0x88), _mm512_shuffle_i32x4(A, B, 0xDD));
  } else {
    return V::Add32(_mm256_permute2x128_si256(P[0], P[1], 0x20), _mm256_permute2x128_si256(P[0], P[1], 0x31));
  }
}

// V::Lanes destination pixels a step (Count is a multiple of 4).
template <class V, int FixedL>
void ReduceRowWide(const TColor32* Row, const int32_t* Offsets, const int32_t* Weights, int32_t L, int32_t Count,
                   int32_t* Reduced) {
  if (FixedL > 0) L = FixedL;
  for (int32_t I = 0; I < Count; I += V::Lanes) {
    typename V::TReg P[V::Lanes];
#pragma GCC unroll 4
    for (int32_t J = 0; J < V::Lanes; ++J)
      P[J] = SpanSums<V, FixedL>(Row + Offsets[I + J], Weights + static_cast<ptrdiff_t>(I + J) * L * 2, L);
    V::Store(Reduced + I * 4, LaneSums<V>(P));
  }
}

// The spans of the reductions that occur most fixed at compile time: by 2 (4 columns), by 3
// or 4 with a linear kernel (8 or 12) and with a cubic one (16 or 20).
template <class V>
void ReduceRowOf(const TColor32* Row, const int32_t* Offsets, const int32_t* Weights, int32_t L, int32_t Count,
                 int32_t* Reduced) {
  switch (L) {
    case 4: return ReduceRowWide<V, 4>(Row, Offsets, Weights, L, Count, Reduced);
    case 8: return ReduceRowWide<V, 8>(Row, Offsets, Weights, L, Count, Reduced);
    case 12: return ReduceRowWide<V, 12>(Row, Offsets, Weights, L, Count, Reduced);
    case 16: return ReduceRowWide<V, 16>(Row, Offsets, Weights, L, Count, Reduced);
    case 20: return ReduceRowWide<V, 20>(Row, Offsets, Weights, L, Count, Reduced);
    default: return ReduceRowWide<V, 0>(Row, Offsets, Weights, L, Count, Reduced);
  }
}

// The byte form (TReduceRowsBytes). Each 128-bit lane takes 4 source pixels of one
// destination pixel, regrouped by channel (b0 b1 b2 b3 g0 .. a3); pmaddubsw with the 4 weights
// of each channel leaves b0 w0 + b1 w1, b2 w2 + b3 w3, ... as words, and pmaddwd by 1 adds each
// channel's two words into its 32-bit sum. At 512 bits a register holds 8 entries of each of
// two pixels (two loads side by side), and two pairs of pixels make the 4 pixels of a store;
// at 256 bits a register holds 8 entries of one pixel. A last step of 4 entries takes half
// the width. The NRows rows share each step's offsets and weights.
template <class V, int FixedL, int NRows>
void ReduceRowsBytesWide(const TColor32* const* Rows, const int32_t* Offsets, const int8_t* Weights, int32_t L,
                         int32_t Count, int32_t* const* Reduced) {
  if (FixedL > 0) L = FixedL;
  const int32_t Full = L / 8, Steps = (L + 7) / 8;
  const __m256i Regroup =
      _mm256_setr_epi32(0x0C080400, 0x0D090501, 0x0E0A0602, 0x0F0B0703, 0x0C080400, 0x0D090501, 0x0E0A0602, 0x0F0B0703);
  const __m256i Ones = _mm256_set1_epi16(1);
  auto Load128 = [](const void* P) { return _mm_loadu_si128(static_cast<const __m128i*>(P)); };
  auto Load256 = [](const void* P) { return _mm256_loadu_si256(static_cast<const __m256i*>(P)); };
  // The last 4 entries of two pixels (lanes 0 and 1) from S0 and S1.
  auto LastQuad = [&](const TColor32* S0, const TColor32* S1, __m256i W) {
    const __m256i Bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(S0)), Load128(S1), 1);
    return _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(Bytes, Regroup), W), Ones);
  };
  if constexpr (V::Lanes == 4) {
    const __m512i Regroup512 = _mm512_broadcast_i64x4(Regroup), Ones512 = _mm512_set1_epi16(1);
    for (int32_t I = 0; I < Count; I += 4) {
      const int32_t O0 = Offsets[I], O1 = Offsets[I + 1], O2 = Offsets[I + 2], O3 = Offsets[I + 3];
      const int8_t* W = Weights + static_cast<ptrdiff_t>(I / 2) * Steps * 64;
      // Per row: pixels I and I + 1 in A as [I 0..3 + 8.., I 4..7 + .., I+1 0..3 + .., I+1 4..7 + ..],
      // pixels I + 2 and I + 3 in B.
      __m512i A[NRows], B[NRows];
      for (int32_t R = 0; R < NRows; ++R) A[R] = B[R] = _mm512_setzero_si512();
      auto Step = [&](const TColor32* Row, int32_t Of0, int32_t Of1, __m512i Wk) {
        const __m512i Bytes = _mm512_inserti64x4(_mm512_castsi256_si512(Load256(Row + Of0)), Load256(Row + Of1), 1);
        return _mm512_madd_epi16(_mm512_maddubs_epi16(_mm512_shuffle_epi8(Bytes, Regroup512), Wk), Ones512);
      };
      for (int32_t K = 0; K < Full; ++K) {
        const __m512i WA = _mm512_loadu_si512(W + K * 64), WB = _mm512_loadu_si512(W + (Steps + K) * 64);
#pragma GCC unroll 4
        for (int32_t R = 0; R < NRows; ++R) {
          A[R] = _mm512_add_epi32(A[R], Step(Rows[R], O0 + K * 8, O1 + K * 8, WA));
          B[R] = _mm512_add_epi32(B[R], Step(Rows[R], O2 + K * 8, O3 + K * 8, WB));
        }
      }
#pragma GCC unroll 4
      for (int32_t R = 0; R < NRows; ++R) {
        __m512i Sums = _mm512_add_epi32(_mm512_shuffle_i32x4(A[R], B[R], 0x88), _mm512_shuffle_i32x4(A[R], B[R], 0xDD));
        if (Full < Steps) {
          const TColor32* Row = Rows[R] + Full * 8;
          const __m256i Last[2] = {LastQuad(Row + O0, Row + O1, Load256(W + Full * 64)),
                                   LastQuad(Row + O2, Row + O3, Load256(W + (Steps + Full) * 64))};
          Sums = _mm512_add_epi32(Sums, V::FromPairs(Last));
        }
        V::Store(Reduced[R] + I * 4, Sums);
      }
    }
  } else {
    for (int32_t I = 0; I < Count; I += 2) {
      const int32_t O0 = Offsets[I], O1 = Offsets[I + 1];
      const int8_t* W = Weights + static_cast<ptrdiff_t>(I / 2) * Steps * 64;
      // Per row: pixel I in A as [entries 0..3 + 8.., 4..7 + ..], pixel I + 1 in B.
      __m256i A[NRows], B[NRows];
      for (int32_t R = 0; R < NRows; ++R) A[R] = B[R] = _mm256_setzero_si256();
      auto Step = [&](const TColor32* S, __m256i Wk) {
        return _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(Load256(S), Regroup), Wk), Ones);
      };
      for (int32_t K = 0; K < Full; ++K) {
        const __m256i WA = Load256(W + K * 64), WB = Load256(W + K * 64 + 32);
#pragma GCC unroll 4
        for (int32_t R = 0; R < NRows; ++R) {
          A[R] = _mm256_add_epi32(A[R], Step(Rows[R] + O0 + K * 8, WA));
          B[R] = _mm256_add_epi32(B[R], Step(Rows[R] + O1 + K * 8, WB));
        }
      }
#pragma GCC unroll 4
      for (int32_t R = 0; R < NRows; ++R) {
        __m256i Sums =
            _mm256_add_epi32(_mm256_permute2x128_si256(A[R], B[R], 0x20), _mm256_permute2x128_si256(A[R], B[R], 0x31));
        if (Full < Steps)
          Sums = _mm256_add_epi32(Sums,
                                  LastQuad(Rows[R] + O0 + Full * 8, Rows[R] + O1 + Full * 8, Load256(W + Full * 64)));
        V::Store(Reduced[R] + I * 4, Sums);
      }
    }
  }
}

// Up to 4 rows at once; the spans of the reductions that occur most fixed at compile time, as
// for ReduceRowOf, and 24 (Lanczos 3 by 4).
template <class V, int FixedL>
void ReduceRowsBytesOfLength(const TColor32* const* Rows, int32_t NRows, const int32_t* Offsets, const int8_t* Weights,
                             int32_t L, int32_t Count, int32_t* const* Reduced) {
  for (; NRows >= 4; NRows -= 4, Rows += 4, Reduced += 4)
    ReduceRowsBytesWide<V, FixedL, 4>(Rows, Offsets, Weights, L, Count, Reduced);
  if (NRows >= 2) {
    ReduceRowsBytesWide<V, FixedL, 2>(Rows, Offsets, Weights, L, Count, Reduced);
    NRows -= 2, Rows += 2, Reduced += 2;
  }
  if (NRows == 1) ReduceRowsBytesWide<V, FixedL, 1>(Rows, Offsets, Weights, L, Count, Reduced);
}

template <class V>
void ReduceRowsBytesOf(const TColor32* const* Rows, int32_t NRows, const int32_t* Offsets, const int8_t* Weights,
                       int32_t L, int32_t Count, int32_t* const* Reduced) {
  switch (L) {
    case 4: return ReduceRowsBytesOfLength<V, 4>(Rows, NRows, Offsets, Weights, L, Count, Reduced);
    case 8: return ReduceRowsBytesOfLength<V, 8>(Rows, NRows, Offsets, Weights, L, Count, Reduced);
    case 12: return ReduceRowsBytesOfLength<V, 12>(Rows, NRows, Offsets, Weights, L, Count, Reduced);
    case 16: return ReduceRowsBytesOfLength<V, 16>(Rows, NRows, Offsets, Weights, L, Count, Reduced);
    case 20: return ReduceRowsBytesOfLength<V, 20>(Rows, NRows, Offsets, Weights, L, Count, Reduced);
    case 24: return ReduceRowsBytesOfLength<V, 24>(Rows, NRows, Offsets, Weights, L, Count, Reduced);
    default: return ReduceRowsBytesOfLength<V, 0>(Rows, NRows, Offsets, Weights, L, Count, Reduced);
  }
}

// V::Pixels pixels a step: the four registers of sums (V::Pixels / 4 pixels each, in order)
// over all rows by 32-bit products, then ConvertPixels. A step with a pixel that needs
// ConvertSums (scClampPartial) and the pixels that do not fill a step are summed again by the
// scalar form.
template <class V, TSumsConversion Conversion>
void SumReducedWide(const int32_t* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count, TColor32* Out) {
  using TReg = typename V::TReg;
  int32_t X = 0;
  for (; X + V::Pixels <= Count; X += V::Pixels) {
    TReg Q0 = V::Zero(), Q1 = Q0, Q2 = Q0, Q3 = Q0;
    for (int32_t K = 0; K < NRows; ++K) {
      const TReg W = V::Set1(Weights[K]);
      const int32_t* R = Rows[K] + X * 4;
      Q0 = V::Add32(Q0, V::MulLo32(V::Load(R), W));
      Q1 = V::Add32(Q1, V::MulLo32(V::Load(R + V::Pixels), W));
      Q2 = V::Add32(Q2, V::MulLo32(V::Load(R + V::Pixels * 2), W));
      Q3 = V::Add32(Q3, V::MulLo32(V::Load(R + V::Pixels * 3), W));
    }
    if (ConvertPixels<V, Conversion>(Q0, Q1, Q2, Q3, Out + X) != 0)
      SumReduced_From(Rows, Weights, NRows, X, X + V::Pixels, Conversion, Out);
  }
  SumReduced_From(Rows, Weights, NRows, X, Count, Conversion, Out);
}

template <class V>
void SumReducedOf(const int32_t* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                  TSumsConversion Conversion, TColor32* Out) {
  switch (Conversion) {
    case scWrap: return SumReducedWide<V, scWrap>(Rows, Weights, NRows, Count, Out);
    case scClamp: return SumReducedWide<V, scClamp>(Rows, Weights, NRows, Count, Out);
    case scPremultiplied: return SumReducedWide<V, scPremultiplied>(Rows, Weights, NRows, Count, Out);
    default: return SumReducedWide<V, scClampPartial>(Rows, Weights, NRows, Count, Out);
  }
}

// The horizontal-pass members of K at V's width.
template <class V>
void BindColumnKernels(TKernelRowKernels& K) {
  K.SumColumns = &TColumnPasses<V>::template Of<clPairs>;
  K.SumColumnsWindow = &TColumnPasses<V>::template Of<clWindow>;
  K.SumColumnsSpan = &TColumnPasses<V>::template Of<clSpan>;
  K.PlaneGroup = V::Pixels;
  K.SumPlanes = &TPlanePasses<V>::Of;
  K.SumWords = &TWordPasses<V>::Of;
  K.ReduceRow = &ReduceRowOf<V>;
  K.ReduceRowsBytes = &ReduceRowsBytesOf<V>;
  K.SumReduced = &SumReducedOf<V>;
}

}  // namespace
}  // namespace pix32::PIX32_ISA_NS
