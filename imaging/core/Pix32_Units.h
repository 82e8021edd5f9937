// The start-up and shut-down of each unit of the library, which Pix32_Startup.cpp calls in
// their documented order. Internal: not installed.
#pragma once

#include "Pix32_Config.h"
#include "graphics/PublicApi.h"

namespace pix32 {

// Pix32_System: runs the processor feature detection.
PIX32_INTERNAL void Pix32_System_Initialization();
// Pix32_Bindings: frees every registry, last first. The unit has no start-up work;
// RegistryList is made by the first CreateRegistry.
PIX32_INTERNAL void Pix32_Bindings_Finalization();
PIX32_INTERNAL void Pix32_Math_Initialization();
PIX32_INTERNAL void Pix32_Math_Finalization();
// Pix32_LowLevel: creates and binds "Pix32_LowLevel bindings".
PIX32_INTERNAL void Pix32_LowLevel_Initialization();
PIX32_INTERNAL void Pix32_LowLevel_Finalization();
PIX32_INTERNAL void Pix32_BlendASM_Initialization();
// Pix32_BlendMMX and Pix32_BlendSSE2: they add their implementations.
#if PIX32_X86_SIMD
PIX32_INTERNAL void Pix32_BlendMMX_Initialization();
#endif
#if PIX32_X86_SIMD || PIX32_NEON
PIX32_INTERNAL void Pix32_BlendSSE2_Initialization();
#endif
// Pix32_Blend: adds the portable implementations, binds every variable and builds the
// tables. Shut-down frees the tables.
PIX32_INTERNAL void Pix32_Blend_Initialization();
PIX32_INTERNAL void Pix32_Blend_Finalization();
PIX32_INTERNAL void Pix32_Resamplers_Initialization();
PIX32_INTERNAL void Pix32_Resamplers_Finalization();
PIX32_INTERNAL void Pix32_Backends_VCL_Initialization();
// Module Pix32, the last unit: the gamma tables for 1.6.
PIX32_INTERNAL void Pix32_Initialization();
PIX32_INTERNAL void Pix32_Finalization();

}  // namespace pix32
