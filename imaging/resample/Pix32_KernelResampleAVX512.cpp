// AVX-512 kernels of the kernel resample: the vertical pass (Pix32_KernelRowsWide.h) sixteen
// pixels (one cache line of each row) per step, and the horizontal pass
// (Pix32_KernelColumnsWide.h) converting sixteen destination pixels per step, the steps of
// the AVX2 form in registers twice as wide. The pixels that do not fill a step go to the
// scalar tails and the 256-bit steps as there. The draft resampler's kernels
// (Pix32_DraftBlocksWide.h) likewise.
#include "Pix32_Avx512Intrinsics.h"
#include "Pix32_DraftBlocksWide.h"
#include "Pix32_KernelColumnsWide.h"
#include "Pix32_KernelResample.h"
#include "Pix32_KernelRowsWide.h"
#include "Pix32_Vec512.h"

namespace pix32 {

void PIX32_AVX512_ENTRY(GetKernelRowKernelsAVX512)(TKernelRowKernels& K) {
  using namespace PIX32_ISA_NS;
  BindRowKernels<TVec512>(K);
  BindColumnKernels<TVec512>(K);
  BindDraftKernels<TVec512>(K);
}

}  // namespace pix32
