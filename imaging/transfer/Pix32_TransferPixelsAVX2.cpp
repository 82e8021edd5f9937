// AVX2 stores past the caches for large resampled outputs.
#include <immintrin.h>

#include "Pix32_TransferPixels.h"
#include "Pix32_StreamForms.h"

namespace pix32 {

// Unaligned head and tail one pixel at a time, the middle in aligned 32-byte non-temporal
// stores (the source is read normally).
void StreamPixels_AVX2(const TColor32* Src, PColor32 Dst, int32_t Count) {
  int32_t I = 0;
  for (; I < Count && (reinterpret_cast<uintptr_t>(Dst + I) & 31) != 0; ++I) Dst[I] = Src[I];
  for (; I + 16 <= Count; I += 16) {
    const __m256i A = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Src + I));
    const __m256i B = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Src + I + 8));
    _mm256_stream_si256(reinterpret_cast<__m256i*>(Dst + I), A);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(Dst + I + 8), B);
  }
  for (; I < Count; ++I) Dst[I] = Src[I];
}

}  // namespace pix32
