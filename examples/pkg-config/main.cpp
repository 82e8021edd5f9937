// Doubles a 40 x 30 picture with the nearest resampler into a window of a larger picture
// (rows of 100 pixels): every source pixel must come out as a 2 x 2 block, and the rest of
// the larger picture must stay as it was.
#include <pix32/Pix32_PixelView.h>
#include <pix32/Pix32_Startup.h>

#include <cstdint>
#include <cstdio>
#include <vector>

int main() {
  pix32::TPix32Scope Library;
  const int SrcW = 40, SrcH = 30, Big = 100, Left = 7, Top = 5;
  std::vector<uint32_t> Src(SrcW * SrcH), Picture(Big * Big, 0x12345678u);
  for (int Y = 0; Y < SrcH; ++Y)
    for (int X = 0; X < SrcW; ++X) Src[Y * SrcW + X] = 0x80000000u | uint32_t(X * 6) << 8 | uint32_t(Y * 8);

  pix32::TPixelView Window{&Picture[Top * Big + Left], 2 * SrcW, 2 * SrcH, Big * 4};
  pix32::Resize({Src.data(), SrcW, SrcH, SrcW * 4}, Window, {.Resampler = "TNearestResampler"});

  for (int Y = 0; Y < Big; ++Y)
    for (int X = 0; X < Big; ++X) {
      const bool Inside = X >= Left && X < Left + 2 * SrcW && Y >= Top && Y < Top + 2 * SrcH;
      const uint32_t Expected = Inside ? Src[(Y - Top) / 2 * SrcW + (X - Left) / 2] : 0x12345678u;
      if (Picture[Y * Big + X] != Expected) {
        std::printf("wrong pixel %08X at (%d, %d)\n", unsigned(Picture[Y * Big + X]), X, Y);
        return 1;
      }
    }
  std::printf("Pix32 %s: %d x %d doubled into a %d x %d picture\n", pix32::Version().String, SrcW, SrcH, Big, Big);
  return 0;
}
