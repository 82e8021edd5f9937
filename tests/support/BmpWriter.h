// Builds BMP files byte by byte from small pixel tables, for the reader's tests, the fuzz
// seeds and any suite that needs a picture on disk. Every header variant, depth and
// compression can be written, and every field can be forced to a wrong value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pix32test {

inline constexpr uint32_t BmpRgb = 0, BmpRle8 = 1, BmpRle4 = 2, BmpBitFields = 3;

struct TBmpSpec {
  uint32_t HeaderSize = 40;  // 12 (core), 40, 52, 56, 64, 108, 124, ...
  int Width = 1;
  int Height = 1;  // negative: rows stored top-down
  uint16_t Planes = 1;
  uint16_t BitCount = 24;
  uint32_t Compression = BmpRgb;
  // RGBQUAD values (blue in the low byte); a core header gets their low three bytes.
  std::vector<uint32_t> Palette;
  // The header's used-colour count; by default 0 when Palette has 2^BitCount entries (or
  // none), else Palette.size().
  std::optional<uint32_t> ClrUsed;
  // Written for BmpBitFields: after a header shorter than 52 bytes, else inside it (the
  // alpha mask from 56 bytes on).
  uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0, AlphaMask = 0;
  // Width x |Height| values, row-major, top row first: colour indices at 1 to 8 bits, the
  // 16-bit word, 0xRRGGBB at 24 bits, the 32-bit word at 32 bits.
  std::vector<uint32_t> Pixels;
  // Pixel data written as it is instead of Pixels (RLE streams, odd lengths).
  std::optional<std::vector<uint8_t>> RawPixelData;
  uint32_t Gap = 0;  // bytes between the colour table and the pixels
  // Overrides of computed fields.
  std::optional<uint32_t> OffBits, SizeImage;
};

std::vector<uint8_t> BuildBmp(const TBmpSpec& Spec);

// A path in the test's own temporary folder (created on first use).
std::string TempFilePath(const std::string& Name);
void WriteBytes(const std::string& Path, const std::vector<uint8_t>& Bytes);
// Writes the file Spec describes at TempFilePath(Name) and returns that path.
std::string WriteBmp(const std::string& Name, const TBmpSpec& Spec);

}  // namespace pix32test
