// Shrink-on-load for JPEG: libjpeg-turbo can decode a picture at 1/2, 1/4 or 1/8 of its
// size straight from the DCT coefficients, far faster than a full decode followed by a
// reduction. The choice of scale is a pure function of the sizes, kept here so that the
// reader and the tool's planning agree on it.
#pragma once

#include <cstdint>

namespace pix32tool {

// The side libjpeg gives for Side pixels decoded at Eighths / 8: rounded up.
int64_t JpegScaledSide(int64_t Side, int Eighths);

// The scale, in eighths (1, 2, 4 or 8), of the smallest decode whose sides both reach the
// target's, so that the resample after it only reduces, by less than 2 on at least one
// axis. 8 (a full decode) when even half the picture falls short of the target on an axis.
// The target is in the stored picture's frame: for orientations that swap the sides, the
// caller swaps the target's too.
int JpegShrinkEighths(int64_t SrcWidth, int64_t SrcHeight, int64_t DstWidth, int64_t DstHeight);

}  // namespace pix32tool
