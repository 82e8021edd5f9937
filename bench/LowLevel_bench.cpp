// Fill32 per implementation against memset, in bytes per second, over 1 KiB, 1 MiB and
// 64 MiB. "bound" is the fill that start-up chose for this processor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <string>

#include "Pix32_LowLevel.h"
#include "Pix32_Startup.h"

namespace {

using namespace pix32;

// Times 32-bit fills of one shared buffer: memset as the yardstick, the bound Fill32, and each
// registry entry this processor can run. The benchmarks are registered in main after TPix32Scope
// has come up, and run only once all are registered.
const char* const FillNames[] = {"portable", "string_store", "mmx", "sse2"};

// One 64-byte-aligned buffer per size, reused by every benchmark of that size.
uint32_t* Buffer(size_t Bytes) {
  static size_t Size = 0;
  static uint32_t* Data = nullptr;
  // A single buffer serves all sizes and is replaced only by a larger one, so a 1 KiB run after a
  // 64 MiB run gets the large block. Growing it invalidates pointers returned earlier.
  if (Size < Bytes) {
    ::operator delete(Data, std::align_val_t(64));
    Data = static_cast<uint32_t*>(::operator new(Bytes, std::align_val_t(64)));
    std::memset(Data, 0, Bytes);  // touch every page before timing
    Size = Bytes;
  }
  return Data;
}

void RunFill(benchmark::State& State, TFill32Proc Fill) {
  const size_t Bytes = static_cast<size_t>(State.range(0));
  uint32_t* Dest = Buffer(Bytes);
  // The fills count 32-bit values, not bytes: 1 KiB gives 256 and 64 MiB gives 16777216, which
  // fits int32_t.
  const int32_t Count = static_cast<int32_t>(Bytes / 4);
  uint32_t Value = 0x80402010u;
  for (auto _ : State) {
    // The value changes with each pass and wraps as unsigned.
    Fill(Dest, Count, Value++);
    benchmark::DoNotOptimize(Dest);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Bytes));
}

void Memset(benchmark::State& State) {
  const size_t Bytes = static_cast<size_t>(State.range(0));
  uint32_t* Dest = Buffer(Bytes);
  int Value = 0x10;
  for (auto _ : State) {
    std::memset(Dest, Value++ & 0xFF, Bytes);
    benchmark::DoNotOptimize(Dest);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Bytes));
}

void AddSizes(benchmark::internal::Benchmark* B) {
  for (int64_t Bytes : {int64_t(1) << 10, int64_t(1) << 20, int64_t(64) << 20}) B->Arg(Bytes);
}

}  // namespace

int main(int argc, char** argv) {
  TPix32Scope Library;
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("memset", Memset)->Apply(AddSizes);
  // Fill32 is read here, at registration, so the row keeps the fill bound at this moment.
  benchmark::RegisterBenchmark("Fill32/bound", RunFill, Fill32)->Apply(AddSizes);
  TFunctionRegistry* R = LowLevelRegistry();
  for (int I = 0; I < R->Count(); ++I) {
    const PFunctionInfo Info = R->Items(I);
    // The difference holds the features the entry needs and the processor lacks; an entry that
    // needs none leaves it empty and is kept.
    if (!(Info->CPUFeatures - ProcessorFeatures()).IsEmpty()) continue;  // not runnable here
    // The cast relies on the entry having the TFill32Proc signature, and FillNames is indexed by
    // registry position, so its order has to follow the registry's.
    const auto Fill = reinterpret_cast<TFill32Proc>(Info->Proc);
    benchmark::RegisterBenchmark((std::string("Fill32/") + FillNames[I]).c_str(), RunFill, Fill)->Apply(AddSizes);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
