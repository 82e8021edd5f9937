/*
 * Fills and copies runs of 32-bit words, folds coordinates into a range and does 16.16 fixed-point
 * arithmetic. Start-up registers the fill implementations under one id, and the rebind at its end
 * picks the one that Fill32 points to; shut-down clears that pointer. The general repeat and
 * mirror functions rest on DivRem and pass on its exceptions, while their power-of-two forms use
 * masks and cannot throw. Two selectors turn a wrap mode into one of these functions.
 */
#include "Pix32_LowLevel.h"

#include <cstddef>

#include "graphics/SysUtils.h"
#include "Pix32_Units.h"
#include "Pix32_PixelForms.h"

namespace pix32 {

TFill32Proc Fill32 = nullptr;

namespace {

TFunctionRegistry* GLowLevelRegistry = nullptr;

// 32-bit arithmetic that wraps as the processor's does.
int32_t WrapAdd(int32_t A, int32_t B) noexcept {
  // The sum is formed unsigned because signed overflow is undefined in C++.
  return static_cast<int32_t>(static_cast<uint32_t>(A) + static_cast<uint32_t>(B));
}
int32_t WrapSub(int32_t A, int32_t B) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(A) - static_cast<uint32_t>(B));
}
// Max - Min + 1, the number of values in a range.
int32_t RangeCount(int32_t Min, int32_t Max) noexcept { return WrapAdd(WrapSub(Max, Min), 1); }

int32_t Remainder(int32_t Dividend, int32_t Divisor) {
  int32_t R;
  DivRem(Dividend, Divisor, R);
  return R;
}

// The portable fill: from the last word down to the first.
void Fill32_Portable(uint32_t* Dest, int32_t Count, uint32_t Value) noexcept {
  for (int32_t I = Count - 1; I >= 0; --I) Dest[I] = Value;
}

}  // namespace

// Fill ---------------------------------------------------------------------------------

void Fill32_StringStore(uint32_t* Dest, int32_t Count, uint32_t Value) noexcept {
  if (Count <= 0) return;
#if PIX32_X86 && (defined(__x86_64__) || defined(__i386__))
  std::size_t N = static_cast<std::size_t>(Count);
  // The pointer and count are in-out operands because the instruction advances one and runs the
  // other down to zero; the memory clobber tells the compiler that the stored words changed.
  asm volatile("cld\n\trep stosl" : "+D"(Dest), "+c"(N) : "a"(Value) : "memory", "cc");
#else
  for (int32_t I = 0; I < Count; ++I) Dest[I] = Value;
#endif
}

TFillSplit SplitSse2Fill(uintptr_t Address, int32_t Count) noexcept {
  if (Count <= 0) return {false, 0, 0, 0};
  if (Count < 32 || (Address & 3) != 0) return {false, 0, 0, Count};
  // Head is 1 to 4, never 0: an aligned address gives 4, which keeps the blocks aligned. Address
  // 0x1008 with Count 35 gives head 2, 8 blocks of four and tail 1.
  const int32_t Head = 4 - static_cast<int32_t>((Address / 4) % 4);
  const int32_t Rest = Count - Head;
  return {true, Head, Rest / 4, Rest % 4};
}

TFunctionRegistry* LowLevelRegistry() { return GLowLevelRegistry; }

// Copy ---------------------------------------------------------------------------------

void Copy32(const uint32_t* Source, uint32_t* Dest, int32_t Count) noexcept {
  if (Source == Dest) return;
  // One word at a time, ascending: the compiler vectorises only where it can prove the runs
  // do not overlap in a way that would change the result.
  for (int32_t I = 0; I < Count; ++I) Dest[I] = Source[I];
}

// Clamp and wrap -----------------------------------------------------------------------

int32_t ClampValue(int32_t Value, int32_t Min, int32_t Max) noexcept {
  if (Value > Max) return Max;
  if (Value < Min) return Min;
  return Value;
}

int32_t ClampUnordered(int32_t Value, int32_t Bound1, int32_t Bound2) noexcept {
  const int32_t Lo = Bound1 < Bound2 ? Bound1 : Bound2;
  const int32_t Hi = Bound1 < Bound2 ? Bound2 : Bound1;
  if (Value < Lo) return Lo;
  if (Value > Hi) return Hi;
  return Value;
}

int32_t DivRem(int32_t Dividend, int32_t Divisor, int32_t& Remainder) {
  // Both checks must precede the division, which is undefined in C++ for these operands.
  if (Divisor == 0) throw vcl::EDivByZero(vcl::msg::SDivByZero);
  if (Divisor == -1 && Dividend == INT32_MIN) throw vcl::EIntOverflow(vcl::msg::SIntOverflow);
  Remainder = Dividend % Divisor;
  return Dividend / Divisor;
}

int32_t WrapIndex(int32_t Value, int32_t Min, int32_t Max) {
  const int32_t N = RangeCount(Min, Max);
  // The remainder takes the dividend's sign, so below Min it is measured back from Max. For 0 ..
  // 9, Value -3 gives -12 rem 10 = -2, hence 7.
  if (Value < Min) return WrapAdd(Max, Remainder(WrapSub(Value, Max), N));
  return WrapAdd(Min, Remainder(WrapSub(Value, Min), N));
}

int32_t MirrorIndex(int32_t Value, int32_t Min, int32_t Max) {
  const int32_t N = RangeCount(Min, Max);
  int32_t Q, R;
  if (Value < Min) {
    Q = DivRem(WrapSub(Value, Max), N, R);
    R = WrapAdd(R, Max);
  } else {
    Q = DivRem(WrapSub(Value, Min), N, R);
    R = WrapAdd(R, Min);
  }
  // The lowest bit marks odd quotients, negative ones included.
  if ((Q & 1) != 0) return WrapSub(WrapAdd(Min, Max), R);
  return R;
}

int32_t WrapIndexPow2(int32_t Value, int32_t Min, int32_t Max) noexcept {
  // Max - Min is a mask of ones here, and two's complement makes it work below Min too: in 0 .. 7,
  // -1 & 7 = 7.
  return WrapAdd(Min, WrapSub(Value, Min) & WrapSub(Max, Min));
}

int32_t MirrorIndexPow2(int32_t Value, int32_t Min, int32_t Max) noexcept {
  const int32_t V = WrapSub(Value, Min);
  const int32_t K = WrapSub(Max, Min);
  // The bit just above the mask is the parity of the period, so no quotient is needed.
  if ((V & WrapAdd(K, 1)) == 0) return WrapAdd(Min, V & K);
  return WrapSub(Max, V & K);
}

TWrapProcEx SelectWrapProc(TWrapMode Mode) noexcept {
  switch (Mode) {
    case wmRepeat: return WrapIndex;
    case wmMirror: return MirrorIndex;
    default: return ClampValue;
  }
}

TWrapProcEx SelectWrapProcForRange(TWrapMode Mode, int32_t Min, int32_t Max) noexcept {
  const uint32_t N = static_cast<uint32_t>(RangeCount(Min, Max));
  // Max >= Min keeps out N = 0, which would pass the bit test; 256 & 255 is 0, but 100 & 99 is 96.
  const bool Pow2 = Min >= 0 && Max >= Min && (N & (N - 1)) == 0;
  switch (Mode) {
    case wmRepeat: return Pow2 ? WrapIndexPow2 : WrapIndex;
    case wmMirror: return Pow2 ? MirrorIndexPow2 : MirrorIndex;
    default: return ClampValue;
  }
}

// Fixed point --------------------------------------------------------------------------

int32_t FixedFloorToInt(TFixed A) noexcept { return A >> 16; }

// Adding one unit less than 1.0 leaves whole numbers alone: 65536 gives 1, 65537 gives 2. Above
// 0x7FFF0000 the sum wraps to a negative result.
int32_t FixedCeilToInt(TFixed A) noexcept { return WrapAdd(A, 65535) >> 16; }

int32_t FixedRoundToInt(TFixed A) noexcept { return WrapAdd(A, 32767) >> 16; }

TFixed FixedProduct(TFixed A, TFixed B) noexcept {
  // The shift rounds down, unlike the truncating FixedQuotient: raw -1 times raw 1 gives -1.
  // Higher bits are dropped without an exception.
  return static_cast<TFixed>(static_cast<uint32_t>(static_cast<uint64_t>((static_cast<int64_t>(A) * B) >> 16)));
}

TFixed FixedQuotient(TFixed A, TFixed B) {
  if (B == 0) throw vcl::EDivByZero(vcl::msg::SDivByZero);
  // The 64-bit product cannot overflow; 1.0 / 3.0 gives 21845.
  const int64_t Q = static_cast<int64_t>(A) * 65536 / B;
  if (Q < INT32_MIN || Q > INT32_MAX) throw vcl::EIntOverflow(vcl::msg::SIntOverflow);
  return static_cast<TFixed>(Q);
}

// Start-up -----------------------------------------------------------------------------

void Pix32_LowLevel_Initialization() {
  TFunctionRegistry* R = CreateRegistry("Pix32_LowLevel bindings");
  GLowLevelRegistry = R;
  R->RegisterBinding(FID_FILLLONGWORD, &Fill32);
  // Equal priorities: the last entry the processor can run is bound.
  R->Add(FID_FILLLONGWORD, Impl<TFill32Proc>(&Fill32_Portable), {}, 0, PriorityPortable);
  R->Add(FID_FILLLONGWORD, Impl<TFill32Proc>(&Fill32_StringStore), {}, 0, PriorityPortable);
#if PIX32_X86_SIMD
  RegisterLowLevelMMX(*R);
#endif
#if PIX32_X86_SIMD || PIX32_NEON
  RegisterLowLevelSSE2(*R);
#endif
  // Runs last so that the choice covers every entry added above.
  R->RebindAll();
}

void Pix32_LowLevel_Finalization() {
  // The registry itself is freed with the registry list when Pix32_Bindings shuts down.
  GLowLevelRegistry = nullptr;
  Fill32 = nullptr;
}

}  // namespace pix32
