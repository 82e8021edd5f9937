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

TKernelOrder KernelOrder = koByCost;

namespace {

// The kernel of Conversion's arithmetic among the alpha-weighted, premultiplied and opaque ones.
template <class T>
T OfConversion(TSumsConversion Conversion, T Weighted, T Premultiplied, T Opaque) {
  return Conversion == scClampPartial ? Weighted : Conversion == scPremultiplied ? Premultiplied : Opaque;
}

// The source rows a row table reads, in ascending order.
std::vector<int32_t> RowsRead(const TClusterTable& RowTable) {
  int32_t Last = 0;
  for (const TPointRec& E : RowTable.Entries) Last = std::max(Last, E.Pos);
  std::vector<bool> Read(static_cast<size_t>(Last) + 1);
  for (const TPointRec& E : RowTable.Entries) Read[static_cast<size_t>(E.Pos)] = true;
  std::vector<int32_t> Rows;
  for (int32_t Y = 0; Y <= Last; ++Y)
    if (Read[static_cast<size_t>(Y)]) Rows.push_back(Y);
  return Rows;
}

// Whether the columns-first order pays, by the instructions either order executes on the
// AVX-512 kernels (the AVX2 ones take about twice as many in both orders), per unit:
// - rows first: the vertical pass 0.5 per source column and row entry (two destination rows
//   share the unpacking) and 0.44 per source column and destination row (stores, loop); the
//   horizontal pass 1.5 per column entry of a destination pixel and 4 per pixel (conversion);
// - columns first: the reduction of each source row the rows read, per destination pixel
//   2.75 + 0.375 per span entry (byte form) or 4 + 0.5 per entry (16-bit form); the sums of
//   the reduced rows 0.56 per destination pixel and row entry, and 2 per pixel.
// The columns-first estimate has to be below 0.9 of the other, for the error of the estimate
// (it put the enlargements' gain at twice the measured one), and the spans at most 24 entries:
// on longer ones (reductions by more than 8, as 4000 to 256 columns) the reduction ran below
// half the instruction rate it reaches on shorter ones, and lost to the rows-first order.
constexpr int32_t LongestReduceSpan = 24;
// The estimate for spans of L entries, in the byte form or the 16-bit one; Width is the
// destination pixels of a reduced row, Distinct the source rows RowTable reads.
bool ColumnsFirstPays(const TColumnPass& P, int32_t L, bool Bytes, double Width, const TClusterTable& RowTable,
                      double Distinct) {
  if (L > LongestReduceSpan) return false;
  // The entries of the rows-first horizontal pass: its window or span table, or the planes'.
  const double ColumnEntries = P.Cols.L != 0 ? P.Cols.L : P.Planes.L;
  const double RowEntries = static_cast<double>(RowTable.Entries.size()),
               DstRows = static_cast<double>(RowTable.size()), Columns = P.Columns;
  const double RowsFirst =
      RowEntries * Columns * 0.5 + DstRows * Columns * 0.44 + DstRows * Width * (ColumnEntries * 1.5 + 4);
  const double PerReducedPixel = Bytes ? 2.75 + L * 0.375 : 4 + L * 0.5;
  const double ColumnsFirst = Distinct * Width * PerReducedPixel + RowEntries * Width * 0.56 + DstRows * Width * 2;
  return ColumnsFirst < RowsFirst * 0.9;
}

}  // namespace

namespace {

// Where the pixels of a destination row are converted and how they reach the destination: in
// place for dmOpaque, or through a row buffer, streamed out for a large opaque output and
// drawn in the draw mode otherwise.
class TRowWriter {
 public:
  TRowWriter(const TTransferTarget& Dst, const TRect& Clip, const TTransferSource& Src, TDrawMode CombineOp,
             const TPixelCombineEvent& CombineCallBack, TResampleRoute Route)
      : FDst(Dst),
        FSrc(Src),
        FCallBack(CombineCallBack),
        FLeft(Clip.Left),
        FWidth(Clip.Right - Clip.Left),
        FOp(CombineOp),
        FRoute(Route),
        FStream(CombineOp == dmOpaque && StreamsOutput(int64_t(FWidth) * (Clip.Bottom - Clip.Top) * 4)),
        FRow(CombineOp == dmOpaque && !FStream ? 0 : static_cast<size_t>(FWidth)) {}
  ~TRowWriter() {
    if (FStream) StreamDone(FRoute);
  }
  TRowWriter(const TRowWriter&) = delete;
  TRowWriter& operator=(const TRowWriter&) = delete;

  // Where the pixels of row Y go first.
  TColor32* Pixels(int32_t Y) { return FRow.empty() ? Target(Y) : FRow.data(); }
  // Row Y's pixels, converted into Pixels(Y), to the destination.
  void Write(int32_t Y) {
    if (FStream)
      StreamPixels(FRow.data(), Target(Y), FWidth, FRoute);
    else if (FOp != dmOpaque)
      WriteResampledRow(Target(Y), FRow.data(), FWidth, FSrc, FOp, FCallBack);
  }

 private:
  PColor32 Target(int32_t Y) const { return FDst.Bits + FLeft + static_cast<intptr_t>(Y) * FDst.Width; }

  const TTransferTarget& FDst;
  const TTransferSource& FSrc;
  const TPixelCombineEvent& FCallBack;
  int32_t FLeft, FWidth;
  TDrawMode FOp;
  TResampleRoute FRoute;
  bool FStream;
  std::vector<TColor32> FRow;
};

// The columns-first order over DstClip: each source row the band reads is reduced once to the
// destination's columns into a ring of reduced rows, as the first destination row that needs
// it comes; a row leaves the ring for one of the present cluster only, so a ring of as many
// rows as the longest cluster suffices. While a row is reduced, the next row the band reads is
// fetched, a piece after each chunk of pixels.
void ResampleColumnsFirst(const TTransferTarget& Dst, const TRect& DstClip, const TTransferSource& Src,
                          const TColumnPass& Pass, const TClusterTable& RowTable, TSumsConversion Conversion,
                          TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack, const TKernelRowKernels& K,
                          TResampleRoute Route) {
  const TReduceTable& T = Pass.Reduce;
  const bool Bytes = !T.Bytes.empty();
  const int32_t Steps = (T.L + 7) / 8;
  const int32_t Count = static_cast<int32_t>(T.Offsets.size()), ClipW = DstClip.Right - DstClip.Left;
  const size_t Stride = static_cast<size_t>(Count) * 4;
  size_t Slots = 0;
  for (const TClusterView C : RowTable) Slots = std::max(Slots, C.size());
  std::vector<int32_t> Ring(Slots * Stride), SlotRow(Slots, -1);
  const std::vector<int32_t> Used = RowsRead(RowTable);
  std::vector<const int32_t*> Rows(Slots);
  std::vector<int32_t> Weights(Slots);
  TRowWriter Writer(Dst, DstClip, Src, CombineOp, CombineCallBack, Route);
  auto SourceRow = [&](int32_t Pos) { return Src.Bits + static_cast<intptr_t>(Pos) * Src.Width + Pass.FirstColumn; };

  // The rows a destination row needs and the ring lacks are reduced together, a strip of
  // pixels at a time, and each strip summed while those reduced rows are in the cache; after
  // each strip a piece of as many source rows after them is fetched.
  constexpr int32_t Strip = 64;
  const int64_t RowBytes = int64_t(Pass.Columns) * 4;
  std::vector<const TColor32*> NewRows(Slots);
  std::vector<int32_t*> Into(Slots), StripInto(Slots);
  std::vector<uintptr_t> Ahead(Slots);
  int32_t NAhead = 0;
  auto FindAhead = [&](int32_t NNew, int32_t LastPos) {
    NAhead = 0;
    for (auto Next = std::upper_bound(Used.begin(), Used.end(), LastPos); Next != Used.end() && NAhead < NNew; ++Next)
      Ahead[NAhead++] = reinterpret_cast<uintptr_t>(SourceRow(*Next));
  };
  // Pixels I .. I + N - 1 of the NNew rows, four rows a call; after each call a share of the
  // strip's lines of the rows ahead is fetched, so that the fetches go out in small groups.
  auto Reduce = [&](int32_t NNew, int32_t I, int32_t N) {
    const uintptr_t From = static_cast<uintptr_t>(RowBytes * I / Count),
                    To = static_cast<uintptr_t>(RowBytes * (I + N) / Count);
    int32_t Fetched = 0;
    for (int32_t R0 = 0; R0 < NNew; R0 += 4) {
      const int32_t NR = std::min(4, NNew - R0);
      for (int32_t R = R0; R < R0 + NR; ++R) StripInto[R] = Into[R] + static_cast<size_t>(I) * 4;
      if (Bytes)
        K.ReduceRowsBytes(NewRows.data() + R0, NR, T.Offsets.data() + I,
                          T.Bytes.data() + static_cast<size_t>(I / 2) * Steps * 64, T.L, N, StripInto.data() + R0);
      else
        for (int32_t R = R0; R < R0 + NR; ++R)
          K.ReduceRow(NewRows[R], T.Offsets.data() + I, T.Words.data() + static_cast<size_t>(I) * T.L * 2, T.L, N,
                      StripInto[R]);
      for (const int32_t Odd : T.Odd)
        if (Odd >= I && Odd < I + N)
          for (int32_t R = R0; R < R0 + NR; ++R)
            ReduceRow_Scalar(NewRows[R], T.Offsets.data() + Odd, T.Words.data() + static_cast<size_t>(Odd) * T.L * 2,
                             T.L, 1, Into[R] + static_cast<size_t>(Odd) * 4);
      for (const int32_t Until = NAhead * (R0 + NR) / NNew; Fetched < Until; ++Fetched)
        for (uintptr_t Line = (Ahead[Fetched] + From) & ~uintptr_t(63); Line < Ahead[Fetched] + To; Line += 64)
          __builtin_prefetch(reinterpret_cast<const void*>(Line), 0, 3);
    }
  };
  // The slots of the rows of cluster C: where the ring lacks a row, the slot of the lowest row
  // that C does not read, with the row to be reduced there. Slot[Pos] is row Pos's slot or -1,
  // and Wanted[S] the last destination row that reads slot S.
  std::vector<int32_t> Slot(static_cast<size_t>(Src.Height), -1), Wanted(Slots, -1);
  int32_t NNew = 0, LastNew = 0;
  auto Place = [&](TClusterView C, int32_t Y) {
    NNew = 0;
    for (const TPointRec& E : C)
      if (Slot[E.Pos] >= 0) Wanted[Slot[E.Pos]] = Y;
    for (size_t E = 0; E < C.size(); ++E) {
      const int32_t Pos = C[E].Pos;
      if (Slot[Pos] < 0) {
        size_t Free = Slots;
        for (size_t S = 0; S < Slots; ++S)
          if (Wanted[S] != Y && (Free == Slots || SlotRow[S] < SlotRow[Free])) Free = S;
        if (SlotRow[Free] >= 0) Slot[SlotRow[Free]] = -1;
        SlotRow[Free] = Pos, Slot[Pos] = static_cast<int32_t>(Free), Wanted[Free] = Y;
        NewRows[NNew] = SourceRow(Pos);
        Into[NNew++] = Ring.data() + Free * Stride;
        LastNew = std::max(LastNew, Pos);
      }
      Rows[E] = Ring.data() + static_cast<size_t>(Slot[Pos]) * Stride;
      Weights[E] = C[E].Weight;
    }
  };

  std::vector<const int32_t*> StripRows(Slots);
  for (int32_t Y = DstClip.Top; Y < DstClip.Bottom; ++Y) {
    const TClusterView C = RowTable[static_cast<size_t>(Y - DstClip.Top)];
    Place(C, Y);
    FindAhead(NNew, LastNew);
    TColor32* Out = Writer.Pixels(Y);
    for (int32_t X = 0; X < ClipW; X += Strip) {
      // The last strip reduces the padding of the table too.
      if (NNew > 0) Reduce(NNew, X, X + Strip < ClipW ? Strip : Count - X);
      for (size_t E = 0; E < C.size(); ++E) StripRows[E] = Rows[E] + static_cast<size_t>(X) * 4;
      K.SumReduced(StripRows.data(), Weights.data(), static_cast<int32_t>(C.size()), std::min(Strip, ClipW - X),
                   Conversion, Out + X);
    }
    Writer.Write(Y);
  }
}

}  // namespace

TColumnPass ColumnPass(const TClusterTable& ColumnTable, const TClusterTable& RowTable, const TKernelRowKernels& K,
                       bool Premultiplied) {
  TColumnPass P;
  int32_t LastColumn;
  ColumnRange(ColumnTable, P.FirstColumn, LastColumn);
  P.Columns = LastColumn - P.FirstColumn + 1;
  P.SumColumns = K.SumColumns;
  // Windows are summed from planes where the route can: the window table, for the bands whose
  // row clusters keep them from the planes, comes from the plane table when a draw needs it
  // (see TakeColumns).
  if (K.SumPlanes != nullptr && K.SumColumnsWindow != nullptr) {
    P.Planes = PlaneTable(ColumnTable, P.FirstColumn, P.Columns, K.PlaneGroup);
    if (P.Planes.L != 0) P.SumPlanes = K.SumPlanes, P.SumColumns = K.SumColumnsWindow;
  }
  if (P.SumPlanes == nullptr && K.SumColumnsWindow != nullptr) {
    P.Cols = WindowTable(ColumnTable, P.FirstColumn, P.Columns);
    if (P.Cols.L != 0) P.SumColumns = K.SumColumnsWindow;
  }
  if (P.SumPlanes == nullptr && P.Cols.L == 0 && K.SumColumnsSpan != nullptr) {
    P.Cols = SpanTable(ColumnTable, P.FirstColumn, P.Columns);
    if (P.Cols.L != 0) P.SumColumns = K.SumColumnsSpan;
  }
  if (P.SumPlanes == nullptr && P.Cols.L == 0) P.Cols = PairTable(ColumnTable, P.FirstColumn);
  const size_t TableBytes =
      ColumnTable.Entries.capacity() * sizeof(TPointRec) + ColumnTable.First.capacity() * sizeof(uint32_t);
  P.TwoRowsFit = TableBytes >= static_cast<size_t>(P.Columns) * 4 * sizeof(int32_t);
  if (Premultiplied && K.ReduceRow != nullptr && K.SumReduced != nullptr && KernelOrder != koRowsFirst) {
    // The table is made where the estimate in the byte form, the faster one, says the order
    // may pay, and taken where it pays in the form the table has.
    const bool Bytes = K.ReduceRowsBytes != nullptr, Forced = KernelOrder == koColumnsFirst;
    const double Width = static_cast<double>(ColumnTable.size());
    const double Distinct = static_cast<double>(RowsRead(RowTable).size());
    if (Forced || ColumnsFirstPays(P, ReduceSpan(ColumnTable), Bytes, Width, RowTable, Distinct)) {
      TReduceTable Reduce = ReduceTable(ColumnTable, P.FirstColumn, P.Columns, Bytes);
      if (Reduce.L != 0 && (Forced || ColumnsFirstPays(P, Reduce.L, !Reduce.Bytes.empty(), Width, RowTable, Distinct)))
        P.Reduce = std::move(Reduce);
    }
  }
  return P;
}

bool TakesPlanes(const TColumnPass& Pass, const TClusterTable& RowTable, TSumsConversion Conversion,
                 const TKernelRowKernels& K) {
  const bool PartialAlpha = Conversion == scClampPartial, Premultiplied = Conversion == scPremultiplied;
  const TSumRowsPlanes RowsPlanes =
      OfConversion(Conversion, K.SumRowsQuarterPlanes, K.SumRowsPremultipliedPlanes, K.SumRowsOpaquePlanes);
  const TSumRowsTwoPlanes RowsTwoPlanes =
      OfConversion(Conversion, K.SumRowsQuarterTwoPlanes, K.SumRowsPremultipliedTwoPlanes, K.SumRowsOpaqueTwoPlanes);
  if (Pass.SumPlanes == nullptr || RowsPlanes == nullptr || RowsTwoPlanes == nullptr) return false;
  // Premultiplied sums keep every entry, alpha 0 or not; the others' entries without alpha
  // would need clearing after a negative weight.
  for (const TClusterView C : RowTable)
    if (PartialAlpha ? !QuarterWeights(C) : !Premultiplied && HasNegativeWeight(C)) return false;
  return true;
}

void TakeColumns(TColumnPass& Pass, const TClusterTable& RowTable, TSumsConversion Conversion,
                 const TKernelRowKernels& K) {
  if (Pass.SumPlanes != nullptr && Pass.Cols.L == 0 && !TakesPlanes(Pass, RowTable, Conversion, K))
    Pass.Cols = WindowTableOf(Pass.Planes);
}

void ResampleFast(const TTransferTarget& Dst, const TRect& DstClip, const TTransferSource& Src, const TColumnPass& Pass,
                  const TClusterTable& RowTable, TSumsConversion Conversion, TDrawMode CombineOp,
                  const TPixelCombineEvent& CombineCallBack, const TKernelRowKernels& K, TResampleRoute Route,
                  TAlphaGuess* Guess) {
  if (Pass.Reduce.L != 0 && Conversion == scPremultiplied)
    return ResampleColumnsFirst(Dst, DstClip, Src, Pass, RowTable, Conversion, CombineOp, CombineCallBack, K, Route);
  const int32_t FirstColumn = Pass.FirstColumn, Columns = Pass.Columns;
  const TPairTable& Cols = Pass.Cols;
  const TSumColumns SumColumns = Pass.SumColumns;
  const int32_t ClipW = DstClip.Right - DstClip.Left;
  const bool PartialAlpha = Conversion == scClampPartial;
  // The kernel of the conversion: alpha-weighted, premultiplied or opaque sums.
  auto Of = [&](auto Weighted, auto Premultiplied, auto Opaque) {
    return OfConversion(Conversion, Weighted, Premultiplied, Opaque);
  };
  const TSumRows SumRows = Of(K.SumRowsWeighted, K.SumRowsPremultiplied, K.SumRowsOpaque);
  // Two destination rows whose clusters share source rows are summed at once where the route
  // has the kernels, into a second row of sums, if that row fits in the memory of the column
  // table, which the call no longer holds.
  const TSumRowsTwo SumRowsTwo = Of(K.SumRowsWeightedTwo, K.SumRowsPremultipliedTwo, K.SumRowsOpaqueTwo);
  const bool TwoRows = SumRowsTwo != nullptr && Pass.TwoRowsFit && DstClip.Bottom - DstClip.Top >= 2;
  TRowWriter Writer(Dst, DstClip, Src, CombineOp, CombineCallBack, Route);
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
  // The planar kernels of the conversion, and whether every cluster of the band takes them.
  const TSumRowsPlanes RowsPlanes = Of(K.SumRowsQuarterPlanes, K.SumRowsPremultipliedPlanes, K.SumRowsOpaquePlanes);
  const TSumRowsTwoPlanes RowsTwoPlanes =
      Of(K.SumRowsQuarterTwoPlanes, K.SumRowsPremultipliedTwoPlanes, K.SumRowsOpaqueTwoPlanes);
  bool Planar = TakesPlanes(Pass, RowTable, Conversion, K);
  // Sums of bounded row and column weights need no limits in the conversion (see TSumPlanes).
  bool Bounded = Planar && Pass.Planes.Bounded;
  // Premultiplied (or opaque) sums of bounded quarter weights are four times 16-bit ones, and
  // the pass over planes of words takes them with the column weights times 4 (see TSumWords).
  const TSumRowsWords RowsWords = Of(TSumRowsWords{}, K.SumRowsPremultipliedWords, K.SumRowsOpaqueWords);
  const TSumRowsTwoWords RowsTwoWords = Of(TSumRowsTwoWords{}, K.SumRowsPremultipliedTwoWords, K.SumRowsOpaqueTwoWords);
  bool Words = K.SumWords != nullptr && RowsWords != nullptr && RowsTwoWords != nullptr;
  for (const TClusterView C : RowTable) {
    if (Bounded) Bounded = BoundedWeights(C);
    if (Words) Words = QuarterWeights(C);
  }
  Words = Words && Planar && Bounded;
  // The rows of sums: Columns * 4 sums, or as many words.
  std::vector<int32_t> RowSums(Words ? 0 : static_cast<size_t>(Columns) * 4), RowSums1(TwoRows ? RowSums.size() : 0);
  std::vector<int16_t> RowWords(Words ? static_cast<size_t>(Columns) * 4 : 0), RowWords1(TwoRows ? RowWords.size() : 0);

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
  auto Output = [&](int32_t Y, const int32_t* Sums, const int16_t* Words0) {
    TColor32* Out = Writer.Pixels(Y);
    if (Words)
      K.SumWords(Words0, Columns, Pass.Planes, ClipW, Conversion, Out);
    else if (Planar)
      Pass.SumPlanes(Sums, Columns, Pass.Planes, ClipW, Conversion, Bounded, Out);
    else
      SumColumns(Sums, Cols.Offsets.data(), Cols.Weights.data(), Cols.L, ClipW, Conversion, Out);
    Writer.Write(Y);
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
        if (Words) {
          RowsTwoWords(ChunkRows.data(), Two.Weights0.data(), Two.Weights1.data(), Two.N, Two.First1, Two.Last0, N,
                       RowWords.data() + X0, RowWords1.data() + X0, Columns);
          ReadAhead(X0, N);
          continue;
        }
        if (Planar) {
          RowsTwoPlanes(ChunkRows.data(), Two.Weights0.data(), Two.Weights1.data(), Two.N, Two.First1, Two.Last0, N,
                        RowSums.data() + X0, RowSums1.data() + X0, Columns);
          ReadAhead(X0, N);
          continue;
        }
        int32_t* Sums0 = RowSums.data() + static_cast<size_t>(X0) * 4;
        int32_t* Sums1 = RowSums1.data() + static_cast<size_t>(X0) * 4;
        RowKernel(ChunkRows.data(), Two.Weights0.data(), Two.Weights1.data(), Two.N, Two.First1, Two.Last0, N, Sums0,
                  Sums1);
        if (Negative0) ClearEntriesWithoutAlpha(Sums0, N);
        if (Negative1) ClearEntriesWithoutAlpha(Sums1, N);
        ReadAhead(X0, N);
      }
      Output(Y, RowSums.data(), RowWords.data());
      Output(Y + 1, RowSums1.data(), RowWords1.data());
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
      if (Words) {
        RowsWords(ChunkRows.data(), Weights.data(), NRows, N, RowWords.data() + X0, Columns);
        ReadAhead(X0, N);
        continue;
      }
      if (Planar) {
        RowsPlanes(ChunkRows.data(), Weights.data(), NRows, N, RowSums.data() + X0, Columns);
        ReadAhead(X0, N);
        continue;
      }
      RowKernel(ChunkRows.data(), Weights.data(), NRows, N, RowSums.data() + static_cast<size_t>(X0) * 4);
      if (NegativeRows) ClearEntriesWithoutAlpha(RowSums.data() + static_cast<size_t>(X0) * 4, N);
      ReadAhead(X0, N);
    }
    Output(Y, RowSums.data(), RowWords.data());
    ++Y;
  }
}

}  // namespace pix32
