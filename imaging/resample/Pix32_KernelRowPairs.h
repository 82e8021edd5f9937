// The row pairs of the two-row kernels of the vertical pass, which the SSE2 form and the
// width-generic AVX2 and AVX-512 forms share. The including file names its instruction set's
// namespace (PIX32_ISA_NS), so that each set compiles its own copy and the linker cannot hand
// one set's code to another.
#pragma once

#include <algorithm>
#include <cstdint>

#include "Pix32_Types.h"

#ifndef PIX32_ISA_NS
#error "Pix32_KernelRowPairs.h belongs to an instruction-set file, which defines PIX32_ISA_NS"
#endif

namespace pix32::PIX32_ISA_NS {
namespace {

// The pairs of rows a two-row kernel reads (see TSumRowsTwo): pairs [0, Only0) count for the
// first destination row only, [Only0, Both) for both and [Both, Pairs) for the second only. The
// second row of an odd last pair weighs 0 and reads the first. The constructor stays out of
// line: inlined into the kernels, it cost the 512-bit two-row sums up to a quarter of their
// speed at few rows (KernelRows_bench).
struct TRowPairs {
  static constexpr int32_t Most = 64;
  int32_t Pairs, Only0, Both;
  const TColor32* Rows[Most * 2];
  bool Fits;
  [[gnu::noinline]] TRowPairs(const TColor32* const* R, int32_t NRows, int32_t First1, int32_t Last0)
      : Pairs((NRows + 1) / 2),
        Only0(std::min(First1 / 2, (Last0 + 1) / 2)),
        Both((Last0 + 1) / 2),
        Fits(Pairs <= Most) {
    if (!Fits) return;
    for (int32_t P = 0; P < Pairs; ++P) {
      Rows[P * 2] = R[P * 2];
      Rows[P * 2 + 1] = P * 2 + 1 < NRows ? R[P * 2 + 1] : R[P * 2];
    }
  }
  // (W[2p], W[2p + 1]) as the two words of a 32-bit lane; 0 for the missing row of an odd pair.
  static uint32_t Packed(const int32_t* Weights, int32_t NRows, int32_t P) {
    return PackedPair(Weights[P * 2], P * 2 + 1 < NRows ? Weights[P * 2 + 1] : 0);
  }
  static uint32_t PackedPair(int32_t W0, int32_t W1) {
    return (static_cast<uint32_t>(W0) & 0xFFFF) | static_cast<uint32_t>(W1) << 16;
  }
};

}  // namespace
}  // namespace pix32::PIX32_ISA_NS
