// Colour fixtures made with LittleCMS, apart from the tests because its header defines
// TRUE and FALSE.
#pragma once

#include <cstdint>
#include <vector>

namespace pix32test {

// A profile with sRGB's primaries and a linear tone curve: stored 128 is sRGB 188.
std::vector<uint8_t> LinearRgbProfile();
// The same with green and blue on a gamma of 2.2: stored grey comes out coloured, 128 as
// sRGB red 188 with green and blue near 128.
std::vector<uint8_t> TintedRgbProfile();

}  // namespace pix32test
