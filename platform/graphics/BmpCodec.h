// Reading and writing of BMP files: the decoder behind TBitmap::LoadFromFile and the
// encoder behind TBitmap::SaveToFile.
//
// The decoder accepts the file header "BM" followed by a core (12-byte) info header or a
// 40-byte or longer one (52, 56, 108, 124, ...), at 1, 4, 8, 16, 24 or 32 bits per pixel,
// uncompressed, with bit fields, or RLE4/RLE8 compressed. Uncompressed and bit-field
// images keep the file's depth and bytes; RLE images are expanded into the device format
// (32 bits per pixel, bytes B, G, R, 0).
//
// Failures are the platform's exceptions with its message texts:
//   EFOpenError     the file cannot be opened;
//   EInvalidGraphic not a bitmap: wrong signature, planes other than 1, an unknown header
//                   size, depth or compression, dimensions out of range (see the limits
//                   below), a byte count that overflows, an allocation that fails;
//   EReadError      the data ends inside the headers, the bit masks or the colour table.
// Pixel data shorter than the headers announce is not an error: it is read as far as the
// file goes and the rest of the image is 0.
#pragma once

#include "PixelBytes.h"
#include "PublicApi.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace PIX32_API vcl {

// Largest image the decoder accepts: each side at most MaxBmpSide pixels and at most
// MaxBmpPixels pixels in all (16384 x 16384, i.e. at most 1 GiB of 32-bit pixels).
// A file claiming more is refused as an invalid bitmap before anything is allocated.
inline constexpr int MaxBmpSide = 65536;
inline constexpr uint64_t MaxBmpPixels = uint64_t{1} << 28;

// The pixel count above which DecodeBmp refuses an image: MaxBmpPixels unless lowered.
// A tiny file may claim a picture of up to this size, and the decoder allocates and clears
// it before reading any pixel; fuzzers and tests lower the limit so that every such input
// does not cost up to 1 GiB. It can never be raised above MaxBmpPixels (larger values are
// taken as MaxBmpPixels) and is never below 1.
uint64_t BmpPixelLimit();
void SetBmpPixelLimit(uint64_t Pixels);

struct TDecodedBmp {
  int Width = 0;     // > 0
  int Height = 0;    // > 0; the file's sign (row order) is already applied to Pixels
  int BitCount = 0;  // 1, 4, 8, 16, 24 or 32 (32 for DeviceFormat)
  // True for RLE input, expanded to 32-bit pixels B, G, R, 0 through the colour table.
  bool DeviceFormat = false;
  // True when the file gave its own bit masks (BI_BITFIELDS). Otherwise the masks are the
  // depth's defaults (5-5-5 for 16 bits, 8-8-8 for 32 bits, alpha mask 0) or 0 when the
  // depth has no masks.
  bool BitFields = false;
  uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0, AlphaMask = 0;
  // The colour table as RGBQUAD values (blue in the low byte), at most 256 entries; entries
  // of a core header get a 0 fourth byte. Empty for DeviceFormat. Pixels of a damaged file
  // may hold indices beyond the table: users must check (the RLE expansion makes them 0).
  std::vector<uint32_t> Palette;
  size_t Stride = 0;  // bytes per row, a multiple of 4
  // Height * Stride bytes, rows top-down; bytes beyond the end of a short file are 0.
  TPixelBytes Pixels;
};

TDecodedBmp DecodeBmp(const uint8_t* Data, size_t Size);
// Opens FileName read-only and decodes it (see TBmpFileReader for what it opens and how).
TDecodedBmp ReadBmpFile(const std::string& FileName);

// What the headers of a BMP say, read and checked before any pixel memory is taken.
struct TBmpHeaders {
  TDecodedBmp Image;         // as DecodeBmp gives it, without its pixels (Pixels is empty)
  int FileBitCount = 0;      // as stored: 4 or 8 for RLE data
  uint32_t Compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
  bool TopDown = false;      // rows stored top row first
  uint64_t PixelOffset = 0;  // where the pixel data starts
  uint64_t FileStride = 0;   // bytes of one stored row of uncompressed data
  uint64_t Announced = 0;    // bytes of pixel data the headers announce
  // Of those, the bytes the file holds; a stream counts as holding them all (it is read as
  // far as it goes).
  uint64_t Present = 0;
  // Uncompressed pixel data shorter than the headers announce. RLE data has no length its
  // picture could be held against: a few bytes may rightly make a large picture.
  bool Truncated() const { return !Image.DeviceFormat && Present < Announced; }
};

// A file opened for reading by OpenForReading.
struct TReadableFile {
  int Fd = -1;           // owned by the caller
  bool Regular = false;  // a regular file (else a stream: FIFO, pipe, character device)
  uint64_t Size = 0;     // of a regular file
};

// Opens FileName read-only without waiting: a FIFO without a writer opens at once (and then
// reads as empty, never blocking), where a plain open would wait for a writer for ever. A
// stream then reads with waits like any other (a FIFO whose writer holds it open waits for
// its data). A directory is refused with EISDIR. Returns 0, or the system's error number
// (File.Fd stays -1).
int OpenForReading(const std::string& FileName, TReadableFile& File);

// Row Row (0 = top) of the image a reader fills: Image.Stride bytes.
using TBmpRowTarget = std::function<uint8_t*(int Row)>;

// A BMP file opened and its headers read; the pixels follow on request, straight into the
// caller's rows, so a caller can check the headers (size, truncation) before it allocates
// anything. Opening never waits: a FIFO without a writer fails at once (EReadError, as an
// empty file). A regular file is read where the headers point; anything else that can be
// opened for reading (a FIFO, a character device) is a stream, read in order and never
// further than the headers announce. A directory is refused with EFOpenError.
class TBmpFileReader {
 public:
  explicit TBmpFileReader(const std::string& FileName);
  // A stream the caller has begun: Head holds the bytes already read from it (at most the
  // first 64 KiB), Fd the descriptor, which the reader owns from now on (closed even when
  // the headers are refused).
  TBmpFileReader(int Fd, std::vector<uint8_t> Head);
  ~TBmpFileReader();
  TBmpFileReader(const TBmpFileReader&) = delete;
  TBmpFileReader& operator=(const TBmpFileReader&) = delete;

  const TBmpHeaders& Headers() const { return FHeaders; }
  // Reads the pixel data into the rows, once. Uncompressed data: each stored row in turn, as
  // far as the data goes (a row it does not reach is not touched, one it reaches part-way
  // gets what there is and 0 after it). RLE data: 32-bit B, G, R, 0 pixels where the data puts them; the
  // other pixels are not touched. RowRead, if given, hears of each uncompressed row once its
  // bytes are in (before the next row is asked for), so that one buffer can serve every row.
  void ReadRows(const TBmpRowTarget& RowAt, const std::function<void(int Row)>& RowRead = {});

 private:
  struct TState;
  std::unique_ptr<TState> FState;
  TBmpHeaders FHeaders;
};

// Premultiplies 32-bit B, G, R, A pixels by their alpha: each colour byte c becomes
// (c * a + 127) div 255, the alpha byte stays.
void PremultiplyBgra32(uint8_t* Pixels, size_t PixelCount);
// The same one pixel at a time, without vector instructions; PremultiplyBgra32 falls back
// on it where SSE2 is missing and for the last pixels of a row.
void PremultiplyBgra32Portable(uint8_t* Pixels, size_t PixelCount);

// A standard BMP of the image's depth: 14-byte file header, 40-byte info header (three
// masks after it for BitFields; a 108-byte header holding all four masks when BitFields
// has an alpha mask), the colour table, bottom-up rows padded to 4 bytes.
// The alpha byte of 32-bit pixels is kept. DecodeBmp reads the result back byte for byte
// (a DeviceFormat image comes back as a plain 32-bit one).
// The encoder refuses (EInvalidGraphic) what the decoder would: a side beyond MaxBmpSide or
// more than MaxBmpPixels pixels.
std::vector<uint8_t> EncodeBmp(const TDecodedBmp& Image);
void WriteBmpFile(const std::string& FileName, const TDecodedBmp& Image);

// Why no BMP of Width x Height can be written, as a sentence for the user ("65537 x 1 is
// wider than the 65536 pixels a BMP of this tool may have"), or "" when it can.
std::string BmpSizeRefusal(int64_t Width, int64_t Height);

// The same file in pieces, for images whose pixels are not in one TDecodedBmp: Layout gives
// the size, depth, masks and colour table (its Pixels and Stride are not used), RowAt(Row)
// the bytes of row Row (0 = top; the file's row length is read from it). Put receives the
// headers and colour table in one piece, then one piece per row, bottom row first; nothing
// holds the whole file.
using TBmpRowSource = std::function<const uint8_t*(int Row)>;
using TBmpByteSink = std::function<void(const uint8_t* Data, size_t Count)>;
void WriteBmp(const TDecodedBmp& Layout, const TBmpRowSource& RowAt, const TBmpByteSink& Put);
// WriteBmp into FileName (created or truncated once the headers are known to be writable).
void WriteBmpFile(const std::string& FileName, const TDecodedBmp& Layout, const TBmpRowSource& RowAt);

}  // namespace vcl
