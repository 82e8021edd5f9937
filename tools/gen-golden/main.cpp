// gen-golden DIR                       writes DIR/resize-<set>.csv for every pretended processor
//                                      this machine can run, and DIR/resize-kernels.csv (the
//                                      plain route's results)
// gen-golden --case N --set S --bmp DIR  writes the case's picture for the plain route and for
//                                      every fast route as DIR/golden-N-S-<route>.bmp
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "GoldenResize.h"
#include "Pix32_Startup.h"

namespace {
using namespace pix32;
using namespace pix32::golden;

// A top-down 32-bit BMP with the pixels as they are.
bool WriteBmp(const std::string& Path, int32_t W, int32_t H, const std::vector<TColor32>& Pixels) {
  std::ofstream Out(Path, std::ios::binary);
  // Emits the low Bytes bytes of V, lowest first, so the file is little-endian whatever the host's
  // byte order.
  auto Put = [&Out](uint32_t V, int Bytes) {
    for (int I = 0; I < Bytes; ++I) Out.put(static_cast<char>((V >> (I * 8)) & 0xFF));
  };
  // At four bytes a pixel every row is already a multiple of four, so no row padding is needed; 96
  // x 96 gives 36864 bytes and a file of 36918.
  const uint32_t Data = static_cast<uint32_t>(W) * H * 4;
  Out.write("BM", 2);
  // Pixels start at 54: a 14-byte file header plus the 40-byte info header.
  Put(54 + Data, 4), Put(0, 4), Put(54, 4);
  // The negated height marks the rows as top-down, matching the order of Pixels; a height of 30 is
  // stored as 0xFFFFFFE2.
  Put(40, 4), Put(static_cast<uint32_t>(W), 4), Put(static_cast<uint32_t>(-H), 4), Put(1, 2), Put(32, 2);
  Put(0, 4), Put(Data, 4), Put(2835, 4), Put(2835, 4), Put(0, 4), Put(0, 4);
  for (TColor32 P : Pixels) Put(P, 4);
  return static_cast<bool>(Out);
}

// Matches the exact, case-sensitive name; the result points into FeatureSets, so it stays valid
// for the whole run, and is null for an unknown name.
const TFeatureSet* SetNamed(const char* Name) {
  for (const TFeatureSet& S : FeatureSets)
    if (std::strcmp(S.Name, Name) == 0) return &S;
  return nullptr;
}

int Usage() {
  std::fprintf(stderr, "usage: gen-golden DIR | gen-golden --case N --set sse2|mmx|portable --bmp DIR\n");
  return 2;
}

int WriteTables(const std::string& Dir) {
  for (const TFeatureSet& Set : FeatureSets) {
    // Tested before the stream is opened, because opening would empty an existing table; a skipped
    // set does not change the exit code.
    if (!CanRun(Set)) {
      std::fprintf(stderr, "gen-golden: %s: this processor cannot run it, not written\n", Set.Name);
      continue;
    }
    const std::string Path = Dir + "/resize-" + Set.Name + ".csv";
    std::ofstream Out(Path);
    for (const std::string& L : GoldenTable(Set, rrPlain)) Out << L << '\n';
    if (!Out) {
      std::fprintf(stderr, "gen-golden: cannot write %s\n", Path.c_str());
      return 1;
    }
    std::printf("%s\n", Path.c_str());
  }
  const std::string Path = Dir + "/resize-kernels.csv";
  std::ofstream Out(Path);
  {
    // KernelTable sets no route itself, unlike GoldenTable, so the plain route is fixed here. No
    // feature set is pretended at this point.
    TResampleRouteScope Scope(rrPlain);
    for (const std::string& L : KernelTable()) Out << L << '\n';
  }
  if (!Out) {
    std::fprintf(stderr, "gen-golden: cannot write %s\n", Path.c_str());
    return 1;
  }
  std::printf("%s\n", Path.c_str());
  return 0;
}

int WriteCase(int32_t Number, const TFeatureSet& Set, const std::string& Dir) {
  const TGoldenCase C = GoldenCase(Number);
  // Must outlive the loop: each route below has to draw with Set's bindings.
  TPretendResamplerBindings Bind(Set);
  const struct {
    TResampleRoute Route;
    const char* Name;
  } Routes[] = {{rrPlain, "plain"}, {rrScalar, "scalar"}, {rrSSE2, "sse2"},    {rrSSE41, "sse41"},
                {rrAVX2, "avx2"},   {rrNEON, "neon"},     {rrAVX512, "avx512"}};
  for (const auto& R : Routes) {
    if (!ResampleRouteRunnable(R.Route)) continue;
    // Ends with each pass, so one route's setting does not reach the next.
    TResampleRouteScope Scope(R.Route);
    const std::vector<TColor32> Pixels = GoldenResize(C);
    const std::string Path = Dir + "/golden-" + std::to_string(Number) + "-" + Set.Name + "-" + R.Name + ".bmp";
    if (!WriteBmp(Path, C.DstW, C.DstH, Pixels)) {
      std::fprintf(stderr, "gen-golden: cannot write %s\n", Path.c_str());
      return 1;
    }
    // The second part has the format of a table row, so it can be compared directly with the
    // case's row in resize-<set>.csv.
    std::printf("%s  %s\n", Path.c_str(), GoldenLine(C, Crc32(Pixels)).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TPix32Scope Library;
  // A leading dash is refused, so a mistyped option does not become a folder name.
  if (argc == 2 && argv[1][0] != '-') return WriteTables(argv[1]);
  if (argc == 7 && std::strcmp(argv[1], "--case") == 0 && std::strcmp(argv[3], "--set") == 0 &&
      std::strcmp(argv[5], "--bmp") == 0) {
    const int32_t Number = std::atoi(argv[2]);
    const TFeatureSet* Set = SetNamed(argv[4]);
    // Valid numbers are 0 to 239 and select resize cases only, not kernel cases.
    if (Set == nullptr || Number < 0 || Number >= GoldenCaseCount) return Usage();
    if (!CanRun(*Set)) {
      std::fprintf(stderr, "gen-golden: this processor cannot run %s\n", Set->Name);
      return 1;
    }
    return WriteCase(Number, *Set, argv[6]);
  }
  return Usage();
}
