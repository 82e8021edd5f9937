// DecodeBmp on the raw bytes. Whatever it reads must be a consistent image that the encoder
// writes and the decoder reads back unchanged; anything else must be one of the reader's
// two errors.
#include <algorithm>

#include "FuzzInput.h"
#include "graphics/BmpCodec.h"
#include "graphics/SysUtils.h"

namespace {

void CheckImage(const vcl::TDecodedBmp& B) {
  PIX32_FUZZ_CHECK(B.Width > 0 && B.Height > 0);
  PIX32_FUZZ_CHECK(uint64_t(B.Width) * uint64_t(B.Height) <= vcl::BmpPixelLimit());
  const int Depths[] = {1, 4, 8, 16, 24, 32};
  PIX32_FUZZ_CHECK(std::find(std::begin(Depths), std::end(Depths), B.BitCount) != std::end(Depths));
  PIX32_FUZZ_CHECK(B.Stride % 4 == 0 && B.Stride * 8 >= size_t(B.Width) * size_t(B.BitCount));
  PIX32_FUZZ_CHECK(B.Pixels.size() == B.Stride * size_t(B.Height));
  PIX32_FUZZ_CHECK(B.Palette.size() <= 256);
  PIX32_FUZZ_CHECK(!B.DeviceFormat || (B.BitCount == 32 && B.Palette.empty()));
  PIX32_FUZZ_CHECK(B.BitCount > 8 || !B.Palette.empty());
}

void CheckRoundTrip(const vcl::TDecodedBmp& B) {
  const std::vector<uint8_t> File = vcl::EncodeBmp(B);
  const vcl::TDecodedBmp C = vcl::DecodeBmp(File.data(), File.size());
  PIX32_FUZZ_CHECK(C.Width == B.Width && C.Height == B.Height && C.BitCount == B.BitCount);
  PIX32_FUZZ_CHECK(!C.DeviceFormat && C.BitFields == B.BitFields);
  // Device-format pixels come back as a plain 32-bit image with that depth's masks.
  if (!B.DeviceFormat)
    PIX32_FUZZ_CHECK(C.RedMask == B.RedMask && C.GreenMask == B.GreenMask && C.BlueMask == B.BlueMask);
  PIX32_FUZZ_CHECK(C.Palette == B.Palette);
  PIX32_FUZZ_CHECK(C.Stride == B.Stride && C.Pixels == B.Pixels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > pix32fuzz::MaxInputBytes) return 0;
  static const bool Limited = (vcl::SetBmpPixelLimit(pix32fuzz::FuzzBmpPixelLimit), true);
  (void)Limited;
  vcl::TDecodedBmp B;
  try {
    B = vcl::DecodeBmp(Data, Size);
  } catch (const vcl::EInvalidGraphic& E) {
    PIX32_FUZZ_CHECK(E.Message() == vcl::msg::SInvalidBitmap);
    return 0;
  } catch (const vcl::EReadError& E) {
    PIX32_FUZZ_CHECK(E.Message() == vcl::msg::SReadError);
    return 0;
  }
  CheckImage(B);
  CheckRoundTrip(B);
  return 0;
}
