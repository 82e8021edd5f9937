// kernel-plot DIR: for every registered kernel with its defaults, DIR/<short name>.curve (x and
// Filter(x) from -reach - 1/2 to reach + 1/2, step 1/64) and DIR/<short name>.impulse (one
// white pixel in the middle of an 11 x 11 dark grey picture, enlarged eight times by the kernel
// resampler with that kernel: the green bytes of the 88 x 88 result, one row per line).
// Prints the short names, one a line, in the registered order.
#include <cctype>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "Pix32_Bitmap.h"
#include "Pix32_Resamplers.h"
#include "Pix32_Startup.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kernel-plot DIR\n";
    return 2;
  }
  pix32::TPix32Scope Library;
  const std::string Dir = argv[1];
  const pix32::TKernelClassList& Kernels = *pix32::KernelClassList();
  for (int I = 0; I < Kernels.Count(); ++I) {
    const std::string Name = pix32::KernelShortName(Kernels[I].Name);
    std::unique_ptr<pix32::TCustomKernel> K(Kernels[I].Create());
    std::ofstream Curve(Dir + "/" + Name + ".curve");
    const double Reach = K->GetWidth() + 0.5;
    for (double X = -Reach; X <= Reach + 1e-9; X += 1.0 / 64) Curve << X << ' ' << K->Filter(float(X)) << '\n';

    pix32::TCustomBitmap32 Src(11, 11), Dst(88, 88);
    Src.Clear(0xFF404040u);  // dark grey, so that negative lobes show darker
    Src.SetPixel(5, 5, 0xFFFFFFFFu);
    auto* R = new pix32::TKernelResampler(&Src);
    R->SetKernelClassName(Kernels[I].Name);
    Dst.Draw(Dst.BoundsRect(), Src.BoundsRect(), &Src);
    std::ofstream Impulse(Dir + "/" + Name + ".impulse");
    for (int Y = 0; Y < 88; ++Y) {
      for (int X = 0; X < 88; ++X) Impulse << ((Dst.Pixel(X, Y) >> 8) & 0xFF) << (X < 87 ? ' ' : '\n');
    }
    std::cout << Name << '\n';
  }
  return 0;
}
