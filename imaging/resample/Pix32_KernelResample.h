// Separable resampling with a kernel: the path of every linear resize that is not a pure
// enlargement of a source of at least 2 x 2 pixels. Pix32_KernelResample.cpp chooses the route
// and the arithmetic and holds the portable row and column kernels; the cluster tables and
// their layouts are Pix32_KernelClusters, the passes over a band Pix32_KernelPasses, and the
// kernels of each instruction set Pix32_KernelResample<ISA>.cpp.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "Pix32_KernelClusters.h"
#include "Pix32_Resamplers.h"
#include "Pix32_TransferPixels.h"

namespace pix32 {

// The resample on plain pixel views. DstClip must lie inside Dst and DstRect, SrcRect inside
// Src. Src.AlphaConvention chooses the arithmetic:
// - acStraight: a pixel of the whole source bitmap with an alpha other than 0 and 255 switches
//   the arithmetic to alpha-weighted colours divided by the resulting alpha; otherwise the
//   colours of the pixels with alpha 0 are left out, and the result is opaque wherever its
//   alpha rounds to at least 1.
// - acPremultiplied: all four channels of every pixel are summed alike with the weights, and
//   each colour of the result is limited to its alpha. The result is premultiplied.
void ResampleWithKernelPixels(const TTransferTarget& Dst, const TRect& DstRect, const TRect& DstClip,
                              const TTransferSource& Src, const TRect& SrcRect, const TKernelShape& Kernel,
                              TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack);

// The resample between bitmaps with one of the kernel classes.
TMappingTable ComputeMappingTable(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi, int32_t SrcLo,
                                  int32_t SrcHi, TCustomKernel* Kernel);
void ResampleWithKernel(TCustomBitmap32* Dst, TRect DstRect, TRect DstClip, TCustomBitmap32* Src, TRect SrcRect,
                        TCustomKernel* Kernel, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack);

// ---------------------------------------------------------------------------------------
// Vertical-pass kernels of the fast route. RowSums receives four 32-bit sums (B, G, R, A) per
// column over the NRows source rows Rows[k] with weights Weights[k] (-32767 .. 32767): a pixel
// with alpha a = 0 adds nothing; otherwise, with w = W * a, B, G and R grow by c * W (opaque
// arithmetic) or by (c * w) div 4 truncated towards 0 (alpha-weighted), and A by w. The premultiplied kernels add
// c * W and a * W for every pixel, alpha 0 included. All rows of a group of columns are summed
// in registers before the sums are stored.
using TSumRows = void (*)(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                          int32_t* RowSums);
// Two destination rows at once over one list of NRows source rows, each unpacked once:
// RowSums0 receives what TSumRows gives for Weights0, RowSums1 what it gives for Weights1.
// Rows that count for one of the two only weigh 0 in the other's list; the rows before First1
// weigh 0 in Weights1 and those from Last0 on weigh 0 in Weights0 (0 <= First1, Last0 <=
// NRows), so each sum leaves them out.
using TSumRowsTwo = void (*)(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1,
                             int32_t NRows, int32_t First1, int32_t Last0, int32_t Count, int32_t* RowSums0,
                             int32_t* RowSums1);
inline bool HasNegativeWeight(const int32_t* Weights, int32_t NRows) {
  for (int32_t K = 0; K < NRows; ++K)
    if (Weights[K] < 0) return true;
  return false;
}

// How the four sums of a destination pixel become a pixel: scWrap, the low 8 bits of each
// rounded colour sum (no clamping); scClamp, the rounded sums limited to 0 .. $FF0000; and
// scClampPartial, the colour sums divided by the rounded alpha, as for a source with partly
// transparent pixels. These three give alpha 255, or the pixel 0 where the rounded alpha is 0
// (scClampPartial keeps the rounded alpha). scPremultiplied: every sum limited to
// 0 .. $FF0000 and rounded, alpha kept, each colour then limited to at most that alpha.
enum TSumsConversion : uint8_t { scWrap, scClamp, scClampPartial, scPremultiplied };

// The conversion of one destination pixel's sums, as the line-by-line route makes it. The
// column kernels call it for the pixels their division-free form does not cover (see
// NeedsScalarDivision).
TColor32 ConvertSums(int32_t SumB, int32_t SumG, int32_t SumR, int32_t SumA, TSumsConversion Conversion);
// Whether a pixel of scClampPartial needs ConvertSums rather than the division-free form of
// the fast routes: its rounded alpha A is 1, 2 or 3 (alpha sums $8001 .. $38000). For A >= 4
// the product (sum div A) * 4 cannot wrap for any 32-bit sum, and the division-free form gives
// the bytes of ConvertSums; A = 0 gives the pixel 0 either way.
inline bool NeedsScalarDivision(int32_t SumA) { return static_cast<uint32_t>(SumA) - 0x8001u < 0x30000u; }

// The horizontal pass over a column table of uniform length L, laid out by pairs of
// destination pixels: for pair p, entry k and pixel j (0 or 1) of the pair, with
// At = (p*L + k)*2 + j, Offsets[At] is the entry's index into RowSums (4 * column) and
// Weights[At*4 .. At*4 + 3] its weight four times, once per channel (-32767 .. 32767; padding
// entries weigh 0). Out[i] := the conversion of the sums over the entries of pixel i.
// The sums are 32-bit and wrap as the plain route's do; products of negative weights are the
// signed ones, the same bits as the unsigned products modulo 2^32.
using TSumColumns = void (*)(const int32_t* RowSums, const int32_t* Offsets, const int32_t* Weights, int32_t L,
                             int32_t Count, TSumsConversion Conversion, TColor32* Out);

// The horizontal pass over a window table (L is 2 or 3): every destination pixel reads the L
// consecutive entries from its own first one, so a pair of pixels needs two offsets. For pair
// p, Offsets[p*2 + j] is pixel j's first index into RowSums (4 * column); Weights[p*L*8 ..]
// holds, four times each, (w0 of pixel 0, w1 of pixel 0), (w0 of pixel 1, w1 of pixel 1) and,
// for L = 3, (w2 of pixel 0, w2 of pixel 1). Out[i] as for TSumColumns.
//
// The horizontal pass over a span table (L even, at least 4): every destination pixel reads
// the L consecutive entries from its own first one. Offsets[i] is pixel i's first index into
// RowSums (4 * column), for Count rounded up to even (the last pixel repeated); Weights[(i*L +
// k)*4 .. + 3] holds the weight of its k-th entry four times. Out[i] as for TSumColumns.
//
// The same passes over planes of sums: Planes[c * Stride + x] is the sum of channel c (B, G,
// R, A) of column x, the value RowSums[x * 4 + c] has in the layout above. TSumRowsPlanes and
// TSumRowsTwoPlanes give the sums of TSumRows and TSumRowsTwo so; TSumPlanes is the horizontal
// pass over a plane table (TPlaneTable), Out[i] as for TSumColumns. Bounded promises sums that
// need no limits: the table's weights are Bounded (see TPlaneTable) and so are the vertical
// ones, so every alpha sum (and every colour sum but the alpha-weighted ones) lies in
// 0 .. $FF0000, and each alpha-weighted colour sum in 0 .. 255 / 4 of its alpha sum.
template <class TEntry>
using TSumRowsInto = void (*)(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                              TEntry* Planes, int32_t Stride);
template <class TEntry>
using TSumRowsTwoInto = void (*)(const TColor32* const* Rows, const int32_t* Weights0, const int32_t* Weights1,
                                 int32_t NRows, int32_t First1, int32_t Last0, int32_t Count, TEntry* Planes0,
                                 TEntry* Planes1, int32_t Stride);
using TSumRowsPlanes = TSumRowsInto<int32_t>;
using TSumRowsTwoPlanes = TSumRowsTwoInto<int32_t>;
using TSumPlanes = void (*)(const int32_t* Planes, int32_t Stride, const TPlaneTable& Table, int32_t Count,
                            TSumsConversion Conversion, bool Bounded, TColor32* Out);

// Planes of words for premultiplied (and opaque) sums of quarter weights W (multiples of 4 in
// 0 .. 256) that sum to at most 256: TSumRowsWords and TSumRowsTwoWords give each sum of
// TSumRowsPlanes divided by 4, the sum of c * (W div 4), at most 255 * 64. TSumWords is
// TSumPlanes over planes of such words for a Bounded table (see TPlaneTable), its sums Bounded:
// with the column weights times 4 (at most 1024) each 32-bit sum is the same.
using TSumRowsWords = TSumRowsInto<int16_t>;
using TSumRowsTwoWords = TSumRowsTwoInto<int16_t>;
using TSumWords = void (*)(const int16_t* Planes, int32_t Stride, const TPlaneTable& Table, int32_t Count,
                           TSumsConversion Conversion, TColor32* Out);

// SumRowsQuarter is SumRowsWeighted for rows whose weights are all multiples of 4 in 0 .. 256;
// there (c * a * W) div 4 = c * a * (W div 4) exactly, so the colour terms need no shift.
// SumBytes (the draft resampler's block sums): Acc[i] := the sum of Rows[k][i] over the NRows
// rows, for i < Count, in a 16-bit counter that wraps. On the way it asks for the cache lines
// of bytes 0 .. Count - 1 of the NAhead rows Ahead (those of the next destination row), so that
// memory brings them in while these rows are summed.
using TSumBytes = void (*)(const uint8_t* const* Rows, int32_t NRows, int32_t Count, uint16_t* Acc,
                           const uint8_t* const* Ahead, int32_t NAhead);

// AverageBlocks (the draft resampler's means): Out[i] := the rounded mean (sum + N div 2) div N
// per channel of the counters of columns Columns[i] .. Columns[i + 1] - 1 of Acc (four per
// column), N = (Columns[i + 1] - Columns[i]) * Rows. The caller keeps every N below 4096.
using TAverageBlocks = void (*)(const uint16_t* Acc, const int32_t* Columns, int32_t Count, uint32_t Rows,
                                TColor32* Out);

// The columns-first order of the premultiplied arithmetic (see ReduceTable): every source
// row reduced once to the destination's columns, then the reduced rows summed per destination
// row. Every sum is linear modulo 2^32, so the bytes are those of the other order.
//
// ReduceRow: Reduced[i*4 .. i*4 + 3] := the sums B, G, R, A over the L entries of pixel i of
// a table's 16-bit form (Weights its Words), c * w per entry, for i < Count (a multiple of 4,
// as the table pads it; the scalar form takes any). Row is the source row from the table's
// first column.
using TReduceRow = void (*)(const TColor32* Row, const int32_t* Offsets, const int32_t* Weights, int32_t L,
                            int32_t Count, int32_t* Reduced);
// ReduceRowsBytes: the same sums for each of NRows rows (Rows[r] into Reduced[r]) from a
// table's byte form (Weights its Bytes): u8 * s8 products of two entries summed in 16 bits,
// which the weights of the byte form keep from saturating, then in 32 bits. The pixels in the
// table's Odd are left to the 16-bit form.
using TReduceRowsBytes = void (*)(const TColor32* const* Rows, int32_t NRows, const int32_t* Offsets,
                                  const int8_t* Weights, int32_t L, int32_t Count, int32_t* const* Reduced);
// SumReduced: Out[i] := the conversion of the sums over the NRows reduced rows Rows[k], entry
// i of row k times Weights[k] (any 32-bit weight), for i < Count.
using TSumReduced = void (*)(const int32_t* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                             TSumsConversion Conversion, TColor32* Out);
void ReduceRow_Scalar(const TColor32* Row, const int32_t* Offsets, const int32_t* Weights, int32_t L, int32_t Count,
                      int32_t* Reduced);
void SumReduced_Scalar(const int32_t* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                       TSumsConversion Conversion, TColor32* Out);
// The scalar sums of pixels From .. Count - 1 only (the tails of the SIMD kernel).
void SumReduced_From(const int32_t* const* Rows, const int32_t* Weights, int32_t NRows, int32_t From, int32_t Count,
                     TSumsConversion Conversion, TColor32* Out);

// AverageSmallBlocks: AverageBlocks for blocks of at most 257 pixels whose widths differ by at
// most one (as the draft's layout makes them); Acc is readable for DraftSpanReach columns past
// Columns[Count] (what is there does not count).
inline constexpr int32_t DraftSpanReach = 8;

// AverageRowBlocksOf4 (the draft resampler's means for blocks four columns wide, straight from
// the rows): Out[i] := the rounded mean per channel of bytes 16 i .. 16 i + 15 (four pixels) of
// the NRows rows, N = 4 * NRows, for i < Count; NRows is 1 .. 64. Ahead as for TSumBytes, for
// bytes 0 .. 16 Count - 1.
using TAverageRowBlocks = void (*)(const uint8_t* const* Rows, int32_t NRows, int32_t Count, TColor32* Out,
                                   const uint8_t* const* Ahead, int32_t NAhead);

struct TKernelRowKernels {
  TSumRows SumRowsOpaque;
  TSumRows SumRowsWeighted;
  TSumRows SumRowsPremultiplied;
  TSumColumns SumColumns;
  TSumBytes SumBytes;
  // Only where the route has them:
  TSumColumns SumColumnsWindow = nullptr;
  TSumColumns SumColumnsSpan = nullptr;
  TAverageBlocks AverageBlocks = nullptr;
  TAverageBlocks AverageSmallBlocks = nullptr;
  TAverageRowBlocks AverageRowBlocksOf4 = nullptr;
  TSumRows SumRowsQuarter = nullptr;
  // Two destination rows at once (TSumRowsTwo), each the same sums as its one-row kernel.
  TSumRowsTwo SumRowsOpaqueTwo = nullptr;
  TSumRowsTwo SumRowsWeightedTwo = nullptr;
  TSumRowsTwo SumRowsPremultipliedTwo = nullptr;
  TSumRowsTwo SumRowsQuarterTwo = nullptr;
  // The passes over planes, with PlaneGroup pixels per step of SumPlanes; the opaque ones only
  // where the premultiplied ones stand in for them (a source without alpha 0).
  int32_t PlaneGroup = 0;
  TSumPlanes SumPlanes = nullptr;
  TSumRowsPlanes SumRowsOpaquePlanes = nullptr;
  TSumRowsPlanes SumRowsPremultipliedPlanes = nullptr;
  TSumRowsPlanes SumRowsQuarterPlanes = nullptr;
  TSumRowsTwoPlanes SumRowsOpaqueTwoPlanes = nullptr;
  TSumRowsTwoPlanes SumRowsPremultipliedTwoPlanes = nullptr;
  TSumRowsTwoPlanes SumRowsQuarterTwoPlanes = nullptr;
  TSumWords SumWords = nullptr;
  TSumRowsWords SumRowsOpaqueWords = nullptr;
  TSumRowsWords SumRowsPremultipliedWords = nullptr;
  TSumRowsTwoWords SumRowsOpaqueTwoWords = nullptr;
  TSumRowsTwoWords SumRowsPremultipliedTwoWords = nullptr;
  // The columns-first order, on the routes whose kernels make it pay (AVX2 and AVX-512).
  TReduceRow ReduceRow = nullptr;
  TReduceRowsBytes ReduceRowsBytes = nullptr;
  TSumReduced SumReduced = nullptr;
  // Whether SumRowsWeighted and SumRowsWeightedTwo store B = G = R = 0 in every entry whose
  // alpha sum is 0, which the pass otherwise clears after rows with a negative weight.
  bool WeightedClearsEmpty = false;
};
// The kernels of a route (scalar, SSE2, SSE4.1, AVX2 or AVX-512, as the build carries them).
TKernelRowKernels KernelRowKernels(TResampleRoute Route);
void SumRowsOpaque_Scalar(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                          int32_t* RowSums);
void SumRowsWeighted_Scalar(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                            int32_t* RowSums);
void SumRowsPremultiplied_Scalar(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t Count,
                                 int32_t* RowSums);
// The scalar sums of columns From .. Count - 1 only (the tails of the SIMD kernels).
void SumRowsOpaque_From(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t From, int32_t Count,
                        int32_t* RowSums);
void SumRowsWeighted_From(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t From,
                          int32_t Count, int32_t* RowSums);
void SumRowsPremultiplied_From(const TColor32* const* Rows, const int32_t* Weights, int32_t NRows, int32_t From,
                               int32_t Count, int32_t* RowSums);
// The scalar sums of bytes From .. Count - 1 only (the tails of the SIMD kernels).
void SumBytes_From(const uint8_t* const* Rows, int32_t NRows, int32_t From, int32_t Count, uint16_t* Acc);
void SumColumns_Scalar(const int32_t* RowSums, const int32_t* Offsets, const int32_t* Weights, int32_t L, int32_t Count,
                       TSumsConversion Conversion, TColor32* Out);
void GetKernelRowKernelsSSE2(TKernelRowKernels& K);
void GetKernelRowKernelsSSE41(TKernelRowKernels& K);
void GetKernelRowKernelsAVX2(TKernelRowKernels& K);
// Replaces the members that have an AVX-512 form; the others stay as K has them. The
// ...Emulated twin is the same source built on SIMDe's portable forms of the AVX-512
// intrinsics, which only the tests link, to check those kernels on any x86 processor.
void GetKernelRowKernelsAVX512(TKernelRowKernels& K);
void GetKernelRowKernelsAVX512Emulated(TKernelRowKernels& K);

}  // namespace pix32
