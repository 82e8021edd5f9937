// AVX2 gathering of one source row along a nearest column map.
#include <immintrin.h>

#include "Pix32_StretchNearest.h"

namespace pix32 {

// Out[i] := SrcLine[Map[i]]. Where eight consecutive entries lie within eight source pixels
// from the first (every enlargement), one load of those pixels and one permutation give all
// eight; the load stays inside the row (RowLength pixels). Elsewhere pixel by pixel.
void GatherRow_AVX2(const TColor32* SrcLine, const int32_t* Map, int32_t Count, int32_t RowLength, TColor32* Out) {
  int32_t I = 0;
  for (; I + 8 <= Count; I += 8) {
    const int32_t First = Map[I];
    if (Map[I + 7] - First <= 7 && Map[I + 7] >= First && First + 8 <= RowLength) {
      const __m256i Index = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Map + I)),
                                             _mm256_set1_epi32(First));
      const __m256i Pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(SrcLine + First));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + I), _mm256_permutevar8x32_epi32(Pixels, Index));
    } else {
      for (int32_t K = I; K < I + 8; ++K) Out[K] = SrcLine[Map[K]];
    }
  }
  for (; I < Count; ++I) Out[I] = SrcLine[Map[I]];
}

}  // namespace pix32
