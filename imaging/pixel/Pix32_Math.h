// Numeric primitives bound through "Pix32_Math bindings".
#pragma once

#include <cstdint>

#include "Pix32_Bindings.h"

namespace pix32 {

// Running sum in place: Values[I] := Values[0] + ... + Values[I], added in that order in
// single precision (Values[0] is left as it is). Count <= 1 changes nothing.
using TCumSumProc = void (*)(float* Values, int32_t Count);

// Function id of the running sum in "Pix32_Math bindings".
inline constexpr int32_t FID_CUMSUM = 0;

// The bound running sum; nil until the library has started.
extern TCumSumProc CumSum;

// "Pix32_Math bindings"; nil before start-up and after shut-down.
TFunctionRegistry* MathRegistry();

// Start-up of unit Pix32_Math: creates and binds "Pix32_Math bindings".

#if PIX32_X86_SIMD || PIX32_NEON
void RegisterMathSSE2(TFunctionRegistry& Registry);
#endif

}  // namespace pix32
