// Nearest-neighbour stretch: every destination pixel takes the source pixel under its
// left and top edges.
#pragma once

#include <vector>

#include "Pix32_TransferPixels.h"

namespace pix32 {

// The source columns (or rows) of destination pixels ClipLo .. ClipHi - 1 of the range
// DstLo .. DstHi mapped from SrcLo .. SrcHi. A destination one pixel wide takes the middle
// source pixel. Every position is limited to SrcLo .. SrcHi - 1.
std::vector<int32_t> BuildNearestMap(int32_t DstLo, int32_t DstHi, int32_t ClipLo, int32_t ClipHi, int32_t SrcLo,
                                     int32_t SrcHi);

// The stretch on plain pixel views. DstClip is first cut to Dst and DstRect; a SrcRect
// reaching outside Src raises vcl::Exception "Invalid SrcRect". Equal sizes are a block
// combine. Releases the MMX state at the end, also on an exception.
void StretchByNearestPixels(const TTransferTarget& Dst, const TRect& DstRect, TRect DstClip, const TTransferSource& Src,
                            const TRect& SrcRect, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack);

// The stretch between bitmaps.
void StretchByNearest(TCustomBitmap32* Dst, TRect DstRect, TRect DstClip, TCustomBitmap32* Src, TRect SrcRect,
                      TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack);

// Out[i] := SrcLine[Map[i]] for i < Count, each Map[i] below RowLength (the AVX2 form). With
// Stream, Stream[r * Stride + i] := the same pixels as well for r < Rows, written past the
// caches (then StreamDone); Stride * 4 bytes must be a multiple of 64 when Rows > 1.
void GatherRow_AVX2(const TColor32* SrcLine, const int32_t* Map, int32_t Count, int32_t RowLength, TColor32* Out,
                    TColor32* Stream = nullptr, int32_t Rows = 1, intptr_t Stride = 0);

inline constexpr const char* SInvalidSrcRect = "Invalid SrcRect";

}  // namespace pix32
