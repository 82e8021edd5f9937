// AVX-512 row mix of the linear enlargement: Pix32_StretchLinearWide.h on sixteen pixels per
// step, so that a streamed row writes each cache line with one store.
#include "Pix32_Avx512Intrinsics.h"
#include "Pix32_StretchLinear.h"
#include "Pix32_StretchLinearWide.h"
#include "Pix32_Vec512.h"

namespace pix32 {

void PIX32_AVX512_ENTRY(GetLinearRowKernelsAVX512)(TLinearRowKernels& K) {
  using namespace PIX32_ISA_NS;
  BindRowMixes<TVec512>(K);
}

}  // namespace pix32
