/*
 * Turns one settings value into two forms of the same resize: a resampler object for the library
 * and an option list for pix32-resize. Both match Params to the kernel's properties by index, so
 * their order has to stay the library's. The thread count is not among the options.
 */
#include "ResizeSettings.h"

#include <cstdio>

namespace {
// Indexed by TResamplerKind, so the order must follow that enum.
constexpr const char* ResamplerNames[] = {"nearest", "linear", "draft", "kernel"};
constexpr const char* KernelModeNames[] = {"dynamic", "table-nearest", "table-linear"};

// The caller owns the new kernel. Null means that there is no list or that no entry has exactly
// this name.
std::unique_ptr<pix32::TCustomKernel> MakeKernel(const std::string& ClassName) {
  const pix32::TKernelClassList* List = pix32::KernelClassList();
  if (List)
    for (int I = 0; I < List->Count(); ++I)
      if (ClassName == (*List)[I].Name) return std::unique_ptr<pix32::TCustomKernel>((*List)[I].Create());
  return nullptr;
}

// Nine significant digits name every float exactly.
std::string FloatText(float V) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.9g", double(V));
  return Text;
}
}  // namespace

const char* ResamplerName(TResamplerKind Kind) { return ResamplerNames[Kind]; }
const char* KernelModeName(pix32::TKernelMode Mode) { return KernelModeNames[Mode]; }

std::vector<std::string> KernelClassNames() {
  std::vector<std::string> Names;
  if (const pix32::TKernelClassList* List = pix32::KernelClassList())
    for (int I = 0; I < List->Count(); ++I) Names.push_back((*List)[I].Name);
  return Names;
}

// The properties are copied out of a kernel that lives for this call alone; an unknown class gives
// an empty list.
std::vector<pix32::TKernelProperty> KernelParameters(const std::string& ClassName) {
  const std::unique_ptr<pix32::TCustomKernel> K = MakeKernel(ClassName);
  if (!K) return {};
  return {K->Properties().begin(), K->Properties().end()};
}

std::unique_ptr<pix32::TCustomResampler> CreateResampler(const TResizeSettings& S) {
  switch (S.Resampler) {
    case rkNearest: return std::make_unique<pix32::TNearestResampler>();
    case rkLinear: return std::make_unique<pix32::TLinearResampler>();
    case rkDraft: return std::make_unique<pix32::TDraftResampler>();
    case rkKernel: break;
  }
  auto R = std::make_unique<pix32::TKernelResampler>();
  // The class comes before the parameters, which go by index to the kernel it names. An empty
  // Params sets none of them, so the kernel's defaults stay.
  R->SetKernelClassName(S.Kernel);
  pix32::TCustomKernel& K = *R->Kernel();
  for (size_t I = 0; I < S.Params.size() && I < K.Properties().size(); ++I) K.SetProperty(I, S.Params[I]);
  R->SetKernelMode(S.KernelMode);
  R->SetTableSize(S.TableSize);
  return R;
}

std::vector<std::string> Arguments(const TResizeSettings& S) {
  std::vector<std::string> A = {"--size", std::to_string(S.Width) + "x" + std::to_string(S.Height), "--resampler",
                                ResamplerName(S.Resampler)};
  // The other resamplers are created without any of these values, so their option list leaves them
  // out.
  if (S.Resampler == rkKernel) {
    A.insert(A.end(), {"--kernel", pix32::KernelShortName(S.Kernel)});
    const std::vector<pix32::TKernelProperty> P = KernelParameters(S.Kernel);
    for (size_t I = 0; I < S.Params.size() && I < P.size(); ++I)
      A.insert(A.end(), {"--kernel-param", std::string(P[I].Name) + "=" + FloatText(S.Params[I])});
    A.insert(A.end(), {"--kernel-mode", KernelModeName(S.KernelMode), "--table-size", std::to_string(S.TableSize)});
  }
  A.insert(A.end(), {"--alpha", S.Alpha == pix32::acStraight ? "straight" : "premultiplied"});
  return A;
}

// Default settings give "--size 256x256 --resampler linear --alpha premultiplied".
std::string ArgumentText(const TResizeSettings& S) {
  std::string Text;
  for (const std::string& A : Arguments(S)) Text += (Text.empty() ? "" : " ") + A;
  return Text;
}
