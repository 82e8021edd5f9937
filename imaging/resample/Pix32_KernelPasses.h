// The passes of the kernel resample over one band of destination rows, on the line-by-line
// route and on the fast ones: the vertical pass sums the source rows of each destination row
// into a row of sums per source column, the horizontal pass sums those per destination pixel
// and converts the sums into pixels. Internal: not installed.
#pragma once

#include "Pix32_AlphaScan.h"
#include "Pix32_KernelResample.h"

namespace pix32 {

// The line-by-line route over DstClip: per destination row, the vertical pass into a row of
// sums over the source columns the column clusters use, then the horizontal pass, the
// conversion and the draw mode one pixel at a time.
void ResamplePlain(const TTransferTarget& Dst, const TRect& DstClip, const TTransferSource& Src,
                   const TClusterTable& ColumnTable, const TClusterTable& RowTable, TSumsConversion Conversion,
                   TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack);

// The order of the passes in the premultiplied arithmetic on the routes that have the
// columns-first kernels: the one of lower estimated cost (koByCost), or either of them
// wherever the tables allow it (tests and benchmarks). Thread-unsafe as ResampleRoute is.
enum TKernelOrder : uint8_t { koByCost, koRowsFirst, koColumnsFirst };
extern TKernelOrder KernelOrder;
class TKernelOrderScope {
 public:
  explicit TKernelOrderScope(TKernelOrder Order) : FSaved(KernelOrder) { KernelOrder = Order; }
  ~TKernelOrderScope() { KernelOrder = FSaved; }
  TKernelOrderScope(const TKernelOrderScope&) = delete;
  TKernelOrderScope& operator=(const TKernelOrderScope&) = delete;

 private:
  TKernelOrder FSaved;
};

// The horizontal pass of the fast route for the whole clip, made once for all bands: the
// source columns the column clusters use, the column table in the layout of the route's column
// kernel, and whether a second row of sums fits in the memory of the column table, which the
// pass replaces (see ResampleFast). Where the clusters fit the table over planes, only that one
// at first (see TakeColumns). Reduce is the table of the columns-first order where the call
// takes that order (L = 0 otherwise).
struct TColumnPass {
  int32_t FirstColumn = 0, Columns = 0;
  TPairTable Cols;
  TSumColumns SumColumns = nullptr;
  bool TwoRowsFit = false;
  // The table over planes where the route has that pass and the clusters fit it (Planes.L > 0);
  // a band takes it where its vertical pass has planar kernels (see ResampleFast).
  TPlaneTable Planes;
  TSumPlanes SumPlanes = nullptr;
  TReduceTable Reduce;
};
// Premultiplied: the call's arithmetic is the premultiplied one, which allows either order.
TColumnPass ColumnPass(const TClusterTable& ColumnTable, const TClusterTable& RowTable, const TKernelRowKernels& K,
                       bool Premultiplied);
// Whether ResampleFast sums the row clusters of RowTable into planes (see there).
bool TakesPlanes(const TColumnPass& Pass, const TClusterTable& RowTable, TSumsConversion Conversion,
                 const TKernelRowKernels& K);
// Before the bands of a draw over RowTable: the window table where some band of it does not
// take the planes and the pass has no window table yet.
void TakeColumns(TColumnPass& Pass, const TClusterTable& RowTable, TSumsConversion Conversion,
                 const TKernelRowKernels& K);

// The fast route over DstClip: the vertical pass through the row kernels K (two destination
// rows at once where their clusters share source rows and K has the two-row kernels), the
// horizontal pass as Pass lays it out: over planes where Pass has them and the route has the
// planar vertical kernels of the conversion for every row cluster of the band (for the
// alpha-weighted sums the quarter kernels, so every cluster of quarter weights; for the opaque
// ones no negative weight, whose entries without alpha would need clearing); over planes of
// words where the premultiplied or opaque sums of every cluster take them (TSumWords). Where
// Pass has a table of the columns-first order, every source row is instead reduced once by
// K.ReduceRowsBytes (or K.ReduceRow) and the reduced rows summed by K.SumReduced. Under a Guess
// it checks the source rows it reads, and returns at its next row once the guess is wrong.
void ResampleFast(const TTransferTarget& Dst, const TRect& DstClip, const TTransferSource& Src, const TColumnPass& Pass,
                  const TClusterTable& RowTable, TSumsConversion Conversion, TDrawMode CombineOp,
                  const TPixelCombineEvent& CombineCallBack, const TKernelRowKernels& K, TResampleRoute Route,
                  TAlphaGuess* Guess);

}  // namespace pix32
