// Writing a 1920 x 1080 PNG in each channel form the encoder has, and the colour table of
// an indexed one on its own: RGB against grey, an indexed picture whose colours fit its
// table (written exactly), and one of many colours that the median cut reduces to 256 and
// to 16 entries.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ImageCodec.h"
#include "Palette.h"

namespace {

using namespace pix32tool;

constexpr int W = 1920, H = 1080;

struct TCountingSink : TByteSink {
  size_t Bytes = 0;
  void Write(const void*, size_t Size) override { Bytes += Size; }
};

// Smooth ramps in every channel: some 500 000 distinct opaque colours.
const std::vector<uint32_t>& ManyColours() {
  static const std::vector<uint32_t> P = [] {
    std::vector<uint32_t> V(size_t(W) * H);
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X)
        V[size_t(Y) * W + X] =
            0xFF000000u | uint32_t(X * 255 / W) << 16 | uint32_t(Y * 255 / H) << 8 | uint32_t((X + 3 * Y) / 7 & 0xFF);
    return V;
  }();
  return P;
}

// The same reduced to 200 colours in blocks, as a nearest resize of a palette picture is.
const std::vector<uint32_t>& FewColours() {
  static const std::vector<uint32_t> P = [] {
    std::vector<uint32_t> V(size_t(W) * H);
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        const uint32_t I = uint32_t(X / 48 + Y / 54 * 40) % 200;
        V[size_t(Y) * W + X] = 0xFF000000u | (I * 97 % 256) << 16 | (I * 31 % 256) << 8 | I;
      }
    return V;
  }();
  return P;
}

const std::vector<uint32_t>& Greys() {
  static const std::vector<uint32_t> P = [] {
    std::vector<uint32_t> V = ManyColours();
    for (uint32_t& C : V) C = 0xFF000000u | (C >> 8 & 0xFF) * 0x010101u;
    return V;
  }();
  return P;
}

void Encode(benchmark::State& State, const std::vector<uint32_t>& Pixels, TChannelPlan Plan) {
  size_t Bytes = 0;
  for (auto _ : State) {
    TCountingSink Sink;
    EncodePng({Pixels.data(), W, H, W}, Sink, {}, {}, Plan);
    Bytes = Sink.Bytes;
  }
  State.counters["file_bytes"] = double(Bytes);
  State.SetItemsProcessed(int64_t(State.iterations()) * W * H);
}

void BM_PngColour(benchmark::State& S) { Encode(S, ManyColours(), {}); }
void BM_PngGrey(benchmark::State& S) { Encode(S, Greys(), {cfGrey}); }
void BM_PngIndexedExact(benchmark::State& S) { Encode(S, FewColours(), {cfPalette, 256}); }
void BM_PngIndexedReduced256(benchmark::State& S) { Encode(S, ManyColours(), {cfPalette, 256}); }
void BM_PngIndexedReduced16(benchmark::State& S) { Encode(S, ManyColours(), {cfPalette, 16}); }
BENCHMARK(BM_PngColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngGrey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngIndexedExact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngIndexedReduced256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngIndexedReduced16)->Unit(benchmark::kMillisecond);

// The table alone, from the picture's pixels.
void BM_PaletteReduced256(benchmark::State& State) {
  for (auto _ : State) {
    const TPalette P(ManyColours(), 256);
    benchmark::DoNotOptimize(P.Entries().data());
  }
  State.SetItemsProcessed(int64_t(State.iterations()) * W * H);
}
BENCHMARK(BM_PaletteReduced256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
