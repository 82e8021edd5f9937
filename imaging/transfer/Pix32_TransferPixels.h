// The pixel side of the transfers: the plain views of two bitmaps that the resampling
// routines work on, the position record of their tables, and the choice between the
// line-by-line route and the fast routes.
//
// Every routine of this family exists twice: a plain route that follows the documented steps
// one bound call per pixel, and a fast route (whole rows, tables computed once per axis, SIMD
// where the processor has it) that gives the same bytes. The plain route is the reference
// the fast one is tested against, and the benchmarks time both.
#pragma once

#include "Pix32_Config.h"

#include <cmath>
#include <cstdint>
#include <functional>

#include "Pix32_Bitmap.h"
#include "Pix32_Types.h"

namespace PIX32_API pix32 {

// The destination as the pixel routines see it: Height rows of Width pixels, no gap.
struct TTransferTarget {
  PColor32 Bits = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
};

// The source with the settings the routines read from it.
struct TTransferSource {
  const TColor32* Bits = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t MasterAlpha = 255;
  TCombineMode CombineMode = cmBlend;
  TColor32 OuterColor = 0;
  TAlphaConvention AlphaConvention = acStraight;
};

// The views of a bitmap's pixels and of its drawing settings.
TTransferTarget TransferTargetOf(TCustomBitmap32* Bitmap);
TTransferSource TransferSourceOf(const TCustomBitmap32* Bitmap);

// Rounding of extended-precision values as the tables need it, without switching the x87
// rounding mode (a control-word change costs more than the rest of a table entry): the
// nearest integer in the current mode (ties to even), then a step towards the wanted side.
// Exact for |V| < 2^63.
inline int64_t RoundExtended(long double V) {
#if PIX32_X86
  int64_t R;
  __asm__("fistpll %0" : "=m"(R) : "t"(V) : "st");
  return R;
#else
  return std::llrint(V);
#endif
}
// The step is added as the comparison's 0 or 1, without a branch: whether the nearest integer
// lies above or below follows no pattern along a table.
inline int64_t FloorExtended(long double V) {
  const int64_t R = RoundExtended(V);
  return R - static_cast<int64_t>(static_cast<long double>(R) > V);
}
inline int64_t CeilExtended(long double V) {
  const int64_t R = RoundExtended(V);
  return R + static_cast<int64_t>(static_cast<long double>(R) < V);
}
inline int64_t TruncExtended(long double V) { return V < 0 ? CeilExtended(V) : FloorExtended(V); }

// One entry of a position table: a source column (or row) and its weight in 256ths.
struct TPointRec {
  int32_t Pos = 0;
  int32_t Weight = 0;
  constexpr bool operator==(const TPointRec&) const = default;
};

// True: the resamplers map the outer edges of the source onto those of the destination;
// False: the centres of the outermost pixels onto each other. The library never changes it.
// Every call reads it without a lock: change it only while no other thread draws.
extern bool MapFullEdges;

// Which route the resampling routines take. rrBest is the fastest one this processor can run;
// a route the processor or the build lacks falls back to the next slower one that gives the
// same bytes (AVX-512 to AVX2 to SSE4.1 to SSE2 to scalar). The wider sets are read from the processor
// once. A route uses the widest kernels it has for each step (SSE4.1 adds only the kernel
// resample's horizontal pass to SSE2). rrNEON is the route of 64-bit ARM: the SSE2 route's
// kernels compiled onto NEON, with the SSE2 route's bytes; elsewhere it falls back like rrSSE2.
// rrAVX512 (AVX-512F/BW/VL) has 512-bit forms of the kernel resample's row sums and conversion
// and of the linear enlargement's row mix, and takes the AVX2 route's kernels for every other
// step; without those sets it falls back to rrAVX2.
enum TResampleRoute : uint8_t { rrBest, rrPlain, rrScalar, rrSSE2, rrAVX2, rrSSE41, rrNEON, rrAVX512 };
// True for the routes that run the AVX2 kernels (rrAVX512 for the steps it has no form of).
inline bool RunsAVX2Kernels(TResampleRoute Route) { return Route == rrAVX2 || Route == rrAVX512; }
// A plain variable that every resampling call reads without a lock: set it before drawing
// starts, or while no other thread draws.
extern TResampleRoute ResampleRoute;

// The route a call actually takes under ResampleRoute on this processor and build. Both are
// safe from any thread once the library has started (the processor is read at start-up).
TResampleRoute EffectiveResampleRoute();
// True when Route is taken as it is on this processor and build (no fall-back).
bool ResampleRouteRunnable(TResampleRoute Route);

// Keeps ResampleRoute set for a scope (tests and benchmarks): as ResampleRoute, only while no
// other thread draws.
class TResampleRouteScope {
 public:
  explicit TResampleRouteScope(TResampleRoute Route) : FSaved(ResampleRoute) { ResampleRoute = Route; }
  ~TResampleRouteScope() { ResampleRoute = FSaved; }
  TResampleRouteScope(const TResampleRouteScope&) = delete;
  TResampleRouteScope& operator=(const TResampleRouteScope&) = delete;

 private:
  TResampleRoute FSaved;
};

// Large outputs (StreamsOutput: 8 MiB and more) are written past the caches where the route
// has the stores for it: StreamPixels copies Count pixels so (or plainly), and StreamDone
// orders those stores before whatever follows. The bytes are the same either way.
inline bool StreamsOutput(int64_t Bytes) { return Bytes >= (int64_t(8) << 20); }
void StreamPixels(const TColor32* Src, PColor32 Dst, int32_t Count, TResampleRoute Route);
void StreamDone(TResampleRoute Route);

// Writes the block of Src whose top-left pixel is (SrcX, SrcY) onto DstRect of Dst, one pixel
// for one pixel, in CombineOp: whole rows through Copy32 and the bound row blends, per pixel
// for dmTransparent and dmCustom. Both blocks must lie inside their bitmaps, and dmCustom needs
// an assigned callback. Does not release the MMX state.
void CombineBlockPixels(const TTransferTarget& Dst, const TRect& DstRect, const TTransferSource& Src, int32_t SrcX,
                        int32_t SrcY, TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack);

// Writes one resampled pixel C onto D: store (dmOpaque), BlendMaster with the master alpha
// (dmBlend), store unless equal to OuterColor (dmTransparent), or the callback (dmCustom and
// any other value).
inline void WriteResampledPixel(TColor32 C, TColor32& D, const TTransferSource& Src, TDrawMode CombineOp,
                                void (*BlendMaster)(TColor32 F, TColor32& B, uint32_t M),
                                const TPixelCombineEvent& CombineCallBack) {
  switch (CombineOp) {
    case dmOpaque: D = C; break;
    case dmBlend: BlendMaster(C, D, Src.MasterAlpha); break;
    case dmTransparent:
      if (C != Src.OuterColor) D = C;
      break;
    default: CombineCallBack(C, D, Src.MasterAlpha); break;
  }
}

// Writes Count pixels of Row onto Dst as a resampled pixel is written: store (dmOpaque),
// the master-alpha into-pixel blend of the source's combine mode even at 255 (dmBlend), store
// unless equal to OuterColor (dmTransparent), or the callback (dmCustom and any other value).
void WriteResampledRow(PColor32 Dst, const TColor32* Row, int32_t Count, const TTransferSource& Src,
                       TDrawMode CombineOp, const TPixelCombineEvent& CombineCallBack);

}  // namespace pix32
