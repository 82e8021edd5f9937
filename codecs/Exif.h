// The orientation of a picture as its EXIF block records it, and the block with that record
// set back to upright for a picture whose pixels have been turned.
//
// A block is what a file holds as its EXIF: the payload of a JPEG's APP1 segment, which
// starts "Exif\0\0", or a PNG eXIf chunk or a WebP EXIF chunk, which start at the TIFF
// header (some writers put "Exif\0\0" there too: both are taken). Only the first image
// directory is read, and every offset is checked against the block's size before use, so
// a hostile block costs a bounded look and gives no orientation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pix32tool {

// The Orientation tag of the block, 1 to 8; none when the block has no such tag, holds a
// value out of range, or is not a well-formed block as far as the tag.
std::optional<int> ExifOrientation(const uint8_t* Data, size_t Size);

// A copy of the block whose Orientation tag says 1 (upright); an unchanged copy when the
// block holds no valid tag. Nothing else in the block moves.
std::vector<uint8_t> ExifWithUprightOrientation(const uint8_t* Data, size_t Size);

// The block from its TIFF header on: "Exif\0\0" in front is dropped, as PNG's eXIf wants it.
std::vector<uint8_t> ExifWithoutSignature(const std::vector<uint8_t>& Block);

}  // namespace pix32tool
