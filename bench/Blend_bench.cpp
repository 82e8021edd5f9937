// Blend primitives per implementation over rows of 256 and 4096 random pixels, in Mpix/s.
//
// Each benchmark binds the blend registry as on a processor of one family (portable only,
// plain x86, MMX, SSE2) and calls the bound variables, so a portable row form runs on its
// portable pixel core. Only the implementations that a family really has are measured.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "Pix32_Blend.h"
#include "Pix32_Startup.h"

namespace {

using namespace pix32;

enum TFamily { fPortable, fX86, fMMX, fSSE2 };
const char* const FamilyNames[] = {"portable", "x86", "mmx", "sse2"};

bool Belongs(const TFunctionInfo& Info, TFamily Family) {
  switch (Family) {
    case fPortable: return (Info.Flags & FlagPortable) != 0;
    case fX86: return Info.CPUFeatures.IsEmpty() && (Info.Flags & FlagPortable) == 0;
    case fMMX: return Info.CPUFeatures == TCPUFeatures{ciMMX};
    case fSSE2: return Info.CPUFeatures == TCPUFeatures{ciSSE2};
  }
  return false;
}

template <TFamily Family>
int32_t Only(PFunctionInfo Info) {
  return Belongs(*Info, Family) ? Info->Priority : UnusablePriority;
}

// A processor of the family: only the entries it could run, the best of them chosen.
template <TFamily Family>
int32_t Pretend(PFunctionInfo Info) {
  if (Family == fPortable) return (Info->Flags & FlagPortable) != 0 ? Info->Priority : UnusablePriority;
  TCPUFeatures Has;
  if (Family == fMMX) Has = {ciMMX};
  if (Family == fSSE2) Has = {ciMMX, ciEMMX, ciSSE, ciSSE2};
  return (Info->CPUFeatures - Has).IsEmpty() ? Info->Priority : UnusablePriority;
}

const TFunctionPriority PretendRules[] = {Pretend<fPortable>, Pretend<fX86>, Pretend<fMMX>, Pretend<fSSE2>};
const TFunctionPriority OnlyRules[] = {Only<fPortable>, Only<fX86>, Only<fMMX>, Only<fSSE2>};

std::vector<TColor32> RandomRow(size_t Count, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  std::vector<TColor32> Row(Count);
  for (TColor32& C : Row) C = Rng();
  return Row;
}

// Binds the registry as on a processor of Family for the lifetime of the object.
class TFamilyBinding {
 public:
  explicit TFamilyBinding(TFamily Family) : FSaved(DefaultPriorityRule) {
    DefaultPriorityRule = PretendRules[Family];
    BlendRegistry().RebindAll(true);
  }
  ~TFamilyBinding() {
    ReleaseMmxState();
    DefaultPriorityRule = FSaved;
    BlendRegistry().RebindAll(true);
  }

 private:
  TFunctionPriority FSaved;
};

enum TOperation { opBlendRow, opBlendRowMaster, opMergeRow, opLerpRow, opBlendPixels };
struct TOperationInfo {
  const char* Name;
  int32_t Id;
};
const TOperationInfo Operations[] = {{"BlendRow", FID_BLENDROW},
                                     {"BlendRowMaster", FID_BLENDROWMASTER},
                                     {"MergeRow", FID_MERGEROW},
                                     {"LerpRow", FID_LERPROW},
                                     {"BlendPixels", FID_BLENDPIXELS}};

void RunOperation(benchmark::State& State, TFamily Family, TOperation Op) {
  const TFamilyBinding Binding(Family);
  const int Count = static_cast<int>(State.range(0));
  const std::vector<TColor32> Src = RandomRow(static_cast<size_t>(Count), 1);
  std::vector<TColor32> Dst = RandomRow(static_cast<size_t>(Count), 2);
  for (auto _ : State) {
    switch (Op) {
      case opBlendRow: BlendRow(Src.data(), Dst.data(), Count); break;
      case opBlendRowMaster: BlendRowMaster(Src.data(), Dst.data(), Count, 200); break;
      case opMergeRow: MergeRow(Src.data(), Dst.data(), Count); break;
      case opLerpRow: LerpRow(Src.data(), Dst.data(), Count, 100); break;
      case opBlendPixels:
        for (int I = 0; I < Count; ++I) Dst[I] = BlendPixels(Src[I], Dst[I]);
        break;
    }
    benchmark::DoNotOptimize(Dst.data());
    benchmark::ClobberMemory();
  }
  const double Pixels = static_cast<double>(State.iterations()) * Count;
  State.SetItemsProcessed(static_cast<int64_t>(Pixels));
  State.counters["Mpix"] = benchmark::Counter(Pixels / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  TPix32Scope Library;
  benchmark::Initialize(&argc, argv);
  const TCPUFeatures Has = ProcessorFeatures();
  for (const TFamily Family : {fPortable, fX86, fMMX, fSSE2}) {
    if ((Family == fMMX && !Has.Contains(ciMMX)) || (Family == fSSE2 && !Has.Contains(ciSSE2))) continue;
    for (int Op = opBlendRow; Op <= opBlendPixels; ++Op) {
      if (BlendRegistry().FindFunction(Operations[Op].Id, OnlyRules[Family]) == nullptr) continue;  // not built
      const std::string Name = std::string(Operations[Op].Name) + "/" + FamilyNames[Family];
      benchmark::RegisterBenchmark(Name.c_str(), RunOperation, Family, static_cast<TOperation>(Op))
          ->Arg(256)
          ->Arg(4096);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
