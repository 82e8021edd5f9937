// The chunks of a PNG up to its first IDAT: an acTL chunk (8 bytes: frame count, play
// count) must come before it.
#include <cstring>

#include "MoreCodecs.h"

namespace pix32tool {

namespace {

uint32_t BigEndian32(const uint8_t* P) {
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3];
}

}  // namespace

bool PngHasMoreFrames(const uint8_t* Data, size_t Size) {
  if (Size < 8 || std::memcmp(Data, "\x89PNG\r\n\x1a\n", 8) != 0) return false;
  for (size_t At = 8; Size - At >= 8;) {
    const uint32_t Length = BigEndian32(Data + At);
    const uint8_t* Type = Data + At + 4;
    if (std::memcmp(Type, "IDAT", 4) == 0) return false;
    // Length, type, data and CRC.
    if (Length > Size - At - 8 || Size - At - 8 - Length < 4) return false;
    if (std::memcmp(Type, "acTL", 4) == 0) return Length >= 8 && BigEndian32(Data + At + 8) > 1;
    At += 12 + size_t(Length);
  }
  return false;
}

}  // namespace pix32tool
