// Drawing one 32-bit bitmap onto another: unscaled (TransferBlock) or into a rectangle of any
// size through the source's resampler (TransferStretched), with clipping, the four draw
// modes, the release of the MMX state and the destination's change notification.
#pragma once

#include "Pix32_Config.h"

#include "Pix32_Bitmap.h"
#include "Pix32_TransferPixels.h"
#include "graphics/SysUtils.h"

namespace PIX32_API pix32 {

// The exception class of the transfers' argument errors.
class EBitmapException : public vcl::Exception {
 public:
  using vcl::Exception::Exception;
  const char* ClassName() const noexcept override { return "EBitmapException"; }
};

inline constexpr const char* SDstNil = "Destination bitmap is nil";
inline constexpr const char* SSrcNil = "Source bitmap is nil";

// Writes the block of Src whose top-left pixel is (SrcX, SrcY) onto DstRect of Dst, one pixel
// for one pixel. Both blocks must lie inside their bitmaps; dmCustom needs a callback.
void CombineBlock(TCustomBitmap32* Dst, const TRect& DstRect, TCustomBitmap32* Src, int32_t SrcX, int32_t SrcY,
                  TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack);

// Draws SrcRect of Src with its top-left corner at (DstX, DstY), inside DstClip, and reports
// the written area to Dst (also in measuring mode, where nothing is written).
void TransferBlock(TCustomBitmap32* Dst, int32_t DstX, int32_t DstY, TRect DstClip, TCustomBitmap32* Src, TRect SrcRect,
                   TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack);

// Maps SrcRect of Src onto DstRect of Dst, writing only inside DstClip: equal sizes are
// copied, other sizes go to Resampler (never nil). A SrcRect reaching outside Src is cut back
// and DstRect by the same share. Dst is told of the whole adjusted DstRect. An empty or
// inverted DstRect draws nothing (in measuring mode it is reported as adjusted).
void TransferStretched(TCustomBitmap32* Dst, TRect DstRect, TRect DstClip, TCustomBitmap32* Src, TRect SrcRect,
                       TCustomResampler* Resampler, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack);

}  // namespace pix32
