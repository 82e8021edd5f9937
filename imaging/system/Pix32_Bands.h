// Work split into bands of rows on the thread pool, for the resampling routines and the
// transfers. Internal: not installed.
#pragma once

#include <cstdint>
#include <functional>

#include "Pix32_Threads.h"

namespace pix32 {

// Calls Band with rectangles that together cover DstClip ∩ DstRect once: DstClip itself on
// the calling thread when one thread is set, the work is small (see above; SrcRect is the
// rectangle DstRect maps from), the draw mode is dmCustom
// (whose callback need not be safe to call from several threads), source and destination
// share their pixels (SrcBits = DstBits: a band would read rows another one writes) or the
// caller is itself a band; otherwise bands of rows (BandsToShare of them), which the threads
// take one after the other as each becomes free. The MMX state is released after each band.
// The first exception of a band is raised on the calling thread once every band has ended (a
// thread whose band raised takes no more; the others draw the rest).
PIX32_INTERNAL void ForEachBand(const TRect& DstRect, const TRect& DstClip, const TRect& SrcRect, TDrawMode CombineOp,
                                const void* SrcBits, const void* DstBits,
                                const std::function<void(const TRect& Band)>& Band);

// The number of bands ForEachBand makes of these arguments (1: the call stays on the calling
// thread).
PIX32_INTERNAL int32_t BandsOf(const TRect& DstRect, const TRect& DstClip, const TRect& SrcRect, TDrawMode CombineOp,
                               const void* SrcBits, const void* DstBits);

// Runs Part(0) .. Part(Count - 1) at once, Part(0) on the calling thread and the others on the
// pool, as ForEachBand runs its bands (nested calls from a part stay on one thread; the first
// exception is raised after every part has ended). Count <= 1 runs Part(0) alone.
PIX32_INTERNAL void ForEachPart(int32_t Count, const std::function<void(int32_t Index)>& Part);

// The bands a call with several threads shares out among them, for a clipped area of Height
// rows: BandsPerThread per thread, each at least one row (exposed to tests).
inline constexpr int32_t BandsPerThread = 4;
PIX32_INTERNAL int32_t BandsToShare(int64_t Height, int32_t Threads);

// The threads ForEachBand runs on for Area, the clipped part of DstRect, for Count threads and
// MinPixels (exposed to tests).
PIX32_INTERNAL int32_t BandCount(const TRect& Area, const TRect& DstRect, const TRect& SrcRect, int32_t Count,
                                 int64_t MinPixels);

}  // namespace pix32
