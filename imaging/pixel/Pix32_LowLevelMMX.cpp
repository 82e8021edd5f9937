// The MMX fill.
//
// Written in inline assembly: on x86-64 the compiler lowers MMX intrinsics to SSE registers,
// and this fill is meant to use the MMX registers and leave them with EMMS.
#include <cstddef>

#include "Pix32_LowLevel.h"
#include "Pix32_PixelForms.h"

namespace pix32 {
namespace mmx {
namespace {

// An odd word first, then 8-byte pairs from mm0; EMMS only once the MMX registers were
// used, so a run of one word leaves the floating-point state alone.
void Fill32_MMX(uint32_t* Dest, int32_t Count, uint32_t Value) noexcept {
  if (Count <= 0) return;
  if ((Count & 1) != 0) {
    *Dest++ = Value;
    if (--Count == 0) return;
  }
  std::size_t Pairs = static_cast<std::size_t>(Count) / 2;  // at least 1
  asm volatile(
      "movd %k[Value], %%mm0\n\t"
      "punpckldq %%mm0, %%mm0\n"
      "1:\n\t"
      "movq %%mm0, (%[Dest])\n\t"
      "add $8, %[Dest]\n\t"
      "dec %[Pairs]\n\t"
      "jnz 1b\n\t"
      "emms"
      : [Dest] "+r"(Dest), [Pairs] "+r"(Pairs)
      : [Value] "r"(Value)
      : "mm0", "memory", "cc");
}

}  // namespace
}  // namespace mmx

void RegisterLowLevelMMX(TFunctionRegistry& Registry) {
  using namespace mmx;
  Registry.Add(FID_FILLLONGWORD, Impl<TFill32Proc>(&Fill32_MMX), {ciMMX}, 0, PriorityPortable);
}

}  // namespace pix32
