// Low-level helpers: filling and copying runs of 32-bit words, clamping and wrapping of
// coordinates, and 16.16 fixed-point conversions.
#pragma once

#include "Pix32_Config.h"

#include <cstdint>

#include "Pix32_Bindings.h"
#include "Pix32_Types.h"

namespace PIX32_API pix32 {

// Fill ---------------------------------------------------------------------------------

// Stores Value into Count words from Dest; Count <= 0 stores nothing.
using TFill32Proc = void (*)(uint32_t* Dest, int32_t Count, uint32_t Value);

// Function id of the fill in "Pix32_LowLevel bindings".
inline constexpr int32_t FID_FILLLONGWORD = 0;

// The bound fill: the last registered implementation the processor can run (SSE2, else MMX,
// else the plain x86 string store). Nil until the library has started; then any thread may
// call it.
extern TFill32Proc Fill32;

// "Pix32_LowLevel bindings"; nil before start-up and after shut-down. Nothing locks it: add or
// rebind only while no other thread draws.
TFunctionRegistry* LowLevelRegistry();

// The string-store fill: one ascending store per word (rep stosd on x86). The SSE2 fill
// hands short runs, unaligned destinations and its tail to it.
void Fill32_StringStore(uint32_t* Dest, int32_t Count, uint32_t Value) noexcept;

// Copy ---------------------------------------------------------------------------------

// Copies Count words one by one in ascending order; nothing when Source = Dest or
// Count <= 0. With Dest inside the run after Source, words already written are read again
// (the run repeats), as callers of this copy expect.
void Copy32(const uint32_t* Source, uint32_t* Dest, int32_t Count) noexcept;

// Clamp and wrap -----------------------------------------------------------------------

// The type of every wrap function: Value folded into Min .. Max.
using TWrapProcEx = int32_t (*)(int32_t Value, int32_t Min, int32_t Max);

// Max is tested first: with Min > Max every Value above Max gives Max. The wmClamp form.
int32_t ClampValue(int32_t Value, int32_t Min, int32_t Max) noexcept;
// Clamps into the range between the two bounds, whichever is larger.
int32_t ClampUnordered(int32_t Value, int32_t Bound1, int32_t Bound2) noexcept;

// Truncating quotient; the remainder takes the dividend's sign. Raises vcl::EDivByZero
// for Divisor 0 and vcl::EIntOverflow for -2147483648 div -1 (the processor's two divide
// faults).
int32_t DivRem(int32_t Dividend, int32_t Divisor, int32_t& Remainder);

// Repetition (wmRepeat) and reflection with the edge pixel repeated (wmMirror) over
// N = Max - Min + 1 values. N = 0 raises vcl::EDivByZero, as DivRem does.
int32_t WrapIndex(int32_t Value, int32_t Min, int32_t Max);
int32_t MirrorIndex(int32_t Value, int32_t Min, int32_t Max);
// The same by masks, exact when N is a power of two and Min >= 0.
int32_t WrapIndexPow2(int32_t Value, int32_t Min, int32_t Max) noexcept;
int32_t MirrorIndexPow2(int32_t Value, int32_t Min, int32_t Max) noexcept;

TWrapProcEx SelectWrapProc(TWrapMode Mode) noexcept;
// As SelectWrapProc, with the mask forms when Min .. Max holds a power of two of values.
TWrapProcEx SelectWrapProcForRange(TWrapMode Mode, int32_t Min, int32_t Max) noexcept;

// Fixed point --------------------------------------------------------------------------
// Shifts are arithmetic and sums wrap in 32 bits.

int32_t FixedFloorToInt(TFixed A) noexcept;
int32_t FixedCeilToInt(TFixed A) noexcept;
// Adds 32767, not 32768: an exact half rounds down (0.5 -> 0, 1.5 -> 1, -0.5 -> -1).
int32_t FixedRoundToInt(TFixed A) noexcept;
// Bits 16 to 47 of the 64-bit product.
TFixed FixedProduct(TFixed A, TFixed B) noexcept;
// A * 65536 div B, truncating. Raises vcl::EDivByZero for B = 0 and vcl::EIntOverflow when
// the quotient does not fit in 32 bits.
TFixed FixedQuotient(TFixed A, TFixed B);

}  // namespace pix32
