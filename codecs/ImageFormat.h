// The file formats of pix32-resize and how a file's format is found: by the name given
// with --format, by a file name's extension, or by the first bytes of its content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pix32tool {

// GIF and TIFF are read, never written.
enum TImageFormat : uint8_t { ifBmp, ifPng, ifJpeg, ifWebp, ifGif, ifTiff };

// "bmp", "png", "jpg" (also "jpeg"), "webp", "gif" or "tif" (also "tiff"), any letter case.
std::optional<TImageFormat> FormatFromName(std::string_view Name);
// From the extension of Path's last component: x.PNG is PNG, x.tar.jpg JPEG, x or x.txt none.
std::optional<TImageFormat> FormatFromExtension(std::string_view Path);
// From the signature at the start of a file's content; none when it matches no format.
std::optional<TImageFormat> FormatFromContent(const uint8_t* Data, size_t Size);
// The format the file at Path will be read as: a regular file's by its first bytes, as reading
// finds it, else (no such signature, not a regular file, not readable) by its name. Only a
// regular file is opened: opening a FIFO would wait for its writer.
std::optional<TImageFormat> FormatOfFile(const std::string& Path);

// The usual extension of a format, without the dot ("bmp", "png", "jpg", "webp", "gif", "tif").
const char* FormatExtension(TImageFormat Format);
// The formats written, for a message: "bmp, png, jpg (jpeg) and webp".
const char* SupportedFormats();
// The formats read: "bmp, png, jpg (jpeg), webp, gif and tif (tiff)".
const char* ReadableFormats();
bool IsWritable(TImageFormat Format);
// The format a picture read in Format is written in when no other is asked for: its own,
// or PNG for one that is only read.
TImageFormat WritableFormatFor(TImageFormat Format);
// Why Format is not written: "gif is read but not written; write one of bmp, png, jpg
// (jpeg) and webp".
std::string ReadOnlyRefusal(TImageFormat Format);

}  // namespace pix32tool
