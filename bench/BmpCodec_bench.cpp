// Loading a 4096 x 4096 32-bit BMP with its alpha premultiplied, against a plain read of
// the same file into memory. The load should stay within twice the plain read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "graphics/BmpCodec.h"

namespace {

// Times a raw read of a picture file, a decode of the same file followed by the premultiply, and
// the premultiply alone on pixels already in memory. The first two share one file through
// BenchFile, which writes it on first use and before their timed loops start.
constexpr int Side = 4096;

// The static local runs the lambda once, so later calls only return the path.
const std::string& BenchFile() {
  static const std::string Path = [] {
    // The process id in the name keeps runs at the same time from sharing a file.
    const std::string P =
        (std::filesystem::temp_directory_path() / ("pix32-bench-" + std::to_string(::getpid()) + ".bmp")).string();
    vcl::TDecodedBmp Image;
    Image.Width = Side;
    Image.Height = Side;
    Image.BitCount = 32;
    // 4096 * 4 = 16384 bytes a row, already a multiple of four, so the rows need no padding.
    Image.Stride = size_t(Side) * 4;
    Image.Pixels.resize(Image.Stride * Side);
    std::mt19937 Rng(1);
    for (uint8_t& B : Image.Pixels) B = static_cast<uint8_t>(Rng());
    vcl::WriteBmpFile(P, Image);
    std::atexit([] { std::filesystem::remove(BenchFile()); });
    return P;
  }();
  return Path;
}

void BM_PlainRead(benchmark::State& State) {
  const std::string& Path = BenchFile();
  const size_t Size = std::filesystem::file_size(Path);
  for (auto _ : State) {
    // Allocating and zeroing the buffer is inside the timed loop and counts towards the plain
    // read.
    std::vector<uint8_t> Data(Size);
    const int Fd = ::open(Path.c_str(), O_RDONLY);
    size_t Got = 0;
    // A read may return fewer bytes than asked for, so the loop goes on from Got; end of file or
    // an error ends it early.
    while (Got < Size) {
      const ssize_t N = ::read(Fd, Data.data() + Got, Size - Got);
      if (N <= 0) break;
      Got += size_t(N);
    }
    ::close(Fd);
    benchmark::DoNotOptimize(Data.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Size));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_LoadPremultiplied(benchmark::State& State) {
  const std::string& Path = BenchFile();
  for (auto _ : State) {
    vcl::TDecodedBmp B = vcl::ReadBmpFile(Path);
    vcl::PremultiplyBgra32(B.Pixels.data(), B.Pixels.size() / 4);
    benchmark::DoNotOptimize(B.Pixels.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * Side * Side * 4);
}
BENCHMARK(BM_LoadPremultiplied)->Unit(benchmark::kMillisecond);

void BM_Premultiply(benchmark::State& State) {
  std::vector<uint8_t> Pixels(size_t(Side) * Side * 4);
  std::mt19937 Rng(2);
  for (uint8_t& B : Pixels) B = static_cast<uint8_t>(Rng());
  for (auto _ : State) {
    vcl::PremultiplyBgra32(Pixels.data(), Pixels.size() / 4);
    // Index 3 is the first pixel's alpha and the step of 16384 bytes is one row, so one alpha byte
    // per row changes between passes.
    for (size_t I = 3; I < Pixels.size(); I += 4 * 4096) Pixels[I] ^= 0x55;  // keep it from settling
    benchmark::DoNotOptimize(Pixels.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Pixels.size()));
}
BENCHMARK(BM_Premultiply)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
