/*
 * Keeps the registry behind the pointer CumSum: start-up adds the portable and any SSE2 form, then
 * binds; shutdown clears both pointers.
 */
#include "Pix32_Math.h"
#include "Pix32_Units.h"

namespace pix32 {

TCumSumProc CumSum = nullptr;

namespace {

TFunctionRegistry* GMathRegistry = nullptr;

void CumSum_Portable(float* Values, int32_t Count) {
  for (int32_t I = 1; I < Count; ++I) Values[I] = Values[I - 1] + Values[I];
}

}  // namespace

TFunctionRegistry* MathRegistry() { return GMathRegistry; }

void Pix32_Math_Initialization() {
  TFunctionRegistry* R = CreateRegistry("Pix32_Math bindings");
  GMathRegistry = R;
  R->RegisterBinding(FID_CUMSUM, &CumSum);
  R->Add(FID_CUMSUM, Impl<TCumSumProc>(&CumSum_Portable), {}, FlagPortable, PriorityPortable);
#if PIX32_X86_SIMD || PIX32_NEON
  RegisterMathSSE2(*R);
#endif
  // Follows the Add calls so that binding can choose among the forms they registered.
  R->RebindAll();
}

void Pix32_Math_Finalization() {
  // The registry is freed with the registry list when Pix32_Bindings shuts down.
  GMathRegistry = nullptr;
  CumSum = nullptr;
}

}  // namespace pix32
