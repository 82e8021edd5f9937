// AVX2 gathering of one source row along a nearest column map.
#include <immintrin.h>

#include "Pix32_StretchNearest.h"

#include <algorithm>

namespace pix32 {
namespace avx2 {
namespace {

// Out[i] := SrcLine[Map[i]]. Where eight consecutive entries lie within eight source pixels
// from the first (every enlargement), one load of those pixels and one permutation give all
// eight; the load stays inside the row (RowLength pixels). Elsewhere pixel by pixel.
inline __m256i GatherEight(const TColor32* SrcLine, const int32_t* Map, int32_t RowLength, TColor32* Out) {
  const int32_t First = Map[0];
  __m256i Gathered;
  if (Map[7] - First <= 7 && Map[7] >= First && First + 8 <= RowLength) {
    const __m256i Index =
        _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Map)), _mm256_set1_epi32(First));
    Gathered =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(SrcLine + First)), Index);
  } else {
    alignas(32) TColor32 Pixels[8];
    for (int32_t K = 0; K < 8; ++K) Pixels[K] = SrcLine[Map[K]];
    Gathered = _mm256_load_si256(reinterpret_cast<const __m256i*>(Pixels));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out), Gathered);
  return Gathered;
}

// With Streamed, the pixels go to the Rows rows from Stream on (Stride apart) as well, whose
// blocks from Begin on are 64-byte aligned: sixteen pixels at a time, so that each row's
// cache line is written whole before the next row's.
template <bool Streamed>
void Gather(const TColor32* SrcLine, const int32_t* Map, int32_t Count, int32_t RowLength, TColor32* Out,
            TColor32* Stream, int32_t Rows, intptr_t Stride, int32_t Begin) {
  auto Single = [&](int32_t K) {
    Out[K] = SrcLine[Map[K]];
    if (Streamed)
      for (int32_t R = 0; R < Rows; ++R) Stream[R * Stride + K] = Out[K];
  };
  int32_t I = 0;
  if (Streamed) {
    for (; I < Begin; ++I) Single(I);
    for (; I + 16 <= Count; I += 16) {
      const __m256i A = GatherEight(SrcLine, Map + I, RowLength, Out + I);
      const __m256i B = GatherEight(SrcLine, Map + I + 8, RowLength, Out + I + 8);
      for (int32_t R = 0; R < Rows; ++R) {
        __m256i* To = reinterpret_cast<__m256i*>(Stream + R * Stride + I);
        _mm256_stream_si256(To, A);
        _mm256_stream_si256(To + 1, B);
      }
    }
  } else {
    for (; I + 8 <= Count; I += 8) GatherEight(SrcLine, Map + I, RowLength, Out + I);
  }
  for (; I < Count; ++I) Single(I);
}

}  // namespace
}  // namespace avx2

void GatherRow_AVX2(const TColor32* SrcLine, const int32_t* Map, int32_t Count, int32_t RowLength, TColor32* Out,
                    TColor32* Stream, int32_t Rows, intptr_t Stride) {
  using namespace avx2;
  if (Stream == nullptr) return Gather<false>(SrcLine, Map, Count, RowLength, Out, nullptr, 0, 0, 0);
  const int32_t Misaligned = static_cast<int32_t>((reinterpret_cast<uintptr_t>(Stream) & 63) / sizeof(TColor32));
  Gather<true>(SrcLine, Map, Count, RowLength, Out, Stream, Rows, Stride, std::min(Count, (16 - Misaligned) % 16));
}

}  // namespace pix32
