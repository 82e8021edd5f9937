// AVX2 kernels of the kernel resample: the vertical pass (Pix32_KernelRowsWide.h) and the
// horizontal pass with the conversion back into pixels (Pix32_KernelColumnsWide.h) at 256
// bits, eight pixels per step, and the draft resampler's block sums.
#include <immintrin.h>

// The namespace of this file's code and of the kernel headers it shares with the AVX-512 form.
#define PIX32_ISA_NS avx2
#include "Pix32_KernelColumnsWide.h"
#include "Pix32_KernelResample.h"
#include "Pix32_KernelRowsWide.h"
#include "Pix32_Vec256.h"

namespace pix32 {
namespace avx2 {
namespace {

// Acc[i] := the sum of the rows' bytes i, thirty-two bytes per step, widened to words and
// summed in registers over all rows.
void SumBytes_AVX2(const uint8_t* const* Rows, int32_t NRows, int32_t Count, uint16_t* Acc) {
  int32_t I = 0;
  for (; I + 32 <= Count; I += 32) {
    __m256i Lo = _mm256_setzero_si256(), Hi = _mm256_setzero_si256();
    for (int32_t K = 0; K < NRows; ++K) {
      Lo = _mm256_add_epi16(Lo, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Rows[K] + I))));
      Hi = _mm256_add_epi16(Hi,
                            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Rows[K] + I + 16))));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Acc + I), Lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Acc + I + 16), Hi);
  }
  SumBytes_From(Rows, NRows, I, Count, Acc);
}

}  // namespace
}  // namespace avx2

void GetKernelRowKernelsAVX2(TKernelRowKernels& K) {
  using namespace avx2;
  K.SumBytes = &SumBytes_AVX2;
  BindRowKernels<TVec256>(K);
  BindColumnKernels<TVec256>(K);
}

}  // namespace pix32
