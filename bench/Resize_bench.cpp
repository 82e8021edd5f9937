// Resizing through the transfers, as the program does it: Dst.Draw(DstRect, SrcRect, Src)
// with the linear or the nearest resampler. Names are Resize/<scenario>/<implementation>;
// pix32 is the fastest route this processor runs, pix32_plain the line-by-line route.
// Output megapixels per second are reported as items per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Pix32_Resamplers.h"
#include "Pix32_Startup.h"
#include "Pix32_TransferPixels.h"

namespace {
using namespace pix32;

// Premultiplied pixels with varied alpha: smooth colour ramps under an alpha pattern that has
// transparent, partly transparent and opaque areas.
void FillPremultiplied(TCustomBitmap32& B) {
  const int32_t W = B.Width(), H = B.Height();
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) {
      const uint32_t A = ((X * 7 + Y * 3) / 5) % 320 < 64 ? 0 : std::min<uint32_t>(255, ((X ^ Y) & 0x1FF) / 1);
      const uint32_t R = (X * 255 / (W > 1 ? W - 1 : 1)) * A / 255;
      const uint32_t G = (Y * 255 / (H > 1 ? H - 1 : 1)) * A / 255;
      const uint32_t Bl = ((X + Y) & 0xFF) * A / 255;
      B.Bits()[Y * W + X] = A << 24 | R << 16 | G << 8 | Bl;
    }
}

struct TScenario {
  const char* Name;
  int32_t SW, SH, DW, DH;
  bool Linear;
};

void Resize(benchmark::State& State, TScenario S, TResampleRoute Route) {
  TCustomBitmap32 Src(S.SW, S.SH), Dst(S.DW, S.DH);
  FillPremultiplied(Src);
  if (S.Linear) Src.SetResampler(new TLinearResampler);
  TResampleRouteScope Scope(Route);
  for (auto _ : State) {
    Dst.Draw(Dst.BoundsRect(), Src.BoundsRect(), &Src);
    benchmark::DoNotOptimize(Dst.Bits());
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * int64_t(S.DW) * S.DH);
  State.counters["Mpix/s"] =
      benchmark::Counter(double(S.DW) * S.DH * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

const TScenario Scenarios[] = {
    {"M", 100, 80, 256, 256, true},      {"U", 1024, 768, 4096, 3072, true}, {"D", 4096, 3072, 1024, 768, true},
    {"D2", 4000, 3000, 256, 256, true},  {"X", 1000, 1000, 3000, 500, true}, {"N", 1024, 768, 4096, 3072, false},
};

void RegisterAll() {
  for (const TScenario& S : Scenarios) {
    const std::string Base = std::string("Resize/") + S.Name + "/";
    auto* Fast = benchmark::RegisterBenchmark((Base + "pix32").c_str(), Resize, S, rrBest);
    auto* Plain = benchmark::RegisterBenchmark((Base + "pix32_plain").c_str(), Resize, S, rrPlain);
    for (auto* B : {Fast, Plain}) B->Unit(S.Name[0] == 'M' ? benchmark::kMicrosecond : benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  TPix32Scope Library;
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
