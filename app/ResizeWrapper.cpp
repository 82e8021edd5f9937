#include "ResizeWrapper.h"

#include <memory>

#include "Finally.h"
#include "Pix32_Bitmap.h"
#include "Pix32_Resamplers.h"

void ResizeBitmap(vcl::TBitmap* SrcBmp, vcl::TBitmap* DstBmp, int SrcX, int SrcY, int SrcCX, int SrcCY, int DstCX,
                  int DstCY, bool ResizeFlag, pix32::TAlphaConvention Alpha) {
  ResizeBitmapWith(SrcBmp, DstBmp, SrcX, SrcY, SrcCX, SrcCY, DstCX, DstCY,
                   ResizeFlag ? std::make_unique<pix32::TLinearResampler>() : nullptr, Alpha);
}

void ResizeBitmapWith(vcl::TBitmap* SrcBmp, vcl::TBitmap* DstBmp, int SrcX, int SrcY, int SrcCX, int SrcCY,
                      int DstCX, int DstCY, std::unique_ptr<pix32::TCustomResampler> Resampler,
                      pix32::TAlphaConvention Alpha) {
  // The four numbers are the rectangles' edges as given; no size is added to an origin.
  const pix32::TRect SrcRect = pix32::BuildRect(SrcX, SrcY, SrcCX, SrcCY);
  const pix32::TRect DstRect = pix32::BuildRect(0, 0, DstCX, DstCY);
  std::unique_ptr<pix32::TBitmap32> Src, Dst;
  TFinally Cleanup{[&] {  // the source goes first, then the target, on every path
    Src.reset();
    Dst.reset();
  }};
  Src = std::make_unique<pix32::TBitmap32>();
  Dst = std::make_unique<pix32::TBitmap32>();
  if (Resampler) Src->SetResampler(Resampler.release());  // frees the nearest one
  Src->SetAlphaConvention(Alpha);
  SrcBmp->SetAlphaFormat(vcl::afDefined);
  Src->Assign(SrcBmp);
  Dst->SetSize(DstRect.Width(), DstRect.Height());
  Dst->Draw(DstRect, SrcRect, Src.get());
  DstBmp->SetAlphaFormat(vcl::afDefined);
  DstBmp->Assign(Dst.get());
}
