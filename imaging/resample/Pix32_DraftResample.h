// The draft resampler's block means: every destination pixel the rounded mean, per channel, of
// the block of whole source pixels it covers. Internal: not installed.
#pragma once

#include <cstdint>

#include "Pix32_Bitmap.h"

namespace pix32 {

// The most pixels a block may hold: the block sums of AverageBlock hold no more.
inline constexpr int64_t DraftMostBlock = 16843009;

// The block means of SrcRect of Src drawn into DstClip of DstRect of Dst, as TDraftResampler
// draws a reduction. Needs SrcRect at least twice as wide and as high as DstRect, and blocks of
// at most DraftMostBlock pixels: (SrcW div DstW + 1) * (SrcH div DstH + 1) <= DraftMostBlock.
void DraftResample(TCustomBitmap32* Dst, const TRect& DstRect, const TRect& DstClip, TCustomBitmap32* Src,
                   const TRect& SrcRect, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack);

}  // namespace pix32
