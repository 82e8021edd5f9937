// A stored picture turned upright by its EXIF orientation. The eight values say where the
// stored rows and columns belong on the viewer's screen:
//   1 as stored            2 mirrored left-right     3 turned 180 degrees   4 mirrored top-bottom
//   5 mirrored about the   6 turned 90 degrees       7 mirrored about the   8 turned 90 degrees
//     top-left diagonal      clockwise                 top-right diagonal     anticlockwise
// Values 5 to 8 swap the picture's width and height. Pixels are moved, never blended, so
// the result holds exactly the stored pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ImageCodec.h"

namespace pix32tool {

// True for the orientations whose upright picture is Height x Width (5 to 8).
bool OrientationSwapsSides(int Orientation);

// Writes the upright form of Src under Orientation (1 to 8; any other value counts as 1)
// to Dst, rows DstStride pixels apart, each row Src.Height pixels long when the
// orientation swaps the sides and Src.Width otherwise. Dst must not overlap Src.
void OrientPicture(const TPictureView& Src, int Orientation, uint32_t* Dst, ptrdiff_t DstStride);

}  // namespace pix32tool
