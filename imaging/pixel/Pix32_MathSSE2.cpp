// The SSE2 running sum; the only math file with SSE2 intrinsics.
#include "Pix32_Sse2Intrinsics.h"

#include "Pix32_Math.h"

namespace pix32 {
namespace PIX32_ISA_NS {
namespace {

// S := S + V[I], one scalar lane at a time. A lane-parallel prefix sum would add in another
// order and round differently; this keeps the sums of the portable form bit for bit.
void CumSum_SSE2(float* Values, int32_t Count) {
  if (Count <= 1) return;
  __m128 S = _mm_load_ss(Values);
  for (int32_t I = 1; I < Count; ++I) {
    S = _mm_add_ss(S, _mm_load_ss(Values + I));
    _mm_store_ss(Values + I, S);
  }
}

}  // namespace
}  // namespace PIX32_ISA_NS

void RegisterMathSSE2(TFunctionRegistry& Registry) {
  using namespace PIX32_ISA_NS;
  Registry.Add(FID_CUMSUM, Impl<TCumSumProc>(&CumSum_SSE2), Sse2FormFeatures, 0, PriorityPortable);
}

}  // namespace pix32
