// The formats the tool reads but does not write: GIF through libgif and TIFF through
// libtiff, with the same shape as the readers in ImageCodec.h (a whole file in memory,
// premultiplied B, G, R, A pixels into the room Allocate gives, the size checked by
// CheckPictureSize before anything is allocated), and how their files are recognised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ImageCodec.h"

namespace pix32tool {

// What these readers tell beyond the pixels: TDecoded's MoreFrames for frames (GIF) or
// pages (TIFF) past the first; for TIFF its Orientation tag, with EXIF's meaning, and its ICC
// profile, for pixels that came out as stored (RGB, grey, palette or YCbCr).
using TDecodedMore = TDecoded;

// The first frame on the logical screen, which is as large as the screen or the frame,
// whichever is larger; what the frame does not cover is transparent, and so is its
// transparent colour. Interlaced frames count as read only when whole. Its channels are a
// palette of the colour table's entries, one more for a screen the frame leaves uncovered
// when the table has no transparent entry.
TDecodedMore DecodeGif(const uint8_t* Data, size_t Size, const TAllocatePixels& Allocate);

// The first page, any kind libtiff turns into RGBA (grey, palette, RGB, YCbCr, CMYK by the
// naive rule; 1 to 16 bits a sample; strips or tiles; alpha associated or not). Rows come
// in bands, so a file cut short gives the bands before the cut. Its channels are grey for a
// grey page, a palette of 2^bits entries for an indexed one without alpha, else colour,
// each with alpha when the page has an alpha sample. With Limits.ToSrgb the ICC profile is
// applied to the straight colour, alpha or not, as the PNG and WebP readers do; the other
// limits are not read.
TDecodedMore DecodeTiff(const uint8_t* Data, size_t Size, const TAllocatePixels& Allocate,
                        const TDecodeLimits& Limits = {});

// True for a PNG whose animation control chunk, before the image data, says it holds more
// than one frame (an APNG); the PNG reader then gives the default image, the first frame
// in most files. Only chunk headers are read, each checked against Size.
bool PngHasMoreFrames(const uint8_t* Data, size_t Size);

enum TMoreFormat : uint8_t { mfGif, mfTiff };

// From the signature at the start of a file: GIF87a or GIF89a; a TIFF or BigTIFF header in
// either byte order.
std::optional<TMoreFormat> MoreFormatFromContent(const uint8_t* Data, size_t Size);

}  // namespace pix32tool
