#include "Pix32_KernelResample.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Pix32_AlphaScan.h"
#include "Pix32_Blend.h"
#include "Pix32_Threads.h"
#include "graphics/SysUtils.h"
#include "Pix32_Bands.h"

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
    for (int64_t J = Left; J <= Right; ++J) {
      const float X0 = static_cast<float>(static_cast<long double>(J) - Middle);
      const float X1 = std::max(static_cast<float>(static_cast<long double>(X0) - 0.5L), -Reach);
      const float X2 = std::min(static_cast<float>(static_cast<long double>(X0) + 0.5L), Reach);
      const float X3 = static_cast<float>((static_cast<long double>(X1) + X2) * 0.5L);
      long double Weight;
      if (Reduce) {
        const float Arg = static_cast<float>(static_cast<long double>(X3) * Factor);
        Weight = static_cast<long double>(Kernel.Filter(Arg)) * 256 * (static_cast<long double>(X2) - X1) * Factor;
      } else {
        Weight = static_cast<long double>(Kernel.Filter(X3)) * 256 * (static_cast<long double>(X2) - X1);
      }
      const int32_t W = static_cast<int32_t>(RoundExtended(Weight));  // ties to even
      if (W != 0) {
        Excess += W;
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

TMappingTable ComputeMappingTable(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi,
                                  int32_t SrcLo, int32_t SrcHi, const TKernelShape& Kernel) {
  const TClusterTable Table = ComputeClusterTable(DstLo, DstHi, ClipLo, ClipHi, SrcLo, SrcHi, Kernel);
  TMappingTable Result;
  Result.reserve(Table.size());
  for (const TClusterView C : Table) Result.emplace_back(C.begin(), C.end());
  return Result;
}

// ---------------------------------------------------------------------------------------
// Shared pieces of both routes

namespace {

struct TBufferEntry {
  int32_t B, G, R, A;
};

// 32-bit sums wrap as the integer arithmetic they stand for does.
inline int32_t Wrap(int64_t V) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(V))); }

}  // namespace

TColor32 ConvertSums(int32_t SumB, int32_t SumG, int32_t SumR, int32_t SumA, TSumsConversion Conversion) {
  if (Conversion == scWrap) {
    const uint32_t A = (static_cast<uint32_t>(SumA) + 0x7FFF) >> 16;
    if (A == 0) return 0;
    auto Channel = [](int32_t Sum) { return ((static_cast<uint32_t>(Sum) + 0x7FFF) >> 16) & 0xFF; };
    return 0xFF000000u | Channel(SumR) << 16 | Channel(SumG) << 8 | Channel(SumB);
  }
  auto Rounded = [](int32_t Sum) { return static_cast<uint32_t>((std::clamp(Sum, 0, 0xFF0000) + 0x7FFF) >> 16); };
  const uint32_t A = Rounded(SumA);
  if (Conversion == scPremultiplied) {
    // Colour above alpha (from negative lobes, or from source bytes that were not
    // premultiplied) is cut back to alpha, so the result is always premultiplied.
    auto Channel = [&](int32_t Sum) { return std::min(Rounded(Sum), A); };
    return A << 24 | Channel(SumR) << 16 | Channel(SumG) << 8 | Channel(SumB);
  }
  if (A == 0) return 0;
  if (Conversion == scClampPartial) {
    const int32_t SA = static_cast<int32_t>(A);
    auto Channel = [SA](int32_t Sum) {
      return static_cast<uint32_t>((std::clamp(Wrap(static_cast<int64_t>(Sum / SA) * 4), 0, 0xFF0000) + 0x7FFF) >> 16);
    };
    return A << 24 | Channel(SumR) << 16 | Channel(SumG) << 8 | Channel(SumB);
  }
  return 0xFF000000u | Rounded(SumR) << 16 | Rounded(SumG) << 8 | Rounded(SumB);
}

namespace {

// The range of source columns the column clusters use.
void ColumnRange(const TClusterTable& Table, int32_t& First, int32_t& Last) {
  First = Last = Table.Entries.front().Pos;
  for (const TPointRec& P : Table.Entries) First = std::min(First, P.Pos), Last = std::max(Last, P.Pos);
}

// A straight-alpha source drawn with dmOpaque is first resampled on a guess of its alpha
// class, taken from its first and last rows: opaque (the opaque arithmetic without the test
// for alpha 0) or binary (the opaque arithmetic with it). The fast route checks each source
// row while it is in the cache after the first step that reads it, so that an opaque or
// binary source (what most photographs and cut-outs are) is read from memory once instead of
// twice. A band that finds an alpha outside the class disproves the guess, the others stop at
// their next row, and the call draws again after the scan; dmOpaque writes the clip without
// reading it, so nothing of the first pass remains.
class TAlphaGuess {
 public:
  explicit TAlphaGuess(TAlphaKind Kind) : FKind(Kind) {}
  bool Wrong() const { return FWrong.load(std::memory_order_relaxed); }
  void Check(const TColor32* Pixels, size_t Count) {
    if (Wrong()) return;
    if (FKind == akOpaque ? !AllOpaque(Pixels, Count) : AlphaKind(Pixels, Count) == akPartial)
      FWrong.store(true, std::memory_order_relaxed);
  }

 private:
  TAlphaKind FKind;
  std::atomic<bool> FWrong{false};
};

// Checks the pixels of the source that the clusters do not read: the rows no row cluster
// names, and in the others the columns outside FirstColumn .. LastColumn, the range the column
// clusters use. Parts threads take a share of the rows each, as the scan does.
void CheckUnreadPixels(const TTransferSource& Src, int32_t FirstColumn, int32_t LastColumn,
                       const TClusterTable& RowTable, int32_t Parts, TAlphaGuess& Guess) {
  std::vector<int32_t> Read;
  Read.reserve(RowTable.Entries.size());
  for (const TPointRec& E : RowTable.Entries) Read.push_back(E.Pos);
  std::sort(Read.begin(), Read.end());
  Read.erase(std::unique(Read.begin(), Read.end()), Read.end());
  const int64_t Height = Src.Height;
  ForEachPart(Parts, [&](int32_t Part) {
    const int32_t From = static_cast<int32_t>(Height * Part / Parts), To = static_cast<int32_t>(Height * (Part + 1) / Parts);
    auto Next = std::lower_bound(Read.begin(), Read.end(), From);
    for (int32_t Y = From; Y < To && !Guess.Wrong(); ++Y) {
      const TColor32* Row = Src.Bits + static_cast<intptr_t>(Y) * Src.Width;
      if (Next == Read.end() || *Next != Y) {
        Guess.Check(Row, static_cast<size_t>(Src.Width));
        continue;
      }
      ++Next;
      Guess.Check(Row, static_cast<size_t>(FirstColumn));
      Guess.Check(Row + LastColumn + 1, static_cast<size_t>(Src.Width - LastColumn - 1));
    }
  });
}

// ---------------------------------------------------------------------------------------
// Line-by-line route

void ResamplePlain(const TTransferTarget& Dst, const TRect& DstClip, const TTransferSource& Src,
                   const TClusterTable& ColumnTable, const TClusterTable& RowTable, TSumsConversion Conversion,
                   TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  const TBlendMemEx BlendMaster = *ToPixelMasterByMode[Src.CombineMode];
  int32_t FirstColumn, LastColumn;
  ColumnRange(ColumnTable, FirstColumn, LastColumn);
  std::vector<TBufferEntry> RowSums(static_cast<size_t>(LastColumn - FirstColumn + 1));

  // Premultiplied pixels add every channel alike, alpha 0 included; straight ones with alpha 0
  // add nothing.
  const bool Premultiplied = Conversion == scPremultiplied;
  const bool PartialAlpha = Conversion == scClampPartial;
  auto AddPixel = [Premultiplied, PartialAlpha](TBufferEntry& E, TColor32 S, int32_t RowWeight) {
    const int32_t A = static_cast<int32_t>(S >> 24);
    if (A == 0 && !Premultiplied) return;
    const int32_t W = RowWeight * A;
    const int32_t B = S & 0xFF, G = (S >> 8) & 0xFF, R = (S >> 16) & 0xFF;
    if (PartialAlpha) {
      E.B = Wrap(static_cast<int64_t>(E.B) + Wrap(static_cast<int64_t>(B) * W) / 4);
      E.G = Wrap(static_cast<int64_t>(E.G) + Wrap(static_cast<int64_t>(G) * W) / 4);
      E.R = Wrap(static_cast<int64_t>(E.R) + Wrap(static_cast<int64_t>(R) * W) / 4);
    } else {
      E.B = Wrap(static_cast<int64_t>(E.B) + B * RowWeight);
      E.G = Wrap(static_cast<int64_t>(E.G) + G * RowWeight);
      E.R = Wrap(static_cast<int64_t>(E.R) + R * RowWeight);
    }
    E.A = Wrap(static_cast<int64_t>(E.A) + W);
  };

  for (int32_t Y = DstClip.Top; Y < DstClip.Bottom; ++Y) {
    const TClusterView RowCluster = RowTable[Y - DstClip.Top];
    // Vertical pass: the first entry sets the buffer, the others add from the last down.
    const TColor32* SrcRow = Src.Bits + static_cast<intptr_t>(RowCluster[0].Pos) * Src.Width;
    for (int32_t X = FirstColumn; X <= LastColumn; ++X) {
      TBufferEntry& E = RowSums[X - FirstColumn];
      E = {0, 0, 0, 0};
      AddPixel(E, SrcRow[X], RowCluster[0].Weight);
    }
    for (size_t K = RowCluster.size() - 1; K >= 1; --K) {
      SrcRow = Src.Bits + static_cast<intptr_t>(RowCluster[K].Pos) * Src.Width;
      for (int32_t X = FirstColumn; X <= LastColumn; ++X)
        AddPixel(RowSums[X - FirstColumn], SrcRow[X], RowCluster[K].Weight);
    }
    // Horizontal pass and conversion, one pixel at a time.
    PColor32 DstRow = Dst.Bits + static_cast<intptr_t>(Y) * Dst.Width;
    for (int32_t X = DstClip.Left; X < DstClip.Right; ++X) {
      const TClusterView ColumnCluster = ColumnTable[X - DstClip.Left];
      int32_t SumB = 0, SumG = 0, SumR = 0, SumA = 0;
      for (size_t K = ColumnCluster.size(); K-- > 0;) {
        const TBufferEntry& E = RowSums[ColumnCluster[K].Pos - FirstColumn];
        if (E.A == 0 && !Premultiplied) continue;
        const int64_t W = ColumnCluster[K].Weight;
        SumB = Wrap(SumB + E.B * W);
        SumG = Wrap(SumG + E.G * W);
        SumR = Wrap(SumR + E.R * W);
        SumA = Wrap(SumA + E.A * W);
      }
      WriteResampledPixel(ConvertSums(SumB, SumG, SumR, SumA, Conversion), DstRow[X], Src,
                          CombineOp, BlendMaster, CombineCallBack);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Fast route: the column table flattened once into pairs of uniform length (or, where the
// route has a window kernel and every cluster fits three columns, into windows), the vertical pass
// through the row kernels row by row or, where the clusters of two rows share source rows, two
// rows at once, the horizontal pass and conversion through the column kernel. The test E.A <> 0 of the straight horizontal pass is left out: an entry with A = 0
// has B = G = R = 0 there (see ClearEntriesWithoutAlpha; the premultiplied pass has no test).

struct TPairTable {
  int32_t L = 0;
  std::vector<int32_t> Offsets, Weights;
};

// The layout TSumColumns reads; a missing second pixel of the last pair repeats the first.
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

// The layout SumColumnsWindow reads, or L = 0 when some cluster spans more than three columns
// or the row holds fewer than two. Several entries of one column merge into one weight (the
// 32-bit products distribute over the sum); a window that would run past the last column
// starts earlier, with zero weights in front.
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

// The layout SumColumnsSpan reads: every cluster within L consecutive columns (the widest
// span rounded up to even, at least 4), entries merged and spans moved in from the last
// column as for windows. L = 0 when the row holds fewer than L columns.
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

// True when every weight of the cluster is a multiple of 4 in 0 .. 256.
bool QuarterWeights(TClusterView C) {
  for (const TPointRec& P : C)
    if ((P.Weight & 3) != 0 || P.Weight < 0 || P.Weight > 256) return false;
  return true;
}

// The row kernels take weights as signed 16-bit words.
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

// The horizontal pass leaves out entries whose alpha sum is 0. With non-negative row weights
// such an entry is 0 in all four sums and adds nothing anyway; after a row cluster with a
// negative weight its colour sums may not be, and clearing them lets the column kernels add
// every entry.
void ClearEntriesWithoutAlpha(int32_t* RowSums, int32_t Columns) {
  for (int32_t X = 0; X < Columns; ++X, RowSums += 4)
    if (RowSums[3] == 0) RowSums[0] = RowSums[1] = RowSums[2] = 0;
}

// The rows of two consecutive clusters as one list for the two-row kernels (TSumRowsTwo):
// first the rows of C0 only, then the rows both read, then the rows of C1 only. A shared row
// is an entry of C0 and one of C1 at the same position, each entry matched at most once; each
// entry keeps its own weight, and the rows of the other cluster weigh 0 in a cluster's list,
// so its sums are the cluster's own (integer sums do not depend on the order of their terms).
// The match walks both clusters in their order of positions.
struct TTwoRows {
  struct TEntry {
    int32_t Pos, W0, W1;
  };
  std::vector<TEntry> Entries, Back;
  std::vector<const TColor32*> Rows;
  std::vector<int32_t> Weights0, Weights1;
  int32_t N = 0, First1 = 0, Last0 = 0;

  explicit TTwoRows(size_t MostRows)
      : Entries(MostRows * 2), Back(MostRows * 2), Rows(MostRows * 2), Weights0(MostRows * 2), Weights1(MostRows * 2) {}

  // Fills the list; returns the number of shared rows.
  template <class TRowOf>
  int32_t Merge(TClusterView C0, TClusterView C1, const TRowOf& RowOf) {
    size_t I = 0, J = 0;
    int32_t Only0 = 0, Shared = 0, Only1 = 0;
    while (I < C0.size() || J < C1.size()) {
      if (J == C1.size() || (I < C0.size() && C0[I].Pos < C1[J].Pos))
        Entries[Only0++] = {C0[I].Pos, C0[I].Weight, 0}, ++I;
      else if (I == C0.size() || C1[J].Pos < C0[I].Pos)
        Back[Only1++] = {C1[J].Pos, 0, C1[J].Weight}, ++J;
      else
        Back[C1.size() + Shared++] = {C0[I].Pos, C0[I].Weight, C1[J].Weight}, ++I, ++J;
    }
    // The shared rows were collected behind the room for C1's own.
    std::copy_n(Back.begin() + static_cast<ptrdiff_t>(C1.size()), Shared, Entries.begin() + Only0);
    std::copy_n(Back.begin(), Only1, Entries.begin() + Only0 + Shared);
    N = Only0 + Shared + Only1;
    First1 = Only0;
    Last0 = Only0 + Shared;
    for (int32_t K = 0; K < N; ++K) {
      Rows[K] = RowOf(Entries[K].Pos);
      Weights0[K] = Entries[K].W0;
      Weights1[K] = Entries[K].W1;
    }
    return Shared;
  }
};

// The horizontal pass of the fast route for the whole clip, made once for all bands: the
// source columns the column clusters use, the column table in the layout of the route's column
// kernel, and whether a second row of sums fits in the memory of the column table, which the
// pass replaces (see ResampleFast).
struct TColumnPass {
  int32_t FirstColumn = 0, Columns = 0;
  TPairTable Cols;
  TSumColumns SumColumns = nullptr;
  bool TwoRowsFit = false;
};

TColumnPass ColumnPass(const TClusterTable& ColumnTable, const TKernelRowKernels& K) {
  TColumnPass P;
  int32_t LastColumn;
  ColumnRange(ColumnTable, P.FirstColumn, LastColumn);
  P.Columns = LastColumn - P.FirstColumn + 1;
  P.SumColumns = K.SumColumns;
  if (K.SumColumnsWindow != nullptr) {
    P.Cols = WindowTable(ColumnTable, P.FirstColumn, P.Columns);
    if (P.Cols.L != 0) P.SumColumns = K.SumColumnsWindow;
  }
  if (P.Cols.L == 0 && K.SumColumnsSpan != nullptr) {
    P.Cols = SpanTable(ColumnTable, P.FirstColumn, P.Columns);
    if (P.Cols.L != 0) P.SumColumns = K.SumColumnsSpan;
  }
  if (P.Cols.L == 0) P.Cols = PairTable(ColumnTable, P.FirstColumn);
  const size_t TableBytes =
      ColumnTable.Entries.capacity() * sizeof(TPointRec) + ColumnTable.First.capacity() * sizeof(uint32_t);
  P.TwoRowsFit = TableBytes >= static_cast<size_t>(P.Columns) * 4 * sizeof(int32_t);
  return P;
}

void ResampleFast(const TTransferTarget& Dst, const TRect& DstClip, const TTransferSource& Src,
                  const TColumnPass& Pass, const TClusterTable& RowTable, TSumsConversion Conversion,
                  TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack, const TKernelRowKernels& K,
                  TResampleRoute Route, TAlphaGuess* Guess) {
  const int32_t FirstColumn = Pass.FirstColumn, Columns = Pass.Columns;
  const TPairTable& Cols = Pass.Cols;
  const TSumColumns SumColumns = Pass.SumColumns;
  const int32_t ClipW = DstClip.Right - DstClip.Left;
  const bool PartialAlpha = Conversion == scClampPartial;
  const TSumRows SumRows = PartialAlpha                     ? K.SumRowsWeighted
                           : Conversion == scPremultiplied ? K.SumRowsPremultiplied
                                                           : K.SumRowsOpaque;
  // Two destination rows whose clusters share source rows are summed at once where the route
  // has the kernels, into a second row of sums, if that row fits in the memory of the column
  // table, which the call no longer holds.
  const TSumRowsTwo SumRowsTwo = PartialAlpha                     ? K.SumRowsWeightedTwo
                                 : Conversion == scPremultiplied ? K.SumRowsPremultipliedTwo
                                                                 : K.SumRowsOpaqueTwo;
  const bool TwoRows = SumRowsTwo != nullptr && Pass.TwoRowsFit && DstClip.Bottom - DstClip.Top >= 2;
  std::vector<int32_t> RowSums(static_cast<size_t>(Columns) * 4), RowSums1(TwoRows ? RowSums.size() : 0);
  // A large opaque output is converted into the row buffer and streamed out from there.
  const bool Stream = CombineOp == dmOpaque && StreamsOutput(int64_t(ClipW) * (DstClip.Bottom - DstClip.Top) * 4);
  std::vector<TColor32> Row(CombineOp == dmOpaque && !Stream ? 0 : static_cast<size_t>(ClipW));
  size_t MostRows = 0;
  for (const TClusterView C : RowTable) MostRows = std::max(MostRows, C.size());
  std::vector<const TColor32*> Rows(MostRows), ChunkRows(MostRows * 2), Ahead(MostRows * 2), Fresh(MostRows),
      Fetched(MostRows * 2);
  std::vector<int32_t> Weights(MostRows);
  TTwoRows Two(TwoRows ? MostRows : 0);
  auto SourceRow = [&](int32_t Pos) { return Src.Bits + static_cast<intptr_t>(Pos) * Src.Width + FirstColumn; };
  auto Cluster = [&](int32_t Y) { return RowTable[static_cast<size_t>(Y - DstClip.Top)]; };
  // Premultiplied sums keep every entry, alpha 0 or not.
  auto Negative = [&](TClusterView C) { return Conversion != scPremultiplied && HasNegativeWeight(C); };
  const bool Quarter = PartialAlpha && K.SumRowsQuarter != nullptr;
  struct TStreamDone {
    bool Needed;
    TResampleRoute Route;
    ~TStreamDone() {
      if (Needed) StreamDone(Route);
    }
  } Done{Stream, Route};

  // The rows read so far, from the lowest of the last cluster on: a cluster's other rows are
  // read first while the clusters before it are summed (or before they are summed, see Cover).
  std::vector<int32_t> Read, Kept;
  auto NewRows = [&](TClusterView C, const TColor32** New) {
    int32_t Lowest = C.front().Pos, Count = 0;
    for (const TPointRec& E : C) Lowest = std::min(Lowest, E.Pos);
    Kept.clear();
    for (const int32_t Pos : Read)
      if (Pos >= Lowest) Kept.push_back(Pos);
    Read.swap(Kept);
    for (const TPointRec& E : C)
      if (std::find(Read.begin(), Read.end(), E.Pos) == Read.end()) {
        Read.push_back(E.Pos);
        New[Count++] = SourceRow(E.Pos);
      }
    return Count;
  };
  // Clusters before Covered have had their rows read ahead; Cover reads those of clusters up to
  // Last at once (under a guess, checking them), where a step sums more rows than the step
  // before fetched.
  int32_t Covered = DstClip.Top;
  auto Cover = [&](int32_t Last) {
    for (; Covered <= Last; ++Covered) {
      const int32_t NNew = NewRows(Cluster(Covered), Fresh.data());
      if (Guess != nullptr)
        for (int32_t A = 0; A < NNew; ++A) Guess->Check(Fresh[A], static_cast<size_t>(Columns));
    }
  };
  // The rows that the next Count clusters from Y read and the present ones do not, fetched
  // while the present rows are summed, a chunk of columns at a time, so that memory is read
  // evenly instead of in a burst at every row. Under a guess, the rows the step before fetched
  // are checked chunk by chunk once the present step has read them: the check then finds them
  // in the cache, where checking the rows to fetch would wait for memory.
  int32_t NAhead = 0, NFetched = 0;
  auto FindAhead = [&](int32_t Y, int32_t Count) {
    std::copy(Ahead.begin(), Ahead.begin() + NAhead, Fetched.begin());
    NFetched = NAhead;
    NAhead = 0;
    for (; Covered < std::min(Y + Count, DstClip.Bottom); ++Covered)
      NAhead += NewRows(Cluster(Covered), Ahead.data() + NAhead);
  };
  constexpr int32_t Chunk = 512;
  auto ReadAhead = [&](int32_t X0, int32_t N) {
    for (int32_t A = 0; A < NAhead; ++A) {
      const char* From = reinterpret_cast<const char*>(Ahead[A] + X0);
      for (int32_t Byte = 0; Byte < N * 4; Byte += 64) __builtin_prefetch(From + Byte, 0, 2);
    }
    if (Guess != nullptr)
      for (int32_t A = 0; A < NFetched; ++A) Guess->Check(Fetched[A] + X0, static_cast<size_t>(N));
  };
  // The horizontal pass of destination row Y over its row of sums, and the writing.
  auto Output = [&](int32_t Y, const int32_t* Sums) {
    PColor32 DstRow = Dst.Bits + DstClip.Left + static_cast<intptr_t>(Y) * Dst.Width;
    TColor32* Out = CombineOp == dmOpaque && !Stream ? DstRow : Row.data();
    SumColumns(Sums, Cols.Offsets.data(), Cols.Weights.data(), Cols.L, ClipW, Conversion, Out);
    if (Stream)
      StreamPixels(Row.data(), DstRow, ClipW, Route);
    else if (CombineOp != dmOpaque)
      WriteResampledRow(DstRow, Row.data(), ClipW, Src, CombineOp, CombineCallBack);
  };

  for (int32_t Y = DstClip.Top; Y < DstClip.Bottom;) {
    if (Guess != nullptr && Guess->Wrong()) return;
    const TClusterView RowCluster = Cluster(Y);
    if (TwoRows && Y + 1 < DstClip.Bottom && Two.Merge(RowCluster, Cluster(Y + 1), SourceRow) > 0) {
      // Two destination rows whose clusters share rows: each shared row is unpacked once.
      const TClusterView Next = Cluster(Y + 1);
      Cover(Y + 1);
      FindAhead(Y + 2, 2);
      const bool Negative0 = Negative(RowCluster), Negative1 = Negative(Next);
      const TSumRowsTwo RowKernel =
          Quarter && QuarterWeights(RowCluster) && QuarterWeights(Next) ? K.SumRowsQuarterTwo : SumRowsTwo;
      for (int32_t X0 = 0; X0 < Columns; X0 += Chunk) {
        const int32_t N = std::min(Chunk, Columns - X0);
        for (int32_t I = 0; I < Two.N; ++I) ChunkRows[I] = Two.Rows[I] + X0;
        int32_t* Sums0 = RowSums.data() + static_cast<size_t>(X0) * 4;
        int32_t* Sums1 = RowSums1.data() + static_cast<size_t>(X0) * 4;
        RowKernel(ChunkRows.data(), Two.Weights0.data(), Two.Weights1.data(), Two.N, Two.First1, Two.Last0, N, Sums0,
                  Sums1);
        if (Negative0) ClearEntriesWithoutAlpha(Sums0, N);
        if (Negative1) ClearEntriesWithoutAlpha(Sums1, N);
        ReadAhead(X0, N);
      }
      Output(Y, RowSums.data());
      Output(Y + 1, RowSums1.data());
      Y += 2;
      continue;
    }
    const int32_t NRows = static_cast<int32_t>(RowCluster.size());
    for (int32_t I = 0; I < NRows; ++I) {
      Rows[I] = SourceRow(RowCluster[I].Pos);
      Weights[I] = RowCluster[I].Weight;
    }
    Cover(Y);
    FindAhead(Y + 1, 1);
    const bool NegativeRows = Negative(RowCluster);
    const TSumRows RowKernel = Quarter && QuarterWeights(RowCluster) ? K.SumRowsQuarter : SumRows;
    for (int32_t X0 = 0; X0 < Columns; X0 += Chunk) {
      const int32_t N = std::min(Chunk, Columns - X0);
      for (int32_t I = 0; I < NRows; ++I) ChunkRows[I] = Rows[I] + X0;
      RowKernel(ChunkRows.data(), Weights.data(), NRows, N, RowSums.data() + static_cast<size_t>(X0) * 4);
      if (NegativeRows) ClearEntriesWithoutAlpha(RowSums.data() + static_cast<size_t>(X0) * 4, N);
      ReadAhead(X0, N);
    }
    Output(Y, RowSums.data());
    ++Y;
  }
}

}  // namespace

void ResampleWithKernelPixels(const TTransferTarget& Dst, const TRect& DstRect, const TRect& DstClip,
                              const TTransferSource& Src, const TRect& SrcRect, const TKernelShape& Kernel,
                              TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  if (CombineOp == dmCustom && !CombineCallBack) CombineOp = dmOpaque;
  if (CombineOp == dmBlend && Src.MasterAlpha == 0) return;
  struct TRelease {
    bool Needed;
    ~TRelease() {
      if (Needed) ReleaseMmxState();
    }
  } Release{CombineOp == dmBlend || CombineOp == dmCustom};

  const TResampleRoute Route = EffectiveResampleRoute();
  const TKernelRowKernels RowKernels = KernelRowKernels(Route);
  // The tables of the whole clip; a band's rows are its own, since a destination row's
  // cluster does not depend on the clip.
  TClusterTable ColumnTable = ComputeClusterTable(DstRect.Left, DstRect.Right, DstClip.Left, DstClip.Right,
                                                  SrcRect.Left, SrcRect.Right, Kernel);
  const TClusterTable RowTable = ComputeClusterTable(DstRect.Top, DstRect.Bottom, DstClip.Top, DstClip.Bottom,
                                                     SrcRect.Top, SrcRect.Bottom, Kernel);
  if (ColumnTable.empty() || RowTable.empty()) return;
  const bool FastRoute = Route != rrPlain && Src.Bits != Dst.Bits && WeightsFitFastRoute(ColumnTable) &&
                         WeightsFitFastRoute(RowTable);
  // The fast route reads the column table only in its own layout, made here once for all bands.
  TColumnPass Pass;
  if (FastRoute) {
    Pass = ColumnPass(ColumnTable, RowKernels);
    ColumnTable = {};
  }
  auto Draw = [&](TSumsConversion Conversion, const TKernelRowKernels& K, TAlphaGuess* Guess) {
    ForEachBand(DstRect, DstClip, SrcRect, CombineOp, Src.Bits, Dst.Bits, [&](const TRect& Band) {
      const bool Whole = Band == DstClip;
      const TClusterTable BandRows = Whole ? TClusterTable{} : ComputeClusterTable(DstRect.Top, DstRect.Bottom, Band.Top,
                                                                                  Band.Bottom, SrcRect.Top,
                                                                                  SrcRect.Bottom, Kernel);
      const TClusterTable& Rows = Whole ? RowTable : BandRows;
      if (FastRoute)
        ResampleFast(Dst, Band, Src, Pass, Rows, Conversion, CombineOp, CombineCallBack, K, Route, Guess);
      else
        ResamplePlain(Dst, Band, Src, ColumnTable, Rows, Conversion, CombineOp, CombineCallBack);
    });
  };
  if (Src.AlphaConvention == acPremultiplied) return Draw(scPremultiplied, RowKernels, nullptr);

  // Straight alpha: a partly transparent pixel anywhere in the source bitmap switches to the
  // alpha-weighted arithmetic. Without alpha 0 in the source, the opaque arithmetic leaves out
  // no pixel, and the row kernels that add every pixel give its sums without the test.
  const TSumsConversion OpaqueConversion = Kernel.RequiresClamp ? scClamp : scWrap;
  TKernelRowKernels OpaqueKernels = RowKernels;
  OpaqueKernels.SumRowsOpaque = RowKernels.SumRowsPremultiplied;
  OpaqueKernels.SumRowsOpaqueTwo = RowKernels.SumRowsPremultipliedTwo;
  const int32_t Parts = BandsOf(DstRect, DstClip, SrcRect, CombineOp, Src.Bits, Dst.Bits);
  // The guess is the class of the first and last rows, where they have no partial alpha.
  const size_t Width = static_cast<size_t>(Src.Width);
  const TAlphaKind Edges =
      CombineOp == dmOpaque && FastRoute
          ? std::max(AlphaKind(Src.Bits, Width), AlphaKind(Src.Bits + (static_cast<size_t>(Src.Height) - 1) * Width, Width))
          : akPartial;
  if (Edges != akPartial) {
    TAlphaGuess Guess(Edges);
    Draw(OpaqueConversion, Edges == akOpaque ? OpaqueKernels : RowKernels, &Guess);
    if (!Guess.Wrong())
      CheckUnreadPixels(Src, Pass.FirstColumn, Pass.FirstColumn + Pass.Columns - 1, RowTable, Parts, Guess);
    if (!Guess.Wrong()) return;
  }
  // The scan is made once for all bands, on as many threads as there are bands.
  const TAlphaKind Kind = AlphaKind(Src.Bits, Width * static_cast<size_t>(Src.Height), Parts);
  if (Kind == akOpaque) return Draw(OpaqueConversion, OpaqueKernels, nullptr);
  Draw(Kind == akPartial ? scClampPartial : OpaqueConversion, RowKernels, nullptr);
}

namespace {
TKernelShape ShapeOf(TCustomKernel* Kernel) {
  return {Kernel->GetWidth(), [Kernel](float Value) { return Kernel->Filter(Value); }, Kernel->RequiresClamp()};
}
}  // namespace

TMappingTable ComputeMappingTable(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi,
                                  int32_t SrcLo, int32_t SrcHi, TCustomKernel* Kernel) {
  return ComputeMappingTable(DstLo, DstHi, ClipLo, ClipHi, SrcLo, SrcHi, ShapeOf(Kernel));
}

void ResampleWithKernel(TCustomBitmap32* Dst, TRect DstRect, TRect DstClip, TCustomBitmap32* Src, TRect SrcRect,
                        TCustomKernel* Kernel, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  ResampleWithKernelPixels(TransferTargetOf(Dst), DstRect, DstClip, TransferSourceOf(Src), SrcRect, ShapeOf(Kernel),
                           CombineOp, CombineCallBack);
}

// ---------------------------------------------------------------------------------------
// Vertical-pass kernels, scalar

// Opaque and premultiplied sums: 32-bit products that wrap alike signed or unsigned, so
// negative weights need nothing else. Alpha-weighted sums: |W * a| < 2^23, so every product
// c * W * a fits 32 bits signed, and its div 4 truncates towards 0.
namespace {
// c * W and a * W per column; SkipTransparent leaves out the pixels of alpha 0.
template <bool SkipTransparent>
void SumRowsUnweighted(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t From,
                       int32_t Count, int32_t* RowSums) {
  for (int32_t X = From, *E = RowSums + From * 4; X < Count; ++X, E += 4) {
    uint32_t B = 0, G = 0, R = 0, A = 0;
    for (int32_t K = 0; K < NRows; ++K) {
      const TColor32 S = Rows[K][X];
      if (SkipTransparent && (S >> 24) == 0) continue;
      const uint32_t W = static_cast<uint32_t>(Weights[K]);
      B += (S & 0xFF) * W;
      G += ((S >> 8) & 0xFF) * W;
      R += ((S >> 16) & 0xFF) * W;
      A += (S >> 24) * W;
    }
    E[0] = static_cast<int32_t>(B);
    E[1] = static_cast<int32_t>(G);
    E[2] = static_cast<int32_t>(R);
    E[3] = static_cast<int32_t>(A);
  }
}
}  // namespace

void SumRowsOpaque_Scalar(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                          int32_t* RowSums) {
  SumRowsOpaque_From(Rows, Weights, NRows, 0, Count, RowSums);
}

void SumRowsOpaque_From(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t From,
                        int32_t Count, int32_t* RowSums) {
  SumRowsUnweighted<true>(Rows, Weights, NRows, From, Count, RowSums);
}

void SumRowsPremultiplied_Scalar(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                                 int32_t* RowSums) {
  SumRowsPremultiplied_From(Rows, Weights, NRows, 0, Count, RowSums);
}

void SumRowsPremultiplied_From(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t From,
                               int32_t Count, int32_t* RowSums) {
  SumRowsUnweighted<false>(Rows, Weights, NRows, From, Count, RowSums);
}

void SumRowsWeighted_Scalar(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                            int32_t* RowSums) {
  SumRowsWeighted_From(Rows, Weights, NRows, 0, Count, RowSums);
}

void SumRowsWeighted_From(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t From,
                          int32_t Count, int32_t* RowSums) {
  for (int32_t X = From, *E = RowSums + From * 4; X < Count; ++X, E += 4) {
    uint32_t B = 0, G = 0, R = 0, A = 0;
    for (int32_t K = 0; K < NRows; ++K) {
      const TColor32 S = Rows[K][X];
      const int32_t W = Weights[K] * static_cast<int32_t>(S >> 24);
      // |c * W| < 2^31; the division truncates as the line-by-line route's does.
      auto Term = [W](TColor32 C) { return static_cast<uint32_t>(static_cast<int32_t>(C & 0xFF) * W / 4); };
      B += Term(S);
      G += Term(S >> 8);
      R += Term(S >> 16);
      A += static_cast<uint32_t>(W);
    }
    E[0] = static_cast<int32_t>(B);
    E[1] = static_cast<int32_t>(G);
    E[2] = static_cast<int32_t>(R);
    E[3] = static_cast<int32_t>(A);
  }
}

void SumColumns_Scalar(const int32_t* RowSums, const int32_t* Offsets, const int32_t* Weights, int32_t L,
                       int32_t Count, TSumsConversion Conversion, TColor32* Out) {
  for (int32_t I = 0; I < Count; ++I) {
    const size_t Base = static_cast<size_t>(I / 2) * L * 2 + (I & 1);
    uint32_t SumB = 0, SumG = 0, SumR = 0, SumA = 0;
    for (int32_t K = 0; K < L; ++K) {
      const int32_t* S = RowSums + Offsets[Base + K * 2];
      const uint32_t W = static_cast<uint32_t>(Weights[(Base + K * 2) * 4]);
      SumB += static_cast<uint32_t>(S[0]) * W;
      SumG += static_cast<uint32_t>(S[1]) * W;
      SumR += static_cast<uint32_t>(S[2]) * W;
      SumA += static_cast<uint32_t>(S[3]) * W;
    }
    Out[I] = ConvertSums(static_cast<int32_t>(SumB), static_cast<int32_t>(SumG), static_cast<int32_t>(SumR),
                         static_cast<int32_t>(SumA), Conversion);
  }
}

void SumBytes_From(const uint8_t* const* Rows, int32_t NRows, int32_t From, int32_t Count, uint16_t* Acc) {
  for (int32_t I = From; I < Count; ++I) {
    uint32_t Sum = 0;
    for (int32_t K = 0; K < NRows; ++K) Sum += Rows[K][I];
    Acc[I] = static_cast<uint16_t>(Sum);
  }
}

namespace {
void SumBytes_Scalar(const uint8_t* const* Rows, int32_t NRows, int32_t Count, uint16_t* Acc) {
  SumBytes_From(Rows, NRows, 0, Count, Acc);
}
}  // namespace

TKernelRowKernels KernelRowKernels(TResampleRoute Route) {
  TKernelRowKernels K{&SumRowsOpaque_Scalar, &SumRowsWeighted_Scalar, &SumRowsPremultiplied_Scalar,
                      &SumColumns_Scalar, &SumBytes_Scalar};
#if PIX32_X86_SIMD
  if (Route == rrSSE2 || Route == rrSSE41 || RunsAVX2Kernels(Route)) GetKernelRowKernelsSSE2(K);
  if (Route == rrSSE41) GetKernelRowKernelsSSE41(K);
  if (RunsAVX2Kernels(Route)) GetKernelRowKernelsAVX2(K);
  if (Route == rrAVX512) GetKernelRowKernelsAVX512(K);
#elif PIX32_NEON
  if (Route == rrNEON) GetKernelRowKernelsSSE2(K);
#else
  (void)Route;
#endif
  return K;
}

}  // namespace pix32
