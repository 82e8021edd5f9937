// Plain-x86 blend primitives.
//
// Their kernel is MixX86(x, y, w) = ((x * w + 128) div 256) + ((y * (255 - w) + 128) div 256),
// two separately rounded halves; computed for two channels at a time with the masks
// 0x00FF00FF / 0xFF00FF00 and the bias 0x00800080. A product of two bytes plus the bias stays
// below 65536, so no carry crosses from one channel into the next, and the two halves of a
// channel add up to at most 255.
#include "Pix32_BlendASM.h"

#include "Pix32_Blend.h"
#include "Pix32_Units.h"

namespace pix32 {

namespace {

constexpr TColor32 AlphaMask = 0xFF000000;
constexpr uint32_t EvenChannels = 0x00FF00FF;  // blue and red
constexpr uint32_t OddChannels = 0xFF00FF00;   // green and alpha
constexpr uint32_t Bias = 0x00800080;

inline uint32_t Alpha(TColor32 C) { return C >> 24; }

// (c * w + 128) div 256 on every channel of C.
inline TColor32 ScaleX86(TColor32 C, uint32_t W) {
  const uint32_t Even = (((C & EvenChannels) * W + Bias) >> 8) & EvenChannels;
  const uint32_t Odd = (((C >> 8) & EvenChannels) * W + Bias) & OddChannels;
  return Even | Odd;
}

inline TColor32 MixX86(TColor32 X, TColor32 Y, uint32_t W) { return ScaleX86(X, W) + ScaleX86(Y, 255 - W); }

void ReleaseMmxState_X86() noexcept {}

TColor32 LerpPixels_X86(TColor32 X, TColor32 Y, int32_t W) noexcept {
  if (W == 0) return Y;
  if (static_cast<uint32_t>(W) >= 255) return X;
  return MixX86(X, Y, static_cast<uint32_t>(W));
}

void LerpIntoPixel_X86(TColor32 X, TColor32& Y, int32_t W) noexcept { Y = LerpPixels_X86(X, Y, W); }

TColor32 BlendPixels_X86(TColor32 F, TColor32 B) noexcept {
  const uint32_t FA = Alpha(F);
  if (FA == 0) return B;
  if (FA == 255) return F;
  return MixX86(F, B, FA) | AlphaMask;
}

void BlendIntoPixel_X86(TColor32 F, TColor32& B) noexcept { B = BlendPixels_X86(F, B); }

void BlendRow_X86(const TColor32* Src, PColor32 Dst, int Count) noexcept {
  for (; Count > 0; --Count, ++Src, ++Dst) *Dst = BlendPixels_X86(*Src, *Dst);
}

void BlendColorIntoRun_X86(TColor32 F, PColor32 Dst, int Count) noexcept {
  for (; Count > 0; --Count, ++Dst) *Dst = BlendPixels_X86(F, *Dst);
}

// The master weight is (FA * (M + 1)) div 256; a zero weight leaves the background as it is,
// and a full one (an opaque foreground at master alpha 255) gives the foreground exactly, as
// FA = 255 does in the other forms: MixX86(c, y, 255) would lower every channel from 129 up
// by one.
TColor32 BlendPixelsMaster_X86(TColor32 F, TColor32 B, uint32_t M) noexcept {
  const uint32_t W = (Alpha(F) * (M + 1)) >> 8;
  if (W == 0) return B;
  if (W >= 255) return F;
  return MixX86(F, B, W) | AlphaMask;
}

void BlendIntoPixelMaster_X86(TColor32 F, TColor32& B, uint32_t M) noexcept { B = BlendPixelsMaster_X86(F, B, M); }

}  // namespace

void RegisterBlendX86(TFunctionRegistry& R) {
  const TCPUFeatures None{};
  R.Add(FID_RELEASEMMXSTATE, Impl<TReleaseMmxStateProc>(&ReleaseMmxState_X86), None, 0, PriorityX86);
  R.Add(FID_LERPPIXELS, Impl<TCombineReg>(&LerpPixels_X86), None, 0, PriorityX86);
  R.Add(FID_LERPINTOPIXEL, Impl<TCombineMem>(&LerpIntoPixel_X86), None, 0, PriorityX86);
  R.Add(FID_BLENDPIXELS, Impl<TBlendReg>(&BlendPixels_X86), None, 0, PriorityX86);
  R.Add(FID_BLENDINTOPIXEL, Impl<TBlendMem>(&BlendIntoPixel_X86), None, 0, PriorityX86);
  R.Add(FID_BLENDROW, Impl<TBlendLine>(&BlendRow_X86), None, 0, PriorityX86);
  R.Add(FID_BLENDPIXELSMASTER, Impl<TBlendRegEx>(&BlendPixelsMaster_X86), None, 0, PriorityX86);
  R.Add(FID_BLENDINTOPIXELMASTER, Impl<TBlendMemEx>(&BlendIntoPixelMaster_X86), None, 0, PriorityX86);
  R.Add(FID_BLENDCOLORINTORUN, Impl<TBlendLine1>(&BlendColorIntoRun_X86), None, 0, PriorityX86);
}

void Pix32_BlendASM_Initialization() { RegisterBlendX86(BlendRegistry()); }

}  // namespace pix32
