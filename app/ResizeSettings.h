// The resize a result pane of the tool window shows: target size, resampler, kernel with
// its parameters, kernel mode and table size, alpha convention and threads. The same
// resize is pix32-resize run with Arguments().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Pix32_Resamplers.h"

enum TResamplerKind : uint8_t { rkNearest, rkLinear, rkDraft, rkKernel };

struct TResizeSettings {
  int Width = 256, Height = 256;
  TResamplerKind Resampler = rkLinear;
  std::string Kernel = "TBoxKernel";  // a class name of the library's kernel list
  std::vector<float> Params;          // the kernel's parameters in its order; empty: defaults
  pix32::TKernelMode KernelMode = pix32::kmDynamic;
  int TableSize = 32;
  pix32::TAlphaConvention Alpha = pix32::acPremultiplied;
  int Threads = 1;
  bool operator==(const TResizeSettings&) const = default;
};

// The names of the resamplers and kernel modes as pix32-resize takes them.
const char* ResamplerName(TResamplerKind Kind);
const char* KernelModeName(pix32::TKernelMode Mode);
// The library's kernels' class names, in the list's order (the library must be started).
std::vector<std::string> KernelClassNames();
// The kernel's parameters with their ranges and defaults.
std::vector<pix32::TKernelProperty> KernelParameters(const std::string& ClassName);

// The resampler the settings describe, for the source bitmap to adopt.
std::unique_ptr<pix32::TCustomResampler> CreateResampler(const TResizeSettings& S);
// The pix32-resize options for the same resize: --size WxH, the resampler's options and
// --alpha; each parameter written so that it reads back as the same float.
std::vector<std::string> Arguments(const TResizeSettings& S);
// Arguments joined by blanks, for a status line and the saved picture's description.
std::string ArgumentText(const TResizeSettings& S);
