// Enlarges a 64 x 48 picture held in the program's own buffer to 200 x 150 with the linear
// resampler, straight into a second buffer, and checks the result: a channel that is the
// same everywhere in the source stays so, and one that grows to the right grows to the
// right in every row of the result.
#include <pix32/Pix32_PixelView.h>
#include <pix32/Pix32_Startup.h>

#include <cstdint>
#include <cstdio>
#include <vector>

int main() {
  pix32::TPix32Scope Library;
  const int SrcW = 64, SrcH = 48, DstW = 200, DstH = 150;
  std::vector<uint32_t> Src(SrcW * SrcH), Dst(DstW * DstH);
  for (int Y = 0; Y < SrcH; ++Y)
    for (int X = 0; X < SrcW; ++X) Src[Y * SrcW + X] = 0xFF000040u | uint32_t(X * 4) << 16 | uint32_t(Y * 5) << 8;

  pix32::Resize({Src.data(), SrcW, SrcH, SrcW * 4}, {Dst.data(), DstW, DstH, DstW * 4},
                {.Resampler = "TLinearResampler"});

  for (int Y = 0; Y < DstH; ++Y)
    for (int X = 0; X < DstW; ++X) {
      const uint32_t C = Dst[Y * DstW + X];
      const bool Grows = X == 0 || (C >> 16 & 0xFF) >= (Dst[Y * DstW + X - 1] >> 16 & 0xFF);
      if ((C & 0xFF0000FFu) != 0xFF000040u || !Grows) {
        std::printf("wrong pixel %08X at (%d, %d)\n", unsigned(C), X, Y);
        return 1;
      }
    }
  std::printf("Pix32 %s: %d x %d resized to %d x %d\n", pix32::Version().String, SrcW, SrcH, DstW, DstH);
  return 0;
}
