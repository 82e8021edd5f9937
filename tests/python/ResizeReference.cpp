// The reference the Python tests hold pix32.resize to: pix32::Resize called from C++ on raw
// pixels.
//   resize-reference SRC.raw WIDTH HEIGHT STRIDE DST.raw DST_WIDTH DST_HEIGHT RESAMPLER KERNEL ALPHA
// RESAMPLER and KERNEL are class names (KERNEL "-" for none), ALPHA straight or premultiplied.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Pix32_PixelView.h"
#include "Pix32_Startup.h"

int main(int argc, char** argv) {
  if (argc != 11) {
    std::fprintf(stderr, "usage: resize-reference SRC W H STRIDE DST DW DH RESAMPLER KERNEL ALPHA\n");
    return 2;
  }
  pix32::TPix32Scope Library;
  std::ifstream In(argv[1], std::ios::binary);
  std::vector<char> Src((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const int W = std::atoi(argv[2]), H = std::atoi(argv[3]), Stride = std::atoi(argv[4]);
  const int DW = std::atoi(argv[6]), DH = std::atoi(argv[7]);
  std::vector<char> Dst(size_t(DW) * size_t(DH) * 4);
  pix32::TResizeOptions Options;
  Options.Resampler = argv[8];
  if (std::string(argv[9]) != "-") Options.Kernel = argv[9];
  Options.Alpha = std::string(argv[10]) == "straight" ? pix32::acStraight : pix32::acPremultiplied;
  try {
    pix32::Resize({Src.data(), W, H, Stride}, {Dst.data(), DW, DH, DW * 4}, Options);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "resize-reference: %s\n", E.what());
    return 1;
  }
  std::ofstream(argv[5], std::ios::binary).write(Dst.data(), std::streamsize(Dst.size()));
  return 0;
}
