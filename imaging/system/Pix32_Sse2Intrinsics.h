// The SSE2 intrinsics of the SSE2 forms. On x86 they are the processor's own instructions; on
// 64-bit ARM the same functions come from SIMDe, which computes each of them with NEON
// instructions to the same bits, lane for lane (its exact paths: no SIMDE_FAST_* switch is
// set). The SSE2 sources thereby define the arithmetic of both sets. PIX32_ISA_NS names the
// namespace of the including file's code, sse2 or neon, so that no inline function compiled
// for one set can be the copy the linker keeps for another.
#pragma once

#include "Pix32_Config.h"

#if PIX32_NEON
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse2.h>
#define PIX32_ISA_NS neon
#else
#include <emmintrin.h>
#define PIX32_ISA_NS sse2
#endif
