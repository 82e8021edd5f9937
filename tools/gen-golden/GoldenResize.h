// Numbered, seeded resize cases whose CRC32s are kept in tests/golden/resize-<set>.csv, one
// table per pretended processor. tools/gen-golden writes the tables and reruns single cases;
// the golden test checks every route against them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Pix32_Bindings.h"
#include "Pix32_Blend.h"
#include "Pix32_Kernels.h"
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

// An alpha of the kind: 0 opaque, 1 opaque or clear, 2 partial (a fifth of them clear).
inline uint32_t GoldenAlpha(std::mt19937& Rng, int32_t Kind) {
  return Kind == 0 ? 255 : Kind == 1 ? (Rng() % 4 == 0 ? 0 : 255) : (Rng() % 5 == 0 ? 0 : Rng() & 0xFF);
}

// The source pixels of a case: opaque, opaque or clear, or with partial alpha, by case number.
inline std::vector<TColor32> GoldenSource(const TGoldenCase& C) {
  std::mt19937 Rng(static_cast<uint32_t>(5000 + C.Number));
  std::vector<TColor32> P(static_cast<size_t>(C.SrcW) * C.SrcH);
  for (TColor32& V : P) {
    const uint32_t A = GoldenAlpha(Rng, C.Number / 2 % 3);
    V = A << 24 | (Rng() & 0xFFFFFF);
  }
  return P;
}

// Dst.Draw(Dst.BoundsRect, Src.BoundsRect, Src) onto a filled destination, the source set up
// by SetUp (its resampler) first.
template <typename TSetUp>
std::vector<TColor32> DrawResized(const std::vector<TColor32>& Pixels, int32_t SrcW, int32_t SrcH, int32_t DstW,
                                  int32_t DstH, const TSetUp& SetUp) {
  TCustomBitmap32 Src(SrcW, SrcH), Dst(DstW, DstH);
  std::copy(Pixels.begin(), Pixels.end(), Src.Bits());
  std::fill(Dst.Bits(), Dst.Bits() + size_t(DstW) * DstH, 0x5A3C1E0Fu);
  SetUp(Src);
  Dst.Draw(Dst.BoundsRect(), Src.BoundsRect(), &Src);
  return std::vector<TColor32>(Dst.Bits(), Dst.Bits() + size_t(DstW) * DstH);
}

inline std::vector<TColor32> GoldenResize(const TGoldenCase& C) {
  return DrawResized(GoldenSource(C), C.SrcW, C.SrcH, C.DstW, C.DstH, [&C](TCustomBitmap32& Src) {
    if (C.Linear) Src.SetResampler(new TLinearResampler);
  });
}

// Kernel cases, kept in tests/golden/resize-kernels.csv: every registered kernel in turn, with
// its defaults or with other values of its parameters, in the three kernel modes at table
// sizes from 2 to 64, and every twelfth case the draft resampler instead (see KernelCase);
// sources of the three
// alpha kinds in either alpha convention (premultiplied ones hold premultiplied pixels).
struct TKernelCase {
  int32_t Number = 0;
  int32_t SrcW = 0, SrcH = 0, DstW = 0, DstH = 0;
  bool Draft = false;
  int32_t Kernel = 0;  // index into the kernel class list
  TKernelMode Mode = kmDynamic;
  int32_t TableSize = 32;
  std::vector<float> Params;  // empty: the kernel's defaults
  int32_t AlphaKind = 0;      // 0 opaque, 1 opaque or clear, 2 partial
  TAlphaConvention Convention = acStraight;
};

inline constexpr int32_t KernelCaseCount = 168;

// Every 21st case is large, so that strong reductions give clusters of dozens of taps.
inline TKernelCase KernelCase(int32_t Number) {
  std::mt19937 Rng(static_cast<uint32_t>(9000 + Number));
  TKernelCase C;
  C.Number = Number;
  C.Draft = Number % 12 == 11;
  C.Kernel = Number % 14;
  C.Mode = TKernelMode(Number / 14 % 3);
  C.TableSize = 2 + static_cast<int32_t>(Rng() % 63);
  C.AlphaKind = Number / 3 % 3;
  C.Convention = Number / 9 % 2 == 0 ? acStraight : acPremultiplied;
  const bool Large = Number % 21 == 20;
  C.SrcW = 1 + static_cast<int32_t>(Rng() % (Large ? 320 : 48));
  C.SrcH = 1 + static_cast<int32_t>(Rng() % (Large ? 320 : 48));
  C.DstW = 1 + static_cast<int32_t>(Rng() % (Large ? 40 : 64));
  C.DstH = 1 + static_cast<int32_t>(Rng() % (Large ? 40 : 64));
  // Draft cases reduce the width by 2 .. 6, and in half of them the height too (block means);
  // the others go to the linear resampler without enlarging both axes, which would take the
  // processor's own interpolation.
  if (C.Draft) {
    C.DstW = std::max(1, C.SrcW / (2 + static_cast<int32_t>(Rng() % 5)));
    if (Number % 24 == 11) C.DstH = std::max(1, C.SrcH / (2 + static_cast<int32_t>(Rng() % 5)));
  }
  if (Number / 42 % 2 == 1 && !C.Draft) {
    const std::unique_ptr<TCustomKernel> K((*KernelClassList())[C.Kernel].Create());
    for (const TKernelProperty& P : K->Properties())
      C.Params.push_back(P.Min + (P.Max - P.Min) * static_cast<float>(Rng() % 5) / 4);
  }
  return C;
}

inline std::vector<TColor32> KernelCaseSource(const TKernelCase& C) {
  std::mt19937 Rng(static_cast<uint32_t>(13000 + C.Number));
  std::vector<TColor32> P(static_cast<size_t>(C.SrcW) * C.SrcH);
  for (TColor32& V : P) {
    const uint32_t A = GoldenAlpha(Rng, C.AlphaKind);
    uint32_t Colour = Rng() & 0xFFFFFF;
    if (C.Convention == acPremultiplied)
      for (int Shift = 0; Shift < 24; Shift += 8) {
        const uint32_t Ch = (Colour >> Shift) & 0xFF;
        Colour = (Colour & ~(0xFFu << Shift)) | ((Ch * A + 127) / 255) << Shift;
      }
    V = A << 24 | Colour;
  }
  return P;
}

inline std::vector<TColor32> KernelCaseResize(const TKernelCase& C) {
  return DrawResized(KernelCaseSource(C), C.SrcW, C.SrcH, C.DstW, C.DstH, [&C](TCustomBitmap32& Src) {
    Src.SetAlphaConvention(C.Convention);
    if (C.Draft) {
      Src.SetResampler(new TDraftResampler);
      return;
    }
    auto* R = new TKernelResampler(&Src);
    R->SetKernelClassName((*KernelClassList())[C.Kernel].Name);
    for (size_t I = 0; I < C.Params.size(); ++I) R->Kernel()->SetProperty(I, C.Params[I]);
    R->SetKernelMode(C.Mode);
    R->SetTableSize(C.TableSize);
  });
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

// The pretended processors, one table each. On 64-bit ARM the SSE2 table is the NEON set's:
// it builds the SSE2 forms onto NEON and must give the same bytes.
struct TFeatureSet {
  const char* Name;
  TCPUFeatures Features;
};
inline const TFeatureSet FeatureSets[] = {
    {"sse2", PIX32_NEON ? Sse2FormFeatures : TCPUFeatures{ciMMX, ciEMMX, ciSSE, ciSSE2}},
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
  if (!PIX32_X86_SIMD && !PIX32_NEON && !Set.Features.IsEmpty()) return false;
  return (Set.Features - ProcessorFeatures()).IsEmpty();
}

inline std::string GoldenLine(const TGoldenCase& C, uint32_t Crc) {
  std::ostringstream S;
  S << C.Number << ',' << C.SrcW << ',' << C.SrcH << ',' << C.DstW << ',' << C.DstH << ','
    << (C.Linear ? "linear" : "nearest") << ',' << std::hex << Crc;
  return S.str();
}
inline const char* GoldenHeader = "case,src_w,src_h,dst_w,dst_h,resampler,crc32";

inline std::string KernelCaseLine(const TKernelCase& C, uint32_t Crc) {
  static const char* const Modes[] = {"dynamic", "table-nearest", "table-linear"};
  static const char* const Kinds[] = {"opaque", "binary", "partial"};
  std::ostringstream S;
  S << C.Number << ',' << C.SrcW << ',' << C.SrcH << ',' << C.DstW << ',' << C.DstH << ',';
  if (C.Draft) {
    S << "draft,,,,";
  } else {
    const std::unique_ptr<TCustomKernel> K((*KernelClassList())[C.Kernel].Create());
    S << "kernel," << K->ClassName() << ',' << Modes[C.Mode] << ',' << C.TableSize << ',';
    for (size_t I = 0; I < C.Params.size(); ++I) S << (I ? ";" : "") << K->Properties()[I].Name << '=' << C.Params[I];
  }
  S << ',' << Kinds[C.AlphaKind] << ',' << (C.Convention == acPremultiplied ? "premultiplied" : "straight") << ','
    << std::hex << Crc;
  return S.str();
}
inline const char* KernelCaseHeader =
    "case,src_w,src_h,dst_w,dst_h,resampler,kernel,mode,table_size,parameters,alpha,convention,crc32";

// The kernel table as written: the header, then one line per case.
inline std::vector<std::string> KernelTable() {
  std::vector<std::string> Lines{KernelCaseHeader};
  for (int32_t N = 0; N < KernelCaseCount; ++N) {
    const TKernelCase C = KernelCase(N);
    Lines.push_back(KernelCaseLine(C, Crc32(KernelCaseResize(C))));
  }
  return Lines;
}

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
