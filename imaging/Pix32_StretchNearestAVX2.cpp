// AVX2 gathering of one source row along a nearest column map.
#include <immintrin.h>

#include "Pix32_StretchNearest.h"

#include <algorithm>

namespace pix32 {

namespace {

// Out[i] := SrcLine[Map[i]]. Where eight consecutive entries lie within eight source pixels
// from the first (every enlargement), one load of those pixels and one permutation give all
// eight; the load stays inside the row (RowLength pixels). Elsewhere pixel by pixel. With
// Streamed, the eight go to the Rows rows from Stream on (Stride apart) as well, whose blocks
// from Begin on are 32-byte aligned.
template <bool Streamed>
void Gather(const TColor32* SrcLine, const int32_t* Map, int32_t Count, int32_t RowLength, TColor32* Out,
            TColor32* Stream, int32_t Rows, intptr_t Stride, int32_t Begin) {
  auto Single = [&](int32_t K) {
    Out[K] = SrcLine[Map[K]];
    if (Streamed)
      for (int32_t R = 0; R < Rows; ++R) Stream[R * Stride + K] = Out[K];
  };
  int32_t I = 0;
  for (; I < Begin; ++I) Single(I);
  for (; I + 8 <= Count; I += 8) {
    const int32_t First = Map[I];
    if (Map[I + 7] - First <= 7 && Map[I + 7] >= First && First + 8 <= RowLength) {
      const __m256i Index = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Map + I)),
                                             _mm256_set1_epi32(First));
      const __m256i Pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(SrcLine + First));
      const __m256i Gathered = _mm256_permutevar8x32_epi32(Pixels, Index);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + I), Gathered);
      if (Streamed)
        for (int32_t R = 0; R < Rows; ++R) _mm256_stream_si256(reinterpret_cast<__m256i*>(Stream + R * Stride + I), Gathered);
    } else {
      for (int32_t K = I; K < I + 8; ++K) Single(K);
    }
  }
  for (; I < Count; ++I) Single(I);
}

}  // namespace

void GatherRow_AVX2(const TColor32* SrcLine, const int32_t* Map, int32_t Count, int32_t RowLength, TColor32* Out,
                    TColor32* Stream, int32_t Rows, intptr_t Stride) {
  if (Stream == nullptr) return Gather<false>(SrcLine, Map, Count, RowLength, Out, nullptr, 0, 0, 0);
  const int32_t Misaligned = static_cast<int32_t>((reinterpret_cast<uintptr_t>(Stream) & 31) / sizeof(TColor32));
  Gather<true>(SrcLine, Map, Count, RowLength, Out, Stream, Rows, Stride, std::min(Count, (8 - Misaligned) % 8));
}

}  // namespace pix32
