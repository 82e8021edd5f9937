// The tool window's redraw of a 4000 x 3000 photo at 1024 x 768 against the library's resize
// alone. PreviewRedraw/resize is the resize the window asks for (the same call pix32-resize
// makes); PreviewRedraw/window is what a change of one pane's settings costs the window
// without the screen: the request handed to the worker thread, the resize there, the result
// handed back, the difference of the two panes, and the three panes' views drawn at the
// window's default size. The window row's time less the resize row's is the window's own
// cost (its budget is 30 ms); the window row's resize_ms counter is the resize as the worker
// timed it there. Kernel=lanczos picks the lanczos kernel (default: the linear resampler);
// PIX32_BENCH_THREADS=N gives the resize N threads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Compare.h"
#include "PaneView.h"
#include "Pix32_Bitmap.h"
#include "Pix32_Startup.h"
#include "ResizeWorker.h"
#include "graphics/Graphics.h"

namespace {

// A photo-like 4000 x 3000 picture: smooth gradients with fine detail, opaque.
const pix32::TBitmap32& Photo() {
  static pix32::TBitmap32 B;
  if (B.Width() == 0) {
    B.SetSize(4000, 3000);
    auto* Px = reinterpret_cast<uint32_t*>(B.Bits());
    for (int Y = 0; Y < 3000; ++Y)
      for (int X = 0; X < 4000; ++X)
        Px[size_t(Y) * 4000 + size_t(X)] = 0xFF000000u | uint32_t((X * 255 / 3999) ^ (Y & 7)) << 16 |
                                           uint32_t(Y * 255 / 2999) << 8 | uint32_t((X + Y) & 0xFF);
  }
  return B;
}

TResizeSettings Settings() {
  TResizeSettings S;
  S.Width = 1024;
  S.Height = 768;
  const char* Kernel = std::getenv("Kernel");
  if (Kernel && std::string(Kernel) == "lanczos") {
    S.Resampler = rkKernel;
    S.Kernel = "TLanczosKernel";
  }
  const char* Threads = std::getenv("PIX32_BENCH_THREADS");
  S.Threads = Threads ? std::max(1, std::atoi(Threads)) : 1;
  return S;
}

void Resize(benchmark::State& State) {
  pix32::TBitmap32 Src, Dst;
  Src.SetSize(4000, 3000);
  std::memcpy(Src.Bits(), Photo().Bits(), size_t(4000) * 3000 * 4);
  const TResizeSettings S = Settings();
  for (auto _ : State) {
    ResizeInto(Src, Dst, S);
    benchmark::DoNotOptimize(Dst.Bits());
  }
}

void Window(benchmark::State& State) {
  std::mutex Lock;
  std::condition_variable Done;
  TResizeResult Last;
  bool Ready = false;
  TResizeWorker Worker(2, [&](TResizeResult R) {
    std::lock_guard G(Lock);
    Last = std::move(R);
    Ready = true;
    Done.notify_all();
  });
  Worker.SetSource(Photo());
  const TResizeSettings S = Settings();
  const auto Await = [&] {
    std::unique_lock G(Lock);
    Done.wait(G, [&] { return Ready; });
    Ready = false;
    return std::move(Last);
  };
  Worker.Request(1, S);
  const TResizeResult Other = Await();  // pane B's result, for the difference
  vcl::TBitmap Views[3] = {vcl::TBitmap(330, 505), vcl::TBitmap(330, 505), vcl::TBitmap(330, 505)};
  double ResizeTotal = 0;
  for (auto _ : State) {
    Worker.Request(0, S);
    TResizeResult R = Await();
    ResizeTotal += R.Milliseconds;
    const TDifference D = Compare(*R.Picture, *Other.Picture, 8);
    TPaneView View;
    RenderPane(R.Picture.get(), Views[0], View);
    RenderPane(Other.Picture.get(), Views[1], View);
    RenderPane(D.Picture.get(), Views[2], View);
    benchmark::DoNotOptimize(Views[2].ScanLine(0));
  }
  // The resize's own share as the worker timed it; the rest is the window's.
  State.counters["resize_ms"] = ResizeTotal / double(State.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  pix32::TPix32Scope Library;
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("PreviewRedraw/resize", Resize)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("PreviewRedraw/window", Window)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
