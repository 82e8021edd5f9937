#include "Pix32_KernelClusters.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>

#include "graphics/SysUtils.h"

namespace pix32 {

// ---------------------------------------------------------------------------------------
// Mapping tables

TClusterTable ComputeClusterTable(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi, int32_t SrcLo,
                                  int32_t SrcHi, const TKernelShape& Kernel) {
  // Spans and offsets are 64-bit: a destination range may be longer than 2^31 - 1.
  const int64_t SrcW = int64_t{SrcHi} - SrcLo;
  const int64_t DstW = int64_t{DstHi} - DstLo;
  const int32_t ClipW = static_cast<int32_t>(std::max<int64_t>(int64_t{ClipHi} - ClipLo, 0));
  TClusterTable Result;
  auto Single = [&Result](int32_t Pos) {
    Result.Entries.push_back({Pos, 256});
    Result.EndCluster();
  };
  if (SrcW == 0 || ClipW == 0) return Result;
  if (SrcW == 1) {
    for (int32_t I = 0; I < ClipW; ++I) Single(SrcLo);
    return Result;
  }

  // Every quantity stored as single is rounded to single; the arithmetic between is extended.
  float Scale;
  if (MapFullEdges)
    Scale = static_cast<float>(static_cast<long double>(DstW) / SrcW);
  else
    Scale = static_cast<float>(static_cast<long double>(DstW - 1) / (SrcW - 1));
  // A width that is not a number counts as 0.
  float Reach = std::isnan(Kernel.Width) ? 0.0f : Kernel.Width;
  if (Scale == 0) {
    if (ClipW != 1) throw vcl::EAssertionFailed("Assertion failed: one cluster for an empty range");
    Single(static_cast<int32_t>((int64_t{SrcLo} + SrcHi) / 2));
    return Result;
  }
  const bool Reduce = Scale < 1;
  float Factor = 1;
  if (Reduce) {
    Factor = Scale;
    Scale = static_cast<float>(1.0L / Scale);
    Reach = static_cast<float>(static_cast<long double>(Reach) * Scale);
  } else {
    Scale = static_cast<float>(1.0L / Scale);
  }
  Reach = std::clamp(Reach, -MostReach, MostReach);

  Result.First.reserve(static_cast<size_t>(ClipW) + 1);
  // About 2 * Reach + 3 entries per cluster; a kernel of odd width (negative, not a number)
  // only loses the guess.
  const double Guess = static_cast<double>(ClipW) * (2.0 * Reach + 3);
  Result.Entries.reserve(Guess >= 1 ? static_cast<size_t>(std::min(Guess, 1048576.0)) : static_cast<size_t>(ClipW));
  // Exact in double precision: with Reach 0 or in 2^-20 .. 254 and Middle 0 or of magnitude
  // 2^-20 .. 2^30, Middle, Reach, every cell's J and so every bound below are multiples of 2^-43
  // (a float of magnitude at least 2^-20 is one, and the rounding of a multiple to a float is
  // one again), and every difference and sum below is less than 2^10 in magnitude: at most 53
  // significant bits, so double precision gives each exactly, as extended precision does, and
  // the floats rounded from them are the same. The product by Factor has 48 bits at most.
  const bool ExactReach = Reach == 0 || (Reach >= 0x1p-20f && Reach <= 254);
  // Per cell: its bounds X1, X2 and the filter's argument, then its value.
  struct TCellBounds {
    float X1, X2, Arg;
  };
  std::vector<TCellBounds> Bounds;
  for (int32_t I = 0; I < ClipW; ++I) {
    const long double D = static_cast<long double>(int64_t{ClipLo} - DstLo + I);
    float Middle;
    if (MapFullEdges)
      Middle = static_cast<float>((D + 0.5L) * Scale + (static_cast<long double>(SrcLo) - 0.5L));
    else
      Middle = static_cast<float>(D * Scale + static_cast<long double>(SrcLo));
    const int64_t Left = FloorExtended(static_cast<long double>(Middle) - Reach);
    const int64_t Right = CeilExtended(static_cast<long double>(Middle) + Reach);
    const size_t Start = Result.Entries.size();
    int32_t Excess = -256;
    // The cells' bounds first, the filter calls after them: the x87 values then need not be
    // kept in memory across each call. Where every bound is exact in double precision (see
    // ExactInDouble) it gives the same floats, without a round trip through memory for each.
    const size_t Cells = Right >= Left ? static_cast<size_t>(Right - Left + 1) : 0;
    Bounds.resize(Cells);
    auto CellBounds = [&]<class T>(T) {
      for (size_t C = 0; C < Cells; ++C) {
        const float X0 = static_cast<float>(static_cast<T>(Left + static_cast<int64_t>(C)) - Middle);
        const float X1 = std::max(static_cast<float>(static_cast<T>(X0) - T{0.5}), -Reach);
        const float X2 = std::min(static_cast<float>(static_cast<T>(X0) + T{0.5}), Reach);
        const float X3 = static_cast<float>((static_cast<T>(X1) + X2) * T{0.5});
        Bounds[C] = {X1, X2, Reduce ? static_cast<float>(static_cast<T>(X3) * Factor) : X3};
      }
    };
    if (ExactReach && (Middle == 0 || std::fabs(Middle) >= 0x1p-20f) && std::fabs(Middle) < 0x1p30f)
      CellBounds(0.0);
    else
      CellBounds(0.0L);
    for (TCellBounds& B : Bounds) B.Arg = Kernel.Filter(B.Arg);
    for (size_t C = 0; C < Cells; ++C) {
      const TCellBounds& B = Bounds[C];
      long double Weight = static_cast<long double>(B.Arg) * 256 * (static_cast<long double>(B.X2) - B.X1);
      if (Reduce) Weight *= Factor;
      const int32_t W = static_cast<int32_t>(RoundExtended(Weight));  // ties to even
      if (W != 0) {
        Excess += W;
        const int64_t J = Left + static_cast<int64_t>(C);
        Result.Entries.push_back({static_cast<int32_t>(std::clamp<int64_t>(J, SrcLo, SrcHi - 1)), W});
      }
    }
    // A cluster whose weights all round to 0 (a reduction so strong, a kernel so narrow or
    // one that is 0 everywhere) samples the nearest cell; that entry already weighs 256 and
    // takes no correction.
    const size_t Count = Result.Entries.size() - Start;
    if (Count == 0) {
      Single(static_cast<int32_t>(std::clamp(FloorExtended(Middle), int64_t{SrcLo}, int64_t{SrcHi} - 1)));
      continue;
    }
    if (Excess != 0) Result.Entries[Start + (Count - 1) / 2].Weight -= Excess;
    Result.EndCluster();
  }
  return Result;
}

TMappingTable ComputeMappingTable(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi, int32_t SrcLo,
                                  int32_t SrcHi, const TKernelShape& Kernel) {
  const TClusterTable Table = ComputeClusterTable(DstLo, DstHi, ClipLo, ClipHi, SrcLo, SrcHi, Kernel);
  TMappingTable Result;
  Result.reserve(Table.size());
  for (const TClusterView C : Table) Result.emplace_back(C.begin(), C.end());
  return Result;
}

// ---------------------------------------------------------------------------------------
// Layouts of the column kernels

namespace {

// The lowest and highest column of a cluster.
void ClusterBounds(TClusterView C, int32_t& Lo, int32_t& Hi) {
  Lo = Hi = C.front().Pos;
  for (const TPointRec& P : C) Lo = std::min(Lo, P.Pos), Hi = std::max(Hi, P.Pos);
}

// The number of consecutive columns the widest cluster spans.
int32_t WidestSpan(const TClusterTable& Table) {
  int32_t Widest = 1;
  for (const TClusterView C : Table) {
    int32_t Lo, Hi;
    ClusterBounds(C, Lo, Hi);
    Widest = std::max(Widest, Hi - Lo + 1);
  }
  return Widest;
}

// Where a window or span of L columns of cluster C starts, as an index from FirstColumn: at
// its lowest column, or earlier where it would run past the last of the Columns.
int32_t WindowStart(TClusterView C, int32_t FirstColumn, int32_t Columns, int32_t L) {
  int32_t Lo, Hi;
  ClusterBounds(C, Lo, Hi);
  return std::min(Lo - FirstColumn, Columns - L);
}

}  // namespace

void ColumnRange(const TClusterTable& Table, int32_t& First, int32_t& Last) {
  First = Last = Table.Entries.front().Pos;
  for (const TPointRec& P : Table.Entries) First = std::min(First, P.Pos), Last = std::max(Last, P.Pos);
}

TPairTable PairTable(const TClusterTable& Table, int32_t FirstColumn) {
  TPairTable T;
  for (const TClusterView C : Table) T.L = std::max(T.L, static_cast<int32_t>(C.size()));
  const size_t Pairs = (Table.size() + 1) / 2;
  T.Offsets.resize(Pairs * T.L * 2);
  T.Weights.resize(Pairs * T.L * 8);
  for (size_t P = 0; P < Pairs; ++P)
    for (size_t J = 0; J < 2; ++J) {
      const TClusterView C = Table[std::min(P * 2 + J, Table.size() - 1)];
      for (int32_t K = 0; K < T.L; ++K) {
        const size_t At = (P * T.L + K) * 2 + J;
        const bool Real = K < static_cast<int32_t>(C.size());
        T.Offsets[At] = ((Real ? C[K].Pos : C[0].Pos) - FirstColumn) * 4;
        std::fill_n(T.Weights.begin() + static_cast<ptrdiff_t>(At * 4), 4, Real ? C[K].Weight : 0);
      }
    }
  return T;
}

TPairTable WindowTable(const TClusterTable& Table, int32_t FirstColumn, int32_t Columns) {
  TPairTable T;
  T.L = std::max(2, WidestSpan(Table));
  if (T.L > 3 || Columns < T.L) return TPairTable{};
  const size_t Pairs = (Table.size() + 1) / 2;
  T.Offsets.resize(Pairs * 2);
  T.Weights.assign(Pairs * T.L * 8, 0);
  for (size_t P = 0; P < Pairs; ++P)
    for (size_t J = 0; J < 2; ++J) {
      const TClusterView C = Table[std::min(P * 2 + J, Table.size() - 1)];
      const int32_t First = WindowStart(C, FirstColumn, Columns, T.L);
      T.Offsets[P * 2 + J] = First * 4;
      int32_t* W = T.Weights.data() + P * T.L * 8;
      for (const TPointRec& E : C) {
        const int32_t K = E.Pos - FirstColumn - First;
        // w0 and w1 of pixel J at J * 8 + K * 4; w2 of pixel J at 16 + J * 4.
        int32_t* Lanes = K < 2 ? W + J * 8 + K * 4 : W + 16 + J * 4;
        for (int32_t Lane = 0; Lane < 4; ++Lane) Lanes[Lane] += E.Weight;
      }
    }
  return T;
}

TPairTable SpanTable(const TClusterTable& Table, int32_t FirstColumn, int32_t Columns) {
  TPairTable T;
  T.L = std::max(4, (WidestSpan(Table) + 1) & ~1);
  if (Columns < T.L) return TPairTable{};
  const size_t Count = Table.size() + (Table.size() & 1);
  T.Offsets.resize(Count);
  T.Weights.assign(Count * T.L * 4, 0);
  for (size_t I = 0; I < Count; ++I) {
    const TClusterView C = Table[std::min(I, Table.size() - 1)];
    const int32_t First = WindowStart(C, FirstColumn, Columns, T.L);
    T.Offsets[I] = First * 4;
    for (const TPointRec& E : C) {
      int32_t* Lanes = T.Weights.data() + (I * T.L + static_cast<size_t>(E.Pos - FirstColumn - First)) * 4;
      for (int32_t Lane = 0; Lane < 4; ++Lane) Lanes[Lane] += E.Weight;
    }
  }
  return T;
}

TPlaneTable PlaneTable(const TClusterTable& Table, int32_t FirstColumn, int32_t Columns, int32_t Group) {
  TPlaneTable T;
  T.L = std::max(2, WidestSpan(Table));
  T.Group = Group;
  if (T.L > 3 || Group <= 0 || Columns < Group) return TPlaneTable{};
  const size_t Count = Table.size(), Steps = (Count + Group - 1) / Group;
  T.Count = static_cast<int32_t>(Count);
  T.Starts.resize(Steps);
  T.Index.resize(Steps * Group);
  T.Weights.assign(Steps * Group * T.L, 0);
  std::vector<int32_t> First(static_cast<size_t>(Group));
  T.Bounded = true;
  for (const TClusterView C : Table) T.Bounded = T.Bounded && BoundedWeights(C);
  for (size_t G = 0; G < Steps; ++G) {
    int32_t Start = Columns - Group;
    for (int32_t I = 0; I < Group; ++I) {
      const TClusterView C = Table[std::min(G * Group + I, Count - 1)];
      First[I] = WindowStart(C, FirstColumn, Columns, T.L);
      Start = std::min(Start, First[I]);
    }
    T.Starts[G] = Start;
    for (int32_t I = 0; I < Group; ++I) {
      if (First[I] - Start > Group - T.L) return TPlaneTable{};
      T.Index[G * Group + I] = First[I] - Start;
      for (const TPointRec& E : Table[std::min(G * Group + I, Count - 1)])
        T.Weights[(G * T.L + static_cast<size_t>(E.Pos - FirstColumn - First[I])) * Group + I] += E.Weight;
    }
  }
  return T;
}

TPairTable WindowTableOf(const TPlaneTable& Planes) {
  TPairTable T;
  T.L = Planes.L;
  const int32_t L = T.L, Group = Planes.Group;
  const size_t Pairs = (static_cast<size_t>(Planes.Count) + 1) / 2;
  T.Offsets.resize(Pairs * 2);
  T.Weights.assign(Pairs * L * 8, 0);
  for (size_t P = 0; P < Pairs; ++P)
    for (size_t J = 0; J < 2; ++J) {
      const size_t I = std::min(P * 2 + J, static_cast<size_t>(Planes.Count) - 1), Step = I / Group, At = I % Group;
      T.Offsets[P * 2 + J] = (Planes.Starts[Step] + Planes.Index[I]) * 4;
      int32_t* W = T.Weights.data() + P * L * 8;
      for (int32_t K = 0; K < L; ++K)
        std::fill_n(K < 2 ? W + J * 8 + K * 4 : W + 16 + J * 4, 4, Planes.Weights[(Step * L + K) * Group + At]);
    }
  return T;
}

int32_t ReduceSpan(const TClusterTable& Table) { return std::max(4, (WidestSpan(Table) + 3) & ~3); }

TReduceTable ReduceTable(const TClusterTable& Table, int32_t FirstColumn, int32_t Columns, bool WithBytes) {
  TReduceTable T;
  const int32_t L = ReduceSpan(Table);
  if (Columns < L) return T;
  const size_t Count = (Table.size() + 3) & ~size_t(3), Steps = static_cast<size_t>(L + 7) / 8;
  std::vector<int32_t> Merged(static_cast<size_t>(L));
  T.Offsets.resize(Count);
  T.Words.resize(Count * L * 2);
  if (WithBytes) T.Bytes.assign(Count / 2 * Steps * 64, 0);
  for (size_t I = 0; I < Count; ++I) {
    const TClusterView C = Table[std::min(I, Table.size() - 1)];
    const int32_t First = WindowStart(C, FirstColumn, Columns, L);
    T.Offsets[I] = First;
    std::fill(Merged.begin(), Merged.end(), 0);
    for (const TPointRec& E : C) Merged[static_cast<size_t>(E.Pos - FirstColumn - First)] += E.Weight;
    bool FitsBytes = true;
    for (int32_t P = 0; P < L / 2; ++P) {
      const int32_t W0 = Merged[P * 2], W1 = Merged[P * 2 + 1];
      if (W0 < -32768 || W0 > 32767 || W1 < -32768 || W1 > 32767) return TReduceTable{};
      FitsBytes = FitsBytes && W0 >= -128 && W0 <= 127 && W1 >= -128 && W1 <= 127 && std::abs(W0) + std::abs(W1) <= 128;
      const int32_t Pair = static_cast<int32_t>((static_cast<uint32_t>(W0) & 0xFFFF) | static_cast<uint32_t>(W1) << 16);
      std::fill_n(T.Words.begin() + static_cast<ptrdiff_t>((I * L / 2 + P) * 4), 4, Pair);
    }
    if (!WithBytes) continue;
    if (!FitsBytes) {
      T.Odd.push_back(static_cast<int32_t>(I));
      continue;
    }
    for (int32_t K = 0; K < L; ++K) {
      const size_t Step = static_cast<size_t>(K) / 8, J = I & 1;
      const size_t Slot = ((I / 2) * Steps + Step) * 64;
      const bool Last = L % 8 == 4 && Step == Steps - 1;
      const size_t At = Slot + (Last ? J * 16 : J * 32 + (K % 8) / 4 * 16) + K % 4;
      for (size_t Channel = 0; Channel < 4; ++Channel) T.Bytes[At + Channel * 4] = static_cast<int8_t>(Merged[K]);
    }
  }
  T.L = L;
  if (T.Odd.size() > Count / 16) T.Bytes.clear(), T.Odd.clear();
  return T;
}

// ---------------------------------------------------------------------------------------
// Weight checks

bool BoundedWeights(TClusterView C) {
  int64_t Sum = 0;
  for (const TPointRec& P : C) {
    if (P.Weight < 0) return false;
    Sum += P.Weight;
  }
  return Sum <= 256;
}

bool QuarterWeights(TClusterView C) {
  for (const TPointRec& P : C)
    if ((P.Weight & 3) != 0 || P.Weight < 0 || P.Weight > 256) return false;
  return true;
}

bool WeightsFitFastRoute(const TClusterTable& Table) {
  for (const TPointRec& P : Table.Entries)
    if (P.Weight < -32767 || P.Weight > 32767) return false;
  return true;
}

bool HasNegativeWeight(TClusterView C) {
  for (const TPointRec& P : C)
    if (P.Weight < 0) return true;
  return false;
}

}  // namespace pix32
