/*
 * Checks that a drawing split into horizontal bands on several threads gives the same result as
 * one thread. The first tests call ForEachBand with small callbacks and look at how many bands
 * there are, what they cover, who runs them, and what happens when one is slow or throws. The last
 * test draws real bitmaps with each resampler and compares the pixels. TResampleThreadsScope sets
 * the thread count and the pixel threshold and has to be alive while a drawing runs; a threshold
 * of 0 lets even tiny areas be split.
 */
#include "Pix32_Threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Pix32_Bitmap.h"
#include "Pix32_Resamplers.h"
#include "Pix32_Transfer.h"
#include "ResampleTestKit.h"
#include "Pix32_Bands.h"

namespace pix32 {
namespace {

using testkit::TAlphaPattern;

// Copies a generated image of the same size into the bitmap, whose pixels are taken as one block
// of Width * Height without gaps between rows.
void FillRandom(TCustomBitmap32& B, std::mt19937& Rng, TAlphaPattern Alpha) {
  const testkit::TImage Img = testkit::RandomImage(Rng, B.Width(), B.Height(), Alpha);
  std::copy(Img.Pixels.begin(), Img.Pixels.end(), B.Bits());
}

std::vector<TColor32> PixelsOf(const TCustomBitmap32& B) {
  return {B.Bits(), B.Bits() + size_t(B.Width()) * B.Height()};
}

TEST(Threads, BandsCoverTheAreaOnceAndStayOnTheCallerWhenSmall) {
  struct TCase {
    int32_t Threads;
    int64_t MinPixels;
    TRect Area;
    // What BandCount returns, which is also the limit on threads taking part. Above 1 the area is
    // cut into more bands than this, as the size check below states.
    int32_t Bands;
    TRect SrcRect = {};  // none: the work is the written area
    TRect DstRect = {-9, -9, 9000, 9000};
  } Cases[] = {
      {1, 0, {0, 0, 100, 100}, 1},
      {4, 0, {0, 0, 100, 100}, 4},
      {4, 10001, {0, 0, 100, 100}, 1},
      {4, 10000, {0, 0, 100, 100}, 4},
      {8, 0, {5, 7, 9, 10}, 3},
      {3, 0, {0, 0, 0, 10}, 1},
      {4, DefaultThreadMinPixels, {0, 0, 1023, 1024}, 1},
      {4, DefaultThreadMinPixels, {0, 0, 1024, 1024}, 4},
      // A reduction reads more than it writes: 0.75 Mpixel out of 12 Mpixels.
      {4, DefaultThreadMinPixels, {0, 0, 1024, 768}, 4, {0, 0, 4096, 3072}, {0, 0, 1024, 768}},
      // ... but only the share under the clip counts: 1/32 of the destination.
      {4, DefaultThreadMinPixels, {0, 0, 1024, 24}, 1, {0, 0, 4096, 3072}, {0, 0, 1024, 768}},
  };
  // The threshold weighs the larger of reading and writing. 1024 x 768 writes 786432 pixels, too
  // few alone, but reads 4096 x 3072 = 12582912, so it is split. Under a clip of 24 of the 768
  // rows the share read is 1/32, or 393216, and the drawing stays whole.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Threads << " threads, " << C.MinPixels << " pixels, height "
                                    << C.Area.Bottom - C.Area.Top);
    EXPECT_EQ(BandCount(C.Area, C.DstRect, C.SrcRect, C.Threads, C.MinPixels), C.Bands);
    TResampleThreadsScope Scope(C.Threads, C.MinPixels);
    // The callback runs on several threads at once, so both containers are filled under this lock.
    std::mutex Lock;
    std::vector<TRect> Bands;
    std::set<std::thread::id> Threads;  // a waiting caller takes queued bands itself
    // Two variables give two different addresses, which tells ForEachBand that source and
    // destination do not share pixels.
    const int Dummy = 0, Other = 0;
    ForEachBand(C.DstRect, C.Area, C.SrcRect, dmOpaque, &Dummy, &Other, [&](const TRect& B) {
      std::lock_guard<std::mutex> Hold(Lock);
      Bands.push_back(B);
      Threads.insert(std::this_thread::get_id());
    });
    const int64_t H = C.Area.Bottom - C.Area.Top;
    // No band is thinner than a row, so the height caps the number: the area of 3 rows gives 3
    // bands even with 8 threads. An unsplit area gets exactly one call, also when it is empty.
    ASSERT_EQ(int32_t(Bands.size()), C.Bands == 1 ? 1 : std::min<int64_t>(H, int64_t{C.Bands} * BandsPerThread));
    // An upper limit only, since a quick thread may take several bands before another has started.
    EXPECT_LE(int32_t(Threads.size()), C.Bands);
    if (C.Bands == 1) {
      EXPECT_EQ(Bands[0], C.Area);
      EXPECT_EQ(*Threads.begin(), std::this_thread::get_id());
      continue;
    }
    // Bands arrive in whatever order the threads finish. Once they are sorted, each must start
    // where the previous one ended, which rules out both gaps and overlaps.
    std::sort(Bands.begin(), Bands.end(), [](const TRect& A, const TRect& B) { return A.Top < B.Top; });
    int32_t Y = C.Area.Top;
    for (const TRect& B : Bands) {
      EXPECT_EQ(B.Left, C.Area.Left);
      EXPECT_EQ(B.Right, C.Area.Right);
      EXPECT_EQ(B.Top, Y);
      EXPECT_GT(B.Bottom, B.Top);
      Y = B.Bottom;
    }
    EXPECT_EQ(Y, C.Area.Bottom);
  }
}

TEST(Threads, CustomModeSharedPixelsAndNestedCallsStayOnOneThread) {
  TResampleThreadsScope Scope(4, 0);
  const TRect Area{0, 0, 64, 64};
  const int A = 0, B = 0;
  // Src and Dst are only compared as addresses here, so any two variables will do. The counter is
  // atomic because bands may run at the same time.
  auto CountBands = [&](TDrawMode Mode, const void* Src, const void* Dst) {
    std::atomic<int> N{0};
    ForEachBand(Area, Area, {}, Mode, Src, Dst, [&](const TRect&) { ++N; });
    return N.load();
  };
  EXPECT_EQ(CountBands(dmCustom, &A, &B), 1);
  // With shared pixels one band could read rows that another is writing, so the area is not split.
  EXPECT_EQ(CountBands(dmOpaque, &A, &A), 1);
  const int32_t Shared = BandsToShare(Area.Bottom - Area.Top, 4);
  EXPECT_EQ(CountBands(dmBlend, &A, &B), Shared);
  // Each outer band makes one nested call. If that call were split as well, the count would be
  // Shared * Shared instead of Shared.
  std::atomic<int> Inner{0};
  ForEachBand(Area, Area, {}, dmOpaque, &A, &B,
              [&](const TRect&) { ForEachBand(Area, Area, {}, dmOpaque, &A, &B, [&](const TRect&) { ++Inner; }); });
  EXPECT_EQ(Inner.load(), Shared);  // each band drew its nested call whole
}

// The bands are shared out as threads become free: a band that cannot end before all the
// others have leaves them to the other threads (one band per thread would wait forever here).
TEST(Threads, ABandHeldUpLeavesTheOtherBandsToTheOtherThreads) {
  TResampleThreadsScope Scope(4, 0);
  const int A = 0, B = 0;
  const TRect Area{0, 0, 8, 64};
  const int32_t Bands = BandsToShare(64, 4);
  std::atomic<int32_t> Ended{0};
  std::atomic<bool> TimedOut{false};
  ForEachBand(Area, Area, {}, dmOpaque, &A, &B, [&](const TRect& Band) {
    // The top band waits until the other Bands - 1 have ended, so they must all be taken by other
    // threads. The 20 second limit turns a hang into a failed check.
    if (Band.Top == 0) {
      const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (Ended.load() < Bands - 1 && !TimedOut)
        if (std::chrono::steady_clock::now() > Until)
          TimedOut = true;
        else
          std::this_thread::yield();
    }
    ++Ended;
  });
  EXPECT_FALSE(TimedOut.load());
  EXPECT_EQ(Ended.load(), Bands);
}

TEST(Threads, AnExceptionOfABandIsRaisedAfterEveryBandEnded) {
  TResampleThreadsScope Scope(4, 0);
  const int A = 0, B = 0;
  std::atomic<int> Ended{0};
  auto Run = [&] {
    // The band at row 2 throws before it is counted, which leaves 7. The top band sleeps longest
    // and is likely still running at that moment; if the exception came out before it ended, the
    // count would fall short and the callback would use locals that are gone.
    ForEachBand({0, 0, 8, 8}, {0, 0, 8, 8}, {}, dmOpaque, &A, &B, [&](const TRect& Band) {
      if (Band.Top == 2) throw std::runtime_error("band 2");
      std::this_thread::sleep_for(std::chrono::milliseconds(Band.Top == 0 ? 20 : 1));
      ++Ended;
    });
  };
  // Eight bands of a row; the thread that raised takes no more, the others draw the rest.
  EXPECT_THROW(Run(), std::runtime_error);
  EXPECT_EQ(Ended.load(), 7);
  // The second run starts from zero, so its 7 cannot be left over from the first.
  Ended = 0;
  EXPECT_THROW(Run(), std::runtime_error);  // the pool still serves after a failure
  EXPECT_EQ(Ended.load(), 7);
}

// Every resampler (and kernel of the kernel resampler), route, draw mode, alpha class and
// convention, enlarging and reducing, under a clip: any number of threads gives the bytes of
// one thread.
TEST(Threads, EveryResamplerAndRouteGivesTheSingleThreadedBytes) {
  std::mt19937 Rng(20);
  const TResamplerClassList& Resamplers = *ResamplerClassList();
  const TKernelClassList& Kernels = *KernelClassList();
  struct TGeometry {
    TRect DstRect, Clip;
    int32_t SrcW, SrcH;
  } Geometries[] = {
      {{0, 0, 131, 97}, {0, 0, 131, 97}, 47, 29},     // both axes grow
      {{3, -5, 120, 90}, {1, 2, 118, 88}, 301, 257},  // both shrink, over twice (the draft's blocks)
      {{0, 0, 90, 70}, {0, 3, 90, 61}, 60, 211},      // one axis grows, one shrinks
  };
  const TResampleRoute Routes[] = {rrPlain, rrScalar, rrSSE2, rrSSE41, rrAVX2, rrNEON, rrAVX512};
  const TDrawMode Modes[] = {dmOpaque, dmBlend, dmTransparent};
  const TAlphaPattern Alphas[] = {testkit::apOpaque, testkit::apBinary, testkit::apPartial};
  for (int RI = 0; RI < Resamplers.Count(); ++RI) {
    // Only the kernel resampler is repeated for each kernel; the others run once, and KI is then
    // unused.
    const int KernelCount = Resamplers[RI].Name == std::string("TKernelResampler") ? Kernels.Count() : 1;
    for (int KI = 0; KI < KernelCount; ++KI)
      for (const TGeometry& G : Geometries)
        for (const TResampleRoute Route : Routes) {
          if (!ResampleRouteRunnable(Route)) continue;
          TCustomBitmap32 Src(G.SrcW, G.SrcH);
          // Alpha class, draw mode, master alpha and convention are drawn at random for each
          // combination, not crossed in full, which keeps the number of drawings down. The fixed
          // seed makes a failing combination come back.
          const TAlphaPattern Alpha = Alphas[Rng() % 3];
          FillRandom(Src, Rng, Alpha);
          Src.SetDrawMode(Modes[Rng() % 3]);
          Src.SetMasterAlpha(Rng() % 2 ? 255 : 97);
          Src.SetAlphaConvention(TAlphaConvention(Rng() % 2));
          TCustomResampler* R = Resamplers[RI].Create(&Src);
          if (auto* K = dynamic_cast<TKernelResampler*>(R)) {
            K->SetKernel(Kernels[KI].Create());
            K->SetKernelMode(TKernelMode(Rng() % 3));
          }
          TCustomBitmap32 Background(140, 100);
          FillRandom(Background, Rng, testkit::apPartial);
          SCOPED_TRACE(testing::Message()
                       << R->ClassName() << " kernel " << KI << ", " << testkit::RouteName(Route) << ", source "
                       << G.SrcW << " x " << G.SrcH << ", mode " << int(Src.DrawMode()) << ", alpha " << int(Alpha)
                       << ", convention " << int(Src.AlphaConvention()));
          TResampleRouteScope RouteScope(Route);
          // Each drawing starts from the same background, because blending and transparency keep
          // part of what was there. Only the thread count differs between calls.
          auto Draw = [&](int32_t Threads) {
            TResampleThreadsScope Scope(Threads, 0);
            TCustomBitmap32 Dst(140, 100);
            std::copy(Background.Bits(), Background.Bits() + 140 * 100, Dst.Bits());
            TransferStretched(&Dst, G.DstRect, G.Clip, &Src, {0, 0, G.SrcW, G.SrcH}, R, Src.DrawMode(), nullptr);
            return PixelsOf(Dst);
          };
          const std::vector<TColor32> One = Draw(1);
          for (const int32_t Threads : {2, 3, 4, 7}) {
            const std::vector<TColor32> Many = Draw(Threads);
            // Compared as one condition, so a failure names the thread count without listing the
            // pixels.
            ASSERT_TRUE(Many == One) << Threads << " threads";
          }
        }
  }
}

}  // namespace
}  // namespace pix32
