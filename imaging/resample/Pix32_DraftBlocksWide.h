// The draft resampler's kernels at any register width, V being TVec256 or TVec512: the
// 16-bit column sums of a destination row's source rows (TSumBytes), the means of blocks of
// at most 257 pixels from those sums, 2 * V::Lanes blocks per step (AverageSmallBlocks), and
// for blocks four columns wide the means straight from the rows, without the column sums in
// memory (TAverageRowBlocks). The AVX2 and AVX-512 files compile it once each; the including
// file provides the intrinsics and names its instruction set's namespace (PIX32_ISA_NS).
#pragma once

#include <array>
#include <climits>
#include <cstdint>

#include "Pix32_KernelResample.h"

#ifndef PIX32_ISA_NS
#error "Pix32_DraftBlocksWide.h belongs to an instruction-set file, which defines PIX32_ISA_NS"
#endif

namespace pix32::PIX32_ISA_NS {
namespace {

// The rows Ahead walked in the order of their addresses, one row after the other, so many cache
// lines asked for per call: the kernels fetch the next rows in long runs, at the pace at which
// they sum the present ones, and all of them by the end (Rest).
struct TAheadLines {
  const uint8_t* const* Rows;
  int32_t NRows, Count, K = 0, At = 0;
  void Fetch(int32_t Lines) {
    for (; Lines > 0 && K < NRows; --Lines) {
      __builtin_prefetch(Rows[K] + At, 0, 2);
      if ((At += 64) >= Count) At = 0, ++K;
    }
  }
  void Rest() { Fetch(INT32_MAX); }
};

// Acc[i] := the sum of the rows' bytes i: four registers of words per step, so that each row's
// pointer is read once per 4 * V::Pixels * 2 bytes. Each step also asks for its share of the
// cache lines of the rows Ahead (TAheadLines).
template <class V>
void SumBytesWide(const uint8_t* const* Rows, int32_t NRows, int32_t Count, uint16_t* Acc, const uint8_t* const* Ahead,
                  int32_t NAhead) {
  constexpr int32_t Step = V::Pixels * 2;  // the bytes widened into one register
  auto Words = [](const uint8_t* P) { return V::template PixelWords<false>(reinterpret_cast<const TColor32*>(P)); };
  TAheadLines Next{Ahead, NAhead, Count};
  int32_t I = 0;
  for (; I + 4 * Step <= Count; I += 4 * Step) {
    auto S0 = V::Zero(), S1 = S0, S2 = S0, S3 = S0;
    for (int32_t K = 0; K < NRows; ++K) {
      const uint8_t* P = Rows[K] + I;
      S0 = V::Add16(S0, Words(P));
      S1 = V::Add16(S1, Words(P + Step));
      S2 = V::Add16(S2, Words(P + 2 * Step));
      S3 = V::Add16(S3, Words(P + 3 * Step));
    }
    Next.Fetch(NAhead * (4 * Step / 64));
    V::Store(Acc + I, S0);
    V::Store(Acc + I + Step, S1);
    V::Store(Acc + I + 2 * Step, S2);
    V::Store(Acc + I + 3 * Step, S3);
  }
  Next.Rest();
  for (; I + Step <= Count; I += Step) {
    auto S = V::Zero();
    for (int32_t K = 0; K < NRows; ++K) S = V::Add16(S, Words(Rows[K] + I));
    V::Store(Acc + I, S);
  }
  SumBytes_From(Rows, NRows, I, Count, Acc);
}

// The rounded means (S + N div 2) div N of 32-bit sums S, truncated from (S + N div 2 + 1/2) * R
// in single precision, R = 1/N rounded; exact for N < 4096, as the SSE2 form's BlockMean says.
template <class V>
inline typename V::TReg BlockMeans(typename V::TReg Sums, typename V::TFloat Half, typename V::TFloat R) {
  return V::Truncated(V::Mul(V::Add(V::ToFloat(Sums), Half), R));
}

// The same where every 32-bit lane has its own N.
template <class V>
inline typename V::TReg BlockMeans(typename V::TReg Sums, typename V::TReg N) {
  const auto Half = V::Add(V::ToFloat(V::template Srli32<1>(N)), V::Set1Float(0.5f));
  return BlockMeans<V>(Sums, Half, V::Div(V::Set1Float(1.0f), V::ToFloat(N)));
}

// One block's rounded mean per channel, in plain code: the pixels that do not fill a step.
inline TColor32 MeanOfSums(const uint32_t* Sums, uint32_t N) {
  TColor32 C = 0;
  for (int32_t Channel = 0; Channel < 4; ++Channel) C |= ((Sums[Channel] + N / 2) / N) << (8 * Channel);
  return C;
}

// Row r of this table keeps the first r columns (four words each) of a register of up to
// DraftSpanReach columns and clears the others.
constexpr std::array<std::array<uint64_t, DraftSpanReach>, DraftSpanReach + 1> KeepColumns = [] {
  std::array<std::array<uint64_t, DraftSpanReach>, DraftSpanReach + 1> T{};
  for (int32_t R = 0; R <= DraftSpanReach; ++R)
    for (int32_t C = 0; C < R; ++C) T[size_t(R)][size_t(C)] = ~uint64_t(0);
  return T;
}();

// The means of blocks of at most 257 pixels (so their sums fit the words) whose widths differ
// by at most one. A register holds 2 * V::Lanes columns; every block takes the same number of
// whole registers from its first column on, and one more whose columns past the block the
// table above clears, so no block needs a loop of its own length. The registers of 2 * V::Lanes
// blocks are folded into one (V::SumSpans), widened to 32 bits and divided, each block by its
// own N.
template <class V>
void AverageSmallBlocks(const uint16_t* Acc, const int32_t* Columns, int32_t Count, uint32_t Rows, TColor32* Out) {
  constexpr int32_t Step = 2 * V::Lanes;
  static_assert(Step <= DraftSpanReach);
  if (Count <= 0) return;
  // The narrower width, whole registers of it, and what every block has past them (0 .. Step).
  const int32_t Whole = (Columns[Count] - Columns[0]) / Count / Step;
  auto Block = [&](int32_t I) {
    const uint16_t* P = Acc + Columns[I] * 4;
    const int32_t Rest = Columns[I + 1] - Columns[I] - Whole * Step;
    auto S = V::And(V::Load(P + Whole * Step * 4), V::Load(KeepColumns[size_t(Rest)].data()));
    for (int32_t J = 0; J < Whole; ++J) S = V::Add16(S, V::Load(P + J * Step * 4));
    return S;
  };
  const auto RowsV = V::Set1(static_cast<int32_t>(Rows));
  int32_t I = 0;
  for (; I + Step <= Count; I += Step) {
    typename V::TReg B[Step];
    for (int32_t J = 0; J < Step; ++J) B[J] = Block(I + J);
    // 128-bit lane k: the sums of blocks I + 2k and I + 2k + 1, four words each.
    const auto S = V::SumSpans(B);
    typename V::TReg Even, Odd;
    V::SpanLengths(Columns + I, Even, Odd);
    const auto QE = BlockMeans<V>(V::UnpackLo16(S, V::Zero()), V::MulLo32(Even, RowsV));
    const auto QO = BlockMeans<V>(V::UnpackHi16(S, V::Zero()), V::MulLo32(Odd, RowsV));
    const auto Words = V::PackUnsigned32(QE, QO);
    V::StoreLowHalves(Out + I, V::PackUnsigned16(Words, Words));
  }
  for (; I < Count; ++I) {
    uint32_t Sums[4] = {};
    for (int32_t X = Columns[I]; X < Columns[I + 1]; ++X)
      for (int32_t Channel = 0; Channel < 4; ++Channel) Sums[Channel] += Acc[X * 4 + Channel];
    Out[I] = MeanOfSums(Sums, static_cast<uint32_t>(Columns[I + 1] - Columns[I]) * Rows);
  }
}

// Blocks four columns wide, from the rows (asking for the rows Ahead as SumBytesWide does): one 16-byte lane of a row
// is one block's four pixels. Its bytes regrouped by channel (b0 b1 b2 b3 g0 ..), pmaddubsw adds them in pairs into
// words, at most 2 * 255 per row, which add up over the rows (64 rows stay below 2^15, as
// pmaddwd reads the words signed); pmaddwd then adds each channel's pair into the block's
// 32-bit sum, and the lane holds b, g, r, a of its block in pixel order. Four registers per
// row step, their means packed to bytes and put in pixel order together.
template <class V>
void AverageRowBlocksOf4(const uint8_t* const* Rows, int32_t NRows, int32_t Count, TColor32* Out,
                         const uint8_t* const* Ahead, int32_t NAhead) {
  constexpr int32_t Blocks = V::Pixels / 4, Bytes = V::Pixels * 4;  // per register
  const auto Order = V::EveryLane(0x0C080400, 0x0D090501, 0x0E0A0602, 0x0F0B0703);
  const auto Ones8 = V::Set1(0x01010101), Ones16 = V::Set1Words(1);
  const uint32_t N = 4 * static_cast<uint32_t>(NRows);
  const auto R = V::Set1Float(1.0f / static_cast<float>(N)), Half = V::Set1Float(static_cast<float>(N / 2) + 0.5f);
  auto Pairs = [&](const uint8_t* P) { return V::MulAddBytes(V::ShuffleBytes(V::Load(P), Order), Ones8); };
  auto Means = [&](typename V::TReg S) { return BlockMeans<V>(V::MulAdd16(S, Ones16), Half, R); };
  TAheadLines Next{Ahead, NAhead, Count * 16};
  int32_t I = 0;
  for (; I + 4 * Blocks <= Count; I += 4 * Blocks) {
    auto S0 = V::Zero(), S1 = S0, S2 = S0, S3 = S0;
    for (int32_t K = 0; K < NRows; ++K) {
      const uint8_t* P = Rows[K] + I * 16;
      S0 = V::Add16(S0, Pairs(P));
      S1 = V::Add16(S1, Pairs(P + Bytes));
      S2 = V::Add16(S2, Pairs(P + 2 * Bytes));
      S3 = V::Add16(S3, Pairs(P + 3 * Bytes));
    }
    Next.Fetch(NAhead * (4 * Bytes / 64));
    // Dword m of 128-bit lane j: block Lanes * m + j.
    const auto Packed =
        V::PackUnsigned16(V::PackUnsigned32(Means(S0), Means(S1)), V::PackUnsigned32(Means(S2), Means(S3)));
    V::Store(Out + I, V::PixelOrder(Packed));
  }
  Next.Rest();
  for (; I < Count; ++I) {
    uint32_t Sums[4] = {};
    for (int32_t K = 0; K < NRows; ++K)
      for (int32_t B = 0; B < 16; ++B) Sums[B % 4] += Rows[K][I * 16 + B];
    Out[I] = MeanOfSums(Sums, N);
  }
}

template <class V>
void BindDraftKernels(TKernelRowKernels& K) {
  K.SumBytes = &SumBytesWide<V>;
  K.AverageSmallBlocks = &AverageSmallBlocks<V>;
  K.AverageRowBlocksOf4 = &AverageRowBlocksOf4<V>;
}

}  // namespace
}  // namespace pix32::PIX32_ISA_NS
