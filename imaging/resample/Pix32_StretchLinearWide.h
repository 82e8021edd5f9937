// The row mix of the linear enlargement at any register width (V being TVec256 or TVec512):
// two source rows mixed into one or more destination rows, V::Pixels pixels per step. The
// AVX2 and AVX-512 files compile it once each. The including file provides the intrinsics and
// names its instruction set's namespace (PIX32_ISA_NS).
#pragma once

#include <algorithm>
#include <cstdint>

#include "Pix32_StretchLinear.h"

#ifndef PIX32_ISA_NS
#error "Pix32_StretchLinearWide.h belongs to an instruction-set file, which defines PIX32_ISA_NS"
#endif

namespace pix32::PIX32_ISA_NS {
namespace {

// Per channel (x*W + y*(256-W)) shr 8 in unsigned 16-bit lanes, computed as
// y + ((x - y) * 128 * (2 * W)) shr 16 with a signed high product: the factors fit 16 bits
// (|x - y| * 128 <= 32640, 2 * W <= 512), the shift floors, and
// y + Floor((x - y) * W / 256) = (x * W + y * (256 - W)) shr 8 exactly.
template <class V>
inline typename V::TReg MixWords(typename V::TReg Y, typename V::TReg D128, typename V::TReg W2) {
  return V::Add16(Y, V::MulHi16(D128, W2));
}

// One step's pixels of both rows unpacked once, for as many destination rows as mix them.
template <class V>
struct TUnpackedPair {
  // y and (x - y) * 128 in 16-bit lanes, of the low and the high pixel pair of each 128-bit lane.
  typename V::TReg Lo, Hi, DLo, DHi;
};

template <class V>
inline TUnpackedPair<V> Unpack(const TColor32* Upper, const TColor32* Lower) {
  const auto Zero = V::Zero();
  const auto U = V::Load(Upper), L = V::Load(Lower);
  const auto LLo = V::UnpackLo8(L, Zero), LHi = V::UnpackHi8(L, Zero);
  return {LLo, LHi, V::template Slli16<7>(V::Sub16(V::UnpackLo8(U, Zero), LLo)),
          V::template Slli16<7>(V::Sub16(V::UnpackHi8(U, Zero), LHi))};
}

template <class V>
inline typename V::TReg MixUnpacked(const TUnpackedPair<V>& P, typename V::TReg W2) {
  return V::PackUnsigned16(MixWords<V>(P.Lo, P.DLo, W2), MixWords<V>(P.Hi, P.DHi, W2));
}

// One pair of mixed rows into NOut (at most 8) destination rows. Streamed rows take sixteen
// pixels (Regs registers) at a time from a 64-byte boundary on, so that each row's cache line
// is written whole before the next row's.
template <class V, bool Stream>
void MixRowsManyWith(const TColor32* Upper, const TColor32* Lower, const uint32_t* WY, TColor32* const* Outs,
                     int32_t NOut, int32_t Count) {
  constexpr int32_t MostOut = 8, Regs = 16 / V::Pixels;
  typename V::TReg W[MostOut];
  for (int32_t K = 0; K < NOut; ++K) W[K] = V::Set1Words(static_cast<int16_t>(WY[K] * 2));
  int32_t I = 0;
  if (Stream) {
    while (I < Count && (reinterpret_cast<uintptr_t>(Outs[0] + I) & 63) != 0) ++I;
    for (int32_t K = 0; K < NOut; ++K) MixRows_Scalar(Upper, Lower, WY[K], I, Outs[K]);
    for (; I + 16 <= Count; I += 16) {
      // Unrolled, so that the unpacked pixels stay in registers.
      TUnpackedPair<V> P[Regs];
#pragma GCC unroll 2
      for (int32_t J = 0; J < Regs; ++J) P[J] = Unpack<V>(Upper + I + J * V::Pixels, Lower + I + J * V::Pixels);
      for (int32_t K = 0; K < NOut; ++K)
#pragma GCC unroll 2
        for (int32_t J = 0; J < Regs; ++J) V::Stream(Outs[K] + I + J * V::Pixels, MixUnpacked<V>(P[J], W[K]));
    }
  } else {
    for (; I + V::Pixels <= Count; I += V::Pixels) {
      const TUnpackedPair<V> P = Unpack<V>(Upper + I, Lower + I);
      for (int32_t K = 0; K < NOut; ++K) V::Store(Outs[K] + I, MixUnpacked<V>(P, W[K]));
    }
  }
  for (int32_t K = 0; K < NOut; ++K) MixRows_Scalar(Upper + I, Lower + I, WY[K], Count - I, Outs[K] + I);
}

template <class V>
void MixRowsMany(const TColor32* Upper, const TColor32* Lower, const uint32_t* WY, TColor32* const* Outs, int32_t NOut,
                 int32_t Count, bool Stream) {
  for (; NOut > 0; NOut -= 8, WY += 8, Outs += 8) {
    if (Stream)
      MixRowsManyWith<V, true>(Upper, Lower, WY, Outs, std::min(NOut, 8), Count);
    else
      MixRowsManyWith<V, false>(Upper, Lower, WY, Outs, std::min(NOut, 8), Count);
  }
}

// One destination row: the same mix with one weight.
template <class V>
void MixRows(const TColor32* Upper, const TColor32* Lower, uint32_t WY, int32_t Count, TColor32* Out) {
  MixRowsManyWith<V, false>(Upper, Lower, &WY, &Out, 1, Count);
}

template <class V>
void MixRowsStream(const TColor32* Upper, const TColor32* Lower, uint32_t WY, int32_t Count, TColor32* Out) {
  MixRowsManyWith<V, true>(Upper, Lower, &WY, &Out, 1, Count);
}

// The row-mix members of K at V's width.
template <class V>
void BindRowMixes(TLinearRowKernels& K) {
  K.MixRows = &MixRows<V>;
  K.MixRowsStream = &MixRowsStream<V>;
  K.MixRowsMany = &MixRowsMany<V>;
}

}  // namespace
}  // namespace pix32::PIX32_ISA_NS
