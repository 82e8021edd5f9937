// Doubles a 40 x 30 picture with the nearest resampler (the bitmap's first one): every
// source pixel must come out as a 2 x 2 block.
#include <pix32/Pix32.h>
#include <pix32/Pix32_Startup.h>

#include <cstdio>

int main() {
  pix32::TPix32Scope Library;
  pix32::TCustomBitmap32 Src(40, 30), Dst(80, 60);
  for (int Y = 0; Y < Src.Height(); ++Y)
    for (int X = 0; X < Src.Width(); ++X) Src.SetPixel(X, Y, 0x80000000u | uint32_t(X * 6) << 8 | uint32_t(Y * 8));
  Dst.Draw(Dst.BoundsRect(), Src.BoundsRect(), &Src);

  for (int Y = 0; Y < Dst.Height(); ++Y)
    for (int X = 0; X < Dst.Width(); ++X)
      if (Dst.Pixel(X, Y) != Src.Pixel(X / 2, Y / 2)) {
        std::printf("wrong pixel %08X at (%d, %d)\n", unsigned(Dst.Pixel(X, Y)), X, Y);
        return 1;
      }
  std::printf("Pix32 %s: 40 x 30 doubled to %d x %d\n", PIX32_VERSION_STRING, Dst.Width(), Dst.Height());
  return 0;
}
