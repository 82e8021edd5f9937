// The vertical pass of the kernel resample with its rows in cache: each row kernel of each
// route this processor runs, over one chunk of 512 columns of NRows rows (2, 10 as a 4x linear
// reduction has, 34 as a 16x one), and each two-row kernel over two such clusters. Items are
// pixels of one row summed (NRows per column and destination row), so the rate is the kernel's
// compute throughput without the memory under it.
// Names: KernelRows/<route>/<kernel>/<rows>, KernelRows/<route>/<kernel>_two/<rows>.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "Pix32_KernelResample.h"
#include "Pix32_Startup.h"
#include "Pix32_TransferPixels.h"

namespace {

using namespace pix32;

constexpr int32_t Columns = 512;

enum TRowKernel { rkOpaque, rkPremultiplied, rkWeighted, rkQuarter };

void SumRows(benchmark::State& State, TResampleRoute Route, TRowKernel Kind, int32_t NRows) {
  const TKernelRowKernels K = KernelRowKernels(Route);
  const TSumRows Kernel = Kind == rkOpaque          ? K.SumRowsOpaque
                          : Kind == rkPremultiplied ? K.SumRowsPremultiplied
                          : Kind == rkWeighted      ? K.SumRowsWeighted
                                                    : K.SumRowsQuarter;
  if (Kernel == nullptr) {
    State.SkipWithError("the route has no such kernel");
    return;
  }
  std::mt19937 Rng(7);
  std::vector<TColor32> Pixels(static_cast<size_t>(Columns) * NRows);
  for (TColor32& P : Pixels) P = Rng() | 0xFF000000u;
  std::vector<const TColor32*> Rows(static_cast<size_t>(NRows));
  std::vector<int32_t> Weights(static_cast<size_t>(NRows));
  for (int32_t I = 0; I < NRows; ++I) {
    Rows[size_t(I)] = Pixels.data() + static_cast<size_t>(I) * Columns;
    Weights[size_t(I)] = Kind == rkQuarter ? 4 * (1 + I % 60) : 1 + int32_t(Rng() % 1000);
  }
  std::vector<int32_t> Sums(static_cast<size_t>(Columns) * 4);
  for (auto _ : State) {
    Kernel(Rows.data(), Weights.data(), NRows, Columns, Sums.data());
    benchmark::DoNotOptimize(Sums.data());
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * int64_t(Columns) * NRows);
}

// Two destination rows of NRows rows each whose clusters are Shift rows apart (as consecutive
// rows of a reduction by Shift are: 4 at 10 rows, 16 at 34, 0 for an enlargement), summed by the
// route's two-row kernel. Items count NRows per column for each of the two rows, as the one-row
// benchmark counts them, so the rates compare directly.
void SumRowsTwo(benchmark::State& State, TResampleRoute Route, TRowKernel Kind, int32_t NRows) {
  const TKernelRowKernels K = KernelRowKernels(Route);
  const TSumRowsTwo Kernel = Kind == rkOpaque          ? K.SumRowsOpaqueTwo
                             : Kind == rkPremultiplied ? K.SumRowsPremultipliedTwo
                             : Kind == rkWeighted      ? K.SumRowsWeightedTwo
                                                       : K.SumRowsQuarterTwo;
  if (Kernel == nullptr) {
    State.SkipWithError("the route has no such kernel");
    return;
  }
  const int32_t Shift = (NRows - 2) / 2, Total = NRows + Shift;
  std::mt19937 Rng(7);
  std::vector<TColor32> Pixels(static_cast<size_t>(Columns) * Total);
  for (TColor32& P : Pixels) P = Rng() | 0xFF000000u;
  std::vector<const TColor32*> Rows(static_cast<size_t>(Total));
  std::vector<int32_t> Weights0(static_cast<size_t>(Total)), Weights1(static_cast<size_t>(Total));
  // The list as the resample lays it out: rows of the first cluster only, shared rows, rows of
  // the second only.
  for (int32_t I = 0; I < Total; ++I) {
    Rows[size_t(I)] = Pixels.data() + static_cast<size_t>(I) * Columns;
    auto Weight = [&](int32_t J) { return Kind == rkQuarter ? 4 * (1 + J % 60) : 1 + int32_t(Rng() % 1000); };
    Weights0[size_t(I)] = I < NRows ? Weight(I) : 0;
    Weights1[size_t(I)] = I >= Shift ? Weight(I - Shift) : 0;
  }
  std::vector<int32_t> Sums0(static_cast<size_t>(Columns) * 4), Sums1(Sums0.size());
  for (auto _ : State) {
    Kernel(Rows.data(), Weights0.data(), Weights1.data(), Total, Shift, NRows, Columns, Sums0.data(), Sums1.data());
    benchmark::DoNotOptimize(Sums0.data());
    benchmark::DoNotOptimize(Sums1.data());
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * int64_t(Columns) * NRows * 2);
}

void RegisterAll() {
  const std::pair<TResampleRoute, const char*> Routes[] = {{rrScalar, "scalar"}, {rrSSE2, "sse2"},
                                                           {rrSSE41, "sse41"},   {rrAVX2, "avx2"},
                                                           {rrNEON, "neon"},     {rrAVX512, "avx512"}};
  const std::pair<TRowKernel, const char*> Kinds[] = {
      {rkOpaque, "opaque"}, {rkPremultiplied, "premultiplied"}, {rkWeighted, "weighted"}, {rkQuarter, "quarter"}};
  for (const auto& [Route, RouteName] : Routes) {
    if (!ResampleRouteRunnable(Route)) continue;
    for (const auto& [Kind, KindName] : Kinds)
      for (const int32_t NRows : {2, 10, 34}) {
        const std::string Name = std::string("KernelRows/") + RouteName + "/" + KindName;
        benchmark::RegisterBenchmark((Name + "/" + std::to_string(NRows)).c_str(), SumRows, Route, Kind, NRows);
        if (KernelRowKernels(Route).SumRowsOpaqueTwo != nullptr)
          benchmark::RegisterBenchmark((Name + "_two/" + std::to_string(NRows)).c_str(), SumRowsTwo, Route, Kind,
                                       NRows);
      }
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
