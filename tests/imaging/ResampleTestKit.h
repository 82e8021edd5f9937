// Small fixtures of the transfer and resampling tests: pixel buffers with chosen alpha
// patterns, the views onto them, and a deterministic custom combine callback.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Pix32_KernelClusters.h"
#include "Pix32_KernelResample.h"
#include "Pix32_TransferPixels.h"

namespace pix32::testkit {

enum TAlphaPattern { apOpaque, apBinary, apPartial, apTransparent };

struct TImage {
  int32_t Width = 0, Height = 0;
  std::vector<TColor32> Pixels;
  TImage(int32_t W, int32_t H, TColor32 Fill = 0) : Width(W), Height(H), Pixels(size_t(W) * H, Fill) {}
  TColor32& At(int32_t X, int32_t Y) { return Pixels[size_t(Y) * Width + X]; }
  TTransferTarget Target() { return {Pixels.data(), Width, Height}; }
  TTransferSource Source(uint32_t MasterAlpha = 255, TCombineMode Mode = cmBlend, TColor32 Outer = 0) const {
    return {Pixels.data(), Width, Height, MasterAlpha, Mode, Outer};
  }
};

inline TImage RandomImage(std::mt19937& Rng, int32_t W, int32_t H, TAlphaPattern Alpha) {
  TImage Img(W, H);
  for (TColor32& P : Img.Pixels) {
    TColor32 A;
    switch (Alpha) {
      case apOpaque: A = 255; break;
      case apBinary: A = Rng() % 4 == 0 ? 0 : 255; break;
      case apTransparent: A = 0; break;
      default: {
        const uint32_t R = Rng() % 6;
        A = R == 0 ? 0 : R == 1 ? 255 : Rng() & 0xFF;
      }
    }
    P = (A << 24) | (Rng() & 0xFFFFFF);
  }
  return Img;
}

// F over B with M: a mix that depends on all three, so that any change of order or argument shows.
inline void TestCombine(TColor32 F, TColor32& B, uint32_t M) { B = (F ^ (B >> 1)) + M * 0x01010101u; }
inline const TPixelCombineEvent TestCallBack = &TestCombine;

// The fast routes; a test over them skips, by name, each one this processor or build lacks.
inline const TResampleRoute FastRoutes[] = {rrScalar, rrSSE2, rrSSE41, rrAVX2, rrNEON, rrAVX512};
inline const char* RouteName(TResampleRoute R) {
  switch (R) {
    case rrPlain: return "plain";
    case rrScalar: return "scalar";
    case rrSSE2: return "SSE2";
    case rrSSE41: return "SSE41";
    case rrAVX2: return "AVX2";
    case rrNEON: return "NEON";
    case rrAVX512: return "AVX512";
    default: return "best";
  }
}
struct TRouteNamer {
  std::string operator()(const ::testing::TestParamInfo<TResampleRoute>& Info) const { return RouteName(Info.param); }
};
#define PIX32_SKIP_UNLESS_RUNNABLE(Route) \
  if (!ResampleRouteRunnable(Route)) GTEST_SKIP() << RouteName(Route) << ": not in this build or processor"

// An output of 8 MiB and more is streamed past the caches: Resample(Target, DstRect, Clip,
// Source, SrcRect) under Route gives the plain route's bytes, also with rows that start off
// the 16-byte grid and a clip that leaves columns out. Width is the destination's (a multiple
// of 8 keeps every row on the same 32-byte offset).
template <class F>
void ExpectLargeOutputMatchesPlain(TResampleRoute Route, F Resample, int32_t Width = 1603) {
  std::mt19937 Rng(31);
  const TImage Src = RandomImage(Rng, 401, 333, apPartial);
  const TImage Background = RandomImage(Rng, Width, 1402, apOpaque);
  const TRect DstRect{1, 0, Width, 1402}, Clip{3, 1, Width - 3, 1402}, SrcRect{0, 0, 401, 333};
  TImage Plain = Background, Fast = Background;
  {
    TResampleRouteScope Scope(rrPlain);
    Resample(Plain.Target(), DstRect, Clip, Src.Source(), SrcRect);
  }
  TResampleRouteScope Scope(Route);
  Resample(Fast.Target(), DstRect, Clip, Src.Source(), SrcRect);
  ASSERT_TRUE(Fast.Pixels == Plain.Pixels);
}

// The colours of the entries whose alpha sum is 0 cleared, as a route's alpha-weighted
// kernels leave them where it says so (TKernelRowKernels::WeightedClearsEmpty).
inline void ClearEntriesWithoutAlpha(std::vector<int32_t>& Sums) {
  for (size_t I = 0; I + 4 <= Sums.size(); I += 4)
    if (Sums[I + 3] == 0) Sums[I] = Sums[I + 1] = Sums[I + 2] = 0;
}

// A weight in -128 .. 128, one of the bounds a quarter of the time, and 1 time in 64 one
// just beyond them.
inline int32_t ShortWeight(std::mt19937& Rng) {
  const int32_t Bounds[] = {-128, 128, -129, 129};
  return Rng() % 64 == 0 ? Bounds[2 + Rng() % 2] : Rng() % 4 == 0 ? Bounds[Rng() % 2] : int32_t(Rng() % 257) - 128;
}

// The vertical-pass kernels of K against those of Scalar on NRows random rows of Count pixels:
// rows of every alpha class and rows of $FFFFFFFF (where the alpha-weighted products come
// within 2^24 of 2^31), weights of either sign up to the extremes, or all in -128 .. 128 (the
// short weights of the alpha-weighted kernels) but now and then one of magnitude 129; with
// Quarter, weights that are multiples of 4 in 0 .. 256, which the quarter kernel takes too.
inline void ExpectRowKernelsMatch(const TKernelRowKernels& Scalar, const TKernelRowKernels& K, std::mt19937& Rng,
                                  int32_t NRows, int32_t Count, bool Quarter) {
  const int32_t Extremes[] = {-32767, 32767, -1, 1, 0, -256, 256};
  const bool Short = !Quarter && Rng() % 2 == 0;
  std::vector<TImage> Images;
  std::vector<const TColor32*> Rows;
  std::vector<int32_t> Weights;
  for (int32_t R = 0; R < NRows; ++R) {
    Images.push_back(RandomImage(Rng, Count, 1, TAlphaPattern(Rng() % 4)));
    if (Rng() % 4 == 0) std::fill(Images.back().Pixels.begin(), Images.back().Pixels.end(), 0xFFFFFFFFu);
    Weights.push_back(Quarter          ? int32_t(Rng() % 65) * 4
                      : Short          ? ShortWeight(Rng)
                      : Rng() % 3 == 0 ? Extremes[Rng() % std::size(Extremes)]
                                       : int32_t(Rng() % 65535) - 32767);
  }
  for (const TImage& I : Images) Rows.push_back(I.Pixels.data());
  auto Compare = [&](TSumRows Expected, TSumRows Actual, const char* Name, bool Clear = false) {
    std::vector<int32_t> Want(static_cast<size_t>(Count) * 4, 7), Got(static_cast<size_t>(Count) * 4, 9);
    Expected(Rows.data(), Weights.data(), NRows, Count, Want.data());
    if (Clear) ClearEntriesWithoutAlpha(Want);
    Actual(Rows.data(), Weights.data(), NRows, Count, Got.data());
    ASSERT_EQ(Got, Want) << Name << ", " << NRows << " rows of " << Count;
  };
  ASSERT_NO_FATAL_FAILURE(Compare(Scalar.SumRowsOpaque, K.SumRowsOpaque, "opaque"));
  ASSERT_NO_FATAL_FAILURE(Compare(Scalar.SumRowsWeighted, K.SumRowsWeighted, "alpha-weighted", K.WeightedClearsEmpty));
  ASSERT_NO_FATAL_FAILURE(Compare(Scalar.SumRowsPremultiplied, K.SumRowsPremultiplied, "premultiplied"));
  if (Quarter && K.SumRowsQuarter != nullptr) {
    ASSERT_NO_FATAL_FAILURE(Compare(Scalar.SumRowsWeighted, K.SumRowsQuarter, "quarter"));
  }
  // The planar forms: the same sums, channel c of column x at c * Stride + x.
  auto ComparePlanes = [&](TSumRows Expected, TSumRowsPlanes Actual, const char* Name) {
    const int32_t Stride = Count + 3;
    std::vector<int32_t> Want(static_cast<size_t>(Count) * 4, 7), Got(static_cast<size_t>(Stride) * 4, 9);
    Expected(Rows.data(), Weights.data(), NRows, Count, Want.data());
    Actual(Rows.data(), Weights.data(), NRows, Count, Got.data(), Stride);
    for (int32_t X = 0; X < Count; ++X)
      for (int32_t C = 0; C < 4; ++C)
        ASSERT_EQ(Got[size_t(C * Stride + X)], Want[size_t(X * 4 + C)])
            << Name << " planes, " << NRows << " rows of " << Count << ", column " << X << ", channel " << C;
    ASSERT_EQ(Got[size_t(Stride - 1)], 9) << Name << " planes: written past the plane";
  };
  if (K.SumRowsPremultipliedPlanes != nullptr) {
    ASSERT_NO_FATAL_FAILURE(ComparePlanes(Scalar.SumRowsPremultiplied, K.SumRowsPremultipliedPlanes, "premultiplied"));
  }
  if (Quarter && K.SumRowsQuarterPlanes != nullptr) {
    ASSERT_NO_FATAL_FAILURE(ComparePlanes(Scalar.SumRowsWeighted, K.SumRowsQuarterPlanes, "quarter"));
  }
  // The planes of words of quarter weights summing to at most 256: the premultiplied sums over 4.
  if (Quarter && K.SumRowsPremultipliedWords != nullptr) {
    std::vector<int32_t> Bounded(Weights);
    for (int32_t R = 0, Left = 256; R < NRows; ++R)
      Left -= Bounded[size_t(R)] = std::min(Bounded[size_t(R)], Left) & ~3;
    const int32_t Stride = Count + 3;
    std::vector<int32_t> Want(static_cast<size_t>(Count) * 4, 7);
    std::vector<int16_t> Got(static_cast<size_t>(Stride) * 4, 9);
    Scalar.SumRowsPremultiplied(Rows.data(), Bounded.data(), NRows, Count, Want.data());
    K.SumRowsPremultipliedWords(Rows.data(), Bounded.data(), NRows, Count, Got.data(), Stride);
    for (int32_t X = 0; X < Count; ++X)
      for (int32_t C = 0; C < 4; ++C)
        ASSERT_EQ(Got[size_t(C * Stride + X)] * 4, Want[size_t(X * 4 + C)])
            << "words, " << NRows << " rows of " << Count << ", column " << X << ", channel " << C;
    ASSERT_EQ(Got[size_t(Stride - 1)], 9) << "words: written past the plane";
  }
}

// The columns-first kernels of K against the sums they stand for. Row reductions: clusters of
// random columns within spans of 1 to 36 (the fixed lengths and others), some columns twice,
// weights of a real kernel's size and sign (the byte form), now and then one too large for
// it (the table's Odd), or a table of weights beyond bytes (no byte form); 1 to 7 rows, pixel
// counts around the steps, every alpha; both forms of the table, each pixel's sums against the
// direct sum over its cluster. Sums of reduced rows: 1 to 40 rows of the sums a reduction leaves and now and then
// of any 32-bit values, any 32-bit weights now and then, counts around the steps, every
// conversion, against the scalar form.
inline void ExpectColumnsFirstKernelsMatch(const TKernelRowKernels& K, uint32_t Seed) {
  ASSERT_NE(K.ReduceRow, nullptr);
  ASSERT_NE(K.ReduceRowsBytes, nullptr);
  ASSERT_NE(K.SumReduced, nullptr);
  std::mt19937 Rng(Seed);
  int32_t ByteTables = 0, OddPixels = 0;
  for (const int32_t Span : {1, 4, 7, 8, 11, 16, 19, 24, 36})
    for (const int32_t Count : {1, 3, 4, 8, 13, 20, 36, 64, 131}) {
      // 1 to 7 rows, which the byte form takes by fours, twos and ones.
      const int32_t NRows = 1 + int32_t(Rng() % 7), Columns = Count + Span + 40;
      SCOPED_TRACE(::testing::Message() << "span " << Span << ", " << Count << " pixels, " << NRows << " rows");
      const TImage Rows = RandomImage(Rng, Columns, NRows, TAlphaPattern(Rng() % 4));
      const bool Wide = Rng() % 5 == 0;
      TClusterTable Table;
      for (int32_t I = 0; I < Count; ++I) {
        const int32_t First = int32_t(Rng() % uint32_t(Columns - Span + 1)), N = 1 + int32_t(Rng() % uint32_t(Span));
        const bool Large = Rng() % 40 == 0;
        for (int32_t E = 0; E < N; ++E) {
          const int32_t W = Wide    ? int32_t(Rng() % 1801) - 900
                            : Large ? 100 + int32_t(Rng() % 200)
                                    : int32_t(Rng() % 46) - 15;
          Table.Entries.push_back({First + int32_t(Rng() % uint32_t(Span)), W});
        }
        Table.EndCluster();
      }
      const TReduceTable T = ReduceTable(Table, 0, Columns, true);
      ASSERT_NE(T.L, 0);
      const int32_t Padded = int32_t(T.Offsets.size());
      std::vector<std::vector<int32_t>> Want(size_t(NRows), std::vector<int32_t>(size_t(Count) * 4));
      std::vector<std::vector<int32_t>> Words(size_t(NRows), std::vector<int32_t>(size_t(Padded) * 4)), Bytes = Words;
      std::vector<const TColor32*> From;
      std::vector<int32_t*> Into;
      for (int32_t R = 0; R < NRows; ++R) {
        const TColor32* Row = Rows.Pixels.data() + size_t(R) * Columns;
        for (int32_t I = 0; I < Count; ++I)
          for (const TPointRec& E : Table[size_t(I)])
            for (int C = 0; C < 4; ++C)
              Want[R][I * 4 + C] += int32_t(((Row[E.Pos] >> (C * 8)) & 0xFF) * uint32_t(E.Weight));
        K.ReduceRow(Row, T.Offsets.data(), T.Words.data(), T.L, Padded, Words[R].data());
        Words[R].resize(Want[R].size());
        From.push_back(Row);
        Into.push_back(Bytes[R].data());
      }
      ASSERT_EQ(Words, Want) << "16-bit weights";
      if (T.Bytes.empty()) continue;
      ByteTables += 1, OddPixels += int32_t(T.Odd.size());
      K.ReduceRowsBytes(From.data(), NRows, T.Offsets.data(), T.Bytes.data(), T.L, Padded, Into.data());
      for (int32_t R = 0; R < NRows; ++R) {
        for (const int32_t I : T.Odd)
          ReduceRow_Scalar(From[R], T.Offsets.data() + I, T.Words.data() + size_t(I) * T.L * 2, T.L, 1,
                           Bytes[R].data() + I * 4);
        Bytes[R].resize(Want[R].size());
      }
      ASSERT_EQ(Bytes, Want) << "byte weights, " << T.Odd.size() << " pixels of 16-bit weights";
    }
  // The cases reach the byte form, and its pixels left to the 16-bit one.
  EXPECT_GT(ByteTables, 20);
  EXPECT_GT(OddPixels, 0);
  for (int Case = 0; Case < 200; ++Case) {
    SCOPED_TRACE(Case);
    const int32_t NRows = 1 + int32_t(Rng() % (Case % 10 == 0 ? 40 : 12)), Count = 1 + int32_t(Rng() % 70);
    const TSumsConversion Conversion = TSumsConversion(Case % 4);
    std::vector<std::vector<int32_t>> Reduced(size_t(NRows), std::vector<int32_t>(size_t(Count) * 4));
    std::vector<const int32_t*> Rows;
    std::vector<int32_t> Weights;
    for (auto& R : Reduced) {
      const bool Any = Rng() % 8 == 0;
      for (int32_t X = 0; X < Count; ++X) {
        const int32_t A = int32_t(Rng() % 256) * 256;
        R[X * 4 + 3] = Any ? int32_t(Rng()) : A;
        for (int C = 0; C < 3; ++C) R[X * 4 + C] = Any ? int32_t(Rng()) : int32_t(Rng() % 256) * A / 255;
      }
      Rows.push_back(R.data());
      Weights.push_back(Rng() % 10 == 0 ? int32_t(Rng()) : int32_t(Rng() % 300) - 40);
    }
    std::vector<TColor32> Want(size_t(Count) + 1, 0x12345678), Got = Want;
    SumReduced_Scalar(Rows.data(), Weights.data(), NRows, Count, Conversion, Want.data());
    K.SumReduced(Rows.data(), Weights.data(), NRows, Count, Conversion, Got.data());
    ASSERT_EQ(Got, Want) << NRows << " rows, " << Count << " pixels, conversion " << int(Conversion);
  }
}

// The two-row kernels of K against the one-row kernels of Scalar, once for each weight list:
// rows counting for the first destination row only, for both and for the second only in
// random numbers (none included, gaps of rows that count for neither, lists beyond the kernels'
// pair tables), weights of either sign and 0 inside the ranges (in every third case short ones,
// see ShortWeight), rows of every alpha, and column counts around the vector widths.
inline void ExpectTwoRowKernelsMatch(const TKernelRowKernels& Scalar, const TKernelRowKernels& Route, uint32_t Seed) {
  const struct {
    TSumRowsTwo Two;
    TSumRows One;
    bool Quarter, Clear;
    const char* Name;
  } Kernels[] = {{Route.SumRowsOpaqueTwo, Scalar.SumRowsOpaque, false, false, "opaque"},
                 {Route.SumRowsPremultipliedTwo, Scalar.SumRowsPremultiplied, false, false, "premultiplied"},
                 {Route.SumRowsWeightedTwo, Scalar.SumRowsWeighted, false, Route.WeightedClearsEmpty, "alpha-weighted"},
                 {Route.SumRowsQuarterTwo, Scalar.SumRowsWeighted, true, false, "quarter"}};
  std::mt19937 Rng(Seed);
  const int32_t Extremes[] = {-32767, 32767, -1, 1, 0, -256, 256};
  for (int Case = 0; Case < 400; ++Case) {
    SCOPED_TRACE(Case);
    const int32_t NRows = 1 + int32_t(Rng() % (Case % 10 == 0 ? 200 : 20));
    const int32_t Count = 1 + int32_t(Rng() % (Case % 7 == 0 ? 90 : 40));
    // Mostly an overlap, as consecutive clusters have; sometimes rows that neither reads.
    int32_t First1 = int32_t(Rng() % (NRows + 1)), Last0 = int32_t(Rng() % (NRows + 1));
    if (Case % 4 != 0 && First1 > Last0) std::swap(First1, Last0);
    std::vector<TImage> Images;
    std::vector<const TColor32*> Rows;
    for (int32_t K = 0; K < NRows; ++K) {
      Images.push_back(RandomImage(Rng, Count, 1, TAlphaPattern(Rng() % 4)));
      if (Rng() % 4 == 0) std::fill(Images.back().Pixels.begin(), Images.back().Pixels.end(), 0xFFFFFFFFu);
    }
    for (const TImage& I : Images) Rows.push_back(I.Pixels.data());
    for (const auto& Kernel : Kernels) {
      SCOPED_TRACE(Kernel.Name);
      ASSERT_NE(Kernel.Two, nullptr);
      auto Weight = [&] {
        if (Rng() % 8 == 0) return 0;
        if (Kernel.Quarter) return int32_t(Rng() % 65) * 4;
        if (Case % 3 == 1) return ShortWeight(Rng);
        return Rng() % 3 == 0 ? Extremes[Rng() % std::size(Extremes)] : int32_t(Rng() % 65535) - 32767;
      };
      std::vector<int32_t> Weights0(size_t(NRows), 0), Weights1(size_t(NRows), 0);
      for (int32_t K = 0; K < Last0; ++K) Weights0[size_t(K)] = Weight();
      for (int32_t K = First1; K < NRows; ++K) Weights1[size_t(K)] = Weight();
      std::vector<int32_t> Want0(size_t(Count) * 4, 7), Want1(Want0.size(), 7), Got0(Want0.size(), 9),
          Got1(Want0.size(), 9);
      Kernel.One(Rows.data(), Weights0.data(), NRows, Count, Want0.data());
      Kernel.One(Rows.data(), Weights1.data(), NRows, Count, Want1.data());
      if (Kernel.Clear) ClearEntriesWithoutAlpha(Want0), ClearEntriesWithoutAlpha(Want1);
      Kernel.Two(Rows.data(), Weights0.data(), Weights1.data(), NRows, First1, Last0, Count, Got0.data(), Got1.data());
      ASSERT_EQ(Got0, Want0) << "first row, " << NRows << " rows from " << First1 << " to " << Last0;
      ASSERT_EQ(Got1, Want1) << "second row, " << NRows << " rows from " << First1 << " to " << Last0;
      // The planes of words of the same rows, their quarter weights cut to sum to at most 256.
      if (Kernel.Quarter && Route.SumRowsPremultipliedTwoWords != nullptr) {
        auto Cut = [&](std::vector<int32_t> W) {
          for (int32_t R = 0, Left = 256; R < NRows; ++R) Left -= W[size_t(R)] = std::min(W[size_t(R)], Left);
          return W;
        };
        const std::vector<int32_t> B0 = Cut(Weights0), B1 = Cut(Weights1);
        const int32_t Stride = Count + 5;
        std::vector<int32_t> Sums0(size_t(Count) * 4), Sums1(Sums0.size());
        std::vector<int16_t> Words0(size_t(Stride) * 4, 9), Words1(Words0.size(), 9);
        Scalar.SumRowsPremultiplied(Rows.data(), B0.data(), NRows, Count, Sums0.data());
        Scalar.SumRowsPremultiplied(Rows.data(), B1.data(), NRows, Count, Sums1.data());
        Route.SumRowsPremultipliedTwoWords(Rows.data(), B0.data(), B1.data(), NRows, First1, Last0, Count,
                                           Words0.data(), Words1.data(), Stride);
        for (int32_t X = 0; X < Count; ++X)
          for (int32_t C = 0; C < 4; ++C) {
            ASSERT_EQ(Words0[size_t(C * Stride + X)] * 4, Sums0[size_t(X * 4 + C)])
                << "first row's words, column " << X;
            ASSERT_EQ(Words1[size_t(C * Stride + X)] * 4, Sums1[size_t(X * 4 + C)])
                << "second row's words, column " << X;
          }
      }
      // The planar form of the same two rows, where the route has it.
      const TSumRowsTwoPlanes Planes = Kernel.Quarter                              ? Route.SumRowsQuarterTwoPlanes
                                       : Kernel.One == Scalar.SumRowsPremultiplied ? Route.SumRowsPremultipliedTwoPlanes
                                                                                   : nullptr;
      if (Planes == nullptr) continue;
      const int32_t Stride = Count + 5;
      std::vector<int32_t> Planes0(size_t(Stride) * 4, 9), Planes1(Planes0.size(), 9);
      Planes(Rows.data(), Weights0.data(), Weights1.data(), NRows, First1, Last0, Count, Planes0.data(), Planes1.data(),
             Stride);
      for (int32_t X = 0; X < Count; ++X)
        for (int32_t C = 0; C < 4; ++C) {
          ASSERT_EQ(Planes0[size_t(C * Stride + X)], Want0[size_t(X * 4 + C)]) << "first row's planes, column " << X;
          ASSERT_EQ(Planes1[size_t(C * Stride + X)], Want1[size_t(X * 4 + C)]) << "second row's planes, column " << X;
        }
    }
  }
}

// The draft resampler's kernels of K (those it has) against sums and quotients done here:
// column sums of 1 .. 80 rows around the register steps; the means of block layouts as the
// draft makes them (widths W and W + 1 mixed, or one width, W up to past two registers, blocks
// of up to 257 pixels) from counters anywhere in their range, with noise past the last column
// that must not count; blocks of four columns from 1 .. 64 rows. Every fourth case has bytes
// and counters at their largest, where the word sums reach 2^16 - 1 and 64 rows of pairs
// 2^15 - 128.
inline void ExpectDraftKernelsMatch(const TKernelRowKernels& K, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  auto Mean = [](uint64_t Sum, uint64_t N) { return uint32_t((Sum + N / 2) / N); };
  for (int Case = 0; Case < 200; ++Case) {
    SCOPED_TRACE(Case);
    const bool Largest = Case % 4 == 0;
    const int32_t NRows = 1 + int32_t(Rng() % (Case % 5 == 0 ? 80 : 12)), Bytes = 1 + int32_t(Rng() % 700);
    std::vector<std::vector<uint8_t>> Data(static_cast<size_t>(NRows),
                                           std::vector<uint8_t>(static_cast<size_t>(Bytes)));
    std::vector<const uint8_t*> Rows;
    for (auto& Row : Data) {
      for (uint8_t& B : Row) B = Largest ? 255 : uint8_t(Rng());
      Rows.push_back(Row.data());
    }
    std::vector<uint16_t> Want(static_cast<size_t>(Bytes)), Got(static_cast<size_t>(Bytes), 7);
    for (int32_t I = 0; I < Bytes; ++I)
      for (const auto& Row : Data) Want[size_t(I)] = uint16_t(Want[size_t(I)] + Row[size_t(I)]);
    K.SumBytes(Rows.data(), NRows, Bytes, Got.data(), Rows.data(), NRows);
    ASSERT_EQ(Got, Want) << "column sums of " << NRows << " rows of " << Bytes;

    if (K.AverageRowBlocksOf4 != nullptr && NRows <= 64) {
      const int32_t Count = Bytes / 16;
      std::vector<TColor32> Expected(static_cast<size_t>(Count)), Means(static_cast<size_t>(Count), 5);
      for (int32_t I = 0; I < Count; ++I)
        for (int32_t C = 0; C < 4; ++C) {
          uint64_t Sum = 0;
          for (const auto& Row : Data)
            for (int32_t P = 0; P < 4; ++P) Sum += Row[size_t(I * 16 + P * 4 + C)];
          Expected[size_t(I)] |= Mean(Sum, 4 * uint64_t(NRows)) << (8 * C);
        }
      K.AverageRowBlocksOf4(Rows.data(), NRows, Count, Means.data(), Rows.data(), NRows);
      ASSERT_EQ(Means, Expected) << "blocks of 4 columns and " << NRows << " rows";
    }

    const int32_t Width = 1 + int32_t(Rng() % 20), BlockRows = 1 + int32_t(Rng() % (257 / (Width + 1)));
    const int32_t Count = 1 + int32_t(Rng() % 40);
    const bool OneWidth = Rng() % 3 == 0;
    std::vector<int32_t> Columns{int32_t(Rng() % 3)};
    for (int32_t I = 0; I < Count; ++I) Columns.push_back(Columns.back() + Width + (OneWidth ? 0 : int32_t(Rng() % 2)));
    std::vector<uint16_t> Acc(size_t(Columns.back() + DraftSpanReach) * 4);
    for (uint16_t& C : Acc) C = Largest ? uint16_t(255 * BlockRows) : uint16_t(Rng() % (255 * BlockRows + 1));
    for (size_t I = size_t(Columns.back()) * 4; I < Acc.size(); ++I) Acc[I] = uint16_t(Rng());
    std::vector<TColor32> Expected(static_cast<size_t>(Count));
    for (int32_t I = 0; I < Count; ++I)
      for (int32_t C = 0; C < 4; ++C) {
        uint64_t Sum = 0;
        for (int32_t X = Columns[size_t(I)]; X < Columns[size_t(I) + 1]; ++X) Sum += Acc[size_t(X) * 4 + size_t(C)];
        Expected[size_t(I)] |= Mean(Sum, uint64_t(Columns[size_t(I) + 1] - Columns[size_t(I)]) * uint64_t(BlockRows))
                               << (8 * C);
      }
    for (const TAverageBlocks Average : {K.AverageBlocks, K.AverageSmallBlocks}) {
      if (Average == nullptr) continue;
      std::vector<TColor32> Means(static_cast<size_t>(Count), 5);
      Average(Acc.data(), Columns.data(), Count, uint32_t(BlockRows), Means.data());
      ASSERT_EQ(Means, Expected) << (Average == K.AverageBlocks ? "block" : "small-block") << " means, widths " << Width
                                 << (OneWidth ? "" : " and one more") << ", " << BlockRows << " rows";
    }
  }
}

}  // namespace pix32::testkit
