// MMX blend primitives.
//
// The kernel is Mix256(x, y, w) = (x * w + y * (256 - w) + 128) div 256, computed in four
// 16-bit lanes as ((y << 8) + 128 + (x - y) * w) >> 8. The true value of that sum always lies
// in 0 to 65535, so the wrap-around of the lane products does not change the result.
// The weight's lanes come from AlphaWordTable and the bias from AlphaBias (first 8 bytes).
//
// These forms leave the MMX registers in use: the caller runs ReleaseMmxState (EMMS) before
// any floating-point code.
#include <cstdint>
#include <cstring>

#include "Pix32_Blend.h"
#include "Pix32_PixelForms.h"

// This file is built without SSE2 (see imaging/CMakeLists.txt), so the 64-bit vector type
// lives in MMX registers: it is the implementation for processors without SSE2.
#include <mmintrin.h>

namespace pix32 {
namespace mmx {
namespace {

constexpr TColor32 AlphaMask = 0xFF000000;

inline uint32_t Alpha(TColor32 C) { return C >> 24; }

// The moves between general and MMX registers are spelled out: left to itself the compiler
// routes 32-bit values through SSE registers, which a processor with only MMX lacks.
inline __m64 ToMmx(TColor32 C) {
  __m64 V;
  __asm__("movd %1, %0" : "=y"(V) : "r"(C));
  return V;
}
inline TColor32 FromMmx(__m64 V) {
  TColor32 C;
  __asm__("movd %1, %0" : "=r"(C) : "y"(V));
  return C;
}
inline __m64 Unpack(TColor32 C) { return _mm_unpacklo_pi8(ToMmx(C), _mm_setzero_si64()); }
inline TColor32 Pack(__m64 V) { return FromMmx(_mm_packs_pu16(V, _mm_setzero_si64())); }
inline __m64 Lanes(uint32_t W) { return *reinterpret_cast<const __m64*>(&AlphaWordTable[W]); }

// Mix256 on four lanes.
inline __m64 Mix(__m64 X, __m64 Y, __m64 W) {
  const __m64 Product = _mm_mullo_pi16(_mm_sub_pi16(X, Y), W);
  const __m64 Base = _mm_add_pi16(_mm_slli_pi16(Y, 8), *reinterpret_cast<const __m64*>(AlphaBias));
  return _mm_srli_pi16(_mm_add_pi16(Base, Product), 8);
}

inline TColor32 MixPixels(TColor32 X, TColor32 Y, uint32_t W) { return Pack(Mix(Unpack(X), Unpack(Y), Lanes(W))); }

void ReleaseMmxState_MMX() noexcept { _mm_empty(); }

TColor32 LerpPixels_MMX(TColor32 X, TColor32 Y, int32_t W) noexcept {
  return MixPixels(X, Y, static_cast<uint32_t>(W));
}

void LerpIntoPixel_MMX(TColor32 X, TColor32& Y, int32_t W) noexcept {
  if (W == 0) return;
  Y = W == 255 ? X : MixPixels(X, Y, static_cast<uint32_t>(W));
}

void LerpRow_MMX(const TColor32* Src, PColor32 Dst, int Count, int32_t W) noexcept {
  if (Count <= 0 || W == 0) return;
  if (W == 255) {
    std::memmove(Dst, Src, static_cast<size_t>(Count) * sizeof(TColor32));
    return;
  }
  const __m64 Weight = Lanes(static_cast<uint32_t>(W));
  for (int I = 0; I < Count; ++I) Dst[I] = Pack(Mix(Unpack(Src[I]), Unpack(Dst[I]), Weight));
}

// Mix256 on every channel, then opaque; no special cases for FA = 0 or 255.
TColor32 BlendPixels_MMX(TColor32 F, TColor32 B) noexcept { return MixPixels(F, B, Alpha(F)) | AlphaMask; }

// Unlike the SSE2 form, the result of a partial blend is opaque.
inline TColor32 BlendOnePixel(TColor32 F, TColor32 B) {
  const uint32_t FA = Alpha(F);
  if (FA == 0) return B;
  if (FA == 255) return F;
  return MixPixels(F, B, FA) | AlphaMask;
}

void BlendIntoPixel_MMX(TColor32 F, TColor32& B) noexcept { B = BlendOnePixel(F, B); }

void BlendRow_MMX(const TColor32* Src, PColor32 Dst, int Count) noexcept {
  for (int I = 0; I < Count; ++I) Dst[I] = BlendOnePixel(Src[I], Dst[I]);
}

// Master weight (FA * (M + 1)) div 256; every channel, alpha included, is mixed.
inline TColor32 BlendOnePixelMaster(TColor32 F, TColor32 B, uint32_t M) {
  const uint32_t W = (Alpha(F) * (M + 1)) >> 8;
  return W == 0 ? B : MixPixels(F, B, W);
}

TColor32 BlendPixelsMaster_MMX(TColor32 F, TColor32 B, uint32_t M) noexcept { return BlendOnePixelMaster(F, B, M); }

void BlendIntoPixelMaster_MMX(TColor32 F, TColor32& B, uint32_t M) noexcept { B = BlendOnePixelMaster(F, B, M); }

// The row's master weight is ((FA + 1) * M) div 256, a different product from the pixel forms.
void BlendRowMaster_MMX(const TColor32* Src, PColor32 Dst, int Count, uint32_t M) noexcept {
  for (int I = 0; I < Count; ++I) {
    const uint32_t FA = Alpha(Src[I]);
    if (FA == 0) continue;
    const uint32_t W = ((FA + 1) * M) >> 8;
    if (W != 0) Dst[I] = MixPixels(Src[I], Dst[I], W);
  }
}

}  // namespace
}  // namespace mmx

void RegisterBlendMMX(TFunctionRegistry& R) {
  using namespace mmx;
  const TCPUFeatures Mmx{ciMMX};
  R.Add(FID_RELEASEMMXSTATE, Impl<TReleaseMmxStateProc>(&ReleaseMmxState_MMX), Mmx, 0, PriorityMmx);
  R.Add(FID_LERPPIXELS, Impl<TCombineReg>(&LerpPixels_MMX), Mmx, 0, PriorityMmx);
  R.Add(FID_LERPINTOPIXEL, Impl<TCombineMem>(&LerpIntoPixel_MMX), Mmx, 0, PriorityMmx);
  R.Add(FID_LERPROW, Impl<TCombineLine>(&LerpRow_MMX), Mmx, 0, PriorityMmx);
  R.Add(FID_BLENDPIXELS, Impl<TBlendReg>(&BlendPixels_MMX), Mmx, 0, PriorityMmx);
  R.Add(FID_BLENDINTOPIXEL, Impl<TBlendMem>(&BlendIntoPixel_MMX), Mmx, 0, PriorityMmx);
  R.Add(FID_BLENDROW, Impl<TBlendLine>(&BlendRow_MMX), Mmx, 0, PriorityMmx);
  R.Add(FID_BLENDPIXELSMASTER, Impl<TBlendRegEx>(&BlendPixelsMaster_MMX), Mmx, 0, PriorityMmx);
  R.Add(FID_BLENDINTOPIXELMASTER, Impl<TBlendMemEx>(&BlendIntoPixelMaster_MMX), Mmx, 0, PriorityMmx);
  R.Add(FID_BLENDROWMASTER, Impl<TBlendLineEx>(&BlendRowMaster_MMX), Mmx, 0, PriorityMmx);
}

}  // namespace pix32
