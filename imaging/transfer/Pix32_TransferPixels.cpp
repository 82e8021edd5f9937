/*
 * Turns bitmaps into plain views, settles which instruction-set route can run, and writes pixels
 * through those views. A wanted route is first reduced to a runnable one, and that result is what
 * the streaming calls expect: StreamPixels for the copies, then StreamDone with the same route.
 * The block and row writers take no route; the draw mode and the source's combine mode select
 * their row or pixel functions. The views carry a pointer to the pixels, so the bitmap must keep
 * its storage while they are in use.
 */
#include "Pix32_TransferPixels.h"

#include <cstring>

#include "Pix32_Blend.h"
#include "Pix32_LowLevel.h"
#include "Pix32_System.h"
#include "Pix32_StreamForms.h"

namespace pix32 {

TResampleRoute ResampleRoute = rrBest;

TTransferTarget TransferTargetOf(TCustomBitmap32* Bitmap) {
  return {Bitmap->Bits(), Bitmap->Width(), Bitmap->Height()};
}

TTransferSource TransferSourceOf(const TCustomBitmap32* Bitmap) {
  return {Bitmap->Bits(),        Bitmap->Width(),      Bitmap->Height(),         Bitmap->MasterAlpha(),
          Bitmap->CombineMode(), Bitmap->OuterColor(), Bitmap->AlphaConvention()};
}

namespace {
// Enters at the wanted route and falls through to slower ones until a feature test passes:
// rrAVX512 on a processor with only AVX2 ends as rrAVX2. On a NEON build the x86 cases test
// nothing, so they all reach the NEON test.
TResampleRoute EffectiveRoute(TResampleRoute Route) {
  switch (Route) {
    case rrPlain:
    case rrScalar: return Route;
    case rrBest:
    case rrAVX512:
#if PIX32_X86_SIMD
      if (WideProcessorFeatures().Contains(wiAVX512)) return rrAVX512;
#endif
      [[fallthrough]];
    case rrAVX2:
#if PIX32_X86_SIMD
      if (WideProcessorFeatures().Contains(wiAVX2)) return rrAVX2;
#endif
      [[fallthrough]];
    case rrSSE41:
#if PIX32_X86_SIMD
      if (WideProcessorFeatures().Contains(wiSSE41)) return rrSSE41;
#endif
      [[fallthrough]];
    case rrSSE2:
    case rrNEON:
    default:
#if PIX32_X86_SIMD
      if (ProcessorFeatures().Contains(ciSSE2)) return rrSSE2;
#elif PIX32_NEON
      if (ProcessorFeatures().Contains(ciNEON)) return rrNEON;
#endif
      return rrScalar;
  }
}
}  // namespace

TResampleRoute EffectiveResampleRoute() { return EffectiveRoute(ResampleRoute); }

// False for rrBest, which EffectiveRoute always replaces by a concrete route.
bool ResampleRouteRunnable(TResampleRoute Route) { return EffectiveRoute(Route) == Route; }

// Route is not checked against the processor here, so it must already be an effective one; rrBest
// would get the plain copy.
void StreamPixels(const TColor32* Src, PColor32 Dst, int32_t Count, TResampleRoute Route) {
#if PIX32_X86_SIMD
  if (RunsAVX2Kernels(Route)) return StreamPixels_AVX2(Src, Dst, Count);
  if (Route == rrSSE2 || Route == rrSSE41) return StreamPixels_SSE2(Src, Dst, Count);
#elif PIX32_NEON
  if (Route == rrNEON) return StreamPixels_SSE2(Src, Dst, Count);
#else
  (void)Route;
#endif
  std::memcpy(Dst, Src, static_cast<size_t>(Count) * sizeof(TColor32));
}

// Tests the same routes as StreamPixels; a route added to one needs adding to the other.
void StreamDone(TResampleRoute Route) {
#if PIX32_X86_SIMD
  if (Route == rrSSE2 || Route == rrSSE41 || RunsAVX2Kernels(Route)) StreamDone_SSE2();
#elif PIX32_NEON
  if (Route == rrNEON) StreamDone_SSE2();
#else
  (void)Route;
#endif
}

void CombineBlockPixels(const TTransferTarget& Dst, const TRect& DstRect, const TTransferSource& Src, int32_t SrcX,
                        int32_t SrcY, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  const int32_t W = DstRect.Right - DstRect.Left;
  // The row offset is widened before multiplying: row 50000 of a bitmap 50000 wide starts at pixel
  // 2.5 billion, beyond 32 bits.
  const TColor32* S = Src.Bits + SrcX + static_cast<intptr_t>(SrcY) * Src.Width;
  PColor32 D = Dst.Bits + DstRect.Left + static_cast<intptr_t>(DstRect.Top) * Dst.Width;
  for (int32_t Y = DstRect.Top; Y < DstRect.Bottom; ++Y, S += Src.Width, D += Dst.Width) {
    switch (CombineOp) {
      case dmOpaque: Copy32(S, D, W); break;
      case dmBlend:
        if (Src.MasterAlpha >= 255)
          (*RowByMode[Src.CombineMode])(S, D, W);
        else
          (*RowMasterByMode[Src.CombineMode])(S, D, W, Src.MasterAlpha);
        break;
      case dmTransparent:
        // Compares all 32 bits, so a pixel that differs from OuterColor in alpha alone is still
        // copied.
        for (int32_t I = 0; I < W; ++I)
          if (S[I] != Src.OuterColor) D[I] = S[I];
        break;
      default:
        for (int32_t I = 0; I < W; ++I) CombineCallBack(S[I], D[I], Src.MasterAlpha);
        break;
    }
  }
}

void WriteResampledRow(PColor32 Dst, const TColor32* Row, int32_t Count, const TTransferSource& Src,
                       TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack) {
  if (CombineOp == dmOpaque) {
    for (int32_t I = 0; I < Count; ++I) Dst[I] = Row[I];
    return;
  }
  // Looked up once per row and for every mode but dmOpaque, so CombineMode must be a valid index
  // even where no blend follows.
  const TBlendMemEx BlendMaster = *ToPixelMasterByMode[Src.CombineMode];
  for (int32_t I = 0; I < Count; ++I) WriteResampledPixel(Row[I], Dst[I], Src, CombineOp, BlendMaster, CombineCallBack);
}

}  // namespace pix32
