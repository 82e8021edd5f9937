// The clusters of one axis of the kernel resample: the source positions and weights that each
// destination pixel reads (the mapping tables), the layouts in which the fast route's column
// kernels read them, and the checks of their weights that choose the route and the row
// kernels. Internal: not installed.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "Pix32_TransferPixels.h"

namespace pix32 {

// The source positions and integer weights (in 256ths, summing to 256) of one destination
// pixel, in the order of the source cells that produced them.
using TCluster = std::vector<TPointRec>;
// One cluster per destination pixel of the clip range; empty when there is nothing to map.
using TMappingTable = std::vector<TCluster>;

// A mapping table in one block, as the resample reads it: cluster I is
// Entries[First[I] .. First[I + 1] - 1].
using TClusterView = std::span<const TPointRec>;
struct TClusterTable {
  std::vector<uint32_t> First{0};
  std::vector<TPointRec> Entries;

  size_t size() const { return First.size() - 1; }
  bool empty() const { return size() == 0; }
  TClusterView operator[](size_t I) const { return {Entries.data() + First[I], First[I + 1] - First[I]}; }
  void EndCluster() { First.push_back(static_cast<uint32_t>(Entries.size())); }

  struct TIterator {
    const TClusterTable* Table;
    size_t I;
    TClusterView operator*() const { return (*Table)[I]; }
    TIterator& operator++() { return ++I, *this; }
    bool operator!=(const TIterator& Other) const { return I != Other.I; }
  };
  TIterator begin() const { return {this, 0}; }
  TIterator end() const { return {this, size()}; }
};

// The shape of a kernel as the mapping reads it: its reach (GetWidth) and its filter.
struct TKernelShape {
  float Width = 1;
  std::function<float(float)> Filter;
  bool RequiresClamp = false;
};

// The clusters of destination pixels ClipLo .. ClipHi - 1 of the destination range
// DstLo .. DstHi mapped from the source range SrcLo .. SrcHi (all half-open). A cluster in
// which every weight rounds to 0 gets the single entry (Floor(Middle) limited to the source
// range, 256). Raises EAssertionFailed for an empty destination range unless exactly
// one cluster is asked for. The kernel's reach in source pixels (its width, times the factor
// of a reduction) is limited to MostReach, which no kernel of the library comes near (where a
// reduction makes the reach that long every weight rounds to 0 anyway); a width that is not a
// number counts as 0.
constexpr float MostReach = 1048576;
TMappingTable ComputeMappingTable(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi, int32_t SrcLo,
                                  int32_t SrcHi, const TKernelShape& Kernel);
// The same clusters in one block.
TClusterTable ComputeClusterTable(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi, int32_t SrcLo,
                                  int32_t SrcHi, const TKernelShape& Kernel);

// A column table in the layout of one column kernel, L entries per destination pixel: pairs
// for TSumColumns, windows for SumColumnsWindow, spans for SumColumnsSpan (Offsets and Weights
// as Pix32_KernelResample.h describes them). L = 0: the layout does not fit the table.
struct TPairTable {
  int32_t L = 0;
  std::vector<int32_t> Offsets, Weights;
};

// A column table of clusters within two or three columns for the horizontal pass over planes
// of sums (TSumPlanes), Group destination pixels per step. Step g reads the Group columns from
// Starts[g] of each plane (Starts[g] + Group <= Columns); its pixel i reads the L consecutive
// columns from Starts[g] + Index[g * Group + i], entry k with the weight
// Weights[(g * L + k) * Group + i]. The pixels past the last of the table repeat it, up to a
// whole step. Windows start as in WindowTable, their entries merged alike. L = 0: the layout
// does not fit the table (wider clusters, fewer than Group columns, or the windows of some
// step beyond Group columns).
// Bounded: every pixel's weights are at least 0 and sum to at most 256.
struct TPlaneTable {
  int32_t L = 0, Group = 0, Count = 0;
  std::vector<int32_t> Starts, Index, Weights;
  bool Bounded = false;
};
TPlaneTable PlaneTable(const TClusterTable& Table, int32_t FirstColumn, int32_t Columns, int32_t Group);
// The window table (WindowTable) of the clusters a plane table was made from (L > 0).
TPairTable WindowTableOf(const TPlaneTable& Planes);

// The range of source columns the column clusters use.
void ColumnRange(const TClusterTable& Table, int32_t& First, int32_t& Last);
// The layout TSumColumns reads; a missing second pixel of the last pair repeats the first.
TPairTable PairTable(const TClusterTable& Table, int32_t FirstColumn);
// The layout SumColumnsWindow reads, or L = 0 when some cluster spans more than three columns
// or the row holds fewer than two. Several entries of one column merge into one weight (the
// 32-bit products distribute over the sum); a window that would run past the last column
// starts earlier, with zero weights in front.
TPairTable WindowTable(const TClusterTable& Table, int32_t FirstColumn, int32_t Columns);
// The layout SumColumnsSpan reads: every cluster within L consecutive columns (the widest
// span rounded up to even, at least 4), entries merged and spans moved in from the last
// column as for windows. L = 0 when the row holds fewer than L columns.
TPairTable SpanTable(const TClusterTable& Table, int32_t FirstColumn, int32_t Columns);
// The layouts the row reductions of the columns-first order read (TReduceRow, TReduceRowBytes):
// every cluster within L consecutive columns, L the widest span rounded up to a multiple of
// 4, entries merged and spans moved in from the last column as for spans; the pixels padded
// to a multiple of 4 by repeating the last. Offsets[i] is pixel i's first column from
// FirstColumn.
// Words: Words[(i*L/2 + p)*4 .. + 3] holds the weights of entries 2p and 2p + 1 as the low
// and high words of a 32-bit lane, four times.
// Bytes (where asked for), by pairs of pixels m (pixels 2m and 2m + 1) and steps k of 8
// entries: the 64 bytes at (m * S + k) * 64, S = (L + 7) div 8, hold pixel j's entries 8k ..
// 8k + 7 at 32 * j, each group of 4 entries as its 4 weights four times (one for each
// channel); a last step of 4 entries (L mod 8 = 4) holds pixel j's 16 bytes at 16 * j.
// A pixel whose weights do not fit signed bytes, or two of whose entries 4q + 2t and 4q + 2t
// + 1 weigh more than 128 together, is in Odd and weighs 0 in Bytes; Bytes is left empty if
// more than Count / 16 pixels are.
// L = 0 when the row holds fewer than L columns or a merged weight leaves the signed 16-bit
// range. ReduceSpan is the L of a table, without the table.
struct TReduceTable {
  int32_t L = 0;
  std::vector<int32_t> Offsets, Words, Odd;
  std::vector<int8_t> Bytes;
};
TReduceTable ReduceTable(const TClusterTable& Table, int32_t FirstColumn, int32_t Columns, bool WithBytes);
int32_t ReduceSpan(const TClusterTable& Table);

// True when every weight of the cluster is at least 0 and they sum to at most 256.
bool BoundedWeights(TClusterView C);
// True when every weight of the cluster is a multiple of 4 in 0 .. 256.
bool QuarterWeights(TClusterView C);
// Whether every weight of the table fits the row kernels, which take weights as signed 16-bit
// words.
bool WeightsFitFastRoute(const TClusterTable& Table);
bool HasNegativeWeight(TClusterView C);

}  // namespace pix32
