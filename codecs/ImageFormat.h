// The file formats of pix32-resize and how a file's format is found: by the name given
// with --format, by a file name's extension, or by the first bytes of its content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pix32tool {

enum TImageFormat : uint8_t { ifBmp, ifPng, ifJpeg, ifWebp };

// "bmp", "png", "jpg" (also "jpeg") or "webp", any letter case.
std::optional<TImageFormat> FormatFromName(std::string_view Name);
// From the extension of Path's last component: x.PNG is PNG, x.tar.jpg JPEG, x or x.gif none.
std::optional<TImageFormat> FormatFromExtension(std::string_view Path);
// From the signature at the start of a file's content; none when it matches no format.
std::optional<TImageFormat> FormatFromContent(const uint8_t* Data, size_t Size);

// The usual extension of a format, without the dot ("bmp", "png", "jpg", "webp").
const char* FormatExtension(TImageFormat Format);
// The formats for a message: "bmp, png, jpg (jpeg) and webp".
const char* SupportedFormats();

}  // namespace pix32tool
