// Resizing through the transfers, as the program does it: Dst.Draw(DstRect, SrcRect, Src)
// with the linear or the nearest resampler, side by side with the libraries a user would
// otherwise pick, on the same pixels in the same run. Names are Resize/<scenario>/<impl>:
// pix32 is the fastest route this processor runs, pix32_plain the line-by-line route (both
// with the source's default straight-alpha arithmetic), pix32_premul and pix32_premul_plain
// the same routes with the source marked premultiplied, as the program resizes (for the
// scenarios that reduce an axis: the other paths do not depend on it), pix32_<kernel> and
// pix32_<kernel>_straight the kernel resampler with the kernels the peers share, pix32_nearest
// the nearest resampler on the linear scenarios, and memcpy copies the output buffer once (the
// memory yardstick). read_source reads the source once and memory_floor reads the source and
// writes the output once, both on the run's threads, and write_output writes the output once
// with streaming stores (the write floor of the large outputs); alpha_scan is the straight-alpha scan of
// the kernel resample alone. Peers are built in when their
// development packages were found (scripts/install-deps.sh --with-peers).
// Output megapixels per second are reported as items per second; "work_KiB" is the largest
// amount of heap memory one Pix32 call held beyond its output. Every row is timed by the wall
// clock (work of some rows runs on pool threads). PIX32_BENCH_THREADS=N (or "all") gives Pix32
// N threads and lets the peers take their default threads; unset, everything runs on one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "Pix32_AlphaScan.h"
#include "Pix32_Kernels.h"
#include "Pix32_Resamplers.h"
#include "Pix32_Startup.h"
#include "Pix32_Threads.h"
#include "Pix32_TransferPixels.h"
#include "Pix32_Bands.h"

#ifdef PIX32_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef PIX32_BENCH_PIXMAN
#include <pixman.h>
#endif
#ifdef PIX32_BENCH_VIPS
#include <vips/vips.h>
#endif
#ifdef PIX32_BENCH_QT
#include <QImage>
#include <QThread>
#include <QThreadPool>
#endif

// ---------------------------------------------------------------------------------------
// Counting allocator: the live heap bytes of the process and their peak since the last reset.

namespace {
std::atomic<int64_t> GLiveBytes{0};
std::atomic<int64_t> GPeakBytes{0};

void* CountedAlloc(std::size_t Size) {
  // The size sits in a 16-byte header so that delete can subtract it again.
  void* P = std::malloc(Size + 16);
  if (P == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(P) = Size;
  const int64_t Live = GLiveBytes += static_cast<int64_t>(Size);
  int64_t Peak = GPeakBytes.load(std::memory_order_relaxed);
  while (Live > Peak && !GPeakBytes.compare_exchange_weak(Peak, Live)) {
  }
  return static_cast<char*>(P) + 16;
}

void CountedFree(void* P) noexcept {
  if (P == nullptr) return;
  void* Block = static_cast<char*>(P) - 16;
  GLiveBytes -= static_cast<int64_t>(*static_cast<std::size_t*>(Block));
  std::free(Block);
}
}  // namespace

void* operator new(std::size_t Size) { return CountedAlloc(Size); }
void* operator new[](std::size_t Size) { return CountedAlloc(Size); }
void operator delete(void* P) noexcept { CountedFree(P); }
void operator delete[](void* P) noexcept { CountedFree(P); }
void operator delete(void* P, std::size_t) noexcept { CountedFree(P); }
void operator delete[](void* P, std::size_t) noexcept { CountedFree(P); }

namespace {
using namespace pix32;

// The threads of the run: 1, or PIX32_BENCH_THREADS.
int32_t GThreads = 1;

// The alpha of a scenario's source: varied (transparent, partly transparent and opaque
// areas), only 0 and 255, or opaque everywhere. Each class takes its own road in the straight
// arithmetic.
enum TAlphaClass { alVaried, alBinary, alOpaque };

// Premultiplied pixels: smooth colour ramps under the alpha pattern of Alpha.
void FillPremultiplied(TColor32* Bits, int32_t W, int32_t H, TAlphaClass Alpha = alVaried) {
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) {
      const bool Hole = ((X * 7 + Y * 3) / 5) % 320 < 64;
      const uint32_t A = Alpha == alOpaque   ? 255
                         : Hole              ? 0
                         : Alpha == alBinary ? 255
                                             : std::min<uint32_t>(255, ((X ^ Y) & 0x1FF) / 1);
      const uint32_t R = (X * 255 / (W > 1 ? W - 1 : 1)) * A / 255;
      const uint32_t G = (Y * 255 / (H > 1 ? H - 1 : 1)) * A / 255;
      const uint32_t Bl = ((X + Y) & 0xFF) * A / 255;
      Bits[Y * W + X] = A << 24 | R << 16 | G << 8 | Bl;
    }
}

struct TScenario {
  const char* Name;
  int32_t SW, SH, DW, DH;
  bool Linear;
  TAlphaClass Alpha = alVaried;
};

void Report(benchmark::State& State, const TScenario& S) {
  State.SetItemsProcessed(State.iterations() * int64_t(S.DW) * S.DH);
  State.counters["Mpix/s"] =
      benchmark::Counter(double(S.DW) * S.DH * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// The resampler a Pix32 row uses besides the scenario's own: the draft resampler, or the kernel
// resampler with one of the kernels the peers also have.
enum TPix32Kind { pkScenario, pkNearest, pkDraft, pkLanczos3, pkMitchell, pkCatmullRom };

TCustomResampler* MakeResampler(TPix32Kind Kind) {
  auto Kernel = [](TCustomKernel* K) {
    auto* R = new TKernelResampler;
    R->SetKernel(K);
    return R;
  };
  switch (Kind) {
    case pkNearest: return new TNearestResampler;
    case pkDraft: return new TDraftResampler;
    case pkLanczos3: return Kernel(new TLanczosKernel);
    case pkMitchell: return Kernel(new TMitchellKernel);
    case pkCatmullRom: return Kernel(new TCubicKernel);
    default: return nullptr;
  }
}

// The route a row's resizes take on this processor and build, shown as the row's label.
const char* RouteLabel(TResampleRoute R) {
  switch (R) {
    case rrPlain: return "route plain";
    case rrScalar: return "route scalar";
    case rrSSE2: return "route SSE2";
    case rrSSE41: return "route SSE4.1";
    case rrAVX2: return "route AVX2";
    case rrNEON: return "route NEON";
    case rrAVX512: return "route AVX-512";
    default: return "route best";
  }
}

void Resize(benchmark::State& State, TScenario S, TResampleRoute Route, TAlphaConvention Alpha,
            TPix32Kind Kind = pkScenario) {
  TCustomBitmap32 Src(S.SW, S.SH), Dst(S.DW, S.DH);
  FillPremultiplied(Src.Bits(), S.SW, S.SH, S.Alpha);
  if (Kind != pkScenario)
    Src.SetResampler(MakeResampler(Kind));
  else if (S.Linear)
    Src.SetResampler(new TLinearResampler);
  Src.SetAlphaConvention(Alpha);
  TResampleRouteScope Scope(Route);
  State.SetLabel(RouteLabel(EffectiveResampleRoute()));
  const int64_t Base = GLiveBytes.load();
  GPeakBytes.store(Base);
  for (auto _ : State) {
    Dst.Draw(Dst.BoundsRect(), Src.BoundsRect(), &Src);
    benchmark::DoNotOptimize(Dst.Bits());
    benchmark::ClobberMemory();
  }
  State.counters["work_KiB"] = double(GPeakBytes.load() - Base) / 1024;
  Report(State, S);
}

// A source and an output buffer in plain memory, for the peers.
struct TPeerBuffers {
  std::vector<uint32_t> Src, Dst;
  explicit TPeerBuffers(const TScenario& S)
      : Src(static_cast<size_t>(S.SW) * S.SH), Dst(static_cast<size_t>(S.DW) * S.DH) {
    FillPremultiplied(Src.data(), S.SW, S.SH, S.Alpha);
  }
};

void Memcpy(benchmark::State& State, TScenario S) {
  std::vector<uint32_t> From(static_cast<size_t>(S.DW) * S.DH, 0x80402010u), To(From.size());
  for (auto _ : State) {
    std::memcpy(To.data(), From.data(), From.size() * 4);
    benchmark::DoNotOptimize(To.data());
    benchmark::ClobberMemory();
  }
  Report(State, S);
}

// The memory floor of a scenario on the run's threads: one streaming read of the source
// (ReadSource), or that read and one write of the output (Floor), split into as many parts
// as Pix32 has threads, each reading and writing its share.
void MemoryFloor(benchmark::State& State, TScenario S, bool Write) {
  TPeerBuffers P(S);
  const size_t SrcWords = P.Src.size() / 2, DstBytes = P.Dst.size() * 4;
  const auto* Words = reinterpret_cast<const uint64_t*>(P.Src.data());
  std::vector<uint64_t> Sums(static_cast<size_t>(GThreads) * 8);  // one cache line per part
  for (auto _ : State) {
    ForEachPart(GThreads, [&](int32_t I) {
      const size_t From = SrcWords * I / GThreads, To = SrcWords * (I + 1) / GThreads;
      uint64_t A = 0, B = 0, C = 0, D = 0;
      size_t K = From;
      for (; K + 4 <= To; K += 4) A += Words[K], B += Words[K + 1], C += Words[K + 2], D += Words[K + 3];
      for (; K < To; ++K) A += Words[K];
      Sums[static_cast<size_t>(I) * 8] = A + B + C + D;
      if (Write) {
        const size_t Lo = DstBytes * I / GThreads, Hi = DstBytes * (I + 1) / GThreads;
        std::memset(reinterpret_cast<char*>(P.Dst.data()) + Lo, int(A & 0x7F), Hi - Lo);
      }
    });
    benchmark::DoNotOptimize(Sums.data());
    benchmark::DoNotOptimize(P.Dst.data());
    benchmark::ClobberMemory();
  }
  Report(State, S);
}

// The write floor of a scenario on the run's threads: one write of the output with streaming
// stores, which bypass the caches as the resamplers' large outputs do (memset may not).
void WriteOutput(benchmark::State& State, TScenario S) {
  TPeerBuffers P(S);
  const size_t Pixels = P.Dst.size();
  for (auto _ : State) {
    ForEachPart(GThreads, [&](int32_t I) {
      uint32_t* Dst = P.Dst.data();
      size_t K = Pixels * I / GThreads;
      const size_t To = Pixels * (I + 1) / GThreads;
#ifdef __SSE2__
      for (; K < To && (reinterpret_cast<uintptr_t>(Dst + K) & 15) != 0; ++K) Dst[K] = 0x80402010u;
      const __m128i V = _mm_set1_epi32(int(0x80402010u));
      for (; K + 4 <= To; K += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(Dst + K), V);
      _mm_sfence();
#endif
      for (; K < To; ++K) Dst[K] = 0x80402010u;
    });
    benchmark::DoNotOptimize(P.Dst.data());
    benchmark::ClobberMemory();
  }
  Report(State, S);
}

// The straight-alpha scan of the kernel resample alone over the scenario's source, on the
// run's threads, beside read_source: a source with no partial alpha is read to its end.
void AlphaScan(benchmark::State& State, TScenario S) {
  TPeerBuffers P(S);
  for (auto _ : State) benchmark::DoNotOptimize(AlphaKind(P.Src.data(), P.Src.size(), GThreads));
  Report(State, S);
}

#ifdef PIX32_BENCH_OPENCV
void OpenCV(benchmark::State& State, TScenario S, int Interpolation) {
  cv::setNumThreads(GThreads == 1 ? 1 : -1);  // -1: OpenCV's default
  TPeerBuffers P(S);
  const cv::Mat Src(S.SH, S.SW, CV_8UC4, P.Src.data());
  cv::Mat Dst(S.DH, S.DW, CV_8UC4, P.Dst.data());
  for (auto _ : State) {
    cv::resize(Src, Dst, Dst.size(), 0, 0, Interpolation);
    benchmark::DoNotOptimize(Dst.data);
    benchmark::ClobberMemory();
  }
  if (Dst.data != reinterpret_cast<uchar*>(P.Dst.data())) State.SkipWithError("output buffer was replaced");
  Report(State, S);
}
#endif

#ifdef PIX32_BENCH_PIXMAN
void Pixman(benchmark::State& State, TScenario S, pixman_filter_t Filter) {
  TPeerBuffers P(S);
  pixman_image_t* Src = pixman_image_create_bits(PIXMAN_a8r8g8b8, S.SW, S.SH, P.Src.data(), S.SW * 4);
  pixman_image_t* Dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, S.DW, S.DH, P.Dst.data(), S.DW * 4);
  pixman_transform_t Scale;
  pixman_transform_init_scale(&Scale, pixman_double_to_fixed(double(S.SW) / S.DW),
                              pixman_double_to_fixed(double(S.SH) / S.DH));
  pixman_image_set_transform(Src, &Scale);
  pixman_image_set_filter(Src, Filter, nullptr, 0);
  pixman_image_set_repeat(Src, PIXMAN_REPEAT_PAD);
  for (auto _ : State) {
    pixman_image_composite32(PIXMAN_OP_SRC, Src, nullptr, Dst, 0, 0, 0, 0, 0, 0, S.DW, S.DH);
    benchmark::DoNotOptimize(P.Dst.data());
    benchmark::ClobberMemory();
  }
  pixman_image_unref(Src);
  pixman_image_unref(Dst);
  Report(State, S);
}
#endif

#ifdef PIX32_BENCH_VIPS
// vips_reduce with one kernel (vips_resize where an axis is enlarged, which vips_reduce does
// not do), one thread, no operation cache, into memory it allocates.
void Vips(benchmark::State& State, TScenario S, VipsKernel Kernel) {
  vips_concurrency_set(1);
  vips_cache_set_max(0);
  TPeerBuffers P(S);
  for (auto _ : State) {
    VipsImage* In = vips_image_new_from_memory(P.Src.data(), P.Src.size() * 4, S.SW, S.SH, 4, VIPS_FORMAT_UCHAR);
    VipsImage* Out = nullptr;
    const bool Reduce = S.DW <= S.SW && S.DH <= S.SH;
    const int Failed =
        Reduce ? vips_reduce(In, &Out, double(S.SW) / S.DW, double(S.SH) / S.DH, "kernel", Kernel, nullptr)
               : vips_resize(In, &Out, double(S.DW) / S.SW, "vscale", double(S.DH) / S.SH, "kernel", Kernel, nullptr);
    if (Failed != 0) {
      State.SkipWithError(vips_error_buffer());
      g_object_unref(In);
      return;
    }
    size_t Size = 0;
    void* Pixels = vips_image_write_to_memory(Out, &Size);
    benchmark::DoNotOptimize(Pixels);
    if (Size != size_t(S.DW) * S.DH * 4) State.SkipWithError("vips gave another size");
    g_free(Pixels);
    g_object_unref(Out);
    g_object_unref(In);
  }
  Report(State, S);
}
#endif

#ifdef PIX32_BENCH_QT
// QImage::scaled returns a new image; each call allocates its output.
void QtSmooth(benchmark::State& State, TScenario S) {
  QThreadPool::globalInstance()->setMaxThreadCount(GThreads == 1 ? 1 : QThread::idealThreadCount());
  TPeerBuffers P(S);
  const QImage Src(reinterpret_cast<const uchar*>(P.Src.data()), S.SW, S.SH, S.SW * 4,
                   QImage::Format_ARGB32_Premultiplied);
  for (auto _ : State) {
    QImage Dst = Src.scaled(S.DW, S.DH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    benchmark::DoNotOptimize(Dst.constBits());
  }
  Report(State, S);
}
#endif

const TScenario Scenarios[] = {
    {"M", 100, 80, 256, 256, true},
    {"U", 1024, 768, 4096, 3072, true},
    {"D", 4096, 3072, 1024, 768, true},
    {"D2", 4000, 3000, 256, 256, true},
    {"X", 1000, 1000, 3000, 500, true},
    {"N", 1024, 768, 4096, 3072, false},
    {"D_binary", 4096, 3072, 1024, 768, true, alBinary},
    {"D_opaque", 4096, 3072, 1024, 768, true, alOpaque},
    {"D2_binary", 4000, 3000, 256, 256, true, alBinary},
    {"D2_opaque", 4000, 3000, 256, 256, true, alOpaque},
    {"X_binary", 1000, 1000, 3000, 500, true, alBinary},
    {"X_opaque", 1000, 1000, 3000, 500, true, alOpaque},
};

void RegisterAll() {
  for (const TScenario& S : Scenarios) {
    const std::string Base = std::string("Resize/") + S.Name + "/";
    std::vector<benchmark::internal::Benchmark*> All;
    All.push_back(benchmark::RegisterBenchmark((Base + "pix32").c_str(), Resize, S, rrBest, acStraight, pkScenario));
    All.push_back(
        benchmark::RegisterBenchmark((Base + "pix32_plain").c_str(), Resize, S, rrPlain, acStraight, pkScenario));
    if (S.Linear && !(S.DW > S.SW && S.DH > S.SH)) {  // the kernel resample
      All.push_back(benchmark::RegisterBenchmark((Base + "pix32_premul").c_str(), Resize, S, rrBest, acPremultiplied,
                                                 pkScenario));
      All.push_back(benchmark::RegisterBenchmark((Base + "pix32_premul_plain").c_str(), Resize, S, rrPlain,
                                                 acPremultiplied, pkScenario));
    }
    // The kernels the peers share on every linear scenario, and on the reductions the draft
    // resampler too, on the pixels taken as the premultiplied ones they are, as the peers take
    // them; the kernels also in the straight arithmetic, whose road depends on the alpha class.
    // The line-by-line rows only for the reductions (on the enlargements they take seconds).
    // The nearest resampler on every linear scenario too (N is its own).
    const bool Reduction = S.Name[0] == 'D';
    if (S.Linear) {
      const std::pair<const char*, TPix32Kind> Kinds[] = {
          {"draft", pkDraft}, {"lanczos3", pkLanczos3}, {"mitchell", pkMitchell}, {"catmullrom", pkCatmullRom}};
      for (const auto& [Name, Kind] : Kinds) {
        if (Kind == pkDraft && !Reduction) continue;
        All.push_back(
            benchmark::RegisterBenchmark((Base + "pix32_" + Name).c_str(), Resize, S, rrBest, acPremultiplied, Kind));
        if (Reduction)
          All.push_back(benchmark::RegisterBenchmark((Base + "pix32_" + Name + "_plain").c_str(), Resize, S, rrPlain,
                                                     acPremultiplied, Kind));
        if (Kind != pkDraft)
          All.push_back(benchmark::RegisterBenchmark((Base + "pix32_" + Name + "_straight").c_str(), Resize, S, rrBest,
                                                     acStraight, Kind));
      }
      All.push_back(
          benchmark::RegisterBenchmark((Base + "pix32_nearest").c_str(), Resize, S, rrBest, acStraight, pkNearest));
    }
#ifdef PIX32_BENCH_VIPS
    if (S.Linear) {
      All.push_back(benchmark::RegisterBenchmark((Base + "vips_lanczos3").c_str(), Vips, S, VIPS_KERNEL_LANCZOS3));
      All.push_back(benchmark::RegisterBenchmark((Base + "vips_mitchell").c_str(), Vips, S, VIPS_KERNEL_MITCHELL));
      All.push_back(benchmark::RegisterBenchmark((Base + "vips_cubic").c_str(), Vips, S, VIPS_KERNEL_CUBIC));
    }
#endif
#ifdef PIX32_BENCH_OPENCV
    if (S.Linear) {
      All.push_back(benchmark::RegisterBenchmark((Base + "opencv_linear").c_str(), OpenCV, S, int(cv::INTER_LINEAR)));
      All.push_back(benchmark::RegisterBenchmark((Base + "opencv_area").c_str(), OpenCV, S, int(cv::INTER_AREA)));
      All.push_back(
          benchmark::RegisterBenchmark((Base + "opencv_lanczos4").c_str(), OpenCV, S, int(cv::INTER_LANCZOS4)));
      All.push_back(benchmark::RegisterBenchmark((Base + "opencv_cubic").c_str(), OpenCV, S, int(cv::INTER_CUBIC)));
    }
    All.push_back(benchmark::RegisterBenchmark((Base + "opencv_nearest").c_str(), OpenCV, S, int(cv::INTER_NEAREST)));
#endif
#ifdef PIX32_BENCH_PIXMAN
    if (S.Linear)
      All.push_back(
          benchmark::RegisterBenchmark((Base + "pixman_bilinear").c_str(), Pixman, S, PIXMAN_FILTER_BILINEAR));
    All.push_back(benchmark::RegisterBenchmark((Base + "pixman_nearest").c_str(), Pixman, S, PIXMAN_FILTER_NEAREST));
#endif
#ifdef PIX32_BENCH_QT
    // Qt hands parts of a large image to its pool threads even with one allowed, so it is
    // timed by the wall clock like every row; scripts/bench.sh pins a one-thread run to one core.
    if (S.Linear) All.push_back(benchmark::RegisterBenchmark((Base + "qt_smooth").c_str(), QtSmooth, S));
#endif
    All.push_back(benchmark::RegisterBenchmark((Base + "memcpy").c_str(), Memcpy, S));
    All.push_back(benchmark::RegisterBenchmark((Base + "read_source").c_str(), MemoryFloor, S, false));
    All.push_back(benchmark::RegisterBenchmark((Base + "memory_floor").c_str(), MemoryFloor, S, true));
    All.push_back(benchmark::RegisterBenchmark((Base + "write_output").c_str(), WriteOutput, S));
    if (S.Linear && !(S.DW > S.SW && S.DH > S.SH))
      All.push_back(benchmark::RegisterBenchmark((Base + "alpha_scan").c_str(), AlphaScan, S));
    for (auto* B : All) B->Unit(S.Name[0] == 'M' ? benchmark::kMicrosecond : benchmark::kMillisecond)->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  TPix32Scope Library;
  if (const char* T = std::getenv("PIX32_BENCH_THREADS"); T != nullptr && *T != 0)
    GThreads = std::string(T) == "all" ? int32_t(std::max(1u, std::thread::hardware_concurrency()))
                                       : std::max(1, std::atoi(T));
  SetResampleThreads(GThreads);
  benchmark::AddCustomContext("pix32_threads", std::to_string(GThreads));
#ifdef PIX32_BENCH_VIPS
  if (VIPS_INIT(argv[0]) != 0) return 1;
#endif
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
