// AVX2 kernels of the kernel resample: the vertical pass (Pix32_KernelRowsWide.h) and the
// horizontal pass with the conversion back into pixels (Pix32_KernelColumnsWide.h) at 256
// bits, eight pixels per step, and the draft resampler's kernels (Pix32_DraftBlocksWide.h).
#include <immintrin.h>

// The namespace of this file's code and of the kernel headers it shares with the AVX-512 form.
#define PIX32_ISA_NS avx2
#include "Pix32_DraftBlocksWide.h"
#include "Pix32_KernelColumnsWide.h"
#include "Pix32_KernelResample.h"
#include "Pix32_KernelRowsWide.h"
#include "Pix32_Vec256.h"

namespace pix32 {

void GetKernelRowKernelsAVX2(TKernelRowKernels& K) {
  using namespace avx2;
  BindRowKernels<TVec256>(K);
  BindColumnKernels<TVec256>(K);
  BindDraftKernels<TVec256>(K);
}

}  // namespace pix32
