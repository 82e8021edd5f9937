// TBitmap::LoadFromFile of a 4096 x 4096 32-bit BMP with AlphaFormat afDefined (the
// premultiply included), against reading the same file into memory and nothing else.
// The load should take at most twice the plain read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "graphics/Graphics.h"

namespace {

constexpr int Side = 4096;

// The picture, written once per run through TBitmap::SaveToFile, removed at exit.
std::string PictureFile() {
  static const std::string Path = [] {
    namespace fs = std::filesystem;
    const std::string Name = (fs::temp_directory_path() / ("pix32-graphics-" + std::to_string(::getpid()) + ".bmp")).string();
    vcl::TBitmap B;
    B.SetPixelFormat(vcl::pf32bit);
    B.SetSize(Side, Side);
    std::mt19937 Rng(3);
    for (int Y = 0; Y < Side; ++Y) {
      auto* Row = static_cast<uint32_t*>(B.ScanLine(Y));
      for (int X = 0; X < Side; ++X) Row[X] = Rng();
    }
    B.SaveToFile(Name);
    std::atexit([] { std::filesystem::remove(PictureFile()); });
    return Name;
  }();
  return Path;
}

void BM_ReadFileIntoMemory(benchmark::State& State) {
  const std::string Path = PictureFile();
  const auto Size = std::filesystem::file_size(Path);
  for (auto _ : State) {
    std::ifstream In(Path, std::ios::binary);
    std::vector<char> Data(Size);
    In.read(Data.data(), std::streamsize(Size));
    benchmark::DoNotOptimize(Data.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Size));
}
BENCHMARK(BM_ReadFileIntoMemory)->Unit(benchmark::kMillisecond);

void BM_LoadFromFileAfDefined(benchmark::State& State) {
  const std::string Path = PictureFile();
  for (auto _ : State) {
    vcl::TBitmap B;
    B.SetAlphaFormat(vcl::afDefined);
    B.LoadFromFile(Path);
    benchmark::DoNotOptimize(B.ScanLine(0));
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(std::filesystem::file_size(Path)));
}
BENCHMARK(BM_LoadFromFileAfDefined)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
