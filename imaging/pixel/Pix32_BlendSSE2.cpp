// SSE2 blend primitives: the implementations bound on every processor with SSE2, so their
// arithmetic defines the pixels the library produces there.
//
// The mixing kernel is Mix256(x, y, w) = (x * w + y * (256 - w) + 128) div 256, computed in
// 16-bit lanes as ((y << 8) + 128 + (x - y) * w) >> 8. The true value of that sum always lies
// in 0 to 65535, so the wrap-around of the lane products does not change the result.
// Mix256 weighs by w/256: opaque white over black gives 254, by design.
#include "Pix32_Sse2Intrinsics.h"

#include <cstdint>
#include <cstring>

#include "Pix32_Blend.h"
#include "Pix32_PixelForms.h"

namespace pix32 {
namespace PIX32_ISA_NS {
namespace {

constexpr TColor32 AlphaMask = 0xFF000000;

inline uint32_t Alpha(TColor32 C) { return C >> 24; }

inline __m128i Load1(TColor32 C) { return _mm_cvtsi32_si128(static_cast<int>(C)); }
inline TColor32 Store1(__m128i V) { return static_cast<TColor32>(_mm_cvtsi128_si32(V)); }
inline __m128i Load2(const TColor32* P) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(P)); }
inline void Store2(TColor32* P, __m128i V) { _mm_storel_epi64(reinterpret_cast<__m128i*>(P), V); }
inline __m128i Load4(const TColor32* P) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P)); }
inline void Store4(TColor32* P, __m128i V) { _mm_storeu_si128(reinterpret_cast<__m128i*>(P), V); }

// Two pixels of the low 8 bytes to eight 16-bit lanes, and back (with saturation to bytes).
inline __m128i Unpack(__m128i V) { return _mm_unpacklo_epi8(V, _mm_setzero_si128()); }
inline __m128i UnpackHigh(__m128i V) { return _mm_unpackhi_epi8(V, _mm_setzero_si128()); }
inline __m128i Pack(__m128i Lo) { return _mm_packus_epi16(Lo, Lo); }

inline __m128i Lanes(uint32_t W) { return _mm_load_si128(reinterpret_cast<const __m128i*>(&AlphaWordTable[W])); }
inline __m128i Bias() { return _mm_load_si128(reinterpret_cast<const __m128i*>(AlphaBias)); }

// Mix256 on eight lanes.
inline __m128i Mix(__m128i X, __m128i Y, __m128i W) {
  const __m128i Product = _mm_mullo_epi16(_mm_sub_epi16(X, Y), W);
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(Y, 8), Bias()), Product), 8);
}

inline TColor32 MixPixels(TColor32 X, TColor32 Y, uint32_t W) {
  return Store1(Pack(Mix(Unpack(Load1(X)), Unpack(Load1(Y)), Lanes(W))));
}

// Each pixel's alpha lane copied into its four lanes.
inline __m128i AlphaLanes(__m128i Unpacked) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(Unpacked, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

void ReleaseMmxState_SSE2() noexcept {}

// MergePixels: with X = (255 - FA) * (255 - BA) the result alpha is (65025 - X) div 255, and
// each colour channel moves from the background towards the foreground by the foreground's
// share Q of the result, in 4.12 fixed point: Bc + floor(16 * (Fc - Bc) * Q / 65536).
// 16 * (Fc - Bc) and Q both fit in a signed 16-bit lane, and the high half of their signed
// product is exactly that floor.
TColor32 MergePixels_SSE2(TColor32 F, TColor32 B) noexcept {
  const uint32_t FA = Alpha(F);
  if (FA == 0) return B;
  if (FA == 255) return F;
  const uint32_t BA = Alpha(B);
  if (BA == 0) return F;
  const uint32_t Covered = 32897 * (65025 - (255 - FA) * (255 - BA));  // 32897 / 2^23 ~ 1/255
  const uint32_t Ra = Covered >> 23;
  const uint32_t D = Covered >> 15;
  const uint32_t Q = (FA * 1048576 + 4096) / D;
  const __m128i Fl = Unpack(Load1(F));
  const __m128i Bl = Unpack(Load1(B));
  const __m128i Step = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(Fl, Bl), 4), _mm_set1_epi16(static_cast<short>(Q)));
  return (Store1(Pack(_mm_add_epi16(Bl, Step))) & ~AlphaMask) | Ra << 24;
}

// Mix256 on every channel; no special cases, so W = 255 does not give X exactly.
TColor32 LerpPixels_SSE2(TColor32 X, TColor32 Y, int32_t W) noexcept {
  return MixPixels(X, Y, static_cast<uint32_t>(W));
}

void LerpIntoPixel_SSE2(TColor32 X, TColor32& Y, int32_t W) noexcept {
  if (W == 0) return;
  Y = W == 255 ? X : MixPixels(X, Y, static_cast<uint32_t>(W));
}

void LerpRow_SSE2(const TColor32* Src, PColor32 Dst, int Count, int32_t W) noexcept {
  if (Count <= 0 || W == 0) return;
  if (W == 255) {
    std::memmove(Dst, Src, static_cast<size_t>(Count) * sizeof(TColor32));
    return;
  }
  const __m128i Weight = Lanes(static_cast<uint32_t>(W));
  int I = 0;
  for (; I + 4 <= Count; I += 4) {
    const __m128i S = Load4(Src + I);
    const __m128i D = Load4(Dst + I);
    const __m128i Lo = Mix(Unpack(S), Unpack(D), Weight);
    const __m128i Hi = Mix(UnpackHigh(S), UnpackHigh(D), Weight);
    Store4(Dst + I, _mm_packus_epi16(Lo, Hi));
  }
  for (; I < Count; ++I) Dst[I] = MixPixels(Src[I], Dst[I], static_cast<uint32_t>(W));
}

// Mix256 by FA on every channel, then opaque; no special cases for FA = 0 or 255.
TColor32 BlendPixels_SSE2(TColor32 F, TColor32 B) noexcept { return MixPixels(F, B, Alpha(F)) | AlphaMask; }

// A partial blend mixes the alpha byte too: it becomes Mix256(FA, BA, FA), not 255.
void BlendIntoPixel_SSE2(TColor32 F, TColor32& B) noexcept {
  const uint32_t FA = Alpha(F);
  if (FA == 0) return;
  B = FA == 255 ? F : MixPixels(F, B, FA);
}

void BlendColorIntoRow_SSE2(TColor32 F, PColor32 Dst, int Count) noexcept {
  const uint32_t FA = Alpha(F);
  if (Count <= 0 || FA == 0) return;
  if (FA == 255) {
    for (int I = 0; I < Count; ++I) Dst[I] = F;
    return;
  }
  const __m128i Weight = Lanes(FA);
  const __m128i Fl = Unpack(_mm_set1_epi32(static_cast<int>(F)));
  int I = 0;
  for (; I + 4 <= Count; I += 4) {
    const __m128i D = Load4(Dst + I);
    Store4(Dst + I, _mm_packus_epi16(Mix(Fl, Unpack(D), Weight), Mix(Fl, UnpackHigh(D), Weight)));
  }
  for (; I < Count; ++I) Dst[I] = MixPixels(F, Dst[I], FA);
}

// BlendRow on two unpacked pixels: each colour channel becomes
// Dc + ((Fc * FA + 128) div 256) - ((Dc * FA + 128) div 256) and the alpha byte
// DA + FA - ((DA * FA + 128) div 256), saturated to a byte. The alpha lane of the foreground
// is multiplied by 256 so that its term comes out as FA itself.
inline __m128i BlendTwo(__m128i Fl, __m128i Dl) {
  const __m128i FA = AlphaLanes(Fl);
  const __m128i RgbMask = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i AlphaWeight = _mm_set_epi16(256, 0, 0, 0, 256, 0, 0, 0);
  const __m128i FWeight = _mm_or_si128(_mm_and_si128(FA, RgbMask), AlphaWeight);
  const __m128i FTerm = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(Fl, FWeight), Bias()), 8);
  const __m128i DTerm = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(Dl, FA), Bias()), 8);
  return _mm_sub_epi16(_mm_add_epi16(Dl, FTerm), DTerm);
}

// One pixel first if Count is odd, then two at a time; four per loop turn so that one 16-byte
// load feeds two steps. Each pixel's result is its own, whatever the pairing.
void BlendRow_SSE2(const TColor32* Src, PColor32 Dst, int Count) noexcept {
  if (Count <= 0) return;
  if (Count & 1) {
    Dst[0] = Store1(Pack(BlendTwo(Unpack(Load1(Src[0])), Unpack(Load1(Dst[0])))));
    ++Src;
    ++Dst;
    --Count;
  }
  for (; Count >= 4; Count -= 4, Src += 4, Dst += 4) {
    const __m128i S = Load4(Src);
    const __m128i D = Load4(Dst);
    Store4(Dst, _mm_packus_epi16(BlendTwo(Unpack(S), Unpack(D)), BlendTwo(UnpackHigh(S), UnpackHigh(D))));
  }
  if (Count != 0) Store2(Dst, Pack(BlendTwo(Unpack(Load2(Src)), Unpack(Load2(Dst)))));
}

// The pixel forms' master weight is (FA * (M + 1)) div 256; W = 0 leaves the background.
inline TColor32 BlendOnePixelMaster(TColor32 F, TColor32 B, uint32_t M) {
  const uint32_t W = (Alpha(F) * (M + 1)) >> 8;
  return W == 0 ? B : MixPixels(F, B, W);
}

TColor32 BlendPixelsMaster_SSE2(TColor32 F, TColor32 B, uint32_t M) noexcept { return BlendOnePixelMaster(F, B, M); }

void BlendIntoPixelMaster_SSE2(TColor32 F, TColor32& B, uint32_t M) noexcept { B = BlendOnePixelMaster(F, B, M); }

// The row's master weight is ((FA + 1) * M) div 256, a different product from the pixel
// forms. FA = 0 gives W = 0, and Mix256 with w = 0 returns the background exactly, so the
// pixels that the weight leaves alone need no branch.
void BlendRowMaster_SSE2(const TColor32* Src, PColor32 Dst, int Count, uint32_t M) noexcept {
  if (Count <= 0) return;
  const __m128i Master = _mm_set1_epi16(static_cast<short>(M));
  const __m128i One = _mm_set1_epi16(1);
  auto MasterWeight = [&](__m128i Fl) {
    return _mm_srli_epi16(_mm_mullo_epi16(_mm_add_epi16(AlphaLanes(Fl), One), Master), 8);
  };
  int I = 0;
  for (; I + 4 <= Count; I += 4) {
    const __m128i S = Load4(Src + I);
    const __m128i D = Load4(Dst + I);
    const __m128i SLo = Unpack(S), SHi = UnpackHigh(S);
    const __m128i Lo = Mix(SLo, Unpack(D), MasterWeight(SLo));
    const __m128i Hi = Mix(SHi, UnpackHigh(D), MasterWeight(SHi));
    Store4(Dst + I, _mm_packus_epi16(Lo, Hi));
  }
  for (; I < Count; ++I) {
    const __m128i Sl = Unpack(Load1(Src[I]));
    Dst[I] = Store1(Pack(Mix(Sl, Unpack(Load1(Dst[I])), MasterWeight(Sl))));
  }
}

}  // namespace
}  // namespace PIX32_ISA_NS

void RegisterBlendSSE2(TFunctionRegistry& R) {
  using namespace PIX32_ISA_NS;
  const TCPUFeatures Sse2 = Sse2FormFeatures;
  R.Add(FID_RELEASEMMXSTATE, Impl<TReleaseMmxStateProc>(&ReleaseMmxState_SSE2), Sse2, 0, PrioritySse2);
  R.Add(FID_MERGEPIXELS, Impl<TBlendReg>(&MergePixels_SSE2), Sse2, 0, PrioritySse2);
  R.Add(FID_LERPPIXELS, Impl<TCombineReg>(&LerpPixels_SSE2), Sse2, 0, PrioritySse2);
  R.Add(FID_LERPINTOPIXEL, Impl<TCombineMem>(&LerpIntoPixel_SSE2), Sse2, 0, PrioritySse2);
  R.Add(FID_LERPROW, Impl<TCombineLine>(&LerpRow_SSE2), Sse2, 0, PrioritySse2);
  R.Add(FID_BLENDPIXELS, Impl<TBlendReg>(&BlendPixels_SSE2), Sse2, 0, PrioritySse2);
  R.Add(FID_BLENDINTOPIXEL, Impl<TBlendMem>(&BlendIntoPixel_SSE2), Sse2, 0, PrioritySse2);
  R.Add(FID_BLENDCOLORINTOROW, Impl<TBlendLine1>(&BlendColorIntoRow_SSE2), Sse2, 0, PrioritySse2);
  R.Add(FID_BLENDROW, Impl<TBlendLine>(&BlendRow_SSE2), Sse2, 0, PrioritySse2);
  R.Add(FID_BLENDPIXELSMASTER, Impl<TBlendRegEx>(&BlendPixelsMaster_SSE2), Sse2, 0, PrioritySse2);
  R.Add(FID_BLENDINTOPIXELMASTER, Impl<TBlendMemEx>(&BlendIntoPixelMaster_SSE2), Sse2, 0, PrioritySse2);
  R.Add(FID_BLENDROWMASTER, Impl<TBlendLineEx>(&BlendRowMaster_SSE2), Sse2, 0, PrioritySse2);
}

}  // namespace pix32
