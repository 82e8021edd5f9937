// The Resample bodies of the nearest and linear resamplers: which stretch routine draws.
#include "Pix32_KernelResample.h"
#include "Pix32_Resamplers.h"
#include "Pix32_StretchLinear.h"
#include "Pix32_StretchNearest.h"
#include "Pix32_Threads.h"
#include "Pix32_Bands.h"

namespace pix32 {

void TNearestResampler::Resample(TCustomBitmap32* Dst, const TRect& DstRect, const TRect& DstClip,
                                 TCustomBitmap32* Src, const TRect& SrcRect, TDrawMode CombineOp,
                                 const TPixelCombineEvent& CombineCallBack) {
  ForEachBand(DstRect, DstClip, SrcRect, CombineOp, Src->Bits(), Dst->Bits(), [&](const TRect& Band) {
    StretchByNearest(Dst, DstRect, Band, Src, SrcRect, CombineOp, CombineCallBack);
  });
}

// The source sizes are compared as single-precision floats, all comparisons strict: a source
// one pixel wide or high, or an axis that does not grow, goes to the kernel.
void TLinearResampler::Resample(TCustomBitmap32* Dst, const TRect& DstRect, const TRect& DstClip,
                                TCustomBitmap32* Src, const TRect& SrcRect, TDrawMode CombineOp,
                                const TPixelCombineEvent& CombineCallBack) {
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

}  // namespace pix32
