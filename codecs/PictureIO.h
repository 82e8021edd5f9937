// Picture files read into and written from a 32-bit bitmap, one road for the command-line
// tool, the preview program and the Python module: BMP through the platform's reader
// straight into the bitmap, the other formats through their codecs, pixels premultiplied in
// memory and straight in the file. Messages name the cause, not the path: each caller shows
// the path in its own words.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ImageCodec.h"
#include "ImageFormat.h"
#include "InputStream.h"

namespace pix32 {
class TBitmap32;
}
namespace pix32out {
class TOutputFile;
}

namespace pix32tool {

// Why a picture could not be loaded; Kind lets a caller add the option that would read it.
enum TLoadFailure : uint8_t {
  lfSystem,     // opening or reading failed; Errno says why
  lfCeiling,    // past TLoadOptions::MaxInputSize
  lfEmpty,      // nothing to read
  lfFormat,     // no supported format
  lfCorrupt,    // damaged data (TLoadOptions::AllowCorrupt reads it)
  lfTruncated,  // the file ends early (TLoadOptions::AllowTruncated reads it)
  lfOther
};

class ELoadError : public EImageError {
 public:
  ELoadError(TLoadFailure Kind, const std::string& Cause, int Errno = 0)
      : EImageError(Cause), Kind(Kind), Errno(Errno) {}
  TLoadFailure Kind;
  int Errno;
};

struct TLoadOptions {
  uint64_t MaxInputSize = DefaultMaxInputSize;
  bool AllowCorrupt = false;
  bool AllowTruncated = false;
  // A file whose first bytes match no format is read as its extension says, so that its
  // codec names what is wrong; else it is refused as no picture.
  bool FormatByName = true;
  // The picture turned upright by its EXIF orientation (Orient.h); else as stored.
  bool Upright = false;
  // The pixels converted to sRGB by the file's ICC profile; else left as stored, the
  // profile given back in TLoadedInfo::Icc to go with them.
  bool ToSrgb = false;
  // Shrink-on-load for JPEG: given the upright picture's full sides, the target size the
  // picture is to be reduced to; the picture is then decoded at the smallest DCT scale that
  // still reaches it on both axes (JpegShrinkEighths). None: the full decode.
  std::function<std::pair<int64_t, int64_t>(int64_t Width, int64_t Height)> ShrinkTarget;
  // PNG and WebP: asked with the stored sides once they are known; true leaves the pixels
  // straight (TLoadedInfo::Straight), for a caller that copies them as they are.
  std::function<bool(int64_t Width, int64_t Height)> StraightFor;
};

// What LoadPicture found besides the pixels.
struct TLoadedInfo {
  TImageFormat Format = ifBmp;
  // The EXIF orientation the file records (1 when none); the pixels are upright when
  // TLoadOptions::Upright was set.
  int Orientation = 1;
  // The pixels are straight, not premultiplied (TLoadOptions::StraightFor).
  bool Straight = false;
  // The upright picture's full sides, before any shrink-on-load.
  int64_t FullWidth = 0, FullHeight = 0;
  // The file's EXIF block and XMP packet, and its ICC profile when the pixels were left as
  // stored (TLoadOptions::ToSrgb off); Meta.Exif still records the stored orientation.
  TMetadata Meta;
  // The channels the file stores (ImageCodec.h); BMP: a colour table at 8 bits or fewer,
  // colour at 16 and 24 bits (alpha with an alpha mask), colour and alpha at 32.
  TChannels Channels;
};

// Takes a warning's words, without the path (damage read past, rows missing).
using TWarn = std::function<void(const std::string&)>;

// Loads Path ("-" is standard input) into Target as premultiplied pixels and returns its
// format. Nothing waits on opening: a FIFO that no program writes to reads as empty.
// Streams are read no further than the picture's headers say it goes, a regular file no
// further than its size. Throws ELoadError; Target is left sized or empty on a failure.
TLoadedInfo LoadPicture(const std::string& Path, pix32::TBitmap32& Target, const TLoadOptions& Options,
                        const TWarn& Warn = {});

// Sizes Bitmap, or throws std::bad_alloc: the platform's surface reports its failures in its
// own words, or leaves the bitmap empty.
void SetSizeOrThrow(pix32::TBitmap32& Bitmap, int Width, int Height);
// "memory ran out for its 20000 x 10000 pixels (763 MiB)", Whose naming whose pixels.
std::string MemoryRanOut(const std::string& Whose, int64_t Width, int64_t Height);

struct TSaveOptions {
  int Quality = 90;       // JPEG and lossy WebP, 1 to 100
  bool Lossless = false;  // WebP
  // BMP with straight alpha, as the other formats are; else the premultiplied pixels as
  // they are in memory.
  bool BmpStraight = true;
  std::vector<TPngText> Texts;  // PNG
  // Written into PNG, JPEG and WebP: the profile the pixels are in (none for sRGB), EXIF, XMP.
  TMetadata Meta;
  // The channels a PNG or JPEG is written with (KeptChannels); the other formats ignore it.
  TChannelPlan Channels;
};

// The channels to write Picture in Format so that it keeps the stored channels of its
// source where the format has their form: a grey source stays grey in PNG and JPEG while
// every pixel of Picture is still grey (an ICC conversion may have coloured them), and a
// palette source stays indexed in PNG with at most its number of entries. Anything else is
// colour (which a PNG writes without alpha when the picture is opaque).
TChannelPlan KeptChannels(const TChannels& Source, TImageFormat Format, const TPictureView& Picture);

// Picture (premultiplied) in Format into Sink.
void EncodePicture(const TPictureView& Picture, TImageFormat Format, const TSaveOptions& Options, TByteSink& Sink);
// The same into File, which is then committed: it appears whole or not at all. Throws
// EImageError for the encoders' failures and pix32out::TOutputError for the file's.
void SavePicture(pix32out::TOutputFile& File, const TPictureView& Picture, TImageFormat Format,
                 const TSaveOptions& Options);
// A bitmap's pixels as a picture to encode.
TPictureView ViewOf(const pix32::TBitmap32& Bitmap);

// The encoders' bytes into an output file.
class TOutputSink : public TByteSink {
 public:
  explicit TOutputSink(pix32out::TOutputFile& File) : FFile(File) {}
  void Write(const void* Data, size_t Size) override;

 private:
  pix32out::TOutputFile& FFile;
};

// Bytes to a file descriptor (standard output), 64 KiB at a time; a failed write throws
// EImageError with the system's words. Flush sends what is held.
class TFdSink : public TByteSink {
 public:
  explicit TFdSink(int Fd);
  void Write(const void* Data, size_t Size) override;
  void Flush();

 private:
  void WriteOut(const uint8_t* P, size_t Size);
  static constexpr size_t Capacity = 1 << 16;
  int FFd;
  std::vector<uint8_t> FBuffer;
};

}  // namespace pix32tool
