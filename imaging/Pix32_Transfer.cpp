/*
 * Moves pixels from one bitmap to another, either one to one at an offset or stretched into a
 * rectangle. The Draw overloads hand over to the source's DrawTo, so the draw mode, combine
 * callback and resampler are those of the source bitmap, while the clip rectangle is the
 * destination's. DrawTo ends in TransferBlock or TransferStretched, which check and clip, do the
 * pixel work unless the destination is in measuring mode, and then report the changed area to the
 * destination.
 */
#include "Pix32_Transfer.h"

#include <cmath>

#include "Pix32_Blend.h"
#include "Pix32_Resamplers.h"

namespace pix32 {

namespace {
// ReleaseMmxState after the pixel work, also when it raises.
struct TReleaseMmxOnExit {
  ~TReleaseMmxOnExit() { ReleaseMmxState(); }
};

// Dst is tested first, so two null bitmaps raise SDstNil.
void CheckBitmaps(const TCustomBitmap32* Dst, const TCustomBitmap32* Src) {
  if (Dst == nullptr) throw EBitmapException(SDstNil);
  if (Src == nullptr) throw EBitmapException(SSrcNil);
}
}  // namespace

// Neither checks for null nor clips: both callers here pass a rectangle already clipped, with
// SrcX, SrcY as the source pixel for its top left corner.
void CombineBlock(TCustomBitmap32* Dst, const TRect& DstRect, TCustomBitmap32* Src, int32_t SrcX, int32_t SrcY,
                  TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  CombineBlockPixels(TransferTargetOf(Dst), DstRect, TransferSourceOf(Src), SrcX, SrcY, CombineOp, CombineCallBack);
}

void TransferBlock(TCustomBitmap32* Dst, int32_t DstX, int32_t DstY, TRect DstClip, TCustomBitmap32* Src,
                   TRect SrcRect, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  CheckBitmaps(Dst, Src);
  if (Dst->Empty() || Src->Empty() || (CombineOp == dmBlend && Src->MasterAlpha() == 0)) return;
  // The unclipped corner is kept because it is the one that belongs at DstX, DstY; clipping may
  // move SrcRect's own corner.
  const int32_t SrcX = SrcRect.Left, SrcY = SrcRect.Top;
  RectIntersect(DstClip, DstClip, Dst->BoundsRect());
  RectIntersect(SrcRect, SrcRect, Src->BoundsRect());
  // From here SrcRect is in destination coordinates, so that it can be cut by DstClip. With Left
  // -5 clipped to 0 and DstX 20, it moves by 25 and starts at 25, leaving out the 5 columns the
  // source lacks.
  RectOffset(SrcRect, DstX - SrcX, DstY - SrcY);
  RectIntersect(SrcRect, SrcRect, DstClip);
  if (RectIsEmpty(SrcRect)) return;
  DstClip = SrcRect;
  // The reverse shift gives the source position of what survived: in the example, 25 - 25 = 0.
  RectOffset(SrcRect, SrcX - DstX, SrcY - DstY);
  if (!Dst->MeasuringMode()) {
    // Without a callback there is nothing to call per pixel, so custom mode falls back to a plain
    // copy.
    if (CombineOp == dmCustom && !CombineCallBack) CombineOp = dmOpaque;
    TReleaseMmxOnExit Release;
    CombineBlock(Dst, DstClip, Src, SrcRect.Left, SrcRect.Top, CombineOp, CombineCallBack);
  }
  // Reached in measuring mode too, where the area is reported although no pixel was written.
  Dst->Changed(DstClip, AREAINFO_RECT);
}

void TransferStretched(TCustomBitmap32* Dst, TRect DstRect, TRect DstClip, TCustomBitmap32* Src, TRect SrcRect,
                       TCustomResampler* Resampler, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  CheckBitmaps(Dst, Src);
  // Trims a source rectangle that sticks out of the bitmap and shrinks DstRect in proportion,
  // which keeps the scale. The test for a positive size also protects the divisions below. Both
  // ratios are taken before an edge moves.
  if (SrcRect.Right > SrcRect.Left && SrcRect.Bottom > SrcRect.Top &&
      (SrcRect.Left < 0 || SrcRect.Right > Src->Width() || SrcRect.Top < 0 || SrcRect.Bottom > Src->Height())) {
    // The ratios are single precision; each product with them is extended.
    const float WidthRatio = static_cast<float>(static_cast<long double>(DstRect.Right - DstRect.Left) /
                                                (SrcRect.Right - SrcRect.Left));
    const float HeightRatio = static_cast<float>(static_cast<long double>(DstRect.Bottom - DstRect.Top) /
                                                 (SrcRect.Bottom - SrcRect.Top));
    // Source -10..30 onto destination 0..80 has ratio 2, so the destination starts at 20 and the
    // source at 0. The near edges round up and the far edges round down: at ratio 1.5, one missing
    // column moves the left edge by 2 but the right edge by 1.
    if (SrcRect.Left < 0) {
      DstRect.Left += static_cast<int32_t>(std::ceil(static_cast<long double>(-SrcRect.Left) * WidthRatio));
      SrcRect.Left = 0;
    }
    if (SrcRect.Top < 0) {
      DstRect.Top += static_cast<int32_t>(std::ceil(static_cast<long double>(-SrcRect.Top) * HeightRatio));
      SrcRect.Top = 0;
    }
    if (SrcRect.Right > Src->Width()) {
      DstRect.Right -= static_cast<int32_t>(
          std::floor(static_cast<long double>(SrcRect.Right - Src->Width()) * WidthRatio));
      SrcRect.Right = Src->Width();
    }
    if (SrcRect.Bottom > Src->Height()) {
      DstRect.Bottom -= static_cast<int32_t>(
          std::floor(static_cast<long double>(SrcRect.Bottom - Src->Height()) * HeightRatio));
      SrcRect.Bottom = Src->Height();
    }
  }
  // Tested after the trimming, since a rectangle wholly outside loses its area only there: 50..60
  // in a bitmap 40 wide becomes 50..40.
  if (Src->Empty() || Dst->Empty() || (CombineOp == dmBlend && Src->MasterAlpha() == 0) || RectIsEmpty(SrcRect))
    return;
  if (!Dst->MeasuringMode()) {
    RectIntersect(DstClip, DstClip, Dst->BoundsRect());
    RectIntersect(DstClip, DstClip, DstRect);
    // Leaves without a report, as nothing visible would change.
    if (RectIsEmpty(DstClip)) return;
    if (CombineOp == dmCustom && !CombineCallBack) CombineOp = dmOpaque;
    const int32_t SrcW = SrcRect.Right - SrcRect.Left, SrcH = SrcRect.Bottom - SrcRect.Top;
    const int32_t DstW = DstRect.Right - DstRect.Left, DstH = DstRect.Bottom - DstRect.Top;
    TReleaseMmxOnExit Release;
    // Equal sizes need no resampler. The source start moves by as much as the clip cut off: with
    // DstRect.Left 10, DstClip.Left 14 and SrcRect.Left 3, copying starts at column 7.
    if (SrcW == DstW && SrcH == DstH)
      CombineBlock(Dst, DstClip, Src, SrcRect.Left + DstClip.Left - DstRect.Left,
                   SrcRect.Top + DstClip.Top - DstRect.Top, CombineOp, CombineCallBack);
    else
      Resampler->Resample(Dst, DstRect, DstClip, Src, SrcRect, CombineOp, CombineCallBack);
  }
  // Reports the whole trimmed DstRect, not only the part inside DstClip.
  Dst->Changed(DstRect, AREAINFO_RECT);
}

// ---------------------------------------------------------------------------------------
// TCustomBitmap32 - drawing onto another bitmap

void TCustomBitmap32::Draw(int32_t DstX, int32_t DstY, TCustomBitmap32* Src) {
  // A null source is silently ignored here and in the other Draw overloads, whereas a null
  // destination given to DrawTo raises.
  if (Src != nullptr) Src->DrawTo(this, DstX, DstY);
}

void TCustomBitmap32::Draw(int32_t DstX, int32_t DstY, const TRect& SrcRect, TCustomBitmap32* Src) {
  if (Src != nullptr) Src->DrawTo(this, DstX, DstY, SrcRect);
}

void TCustomBitmap32::Draw(const TRect& DstRect, const TRect& SrcRect, TCustomBitmap32* Src) {
  if (Src != nullptr) Src->DrawTo(this, DstRect, SrcRect);
}

void TCustomBitmap32::DrawTo(TCustomBitmap32* Dst) { DrawTo(Dst, 0, 0); }

void TCustomBitmap32::DrawTo(TCustomBitmap32* Dst, int32_t DstX, int32_t DstY) {
  DrawTo(Dst, DstX, DstY, BoundsRect());
}

// A nil Dst reaches the transfer, which raises; its clip rectangle is read only when it exists.
void TCustomBitmap32::DrawTo(TCustomBitmap32* Dst, int32_t DstX, int32_t DstY, const TRect& SrcRect) {
  TransferBlock(Dst, DstX, DstY, Dst != nullptr ? Dst->ClipRect() : TRect{}, this, SrcRect, FDrawMode,
                FOnPixelCombine);
}

void TCustomBitmap32::DrawTo(TCustomBitmap32* Dst, const TRect& DstRect) { DrawTo(Dst, DstRect, BoundsRect()); }

void TCustomBitmap32::DrawTo(TCustomBitmap32* Dst, const TRect& DstRect, const TRect& SrcRect) {
  TransferStretched(Dst, DstRect, Dst != nullptr ? Dst->ClipRect() : TRect{}, this, SrcRect, FResampler.get(),
                    FDrawMode, FOnPixelCombine);
}

}  // namespace pix32
