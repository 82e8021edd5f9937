#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Pix32_Bitmap.h"
#include "Pix32_Resamplers.h"
#include "Pix32_Startup.h"

namespace pix32 {
namespace {

// The documented module order. A unit without start-up work has no row, but the rows that
// exist must keep this order.
const char* const DocumentedOrder[] = {
    "Pix32_System",    "Pix32_Bindings", "Pix32_Math",       "Pix32_LowLevel",     "Pix32_BlendASM", "Pix32_BlendMMX",
    "Pix32_BlendSSE2", "Pix32_Blend",    "Pix32_Resamplers", "Pix32_Backends_VCL", "Pix32"};

TEST(Startup, UnitsFollowTheDocumentedModuleOrder) {
  int Count = 0;
  const TUnit* Units = StartupUnits(Count);
  size_t Next = 0;
  for (int I = 0; I < Count; ++I) {
    const std::string Name = Units[I].Name;
    while (Next < std::size(DocumentedOrder) && Name != DocumentedOrder[Next]) ++Next;
    ASSERT_LT(Next, std::size(DocumentedOrder)) << Name << " is out of order or unknown";
    ++Next;
  }
  ASSERT_GE(Count, 2);
  EXPECT_STREQ(Units[0].Name, "Pix32_System");
}

TEST(Startup, TheLibraryIsStartedForTheTests) { EXPECT_TRUE(Pix32_Started()); }

// Leaves the library started for the tests that follow, whatever a test did to it.
struct TRestartAfter {
  ~TRestartAfter() { Pix32_Startup(); }
};

// Fills a bitmap of each backend and reads it back: the bound fill and copy are there.
void ExpectBitmapsWork() {
  TCustomBitmap32 Memory(3, 2);
  Memory.Clear(0xFF102030);
  EXPECT_EQ(Memory.Pixel(2, 1), 0xFF102030u);
  TBitmap32 Gdi(2, 2);
  Gdi.Clear(0x80405060);
  EXPECT_EQ(Gdi.Pixel(1, 1), 0x80405060u);
}

TEST(Startup, ABitmapMadeBeforeStartUpStartsTheLibrary) {
  TRestartAfter Restart;
  Pix32_Shutdown();
  ASSERT_FALSE(Pix32_Started());
  ExpectBitmapsWork();
  EXPECT_TRUE(Pix32_Started());
}

TEST(Startup, NestedScopesShutDownOnlyAtTheOutermostEnd) {
  TRestartAfter Restart;
  Pix32_Shutdown();
  {
    TPix32Scope Outer;
    { TPix32Scope Inner; }
    EXPECT_TRUE(Pix32_Started());
    ExpectBitmapsWork();
  }
  EXPECT_FALSE(Pix32_Started());
  // A scope that finds the library running leaves it running.
  Pix32_Startup();
  { TPix32Scope Scope; }
  EXPECT_TRUE(Pix32_Started());
}

TEST(Startup, BitmapsMadeOnManyThreadsAtOnceStartTheLibraryOnce) {
  TRestartAfter Restart;
  const int Resamplers = ResamplerClassList()->Count(), Kernels = KernelClassList()->Count();
  Pix32_Shutdown();
  std::vector<std::thread> Threads;
  std::vector<TColor32> Seen(8);
  for (size_t T = 0; T < Seen.size(); ++T)
    Threads.emplace_back([&Seen, T] {
      TCustomBitmap32 B(16, 16);
      B.Clear(0xFF000000 | static_cast<TColor32>(T));
      Seen[T] = B.Pixel(15, 15);
    });
  for (std::thread& T : Threads) T.join();
  for (size_t T = 0; T < Seen.size(); ++T) EXPECT_EQ(Seen[T], 0xFF000000 | T);
  // Registered once each, not once per thread.
  ASSERT_NE(ResamplerClassList(), nullptr);
  EXPECT_EQ(ResamplerClassList()->Count(), Resamplers);
  EXPECT_EQ(KernelClassList()->Count(), Kernels);
}

}  // namespace
}  // namespace pix32
