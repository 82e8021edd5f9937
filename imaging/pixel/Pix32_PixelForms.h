// The instruction-set forms of the blend and fill primitives: what each MMX or SSE2 file
// adds to its module's registry. Internal: not installed.
#pragma once

#include <cstdint>

#include "Pix32_Bindings.h"
#include "Pix32_LowLevel.h"

namespace pix32 {

#if PIX32_X86_SIMD
PIX32_INTERNAL void RegisterBlendMMX(TFunctionRegistry& Registry);
PIX32_INTERNAL void RegisterLowLevelMMX(TFunctionRegistry& Registry);
#endif
#if PIX32_X86_SIMD || PIX32_NEON
PIX32_INTERNAL void RegisterBlendSSE2(TFunctionRegistry& Registry);
PIX32_INTERNAL void RegisterLowLevelSSE2(TFunctionRegistry& Registry);
#endif

// How the SSE2 fill splits a run at Address: Head single words up to the next 16-byte
// boundary (1 to 4; 4 when already aligned), Blocks aligned 16-byte stores, Tail words by
// string store. Runs below 32 words and addresses off a 4-byte boundary are not split
// (Vector false): the whole run goes to the string store.
struct TFillSplit {
  bool Vector;
  int32_t Head;
  int32_t Blocks;
  int32_t Tail;
};
PIX32_INTERNAL TFillSplit SplitSse2Fill(uintptr_t Address, int32_t Count) noexcept;

}  // namespace pix32
