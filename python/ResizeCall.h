// One resize as the Python module's callers ask for it: the resampler and its kernel settings
// in the command-line tool's words (so the same names, checks and messages), the alpha
// convention and the number of threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Pix32_PixelView.h"
#include "Pix32_Resamplers.h"

namespace pix32py {

struct TResizeRequest {
  std::string Resampler;  // nearest, linear, draft or kernel; empty: linear, or kernel when kernel settings are given
  std::string Kernel;     // short or class name; empty: the resampler's own
  std::vector<std::pair<std::string, double>> Params;
  std::string Mode;  // dynamic, table-nearest or table-linear; empty: dynamic
  std::optional<int64_t> TableSize;
  pix32::TAlphaConvention Alpha = pix32::acPremultiplied;
  int32_t Threads = 1;
};

// The resampler of the request, as pix32-resize makes it from the same options. Raises
// ValueError with the reason for a name, parameter or combination that does not fit.
std::unique_ptr<pix32::TCustomResampler> CreateResampler(const TResizeRequest& Request);

// Src resized into the whole of Dst with Resampler, drawn opaquely: the road of pix32::Resize.
// Runs without the interpreter's lock; Threads threads at most.
void ResizeView(const pix32::TPixelView& Src, const pix32::TPixelView& Dst,
                std::unique_ptr<pix32::TCustomResampler> Resampler, pix32::TAlphaConvention Alpha, int32_t Threads);

}  // namespace pix32py
