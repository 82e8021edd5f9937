// AVX-512 row mix of the linear enlargement: the AVX2 form's arithmetic (MixWords there,
// y + ((x - y) * 128 * (2 * W)) shr 16 per channel in 16-bit lanes) on sixteen pixels per
// step, so that a streamed row writes each cache line with one store.
#include <algorithm>

#include "Pix32_Avx512Intrinsics.h"
#include "Pix32_StretchLinear.h"

namespace pix32 {
namespace PIX32_ISA_NS {
namespace {

struct TUnpackedPair {
  __m512i Lo, Hi, DLo, DHi;  // y and (x - y) * 128, 16-bit lanes, the low and high pixel pairs of each 128-bit lane
};

inline TUnpackedPair Unpack(const TColor32* Upper, const TColor32* Lower) {
  const __m512i Zero = _mm512_setzero_si512();
  const __m512i U = _mm512_loadu_si512(Upper), L = _mm512_loadu_si512(Lower);
  const __m512i LLo = _mm512_unpacklo_epi8(L, Zero), LHi = _mm512_unpackhi_epi8(L, Zero);
  return {LLo, LHi, _mm512_slli_epi16(_mm512_sub_epi16(_mm512_unpacklo_epi8(U, Zero), LLo), 7),
          _mm512_slli_epi16(_mm512_sub_epi16(_mm512_unpackhi_epi8(U, Zero), LHi), 7)};
}

inline __m512i MixUnpacked(const TUnpackedPair& P, __m512i W2) {
  return _mm512_packus_epi16(_mm512_add_epi16(P.Lo, _mm512_mulhi_epi16(P.DLo, W2)),
                             _mm512_add_epi16(P.Hi, _mm512_mulhi_epi16(P.DHi, W2)));
}

// One pair of mixed rows into NOut (at most 8) destination rows, each pair of source pixels
// unpacked once. Streamed rows start the vector steps at a 64-byte boundary.
template <bool Stream>
void MixRowsManyWith(const TColor32* Upper, const TColor32* Lower, const uint32_t* WY, TColor32* const* Outs,
                     int32_t NOut, int32_t Count) {
  constexpr int32_t MostOut = 8;
  __m512i W[MostOut];
  for (int32_t K = 0; K < NOut; ++K) W[K] = _mm512_set1_epi16(static_cast<short>(WY[K] * 2));
  int32_t I = 0;
  if (Stream) {
    while (I < Count && (reinterpret_cast<uintptr_t>(Outs[0] + I) & 63) != 0) ++I;
    for (int32_t K = 0; K < NOut; ++K) MixRows_Scalar(Upper, Lower, WY[K], I, Outs[K]);
  }
  for (; I + 16 <= Count; I += 16) {
    const TUnpackedPair P = Unpack(Upper + I, Lower + I);
    for (int32_t K = 0; K < NOut; ++K) {
      if (Stream)
        _mm512_stream_si512(reinterpret_cast<__m512i*>(Outs[K] + I), MixUnpacked(P, W[K]));
      else
        _mm512_storeu_si512(Outs[K] + I, MixUnpacked(P, W[K]));
    }
  }
  for (int32_t K = 0; K < NOut; ++K) MixRows_Scalar(Upper + I, Lower + I, WY[K], Count - I, Outs[K] + I);
}

void MixRowsMany_AVX512(const TColor32* Upper, const TColor32* Lower, const uint32_t* WY, TColor32* const* Outs,
                        int32_t NOut, int32_t Count, bool Stream) {
  for (; NOut > 0; NOut -= 8, WY += 8, Outs += 8) {
    if (Stream)
      MixRowsManyWith<true>(Upper, Lower, WY, Outs, std::min(NOut, 8), Count);
    else
      MixRowsManyWith<false>(Upper, Lower, WY, Outs, std::min(NOut, 8), Count);
  }
}

void MixRows_AVX512(const TColor32* Upper, const TColor32* Lower, uint32_t WY, int32_t Count, TColor32* Out) {
  MixRowsManyWith<false>(Upper, Lower, &WY, &Out, 1, Count);
}

void MixRowsStream_AVX512(const TColor32* Upper, const TColor32* Lower, uint32_t WY, int32_t Count, TColor32* Out) {
  MixRowsManyWith<true>(Upper, Lower, &WY, &Out, 1, Count);
}

}  // namespace
}  // namespace PIX32_ISA_NS

void PIX32_AVX512_ENTRY(GetLinearRowKernelsAVX512)(TLinearRowKernels& K) {
  using namespace PIX32_ISA_NS;
  K.MixRows = &MixRows_AVX512;
  K.MixRowsStream = &MixRowsStream_AVX512;
  K.MixRowsMany = &MixRowsMany_AVX512;
}

}  // namespace pix32
