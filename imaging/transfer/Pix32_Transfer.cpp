#include "Pix32_Transfer.h"

#include <algorithm>
#include <cmath>

#include "Pix32_Blend.h"
#include "Pix32_Resamplers.h"

namespace pix32 {

namespace {
// ReleaseMmxState after the pixel work, also when it raises.
struct TReleaseMmxOnExit {
  ~TReleaseMmxOnExit() { ReleaseMmxState(); }
};

// Right - Left without overflow.
int64_t Span(int32_t Left, int32_t Right) { return int64_t{Right} - Left; }

// Edge + Shift (a whole number), held to the range of an edge.
int32_t Moved(int32_t Edge, long double Shift) {
  const long double V = static_cast<long double>(Edge) + Shift;
  if (!(V >= static_cast<long double>(INT32_MIN))) return INT32_MIN;  // NaN too
  if (V > static_cast<long double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(V);
}

void CheckBitmaps(const TCustomBitmap32* Dst, const TCustomBitmap32* Src) {
  if (Dst == nullptr) throw EBitmapException(SDstNil);
  if (Src == nullptr) throw EBitmapException(SSrcNil);
}
}  // namespace

void CombineBlock(TCustomBitmap32* Dst, const TRect& DstRect, TCustomBitmap32* Src, int32_t SrcX, int32_t SrcY,
                  TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  CombineBlockPixels(TransferTargetOf(Dst), DstRect, TransferSourceOf(Src), SrcX, SrcY, CombineOp, CombineCallBack);
}

void TransferBlock(TCustomBitmap32* Dst, int32_t DstX, int32_t DstY, TRect DstClip, TCustomBitmap32* Src, TRect SrcRect,
                   TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  CheckBitmaps(Dst, Src);
  if (Dst->Empty() || Src->Empty() || (CombineOp == dmBlend && Src->MasterAlpha() == 0)) return;
  const int32_t SrcX = SrcRect.Left, SrcY = SrcRect.Top;
  RectIntersect(DstClip, DstClip, Dst->BoundsRect());
  RectIntersect(SrcRect, SrcRect, Src->BoundsRect());
  // The source rectangle moved into destination coordinates and cut to the clip. The shift
  // is 64-bit: a position near either end of the 32-bit range moves the rectangle past it.
  const int64_t Dx = int64_t{DstX} - SrcX, Dy = int64_t{DstY} - SrcY;
  const int64_t Left = std::max<int64_t>(SrcRect.Left + Dx, DstClip.Left);
  const int64_t Top = std::max<int64_t>(SrcRect.Top + Dy, DstClip.Top);
  const int64_t Right = std::min<int64_t>(SrcRect.Right + Dx, DstClip.Right);
  const int64_t Bottom = std::min<int64_t>(SrcRect.Bottom + Dy, DstClip.Bottom);
  if (Right <= Left || Bottom <= Top) return;
  // Inside the clip, and moved back inside the source bitmap: both fit 32 bits.
  DstClip = {static_cast<int32_t>(Left), static_cast<int32_t>(Top), static_cast<int32_t>(Right),
             static_cast<int32_t>(Bottom)};
  SrcRect = {static_cast<int32_t>(Left - Dx), static_cast<int32_t>(Top - Dy), static_cast<int32_t>(Right - Dx),
             static_cast<int32_t>(Bottom - Dy)};
  if (!Dst->MeasuringMode()) {
    if (CombineOp == dmCustom && !CombineCallBack) CombineOp = dmOpaque;
    TReleaseMmxOnExit Release;
    CombineBlock(Dst, DstClip, Src, SrcRect.Left, SrcRect.Top, CombineOp, CombineCallBack);
  }
  Dst->Changed(DstClip, AREAINFO_RECT);
}

void TransferStretched(TCustomBitmap32* Dst, TRect DstRect, TRect DstClip, TCustomBitmap32* Src, TRect SrcRect,
                       TCustomResampler* Resampler, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  CheckBitmaps(Dst, Src);
  // The cut-back below scales by the destination's span; an inverted one, negative, moves
  // its edges towards each other and, rounded, may cross them into a drawn area: such a
  // rectangle is still reported as adjusted, but nothing is drawn.
  const bool NothingToDraw = RectIsEmpty(DstRect);
  if (SrcRect.Right > SrcRect.Left && SrcRect.Bottom > SrcRect.Top &&
      (SrcRect.Left < 0 || SrcRect.Right > Src->Width() || SrcRect.Top < 0 || SrcRect.Bottom > Src->Height())) {
    // The ratios are single precision; each product with them is extended. Edges and their
    // differences are taken in 64 bits, so rectangles wider than 2^31 - 1 (a source rectangle
    // of a command line, say) cut back by their true share instead of overflowing.
    const float WidthRatio = static_cast<float>(static_cast<long double>(Span(DstRect.Left, DstRect.Right)) /
                                                Span(SrcRect.Left, SrcRect.Right));
    const float HeightRatio = static_cast<float>(static_cast<long double>(Span(DstRect.Top, DstRect.Bottom)) /
                                                 Span(SrcRect.Top, SrcRect.Bottom));
    if (SrcRect.Left < 0) {
      DstRect.Left = Moved(DstRect.Left, std::ceil(static_cast<long double>(-int64_t{SrcRect.Left}) * WidthRatio));
      SrcRect.Left = 0;
    }
    if (SrcRect.Top < 0) {
      DstRect.Top = Moved(DstRect.Top, std::ceil(static_cast<long double>(-int64_t{SrcRect.Top}) * HeightRatio));
      SrcRect.Top = 0;
    }
    if (SrcRect.Right > Src->Width()) {
      DstRect.Right =
          Moved(DstRect.Right, -std::floor(static_cast<long double>(Span(Src->Width(), SrcRect.Right)) * WidthRatio));
      SrcRect.Right = Src->Width();
    }
    if (SrcRect.Bottom > Src->Height()) {
      DstRect.Bottom = Moved(DstRect.Bottom,
                             -std::floor(static_cast<long double>(Span(Src->Height(), SrcRect.Bottom)) * HeightRatio));
      SrcRect.Bottom = Src->Height();
    }
  }
  if (Src->Empty() || Dst->Empty() || (CombineOp == dmBlend && Src->MasterAlpha() == 0) || RectIsEmpty(SrcRect)) return;
  if (!Dst->MeasuringMode()) {
    RectIntersect(DstClip, DstClip, Dst->BoundsRect());
    RectIntersect(DstClip, DstClip, DstRect);
    if (NothingToDraw || RectIsEmpty(DstClip)) return;
    if (CombineOp == dmCustom && !CombineCallBack) CombineOp = dmOpaque;
    const int64_t SrcW = Span(SrcRect.Left, SrcRect.Right), SrcH = Span(SrcRect.Top, SrcRect.Bottom);
    const int64_t DstW = Span(DstRect.Left, DstRect.Right), DstH = Span(DstRect.Top, DstRect.Bottom);
    TReleaseMmxOnExit Release;
    if (SrcW == DstW && SrcH == DstH)
      CombineBlock(Dst, DstClip, Src, SrcRect.Left + DstClip.Left - DstRect.Left,
                   SrcRect.Top + DstClip.Top - DstRect.Top, CombineOp, CombineCallBack);
    else
      Resampler->Resample(Dst, DstRect, DstClip, Src, SrcRect, CombineOp, CombineCallBack);
  }
  Dst->Changed(DstRect, AREAINFO_RECT);
}

// ---------------------------------------------------------------------------------------
// TCustomBitmap32 - drawing onto another bitmap

void TCustomBitmap32::Draw(int32_t DstX, int32_t DstY, TCustomBitmap32* Src) {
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
  TransferBlock(Dst, DstX, DstY, Dst != nullptr ? Dst->ClipRect() : TRect{}, this, SrcRect, FDrawMode, FOnPixelCombine);
}

void TCustomBitmap32::DrawTo(TCustomBitmap32* Dst, const TRect& DstRect) { DrawTo(Dst, DstRect, BoundsRect()); }

void TCustomBitmap32::DrawTo(TCustomBitmap32* Dst, const TRect& DstRect, const TRect& SrcRect) {
  TransferStretched(Dst, DstRect, Dst != nullptr ? Dst->ClipRect() : TRect{}, this, SrcRect, FResampler.get(),
                    FDrawMode, FOnPixelCombine);
}

}  // namespace pix32
