// Helpers of the preview program's tests: a scratch folder that becomes the current
// directory, pictures of the image boxes as Qt images, and golden pictures.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>

#include "forms/ExtCtrls.h"
#include "graphics/BmpCodec.h"
#include "graphics/Graphics.h"

namespace previewtest {

// A fresh folder under the test output folder, made the current directory for the
// object's lifetime.
class TScratchFolder {
 public:
  explicit TScratchFolder(const std::string& Name);
  ~TScratchFolder();
  const std::filesystem::path& Path() const { return FPath; }
  void Write(const std::string& FileName, const vcl::TDecodedBmp& Image) const;
  void WriteBytes(const std::string& FileName, const std::string& Bytes) const;

 private:
  std::filesystem::path FPath, FPrevious;
};

// A 32-bit (or 24-bit) image whose pixels Fn(x, y) gives as $AARRGGBB.
template <class F>
vcl::TDecodedBmp MakeImage(int W, int H, int BitCount, F Fn) {
  vcl::TDecodedBmp I;
  I.Width = W;
  I.Height = H;
  I.BitCount = BitCount;
  if (BitCount == 32) {
    I.RedMask = 0xFF0000;
    I.GreenMask = 0xFF00;
    I.BlueMask = 0xFF;
  }
  I.Stride = (size_t(W) * (BitCount / 8) + 3) & ~size_t(3);
  I.Pixels.assign(I.Stride * size_t(H), 0);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const uint32_t C = Fn(X, Y);
      uint8_t* P = &I.Pixels[size_t(Y) * I.Stride + size_t(X) * (BitCount / 8)];
      for (int B = 0; B < BitCount / 8; ++B) P[B] = uint8_t(C >> (8 * B));
    }
  return I;
}

// The bitmap's colours as an opaque Qt image.
QImage BitmapImage(vcl::TBitmap* Bmp);
// The box's picture, or a null image when the box has none.
QImage PictureImage(vcl::TImage* Box);

// Compares Actual with the golden picture Name.png. With PIX32_UPDATE_GOLDEN=1 in the
// environment the golden picture is written instead. A mismatch leaves the actual
// picture beside the test output for a look.
void ExpectGolden(const QImage& Actual, const std::string& Name);

}  // namespace previewtest
