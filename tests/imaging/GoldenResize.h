// Numbered, seeded resize cases whose CRC32s are kept in tests/golden/resize-<set>.csv, one
// table per pretended processor. tools/gen-golden writes the tables and reruns single cases;
// the golden test checks every route against them.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Pix32_Bindings.h"
#include "Pix32_Blend.h"
#include "Pix32_Resamplers.h"
#include "Pix32_ResamplersPrims.h"
#include "Pix32_System.h"
#include "Pix32_TransferPixels.h"

namespace pix32::golden {

struct TGoldenCase {
  int32_t Number = 0;
  int32_t SrcW = 0, SrcH = 0, DstW = 0, DstH = 0;
  bool Linear = false;
  bool operator==(const TGoldenCase&) const = default;
};

inline constexpr int32_t GoldenCaseCount = 240;

// Mostly small pictures up, down and across; every 24th is large with a strong reduction.
inline TGoldenCase GoldenCase(int32_t Number) {
  std::mt19937 Rng(static_cast<uint32_t>(1000 + Number));
  TGoldenCase C;
  C.Number = Number;
  C.Linear = Number % 2 == 0;
  const int32_t Most = Number % 24 == 23 ? 700 : 48;
  C.SrcW = 1 + static_cast<int32_t>(Rng() % Most);
  C.SrcH = 1 + static_cast<int32_t>(Rng() % Most);
  C.DstW = 1 + static_cast<int32_t>(Rng() % 96);
  C.DstH = 1 + static_cast<int32_t>(Rng() % 96);
  return C;
}

// The source pixels of a case: opaque, opaque or clear, or with partial alpha, by case number.
inline std::vector<TColor32> GoldenSource(const TGoldenCase& C) {
  std::mt19937 Rng(static_cast<uint32_t>(5000 + C.Number));
  std::vector<TColor32> P(static_cast<size_t>(C.SrcW) * C.SrcH);
  for (TColor32& V : P) {
    const uint32_t Kind = static_cast<uint32_t>(C.Number / 2 % 3);
    const uint32_t A = Kind == 0 ? 255 : Kind == 1 ? (Rng() % 4 == 0 ? 0 : 255) : (Rng() % 5 == 0 ? 0 : Rng() & 0xFF);
    V = A << 24 | (Rng() & 0xFFFFFF);
  }
  return P;
}

// The resized picture: Dst.Draw(Dst.BoundsRect, Src.BoundsRect, Src) onto a filled destination.
inline std::vector<TColor32> GoldenResize(const TGoldenCase& C) {
  TCustomBitmap32 Src(C.SrcW, C.SrcH), Dst(C.DstW, C.DstH);
  const std::vector<TColor32> Pixels = GoldenSource(C);
  std::copy(Pixels.begin(), Pixels.end(), Src.Bits());
  std::fill(Dst.Bits(), Dst.Bits() + size_t(C.DstW) * C.DstH, 0x5A3C1E0Fu);
  if (C.Linear) Src.SetResampler(new TLinearResampler);
  Dst.Draw(Dst.BoundsRect(), Src.BoundsRect(), &Src);
  return std::vector<TColor32>(Dst.Bits(), Dst.Bits() + size_t(C.DstW) * C.DstH);
}

// CRC-32 (IEEE, reflected) of the pixels' bytes in memory order: blue, green, red, alpha.
inline uint32_t Crc32(const std::vector<TColor32>& Pixels) {
  uint32_t Crc = 0xFFFFFFFFu;
  for (TColor32 P : Pixels)
    for (int Byte = 0; Byte < 4; ++Byte) {
      Crc ^= (P >> (Byte * 8)) & 0xFF;
      for (int Bit = 0; Bit < 8; ++Bit) Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1)));
    }
  return ~Crc;
}

// The pretended processors, one table each.
struct TFeatureSet {
  const char* Name;
  TCPUFeatures Features;
};
inline const TFeatureSet FeatureSets[] = {
    {"sse2", {ciMMX, ciEMMX, ciSSE, ciSSE2}},
    {"mmx", {ciMMX, ciEMMX, ciSSE}},
    {"portable", {}},
};

inline const TCPUFeatures* PretendedFeatures = nullptr;
inline int32_t GoldenPriority(PFunctionInfo Info) {
  const uint8_t Missing = static_cast<uint8_t>(~PretendedFeatures->Byte() & Info->CPUFeatures.Byte());
  return Missing != 0 ? UnusablePriority : Info->Priority;
}

// Binds the resampler and blend primitives (the latter for ReleaseMmxState) as on a processor
// with Set's features, for a scope.
class TPretendResamplerBindings {
 public:
  explicit TPretendResamplerBindings(const TFeatureSet& Set) : FSaved(DefaultPriorityRule) {
    PretendedFeatures = &Set.Features;
    DefaultPriorityRule = GoldenPriority;
    ResamplerBindings()->RebindAll(true, nullptr);
    BlendRegistry().RebindAll(true, nullptr);
  }
  ~TPretendResamplerBindings() {
    DefaultPriorityRule = FSaved;
    ResamplerBindings()->RebindAll(true, nullptr);
    BlendRegistry().RebindAll(true, nullptr);
  }
  TPretendResamplerBindings(const TPretendResamplerBindings&) = delete;
  TPretendResamplerBindings& operator=(const TPretendResamplerBindings&) = delete;

 private:
  TFunctionPriority FSaved;
};

// A build without the SIMD files has only the portable forms, whatever the processor.
inline bool CanRun(const TFeatureSet& Set) {
  if (!PIX32_X86_SIMD && !Set.Features.IsEmpty()) return false;
  return (Set.Features - ProcessorFeatures()).IsEmpty();
}

inline std::string GoldenLine(const TGoldenCase& C, uint32_t Crc) {
  std::ostringstream S;
  S << C.Number << ',' << C.SrcW << ',' << C.SrcH << ',' << C.DstW << ',' << C.DstH << ','
    << (C.Linear ? "linear" : "nearest") << ',' << std::hex << Crc;
  return S.str();
}
inline const char* GoldenHeader = "case,src_w,src_h,dst_w,dst_h,resampler,crc32";

// The table of one set as written: the header, then one line per case.
inline std::vector<std::string> GoldenTable(const TFeatureSet& Set, TResampleRoute Route) {
  TPretendResamplerBindings Bind(Set);
  TResampleRouteScope Scope(Route);
  std::vector<std::string> Lines{GoldenHeader};
  for (int32_t N = 0; N < GoldenCaseCount; ++N) {
    const TGoldenCase C = GoldenCase(N);
    Lines.push_back(GoldenLine(C, Crc32(GoldenResize(C))));
  }
  return Lines;
}

inline std::vector<std::string> ReadLines(const std::string& Path) {
  std::ifstream In(Path);
  std::vector<std::string> Lines;
  for (std::string L; std::getline(In, L);)
    if (!L.empty()) Lines.push_back(L);
  return Lines;
}

}  // namespace pix32::golden
