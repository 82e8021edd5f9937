// What the tool's PNG, JPEG and WebP codecs share: the picture they read into or write
// from, the sink of an encoder's bytes, the size limit and the codecs' error.
//
// Pictures in memory are 32-bit pixels with the bytes B, G, R, A, rows top-down, each row
// Width pixels long, colour premultiplied by alpha: the form of the resize road. The files
// hold straight alpha, so the codecs convert at the file boundary, row by row:
//   reading:  c := (c * a + 127) div 255 (the platform loader's rule);
//   writing:  c := min(255, (c * 255 + a div 2) div a), and 0, 0, 0, 0 where a = 0.
// Both leave an opaque pixel as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pix32tool {

// A failure of reading or writing a picture. The message names the cause, not the file:
// the caller knows the path as the user typed it.
class EImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Data that the file's own checks or its library call damaged: a JPEG's bad codes or bytes
// out of place, a PNG chunk whose checksum fails. TDecodeLimits::AllowCorrupt reads past it.
class ECorruptImage : public EImageError {
 public:
  using EImageError::EImageError;
};

// The largest picture the tool reads, makes or writes: each side at most MaxSide pixels and
// at most MaxPixels pixels in all (as the BMP reader allows).
inline constexpr int MaxSide = 65536;
inline constexpr uint64_t MaxPixels = uint64_t{1} << 28;

// Throws EImageError in words when Width x Height breaks the limits above, for example
// "20000x20000 is larger than the 16384x16384 (2^28 pixels) this tool allows".
void CheckPictureSize(int64_t Width, int64_t Height);

// The channels a file stores, as its decoder found them; in memory every picture is 32-bit
// B, G, R, A whatever they are. A grey layout decodes with R = G = B in every pixel (before
// any ICC profile is applied).
enum TChannelKind : uint8_t {
  ckColourAlpha,  // red, green, blue and alpha; also what nothing else is known of
  ckColour,       // red, green and blue
  ckGrey,         // one grey sample
  ckGreyAlpha,    // grey and alpha
  ckPalette,      // indices into a colour table
};

struct TChannels {
  TChannelKind Kind = ckColourAlpha;
  // ckPalette: the table's entries (1 to 256), and whether any of them is not opaque.
  int Entries = 0;
  bool Transparent = false;
  bool operator==(const TChannels&) const = default;
};

// Gives room for a Width x Height picture, every pixel 0, rows top-down with no gaps.
using TAllocatePixels = std::function<uint32_t*(int Width, int Height)>;

struct TDecoded {
  int Width = 0, Height = 0;
  // Rows that the file held whole; less than Height for a file that ends early, whose
  // remaining rows are left as the allocation gave them, or as the library filled them.
  int RowsRead = 0;
  // With AllowCorrupt: the first damage read past, in words; empty for a sound file.
  std::string Damage;
  // The picture's EXIF block as the file holds it (see Exif.h), empty when it has none, and
  // the orientation it records, 1 (as stored) when it records none.
  std::vector<uint8_t> Exif;
  int Orientation = 1;
  // The ICC profile the file holds, empty when none. With TDecodeLimits::ToSrgb the pixels
  // are already converted by it; ProfileIgnored then says, in words, why a profile that
  // could not be applied was left out (the pixels are as stored).
  std::vector<uint8_t> Icc;
  std::string ProfileIgnored;
  // The XMP packet the file holds, empty when none.
  std::string Xmp;
  // The file holds frames past the one decoded, which is the first (an animation, or pages).
  bool MoreFrames = false;
  TChannels Channels;
  bool Truncated() const { return RowsRead < Height; }
};

// How strictly a decoder reads and what it may spend.
struct TDecodeLimits {
  // Damaged data throws ECorruptImage unless this is set; then the picture is read as the
  // library repairs it and TDecoded::Damage names the first damage.
  bool AllowCorrupt = false;
  // The most scans of a progressive JPEG: each scan passes over the whole picture again.
  int MaxScans = 1000;
  // The most memory a decoder's library may take beside the picture itself; a 2^28-pixel
  // progressive JPEG without subsampling needs 1.5 GiB of coefficients.
  uint64_t MaxDecoderMemory = uint64_t{2} << 30;
  // Pixels converted to sRGB by the file's ICC profile (ColorProfile.h), on the straight
  // rows before they are premultiplied. CMYK JPEGs are converted either way.
  bool ToSrgb = false;
  // JPEG only: given the stored picture's sides and its EXIF orientation, the scale to
  // decode at in eighths (1, 2, 4 or 8: see JpegScale.h). TDecoded then gives the scaled
  // sides. None: the full picture.
  std::function<int(int Width, int Height, int Orientation)> JpegEighths;
  // PNG and WebP only: the rows left straight, not premultiplied. Read after Allocate
  // returns, so that the caller's Allocate may set it once the size is known.
  bool Straight = false;
};

// Throws EImageError when a Width x Height picture is more than Size bytes of its format
// can hold at PixelsPerByte at most, so that no picture is allocated for a lying header.
// The PNG, JPEG and WebP decoders check it against their own format's densest coding.
void CheckPixelsForSize(int64_t Width, int64_t Height, size_t Size, uint64_t PixelsPerByte);

// Where an encoder's bytes go. Write throws on failure; the encoders let it pass.
class TByteSink {
 public:
  virtual ~TByteSink() = default;
  virtual void Write(const void* Data, size_t Size) = 0;
};

// What an encoder writes beside the pixels; each part only when not empty. Exif is a block
// as Exif.h reads it, with or without "Exif\0\0" in front.
struct TMetadata {
  std::vector<uint8_t> Exif;
  std::string Xmp;
  std::vector<uint8_t> Icc;
};

// A picture to encode: Height rows of Width premultiplied pixels, Stride pixels apart.
struct TPictureView {
  const uint32_t* Bits = nullptr;
  int Width = 0, Height = 0;
  ptrdiff_t Stride = 0;
  // The pixels are straight already (PNG and WebP write them as they are).
  bool Straight = false;
  const uint32_t* Row(int Y) const { return Bits + Y * Stride; }
};

// --- rows at the file boundary
// Straight B, G, R, A pixels to premultiplied ones, in place.
void PremultiplyRow(uint32_t* Row, size_t Count);
// Premultiplied pixels to straight ones, from Src into Dst (which may be Src).
void UnpremultiplyRow(const uint32_t* Src, uint32_t* Dst, size_t Count);
// R, G, B, A bytes to B, G, R, A bytes (and back: the same swap), in place.
void SwapRedBlueRow(uint32_t* Row, size_t Count);
// True when every pixel of the picture has alpha 255.
bool IsOpaque(const TPictureView& Picture);
// The grey sample of a pixel, (77 R + 150 G + 29 B + 128) div 256: the colour itself where
// R = G = B.
inline uint8_t GreyOf(uint32_t P) {
  return uint8_t((77 * ((P >> 16) & 0xFF) + 150 * ((P >> 8) & 0xFF) + 29 * (P & 0xFF) + 128) >> 8);
}
// True when every pixel of the picture has R = G = B (premultiplied or straight alike).
bool IsGrey(const TPictureView& Picture);

// "decoding the JPEG needs more than the 2048 MiB of memory a decoder may take".
std::string DecoderMemoryRefusal(const char* Format, const TDecodeLimits& Limits);

// The channels a PNG or JPEG encoder writes. Colour is RGB for an opaque picture and RGBA
// otherwise (PNG), or YCbCr (JPEG). Grey is one sample a pixel, GreyOf the straight colour
// (PNG: 8-bit grey, or grey with alpha by the same rule as colour) or of the colour laid
// over black (JPEG: one component). Palette is PNG's indexed
// colour with at most PaletteEntries entries (1 to 256; see Palette.h), alpha in tRNS, at
// the fewest bits a pixel that hold the entries; JPEG writes it as colour.
enum TChannelForm : uint8_t { cfColour, cfGrey, cfPalette };
struct TChannelPlan {
  TChannelForm Form = cfColour;
  int PaletteEntries = 256;
};

// --- the codecs; each Decode* reads a whole file held in memory and checks its claimed size
// against Size (CheckPixelsForSize) before Allocate is called.
TDecoded DecodePng(const uint8_t* Data, size_t Size, const TAllocatePixels& Allocate, const TDecodeLimits& Limits = {});
// A tEXt chunk: a keyword of 1 to 79 Latin-1 characters and its text.
struct TPngText {
  std::string Keyword, Text;
};
// Meta goes into eXIf, an iTXt chunk "XML:com.adobe.xmp" and iCCP.
void EncodePng(const TPictureView& Picture, TByteSink& Sink, const std::vector<TPngText>& Texts = {},
               const TMetadata& Meta = {}, const TChannelPlan& Channels = {});

// Data cut short, or interrupted by a marker, gives the rows before it (TDecoded::RowsRead);
// libjpeg's other warnings are damage.
TDecoded DecodeJpeg(const uint8_t* Data, size_t Size, const TAllocatePixels& Allocate,
                    const TDecodeLimits& Limits = {});
// JPEG holds no alpha: the colour is written as it is in memory, which is the picture laid
// over black. Quality is 1 to 100.
// Meta goes into APP1 segments (EXIF, XMP) and APP2 (ICC).
void EncodeJpeg(const TPictureView& Picture, int Quality, TByteSink& Sink, const TMetadata& Meta = {},
                const TChannelPlan& Channels = {});

// An animation gives its first frame (TDecoded::MoreFrames).
TDecoded DecodeWebp(const uint8_t* Data, size_t Size, const TAllocatePixels& Allocate,
                    const TDecodeLimits& Limits = {});
// Lossy with Quality (0 to 100) unless Lossless. Each side at most 16383 pixels. WebP has no
// grey or indexed form to ask for: the library picks its own coding.
// Meta goes into the container's EXIF, ICCP and XMP chunks.
void EncodeWebp(const TPictureView& Picture, int Quality, bool Lossless, TByteSink& Sink, const TMetadata& Meta = {});

}  // namespace pix32tool
