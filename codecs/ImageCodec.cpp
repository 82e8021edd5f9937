// The size limit and the row conversions shared by the tool's codecs.
#include "ImageCodec.h"

#include <array>

#include "graphics/BmpCodec.h"

namespace pix32tool {

void CheckPictureSize(int64_t Width, int64_t Height) {
  const std::string Size = std::to_string(Width) + "x" + std::to_string(Height);
  if (Width < 1 || Height < 1) throw EImageError(Size + " is empty; a picture has at least one pixel on each side");
  if (Width > MaxSide)
    throw EImageError(Size + " is wider than the " + std::to_string(MaxSide) + " pixels this tool allows");
  if (Height > MaxSide)
    throw EImageError(Size + " is taller than the " + std::to_string(MaxSide) + " pixels this tool allows");
  if (uint64_t(Width) * uint64_t(Height) > MaxPixels)
    throw EImageError(Size + " is larger than the 16384x16384 (2^28 pixels) this tool allows");
}

void CheckPixelsForSize(int64_t Width, int64_t Height, size_t Size, uint64_t PixelsPerByte) {
  // Width and Height are within CheckPictureSize's limits, so the product cannot wrap.
  if (Size >= UINT64_MAX / PixelsPerByte || uint64_t(Width) * uint64_t(Height) <= uint64_t(Size) * PixelsPerByte)
    return;
  throw EImageError("its headers claim " + std::to_string(Width) + "x" + std::to_string(Height) +
                    " pixels, more than its " + std::to_string(Size) + " bytes can hold");
}

std::string DecoderMemoryRefusal(const char* Format, const TDecodeLimits& Limits) {
  return std::string("decoding the ") + Format + " needs more than the " +
         std::to_string(Limits.MaxDecoderMemory >> 20) + " MiB of memory a decoder may take";
}

void PremultiplyRow(uint32_t* Row, size_t Count) { vcl::PremultiplyBgra32(reinterpret_cast<uint8_t*>(Row), Count); }

namespace {

// Recip[a] = ceil(2^24 / a). For every n up to 255 * 255 + 127, (n * Recip[a]) >> 24 equals
// n div a: the product overshoots n / a by less than n / 2^24 < 1 / 255, too little to reach
// the next whole number.
const std::array<uint64_t, 256> Recip = [] {
  std::array<uint64_t, 256> R{};
  for (uint64_t A = 1; A < 256; ++A) R[A] = ((uint64_t{1} << 24) + A - 1) / A;
  return R;
}();

}  // namespace

void UnpremultiplyRow(const uint32_t* Src, uint32_t* Dst, size_t Count) {
  for (size_t I = 0; I < Count; ++I) {
    const uint32_t P = Src[I];
    const uint32_t A = P >> 24;
    if (A == 255) {
      Dst[I] = P;
      continue;
    }
    if (A == 0) {
      Dst[I] = 0;
      continue;
    }
    uint32_t Out = P & 0xFF000000u;
    for (int Shift = 0; Shift < 24; Shift += 8) {
      const uint64_t N = ((P >> Shift) & 0xFF) * 255u + A / 2;
      const uint32_t C = uint32_t((N * Recip[A]) >> 24);
      Out |= (C > 255 ? 255u : C) << Shift;
    }
    Dst[I] = Out;
  }
}

void SwapRedBlueRow(uint32_t* Row, size_t Count) {
  for (size_t I = 0; I < Count; ++I) {
    const uint32_t P = Row[I];
    Row[I] = (P & 0xFF00FF00u) | ((P >> 16) & 0xFFu) | ((P & 0xFFu) << 16);
  }
}

bool IsOpaque(const TPictureView& Picture) {
  for (int Y = 0; Y < Picture.Height; ++Y) {
    const uint32_t* Row = Picture.Row(Y);
    uint32_t All = 0xFF000000u;
    for (int X = 0; X < Picture.Width; ++X) All &= Row[X];
    if (All != 0xFF000000u) return false;
  }
  return true;
}

bool IsGrey(const TPictureView& Picture) {
  for (int Y = 0; Y < Picture.Height; ++Y) {
    const uint32_t* Row = Picture.Row(Y);
    for (int X = 0; X < Picture.Width; ++X) {
      const uint32_t P = Row[X];
      if (((P >> 8) ^ P) & 0xFFFF) return false;  // B = G and G = R
    }
  }
  return true;
}

}  // namespace pix32tool
