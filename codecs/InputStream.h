// Reading a picture from a stream (standard input, a pipe, a FIFO, a character device): in
// order, a piece at a time, and no further than the picture's own headers say it goes, so
// that an endless or lying stream costs no more than the picture it claims.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ImageFormat.h"

namespace pix32tool {

struct TStreamPicture {
  // From the first bytes; none when they match no format (or the stream is empty).
  std::optional<TImageFormat> Format;
  // What was read. For BMP only the first bytes (at most 12): the BMP reader goes on from
  // there itself. For the others the whole picture: a PNG up to its IEND chunk, a WebP up to
  // the length of its RIFF header, a JPEG up to its end-of-image marker; less when the
  // stream ends early (the decoder then finds the picture cut).
  std::vector<uint8_t> Bytes;
};

// The default ceiling of what one picture may take from a stream.
inline constexpr uint64_t DefaultMaxInputSize = uint64_t{1} << 30;
// Why an input past MaxBytes is refused: "it runs past the 1024 MiB an input may take".
std::string InputCeilingRefusal(uint64_t MaxBytes);

// Reads one picture from Fd, waiting for data as a stream does, in pieces of at most 1 MiB. An empty stream (a FIFO
// that no program writes to reads as one) gives no format and no bytes.
// Throws EImageError for a read error, for a picture whose headers the tool's limits
// refuse (CheckPictureSize), and for data running past what the headers allow: a PNG's
// chunks past MaxPngBytes of its IHDR, a JPEG's past MaxJpegBytes of its frame header or
// with no frame header in its first MaxJpegPreamble bytes, and for a picture that would take
// more than MaxBytes ("it runs past the 1024 MiB an input may take").
TStreamPicture ReadStreamPicture(int Fd, uint64_t MaxBytes = DefaultMaxInputSize);

// The most bytes a PNG of this IHDR can honestly take: its filtered rows stored without any
// compression (deflate's stored blocks), each interlace pass's rows counted, and 64 MiB
// for chunk framing and metadata.
uint64_t MaxPngBytes(uint32_t Width, uint32_t Height, int BitDepth, int ColourType, bool Interlaced);
// The same for a JPEG frame of Width x Height x Components: 64 MiB plus 16 bytes per pixel
// and component, its sides rounded up to whole 16 x 16 blocks (a baseline block of the
// worst coefficients with every byte stuffed takes under 7 bytes per sample; progressive
// scans add their refinement bits).
uint64_t MaxJpegBytes(uint32_t Width, uint32_t Height, int Components);
inline constexpr uint64_t MaxJpegPreamble = uint64_t{64} << 20;

}  // namespace pix32tool
