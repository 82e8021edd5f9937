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
// calling thread. Values below 1 are taken as 1. Atomic: changing it while calls run on other
// threads is safe; a call running then may split each of its steps by the old or the new
// value, and its bytes are the same either way. The pool keeps its threads until exit.
void SetResampleThreads(int32_t Count);
int32_t ResampleThreads();

// Calls that touch fewer pixels than this stay on the calling thread: the clipped destination
// plus the share of the source it maps from (a reduction reads more than it writes). Atomic,
// and safe to change while calls run, as the thread count.
inline constexpr int64_t DefaultThreadMinPixels = int64_t(1) << 20;
void SetResampleThreadMinPixels(int64_t Pixels);
int64_t ResampleThreadMinPixels();

// Keeps both settings for a scope (tests and benchmarks); other threads see each setting
// change at its own moment.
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

}  // namespace pix32
