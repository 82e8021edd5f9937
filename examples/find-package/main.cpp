// Enlarges a 64 x 48 picture to 200 x 150 with the linear resampler and checks the result:
// a channel that is the same everywhere in the source stays so, and one that grows to the
// right grows to the right in every row of the result.
#include <pix32/Pix32.h>
#include <pix32/Pix32_Startup.h>

#include <cstdio>

int main() {
  pix32::TPix32Scope Library;
  pix32::TCustomBitmap32 Src(64, 48), Dst(200, 150);
  for (int Y = 0; Y < Src.Height(); ++Y)
    for (int X = 0; X < Src.Width(); ++X)
      Src.SetPixel(X, Y, 0xFF000040u | uint32_t(X * 4) << 16 | uint32_t(Y * 5) << 8);
  Src.SetResamplerClassName("TLinearResampler");
  Dst.Draw(Dst.BoundsRect(), Src.BoundsRect(), &Src);

  for (int Y = 0; Y < Dst.Height(); ++Y)
    for (int X = 0; X < Dst.Width(); ++X) {
      const pix32::TColor32 C = Dst.Pixel(X, Y);
      const bool Grows = X == 0 || (C >> 16 & 0xFF) >= (Dst.Pixel(X - 1, Y) >> 16 & 0xFF);
      if ((C & 0xFF0000FFu) != 0xFF000040u || !Grows) {
        std::printf("wrong pixel %08X at (%d, %d)\n", unsigned(C), X, Y);
        return 1;
      }
    }
  std::printf("Pix32 %s: 64 x 48 resized to %d x %d\n", PIX32_VERSION_STRING, Dst.Width(), Dst.Height());
  return 0;
}
