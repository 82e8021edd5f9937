// The Resample bodies of the nearest, linear and draft resamplers: which routine draws.
#include "Pix32_DraftResample.h"
#include "Pix32_KernelResample.h"
#include "Pix32_Resamplers.h"
#include "Pix32_StretchLinear.h"
#include "Pix32_StretchNearest.h"
#include "Pix32_Threads.h"
#include "Pix32_Bands.h"

namespace pix32 {

void TNearestResampler::Resample(TCustomBitmap32* Dst, const TRect& DstRect, const TRect& DstClip, TCustomBitmap32* Src,
                                 const TRect& SrcRect, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  ForEachBand(DstRect, DstClip, SrcRect, CombineOp, Src->Bits(), Dst->Bits(), [&](const TRect& Band) {
    StretchByNearest(Dst, DstRect, Band, Src, SrcRect, CombineOp, CombineCallBack);
  });
}

// The source sizes are compared as single-precision floats, all comparisons strict: a source
// one pixel wide or high, or an axis that does not grow, goes to the kernel.
void TLinearResampler::Resample(TCustomBitmap32* Dst, const TRect& DstRect, const TRect& DstClip, TCustomBitmap32* Src,
                                const TRect& SrcRect, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  const float SrcW = static_cast<float>(SrcRect.Width());
  const float SrcH = static_cast<float>(SrcRect.Height());
  const int64_t DstW = DstRect.Width();
  const int64_t DstH = DstRect.Height();
  if (static_cast<long double>(DstW) > SrcW && static_cast<long double>(DstH) > SrcH && SrcW > 1 && SrcH > 1)
    ForEachBand(DstRect, DstClip, SrcRect, CombineOp, Src->Bits(), Dst->Bits(), [&](const TRect& Band) {
      StretchLinearUp(Dst, DstRect, Band, Src, SrcRect, CombineOp, CombineCallBack);
    });
  else
    ResampleWithKernel(Dst, DstRect, DstClip, Src, SrcRect, FLinearKernel.get(), CombineOp, CombineCallBack);
}

void TDraftResampler::Resample(TCustomBitmap32* Dst, const TRect& DstRect, const TRect& DstClip, TCustomBitmap32* Src,
                               const TRect& SrcRect, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  // 64-bit spans: a destination rectangle may be wider than 2^31 - 1 (and is then no
  // reduction). Past the test every span is below the source's and fits the 32 bits of
  // DraftResample.
  const int64_t SrcW64 = SrcRect.Width(), SrcH64 = SrcRect.Height();
  const int64_t DstW64 = DstRect.Width(), DstH64 = DstRect.Height();
  if (SrcW64 < 2 * DstW64 || SrcH64 < 2 * DstH64 || (SrcW64 / DstW64 + 1) * (SrcH64 / DstH64 + 1) > DraftMostBlock) {
    TLinearResampler::Resample(Dst, DstRect, DstClip, Src, SrcRect, CombineOp, CombineCallBack);
    return;
  }
  DraftResample(Dst, DstRect, DstClip, Src, SrcRect, CombineOp, CombineCallBack);
}

}  // namespace pix32
