#include "Pix32_KernelPasses.h"

#include <algorithm>
#include <vector>

#include "Pix32_Blend.h"

namespace pix32 {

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
      WriteResampledPixel(ConvertSums(SumB, SumG, SumR, SumA, Conversion), DstRow[X], Src, CombineOp, BlendMaster,
                          CombineCallBack);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Fast route: the column table flattened once into pairs of uniform length (or, where the
// route has a window or span kernel and the clusters fit it, into windows or spans), the
// vertical pass through the row kernels row by row or, where the clusters of two rows share
// source rows, two rows at once, the horizontal pass and conversion through the column kernel.
// The test E.A <> 0 of the straight horizontal pass is left out: an entry with A = 0 has
// B = G = R = 0 there (see ClearEntriesWithoutAlpha; the premultiplied pass has no test).

namespace {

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

}  // namespace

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

void ResampleFast(const TTransferTarget& Dst, const TRect& DstClip, const TTransferSource& Src, const TColumnPass& Pass,
                  const TClusterTable& RowTable, TSumsConversion Conversion, TDrawMode CombineOp,
                  const TPixelCombineEvent& CombineCallBack, const TKernelRowKernels& K, TResampleRoute Route,
                  TAlphaGuess* Guess) {
  const int32_t FirstColumn = Pass.FirstColumn, Columns = Pass.Columns;
  const TPairTable& Cols = Pass.Cols;
  const TSumColumns SumColumns = Pass.SumColumns;
  const int32_t ClipW = DstClip.Right - DstClip.Left;
  const bool PartialAlpha = Conversion == scClampPartial;
  const TSumRows SumRows = PartialAlpha                    ? K.SumRowsWeighted
                           : Conversion == scPremultiplied ? K.SumRowsPremultiplied
                                                           : K.SumRowsOpaque;
  // Two destination rows whose clusters share source rows are summed at once where the route
  // has the kernels, into a second row of sums, if that row fits in the memory of the column
  // table, which the call no longer holds.
  const TSumRowsTwo SumRowsTwo = PartialAlpha                    ? K.SumRowsWeightedTwo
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
  // Premultiplied sums keep every entry, alpha 0 or not; the alpha-weighted kernels may clear
  // the entries themselves.
  const bool Clears = Conversion != scPremultiplied && !(PartialAlpha && K.WeightedClearsEmpty);
  auto Negative = [&](TClusterView C) { return Clears && HasNegativeWeight(C); };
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

}  // namespace pix32
