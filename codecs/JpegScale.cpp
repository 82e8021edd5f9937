// Only the scales with the library's fast inverse DCTs (1/8 takes the DC term alone; 1/4
// and 1/2 have SIMD forms): the other eighths are plain C and gain less.
#include "JpegScale.h"

#include <initializer_list>

namespace pix32tool {

int64_t JpegScaledSide(int64_t Side, int Eighths) { return (Side * Eighths + 7) / 8; }

int JpegShrinkEighths(int64_t SrcWidth, int64_t SrcHeight, int64_t DstWidth, int64_t DstHeight) {
  for (const int Eighths : {1, 2, 4})
    if (JpegScaledSide(SrcWidth, Eighths) >= DstWidth && JpegScaledSide(SrcHeight, Eighths) >= DstHeight)
      return Eighths;
  return 8;
}

}  // namespace pix32tool
