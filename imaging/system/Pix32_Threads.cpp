#include "Pix32_Threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "Pix32_Blend.h"
#include "Pix32_Bands.h"

namespace pix32 {

namespace {

std::atomic<int32_t> GThreads{1};
std::atomic<int64_t> GMinPixels{DefaultThreadMinPixels};
thread_local bool GInBand = false;

// How long a pool thread that has run out of bands looks for the next one before it sleeps.
// Waking a sleeping thread takes tens of microseconds, and on a virtual machine, whose idle
// processors the host has to wake, up to a millisecond: calls that follow each other closely
// (a batch, frames of a video) would pay it on every call.
constexpr std::chrono::microseconds SpinTime{100};

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// One call's bands: how many have not ended yet, and the first exception among them.
struct TBandJob {
  std::mutex Lock;
  std::condition_variable Done;
  int32_t Pending = 0;
  std::exception_ptr Error;

  void Run(const std::function<void()>& Work) noexcept {
    try {
      Work();
    } catch (...) {
      std::lock_guard<std::mutex> Hold(Lock);
      if (!Error) Error = std::current_exception();
    }
  }
  void Finish() {
    std::lock_guard<std::mutex> Hold(Lock);
    if (--Pending == 0) Done.notify_all();
  }
};

// Threads that take bands from one queue. They are started when a call first needs them and
// joined at exit. A caller waiting for its bands takes queued bands itself (its own or
// another caller's), so a call never waits on a band nobody runs.
class TBandPool {
 public:
  ~TBandPool() {
    for (std::jthread& T : FThreads) T.request_stop();
    FWake.notify_all();
  }

  void Run(int32_t Count, const std::function<void(int32_t)>& Band) {
    TBandJob Job;
    Job.Pending = Count;
    {
      std::lock_guard<std::mutex> Hold(FLock);
      while (int32_t(FThreads.size()) < Count - 1) FThreads.emplace_back([this](std::stop_token Stop) { Serve(Stop); });
      FQueued.store(int32_t(FQueue.size()) + Count - 1, std::memory_order_release);
      for (int32_t I = 1; I < Count; ++I)
        FQueue.push_back([&Job, &Band, I] {
          Job.Run([&] {
            Band(I);
            ReleaseMmxState();
          });
          Job.Finish();
        });
    }
    FWake.notify_all();
    // Queued bands may follow on this thread, and their tables need the x87 unit.
    Job.Run([&] {
      Band(0);
      ReleaseMmxState();
    });
    Job.Finish();
    for (;;) {
      {
        std::unique_lock<std::mutex> Hold(Job.Lock);
        if (Job.Pending == 0) break;
      }
      std::function<void()> Task = TakeQueued();
      if (Task) {
        Task();
        continue;
      }
      std::unique_lock<std::mutex> Hold(Job.Lock);
      Job.Done.wait(Hold, [&] { return Job.Pending == 0; });
      break;
    }
    if (Job.Error) std::rethrow_exception(Job.Error);
  }

 private:
  std::function<void()> TakeQueued() {
    std::lock_guard<std::mutex> Hold(FLock);
    if (FQueue.empty()) return {};
    std::function<void()> Task = std::move(FQueue.front());
    FQueue.pop_front();
    FQueued.store(int32_t(FQueue.size()), std::memory_order_release);
    return Task;
  }

  void Serve(std::stop_token Stop) {
    GInBand = true;
    for (;;) {
      const auto Until = std::chrono::steady_clock::now() + SpinTime;
      while (FQueued.load(std::memory_order_acquire) == 0 && !Stop.stop_requested() &&
             std::chrono::steady_clock::now() < Until)
        for (int I = 0; I < 64; ++I) CpuRelax();
      std::function<void()> Task;
      {
        std::unique_lock<std::mutex> Hold(FLock);
        if (!FWake.wait(Hold, Stop, [&] { return !FQueue.empty(); })) return;
        Task = std::move(FQueue.front());
        FQueue.pop_front();
        FQueued.store(int32_t(FQueue.size()), std::memory_order_release);
      }
      Task();
    }
  }

  std::mutex FLock;
  std::condition_variable_any FWake;
  std::deque<std::function<void()>> FQueue;
  std::atomic<int32_t> FQueued{0};     // FQueue.size(), read without the lock while a thread spins
  std::vector<std::jthread> FThreads;  // last member: joined before the queue goes
};

TBandPool& Pool() {
  static TBandPool P;
  return P;
}

}  // namespace

void SetResampleThreads(int32_t Count) { GThreads.store(std::max<int32_t>(Count, 1), std::memory_order_relaxed); }
int32_t ResampleThreads() { return GThreads.load(std::memory_order_relaxed); }

void SetResampleThreadMinPixels(int64_t Pixels) {
  GMinPixels.store(std::max<int64_t>(Pixels, 0), std::memory_order_relaxed);
}
int64_t ResampleThreadMinPixels() { return GMinPixels.load(std::memory_order_relaxed); }

int32_t BandCount(const TRect& Area, const TRect& DstRect, const TRect& SrcRect, int32_t Count, int64_t MinPixels) {
  if (Count <= 1 || RectIsEmpty(Area)) return 1;
  // Areas in floating point: sides may be near 2^32.
  auto Size = [](const TRect& R) {
    return RectIsEmpty(R) ? 0.0L : static_cast<long double>(int64_t{R.Right} - R.Left) * (int64_t{R.Bottom} - R.Top);
  };
  const int64_t H = int64_t{Area.Bottom} - Area.Top;
  const long double Written = Size(Area), Mapped = Size(DstRect);
  const long double Work = Written + (Mapped > 0 ? Size(SrcRect) * (Written / Mapped) : 0.0L);
  if (Work < static_cast<long double>(MinPixels)) return 1;
  return int32_t(std::min<int64_t>(Count, H));
}

int32_t BandsToShare(int64_t Height, int32_t Threads) {
  return int32_t(std::min<int64_t>(Height, int64_t{Threads} * BandsPerThread));
}

int32_t BandsOf(const TRect& DstRect, const TRect& DstClip, const TRect& SrcRect, TDrawMode CombineOp,
                const void* SrcBits, const void* DstBits) {
  TRect Area;
  if (!RectIntersect(Area, DstClip, DstRect) || RectIsEmpty(Area) || CombineOp == dmCustom || SrcBits == DstBits ||
      GInBand)
    return 1;
  return BandCount(Area, DstRect, SrcRect, ResampleThreads(), ResampleThreadMinPixels());
}

void ForEachPart(int32_t Count, const std::function<void(int32_t Index)>& Part) {
  if (Count <= 1 || GInBand) {
    for (int32_t I = 0; I < std::max(Count, 1); ++I) Part(I);
    return;
  }
  Pool().Run(Count, [&](int32_t I) {
    const bool Saved = GInBand;
    GInBand = true;
    struct TRestore {
      bool Value;
      ~TRestore() { GInBand = Value; }
    } Restore{Saved};
    Part(I);
  });
}

void ForEachBand(const TRect& DstRect, const TRect& DstClip, const TRect& SrcRect, TDrawMode CombineOp,
                 const void* SrcBits, const void* DstBits, const std::function<void(const TRect& Band)>& Band) {
  const int32_t Count = BandsOf(DstRect, DstClip, SrcRect, CombineOp, SrcBits, DstBits);
  if (Count <= 1) {
    Band(DstClip);
    return;
  }
  TRect Area;
  RectIntersect(Area, DstClip, DstRect);
  const int64_t H = int64_t{Area.Bottom} - Area.Top;
  // More bands than threads, each thread taking the next band once it is done with one: a
  // thread that runs late (its core shared with other work, or bands that cost more than
  // others) leaves its share to the others, where one band per thread would make the whole
  // call wait for the slowest.
  const int32_t Bands = BandsToShare(H, Count);
  std::atomic<int32_t> Next{0};
  ForEachPart(Count, [&](int32_t) {
    for (int32_t I; (I = Next.fetch_add(1, std::memory_order_relaxed)) < Bands;) {
      TRect Rows = Area;
      Rows.Top = int32_t(Area.Top + H * I / Bands);
      Rows.Bottom = int32_t(Area.Top + H * (I + 1) / Bands);
      Band(Rows);
      ReleaseMmxState();  // the next band's tables need the x87 unit
    }
  });
}

}  // namespace pix32
