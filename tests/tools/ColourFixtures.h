// Colour fixtures made with LittleCMS, apart from the tests because its header defines
// TRUE and FALSE.
#pragma once

#include <cstdint>
#include <vector>

namespace pix32test {

// A profile with sRGB's primaries and a linear tone curve: stored 128 is sRGB 188.
std::vector<uint8_t> LinearRgbProfile();

}  // namespace pix32test
