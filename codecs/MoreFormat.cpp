// The signatures of the read-only formats.
#include <cstring>

#include "MoreCodecs.h"

namespace pix32tool {

std::optional<TMoreFormat> MoreFormatFromContent(const uint8_t* Data, size_t Size) {
  const auto Starts = [&](const char* Magic, size_t N) { return Size >= N && std::memcmp(Data, Magic, N) == 0; };
  if (Starts("GIF87a", 6) || Starts("GIF89a", 6)) return mfGif;
  // Classic TIFF is 42 after the byte order, BigTIFF 43.
  if (Starts("II*\0", 4) || Starts("MM\0*", 4) || Starts("II+\0", 4) || Starts("MM\0+", 4)) return mfTiff;
  return std::nullopt;
}

}  // namespace pix32tool
