// The SSE2 intrinsics of the SSE2 forms. On x86 they are the processor's own instructions; on
// 64-bit ARM the same functions come from SIMDe, which computes each of them with NEON
// instructions to the same bits, lane for lane (its exact paths: no SIMDE_FAST_* switch is
// set). The SSE2 sources thereby define the arithmetic of both sets.
#pragma once

#include "Pix32_Config.h"

#if PIX32_NEON
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse2.h>
#else
#include <emmintrin.h>
#endif
