// The plain-x86 implementations of the blend primitives: scalar code that works on two
// channels at a time in one 32-bit register.
#pragma once

#include "Pix32_Bindings.h"

namespace pix32 {

// Adds the plain-x86 entries to a blend registry (priority PriorityX86, no features).
void RegisterBlendX86(TFunctionRegistry& Registry);

// Start-up of unit Pix32_BlendASM: adds its entries to "Pix32_Blend bindings".

}  // namespace pix32
