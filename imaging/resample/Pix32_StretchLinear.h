// Bilinear enlargement: both axes grow and the source rectangle has at least 2 x 2 pixels.
#pragma once

#include <vector>

#include "Pix32_TransferPixels.h"

namespace pix32 {

// The position table of one axis: for every destination pixel ClipLo .. ClipHi - 1 of the
// destination range DstLo .. DstHi, the left (upper) source pixel of its pair and that pixel's
// weight in 256ths; the neighbour at Pos + 1 takes the rest. SrcLast is the last column (row)
// of the whole source bitmap, the upper limit of a position. Entries at or past SrcHi - 1 are
// turned into (SrcHi - 2, 0), so that the last source pixel is reached as a right neighbour
// with full weight and nothing outside SrcLo .. SrcHi - 1 is read on that side.
std::vector<TPointRec> BuildLinearMap(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi, int32_t SrcLo,
                                      int32_t SrcHi, int32_t SrcLast);

// The enlargement on plain pixel views. DstClip must lie inside Dst and DstRect and not be
// empty; SrcRect inside Src, at least 2 x 2 and strictly smaller than DstRect on both axes;
// dmCustom needs an assigned callback. Every draw mode writes as WriteResampledRow does.
// Releases the MMX state once at the end.
void StretchLinearUpPixels(const TTransferTarget& Dst, const TRect& DstRect, const TRect& DstClip,
                           const TTransferSource& Src, const TRect& SrcRect, TDrawMode CombineOp,
                           const TPixelCombineEvent& CombineCallBack);

// The enlargement between bitmaps, under the same conditions.
void StretchLinearUp(TCustomBitmap32* Dst, TRect DstRect, TRect DstClip, TCustomBitmap32* Src, TRect SrcRect,
                     TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack);

// The positions and weights of Map (its size is the clip width) by the mapping's extended
// arithmetic, without the right-edge fix-up; BuildLinearMap takes this way unless
// PositionsExactInDouble, for destination offsets DLo .. DHi, shows that double arithmetic
// holds every intermediate value exactly (and so gives the same table faster).
void BuildLinearPositions(std::vector<TPointRec>& Map, float Scale, int32_t DstLo, int32_t ClipLo, int32_t SrcLo,
                          int32_t SrcLast);
bool PositionsExactInDouble(float Scale, int64_t DLo, int64_t DHi, int32_t SrcLo);
// The double-arithmetic positions of Map[0 .. Count - 1] for destination offsets D0 on (the
// AVX2 form, four at a time, without the right-edge fix-up); returns how many it set, a
// multiple of 4, leaving the rest to the caller.
int32_t LinearPositionsDouble_AVX2(TPointRec* Map, int32_t Count, int32_t D0, double Scale, double Offset, float Last);

// ---------------------------------------------------------------------------------------
// Row kernels of the fast route. Both compute, per channel, (x*W + y*(256-W)) shr 8:
// MixColumns for every entry of Map between the pixels Pos and Pos + 1 of one source row,
// MixRows between two such rows with one weight.
//
// Windows of the horizontal mix: groups of eight destination pixels whose left and right
// source pixels all lie among the eight source pixels from Base (enlargements by more than
// 8 / 7). For group g: Base[g] (-1 where the group does not fit), Lanes[g*8 + i] the left pixel
// of destination pixel i as an index from Base, and Weights[g*32 ..] twice the weights W of
// pixels 0, 1, 4, 5 and then of 2, 3, 6, 7, each in four 16-bit lanes. Groups cover whole eights of
// the map only.
struct TLinearWindows {
  std::vector<int32_t> Base, Lanes;
  std::vector<int16_t> Weights;
};
// The windows of Map over source rows of SrcWidth pixels.
TLinearWindows LinearWindows(const std::vector<TPointRec>& Map, int32_t SrcWidth);

struct TLinearRowKernels {
  void (*MixColumns)(const TColor32* SrcRow, const TPointRec* Map, int32_t Count, TColor32* Out);
  void (*MixRows)(const TColor32* Upper, const TColor32* Lower, uint32_t WY, int32_t Count, TColor32* Out);
  // MixRows with the stores past the caches (see StreamPixels), where the route has it.
  void (*MixRowsStream)(const TColor32* Upper, const TColor32* Lower, uint32_t WY, int32_t Count, TColor32* Out);
  // Where the route has them: MixColumns through the windows, and MixRows into NOut rows at
  // once (weights WY[k], rows Outs[k], all at the same offset from a 64-byte boundary when
  // Stream asks for the stores past the caches).
  void (*MixColumnsWindows)(const TColor32* SrcRow, const TPointRec* Map, const TLinearWindows& Windows, int32_t Count,
                            TColor32* Out) = nullptr;
  void (*MixRowsMany)(const TColor32* Upper, const TColor32* Lower, const uint32_t* WY, TColor32* const* Outs,
                      int32_t NOut, int32_t Count, bool Stream) = nullptr;
};
// The kernels of a route (scalar, SSE2, AVX2 or AVX-512; the SIMD ones only where the build
// carries them).
TLinearRowKernels LinearRowKernels(TResampleRoute Route);
// Scalar kernels, also the tails of the SIMD ones.
void MixColumns_Scalar(const TColor32* SrcRow, const TPointRec* Map, int32_t Count, TColor32* Out);
void MixRows_Scalar(const TColor32* Upper, const TColor32* Lower, uint32_t WY, int32_t Count, TColor32* Out);
void GetLinearRowKernelsSSE2(TLinearRowKernels& K);
void GetLinearRowKernelsAVX2(TLinearRowKernels& K);
// The row mixes in 512-bit form over K's other members; the ...Emulated twin as for
// GetKernelRowKernelsAVX512.
void GetLinearRowKernelsAVX512(TLinearRowKernels& K);
void GetLinearRowKernelsAVX512Emulated(TLinearRowKernels& K);

}  // namespace pix32
