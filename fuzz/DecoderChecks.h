// What the PNG, JPEG and WebP fuzz targets check of their decoder: each input is decoded
// strictly and again with damage allowed. A decode either throws one of the codecs' errors
// (or std::bad_alloc) or gives a picture of the allocated size with RowsRead within it; the
// picture is allocated once at most, never for more pixels than the input's bytes can hold,
// and a strict decode that succeeds gives the same picture, undamaged, when damage is allowed.
#pragma once

#include <cstring>
#include <new>
#include <vector>

#include "FuzzInput.h"
#include "ImageCodec.h"

namespace pix32fuzz {

// The densest coding any of the decoders believes: 65536 pixels a byte.
inline constexpr uint64_t DensestPixelsPerByte = 65536;

struct TDecodeOutcome {
  bool Ok = false;
  pix32tool::TDecoded Result;
  std::vector<uint32_t> Pixels;
};

template <typename TDecode>
TDecodeOutcome DecodeChecked(TDecode Decode, const uint8_t* Data, size_t Size, bool AllowCorrupt) {
  TDecodeOutcome Out;
  int Allocations = 0;
  const pix32tool::TAllocatePixels Allocate = [&](int W, int H) {
    PIX32_FUZZ_CHECK(++Allocations == 1);
    PIX32_FUZZ_CHECK(W >= 1 && H >= 1);
    PIX32_FUZZ_CHECK(uint64_t(W) * uint64_t(H) <= uint64_t(Size) * DensestPixelsPerByte);
    // The fuzzer's own ceiling, so that each run stays small.
    if (uint64_t(W) * uint64_t(H) > FuzzBmpPixelLimit) throw pix32tool::EImageError("larger than the fuzzer takes");
    Out.Pixels.assign(size_t(W) * size_t(H), 0);
    return Out.Pixels.data();
  };
  pix32tool::TDecodeLimits Limits;
  Limits.AllowCorrupt = AllowCorrupt;
  Limits.MaxScans = 100;
  Limits.MaxDecoderMemory = uint64_t{256} << 20;
  try {
    Out.Result = Decode(Data, Size, Allocate, Limits);
  } catch (const pix32tool::EImageError&) {
    return Out;
  } catch (const std::bad_alloc&) {
    return Out;
  }
  const pix32tool::TDecoded& D = Out.Result;
  PIX32_FUZZ_CHECK(Allocations == 1);
  PIX32_FUZZ_CHECK(Out.Pixels.size() == size_t(D.Width) * size_t(D.Height));
  PIX32_FUZZ_CHECK(D.RowsRead >= 0 && D.RowsRead <= D.Height);
  PIX32_FUZZ_CHECK(AllowCorrupt || D.Damage.empty());
  // Premultiplied pixels: no colour above its alpha.
  for (const uint32_t P : Out.Pixels)
    for (int S = 0; S < 24; S += 8) PIX32_FUZZ_CHECK(((P >> S) & 0xFF) <= P >> 24);
  Out.Ok = true;
  return Out;
}

template <typename TDecode>
void CheckDecoder(TDecode Decode, const uint8_t* Data, size_t Size) {
  if (Size > MaxInputBytes) return;
  const TDecodeOutcome Strict = DecodeChecked(Decode, Data, Size, false);
  const TDecodeOutcome Allowed = DecodeChecked(Decode, Data, Size, true);
  if (!Strict.Ok) return;
  PIX32_FUZZ_CHECK(Allowed.Ok && Allowed.Result.Damage.empty());
  PIX32_FUZZ_CHECK(Allowed.Result.RowsRead == Strict.Result.RowsRead && Allowed.Pixels == Strict.Pixels);
}

}  // namespace pix32fuzz
