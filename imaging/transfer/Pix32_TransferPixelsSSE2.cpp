// SSE2 stores past the caches for large resampled outputs.
#include "Pix32_Sse2Intrinsics.h"

#include "Pix32_TransferPixels.h"
#include "Pix32_StreamForms.h"

namespace pix32 {

// Unaligned head and tail one pixel at a time, the middle in aligned 16-byte non-temporal
// stores (the source is read normally).
void StreamPixels_SSE2(const TColor32* Src, PColor32 Dst, int32_t Count) {
  int32_t I = 0;
  for (; I < Count && (reinterpret_cast<uintptr_t>(Dst + I) & 15) != 0; ++I) Dst[I] = Src[I];
  for (; I + 8 <= Count; I += 8) {
    const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + I));
    const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + I + 4));
    _mm_stream_si128(reinterpret_cast<__m128i*>(Dst + I), A);
    _mm_stream_si128(reinterpret_cast<__m128i*>(Dst + I + 4), B);
  }
  for (; I < Count; ++I) Dst[I] = Src[I];
}

void StreamDone_SSE2() { _mm_sfence(); }

}  // namespace pix32
