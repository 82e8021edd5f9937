// Threads for the resampling routines, opt-in: with more than one thread set, a large output
// is split into bands of whole rows that run at once, one on the calling thread and the
// others on a small pool of the library's own. Each band is drawn exactly as the whole call
// would draw its rows, so the bytes do not depend on the number of threads.
#pragma once

#include "Pix32_Config.h"

#include <cstdint>
#include <functional>

#include "Pix32_Types.h"

namespace PIX32_API pix32 {

// The number of threads a resampling call may use; 1 (the default) keeps every call on the
// calling thread. Values below 1 are taken as 1. Changing it while calls run is safe; a call
// reads it once. The pool keeps its threads until the library's shut-down at exit.
void SetResampleThreads(int32_t Count);
int32_t ResampleThreads();

// Calls that touch fewer pixels than this stay on the calling thread: the clipped destination
// plus the share of the source it maps from (a reduction reads more than it writes).
inline constexpr int64_t DefaultThreadMinPixels = int64_t(1) << 20;
void SetResampleThreadMinPixels(int64_t Pixels);
int64_t ResampleThreadMinPixels();

// Keeps both settings for a scope (tests and benchmarks).
class TResampleThreadsScope {
 public:
  explicit TResampleThreadsScope(int32_t Count, int64_t MinPixels = DefaultThreadMinPixels)
      : FCount(ResampleThreads()), FMinPixels(ResampleThreadMinPixels()) {
    SetResampleThreads(Count);
    SetResampleThreadMinPixels(MinPixels);
  }
  ~TResampleThreadsScope() {
    SetResampleThreads(FCount);
    SetResampleThreadMinPixels(FMinPixels);
  }
  TResampleThreadsScope(const TResampleThreadsScope&) = delete;
  TResampleThreadsScope& operator=(const TResampleThreadsScope&) = delete;

 private:
  int32_t FCount;
  int64_t FMinPixels;
};

// Calls Band with rectangles that together cover DstClip ∩ DstRect once: DstClip itself on
// the calling thread when one thread is set, the work is small (see above; SrcRect is the
// rectangle DstRect maps from), the draw mode is dmCustom
// (whose callback need not be safe to call from several threads), source and destination
// share their pixels (SrcBits = DstBits: a band would read rows another one writes) or the
// caller is itself a band; otherwise bands of rows, one per thread. The MMX state is released after each band
// on a pool thread. The first exception of a band is raised on the calling thread once every
// band has ended.
PIX32_INTERNAL void ForEachBand(const TRect& DstRect, const TRect& DstClip, const TRect& SrcRect, TDrawMode CombineOp,
                 const void* SrcBits,
                 const void* DstBits, const std::function<void(const TRect& Band)>& Band);

// The number of bands ForEachBand makes of these arguments (1: the call stays on the calling
// thread).
PIX32_INTERNAL int32_t BandsOf(const TRect& DstRect, const TRect& DstClip, const TRect& SrcRect, TDrawMode CombineOp,
                               const void* SrcBits, const void* DstBits);

// Runs Part(0) .. Part(Count - 1) at once, Part(0) on the calling thread and the others on the
// pool, as ForEachBand runs its bands (nested calls from a part stay on one thread; the first
// exception is raised after every part has ended). Count <= 1 runs Part(0) alone.
PIX32_INTERNAL void ForEachPart(int32_t Count, const std::function<void(int32_t Index)>& Part);

// The bands ForEachBand makes of Area, the clipped part of DstRect, for Count threads and
// MinPixels (exposed to tests).
PIX32_INTERNAL int32_t BandCount(const TRect& Area, const TRect& DstRect, const TRect& SrcRect, int32_t Count, int64_t MinPixels);

}  // namespace pix32
