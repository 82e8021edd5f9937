// What the tests put beside a picture's pixels: ICC profiles made with LittleCMS (apart
// from the tests because its header defines TRUE and FALSE) and EXIF blocks.
#pragma once

#include <cstdint>
#include <vector>

namespace pix32test {

// A profile with sRGB's primaries and a linear tone curve: stored 128 is sRGB 188.
std::vector<uint8_t> LinearRgbProfile();
// The same with green and blue on a gamma of 2.2: stored grey comes out coloured, 128 as
// sRGB red 188 with green and blue near 128.
std::vector<uint8_t> TintedRgbProfile();

// An EXIF block as a JPEG's APP1 holds it: "Exif\0\0", a little-endian TIFF header and one
// directory with the Orientation tag alone.
std::vector<uint8_t> ExifWithOrientation(int Orientation);

}  // namespace pix32test
