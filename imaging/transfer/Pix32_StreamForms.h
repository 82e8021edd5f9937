// The instruction-set forms of the streamed output stores (see StreamPixels). Internal: not
// installed.
#pragma once

#include "Pix32_Types.h"

namespace pix32 {

PIX32_INTERNAL void StreamPixels_SSE2(const TColor32* Src, PColor32 Dst, int32_t Count);
PIX32_INTERNAL void StreamPixels_AVX2(const TColor32* Src, PColor32 Dst, int32_t Count);
PIX32_INTERNAL void StreamDone_SSE2();

}  // namespace pix32
