// TBitmap::LoadFromFile of a 4096 x 4096 32-bit BMP with AlphaFormat afDefined (the
// premultiply included), against reading the same file into memory and nothing else.
// The load should take at most twice the plain read. Also an 8192 x 8192 1-bit file loaded
// and converted to the device format, the blit reading the rows a row at a time.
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

// A Width x Height picture of random pixels at a depth, written through TBitmap::SaveToFile
// to a file named after Tag, removed at exit.
std::string RandomPictureFile(const char* Tag, vcl::TPixelFormat Format, int Width, int Height, int BitsPerPixel) {
  namespace fs = std::filesystem;
  const std::string Name =
      (fs::temp_directory_path() / ("pix32-graphics-" + std::string(Tag) + std::to_string(::getpid()) + ".bmp"))
          .string();
  vcl::TBitmap B;
  B.SetPixelFormat(Format);
  B.SetSize(Width, Height);
  std::mt19937 Rng(3);
  for (int Y = 0; Y < Height; ++Y) {
    auto* Row = static_cast<uint32_t*>(B.ScanLine(Y));
    for (int X = 0; X < Width * BitsPerPixel / 32; ++X) Row[X] = Rng();
  }
  B.SaveToFile(Name);
  return Name;
}

// The picture, written once per run, removed at exit.
std::string PictureFile() {
  static const std::string Path = [] {
    std::atexit([] { std::filesystem::remove(PictureFile()); });
    return RandomPictureFile("", vcl::pf32bit, Side, Side, 32);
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

// An 8192 x 8192 1-bit picture of random pixels, written once per run, removed at exit.
std::string OneBitFile() {
  static const std::string Path = [] {
    std::atexit([] { std::filesystem::remove(OneBitFile()); });
    return RandomPictureFile("1bit-", vcl::pf1bit, 8192, 8192, 1);
  }();
  return Path;
}

void BM_LoadOneBitToDevice(benchmark::State& State) {
  const std::string Path = OneBitFile();
  for (auto _ : State) {
    vcl::TBitmap B;
    B.LoadFromFile(Path);
    B.SetPixelFormat(vcl::pfDevice);
    benchmark::DoNotOptimize(B.ScanLine(0));
  }
}
BENCHMARK(BM_LoadOneBitToDevice)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
