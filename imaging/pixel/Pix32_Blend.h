// Pixel combine primitives: blending a translucent colour onto a background, merging two
// translucent colours, mixing two colours by a weight, and releasing the MMX register state.
//
// Every primitive has a function id in the registry "Pix32_Blend bindings" and a bound
// function-pointer variable below; callers always call through the variable. The portable
// implementations and the lookup tables live in this module; Pix32_BlendASM (plain x86),
// Pix32_BlendMMX and Pix32_BlendSSE2 add the other implementations at start-up.
//
// The implementations do not give identical pixels: the SIMD kernel weighs by w/256 with a
// rounding bias of 128, the portable kernel by table lookups on a 255 scale, the plain-x86
// kernel by two separately rounded halves. That is intended: each implementation file states
// the arithmetic it reproduces.
#pragma once

#include "Pix32_Config.h"

#include <cstdint>

#include "Pix32_Bindings.h"
#include "Pix32_Types.h"

namespace PIX32_API pix32 {

// Function ids of "Pix32_Blend bindings".
enum : int32_t {
  FID_RELEASEMMXSTATE = 0,
  FID_MERGEPIXELS = 1,
  FID_MERGEINTOPIXEL = 2,
  FID_MERGEROW = 3,
  FID_MERGECOLORINTOROW = 4,  // registered, never bound
  FID_MERGEPIXELSMASTER = 5,
  FID_MERGEINTOPIXELMASTER = 6,
  FID_MERGEROWMASTER = 7,
  FID_LERPPIXELS = 8,
  FID_LERPINTOPIXEL = 9,
  FID_LERPROW = 10,
  FID_BLENDPIXELS = 11,
  FID_BLENDINTOPIXEL = 12,
  FID_BLENDCOLORINTOROW = 13,
  FID_BLENDROW = 14,
  FID_BLENDPIXELSMASTER = 15,
  FID_BLENDINTOPIXELMASTER = 16,
  FID_BLENDROWMASTER = 17,
  FID_BLENDCOLORINTORUN = 18,
};

// The forms of the primitives. M is a master alpha and W a weight, both 0 to 255.
using TReleaseMmxStateProc = void (*)();
using TBlendReg = TColor32 (*)(TColor32 F, TColor32 B);                                   // value
using TBlendMem = void (*)(TColor32 F, TColor32& B);                                      // into-pixel
using TBlendLine = void (*)(const TColor32* Src, PColor32 Dst, int Count);                // row
using TBlendLine1 = void (*)(TColor32 F, PColor32 Dst, int Count);                        // colour-into-row
using TBlendRegEx = TColor32 (*)(TColor32 F, TColor32 B, uint32_t M);                     // value, master
using TBlendMemEx = void (*)(TColor32 F, TColor32& B, uint32_t M);                        // into-pixel, master
using TBlendLineEx = void (*)(const TColor32* Src, PColor32 Dst, int Count, uint32_t M);  // row, master
using TCombineReg = TColor32 (*)(TColor32 X, TColor32 Y, int32_t W);                      // value, weight
using TCombineMem = void (*)(TColor32 X, TColor32& Y, int32_t W);                         // into-pixel, weight
using TCombineLine = void (*)(const TColor32* Src, PColor32 Dst, int Count, int32_t W);   // row, weight

// The bound primitives, null until start-up has bound them. Start-up binds them under its
// lock; then any thread may call them. Nothing locks a rebind (BlendRegistry().RebindAll):
// rebind only while no other thread draws.
extern TReleaseMmxStateProc ReleaseMmxState;
extern TBlendReg MergePixels;
extern TBlendMem MergeIntoPixel;
extern TBlendLine MergeRow;
extern TBlendRegEx MergePixelsMaster;
extern TBlendMemEx MergeIntoPixelMaster;
extern TBlendLineEx MergeRowMaster;
extern TCombineReg LerpPixels;
extern TCombineMem LerpIntoPixel;
extern TCombineLine LerpRow;
extern TBlendReg BlendPixels;
extern TBlendMem BlendIntoPixel;
extern TBlendLine1 BlendColorIntoRow;
extern TBlendLine BlendRow;
extern TBlendRegEx BlendPixelsMaster;
extern TBlendMemEx BlendIntoPixelMaster;
extern TBlendLineEx BlendRowMaster;
extern TBlendLine1 BlendColorIntoRun;

// Per-combine-mode tables of bound variables (index cmBlend, cmMerge). Each entry is the
// address of the variable, so a caller always reads the current binding:
// (*RowByMode[Src.CombineMode()])(Src, Dst, Count).
extern TBlendMem* const ToPixelByMode[2];
extern TBlendMemEx* const ToPixelMasterByMode[2];
extern TBlendLine* const RowByMode[2];
extern TBlendLineEx* const RowMasterByMode[2];

// Lookup tables, built once at start-up and read-only afterwards (null before): any thread
// may read them while the library runs.
// ProductTable[I][J] = round(I * J / 255); RatioTable[I][J] = round(255 * J / I) for J < I
// and 255 for J >= I (ties to even). Row 0 and column 0 of both are 0.
using TByteTableRow = uint8_t[256];
extern const TByteTableRow* ProductTable;
extern const TByteTableRow* RatioTable;

// Eight unsigned 16-bit lanes, all equal to the entry's index: the weight-to-lanes expansion
// of the SIMD code (MMX reads the first four lanes, SSE2 all eight).
struct alignas(16) TAlphaWordEntry {
  uint16_t Lanes[8];
};
// Present only when the processor has MMX or SSE2: AlphaWordTable starts on a 16-byte
// boundary inside the raw allocation AlphaWordBlock, and AlphaBias is its entry 128. Built at
// start-up and read-only afterwards, as the tables above.
extern void* AlphaWordBlock;
extern const TAlphaWordEntry* AlphaWordTable;
extern const TAlphaWordEntry* AlphaBias;
inline constexpr size_t AlphaWordBlockSize = 256 * 32 + 32;
// True when the processor has MMX: readers that may leave MMX state behind release it. Set
// at start-up and read-only afterwards.
extern bool MmxInUse;

// The registry "Pix32_Blend bindings", created on first use with every binding registered.
// Start-up makes and fills it; nothing locks it, so use it only while no other thread draws.
TFunctionRegistry& BlendRegistry();

}  // namespace pix32
