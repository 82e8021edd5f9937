/*
 * Loads a picture from a path or standard input into a bitmap, and encodes a picture into a sink.
 * LoadPicture chooses the route: a BMP goes through LoadBmp, which fills the target from a reader,
 * while other formats are held in memory whole, passed to Decode and then turned upright if asked.
 * Failures the loader recognises become ELoadError with a kind, and damage the options tolerate
 * becomes a warning. On the way out, SavePicture wraps the output file in a sink, EncodePicture
 * picks the encoder, and the commit comes last, so an exception while encoding leaves the file
 * uncommitted.
 */
#include "PictureIO.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "JpegScale.h"
#include "MoreCodecs.h"
#include "Orient.h"
#include "OutputFile.h"
#include "Pix32_Bitmap.h"
#include "ResizeWrapper.h"
#include "graphics/BmpCodec.h"
#include "graphics/Graphics.h"
#include "graphics/SysUtils.h"

namespace pix32tool {

// Gives callers one failure to catch: both an exception from SetSize and a bitmap that did not
// take the size asked for become bad_alloc.
void SetSizeOrThrow(pix32::TBitmap32& Bitmap, int Width, int Height) {
  try {
    Bitmap.SetSize(Width, Height);
  } catch (const vcl::Exception&) {
    throw std::bad_alloc();
  }
  if (Bitmap.Width() != Width || Bitmap.Height() != Height) throw std::bad_alloc();
}

std::string MemoryRanOut(const std::string& Whose, int64_t Width, int64_t Height) {
  return "memory ran out for " + Whose + " " + std::to_string(Width) + " x " + std::to_string(Height) + " pixels (" +
         std::to_string((uint64_t(Width) * uint64_t(Height) * 4 + (1u << 20) - 1) >> 20) + " MiB)";
}

namespace {

// The platform's errors in words, its own text kept as the cause.
std::string PlatformCause(const vcl::Exception& E) {
  // The class is told by its name; an exception of another class passes on its text alone.
  const std::string Class = E.ClassName(), Text = E.what();
  if (Class == "EInvalidGraphic") return "the file is not a valid bitmap (" + Text + ")";
  if (Class == "EReadError") return "the file ends inside its headers (" + Text + ")";
  if (Class == "EOutOfMemory") return "out of memory (" + Text + ")";
  return Text;
}

// Closes its descriptor on any way out of the scope, exceptions included. -1 means it holds none,
// which is how LoadPicture hands a descriptor on.
struct TFd {
  int Fd = -1;
  ~TFd() {
    if (Fd >= 0) close(Fd);
  }
};

// A regular file's bytes, no more than its size when it was opened, nor than the input may
// take.
std::vector<uint8_t> ReadRegularFile(const vcl::TReadableFile& File, uint64_t MaxInputSize) {
  // Checked before the allocation, so an oversized file costs no memory.
  if (File.Size > MaxInputSize) throw ELoadError(lfCeiling, InputCeilingRefusal(MaxInputSize));
  std::vector<uint8_t> Bytes;
  try {
    Bytes.resize(size_t(File.Size));
  } catch (const std::bad_alloc&) {
    throw ELoadError(lfOther, "memory ran out for its " + std::to_string(File.Size) + " bytes");
  }
  size_t Done = 0;
  while (Done < Bytes.size()) {
    // pread takes its own offset, so the descriptor's position neither matters nor moves. A short
    // read just goes round again for the rest, and bytes added to the file since it was opened are
    // not read.
    const ssize_t N = pread(File.Fd, Bytes.data() + Done, Bytes.size() - Done, off_t(Done));
    if (N == 0) break;  // the file shrank meanwhile
    if (N < 0) {
      if (errno == EINTR) continue;
      throw ELoadError(lfSystem, std::strerror(errno), errno);
    }
    Done += size_t(N);
  }
  // Drops the zeroed tail when the file ended early; a file cut to nothing is then refused as
  // empty by LoadPicture.
  Bytes.resize(Done);
  return Bytes;
}

// A regular file beginning with a BMP signature: read straight into the target, not into
// memory first.
bool IsBmpFile(int Fd) {
  // Read at offset 0 without moving the file's position. A file of fewer than 2 bytes is not taken
  // for a BMP.
  char Signature[2] = {};
  return pread(Fd, Signature, 2, 0) == 2 && Signature[0] == 'B' && Signature[1] == 'M';
}

// The channels of a BMP by its headers: RLE data is indexed too.
TChannels BmpChannels(const vcl::TBmpHeaders& H) {
  // For the two RLE compressions the depth stored in the file decides, not that of the image
  // description, so such a file with a palette of 256 colours is reported as ckPalette with 256
  // entries.
  const int Bits = H.Compression == 1 || H.Compression == 2 ? H.FileBitCount : H.Image.BitCount;
  if (Bits <= 8 && !H.Image.Palette.empty()) return {ckPalette, int(H.Image.Palette.size()), false};
  if (Bits == 32 || H.Image.AlphaMask != 0) return {ckColourAlpha};
  return {ckColour};
}

// A BMP into Target, held once: the headers are read first, so that uncompressed pixel data
// shorter than they announce is refused (or read as far as it goes) before the picture is
// allocated, and the rows go from the file into Target. Open makes the reader (which reads
// the headers).
TLoadedInfo LoadBmp(const TLoadOptions& O, const std::function<std::unique_ptr<vcl::TBmpFileReader>()>& Open,
                    pix32::TBitmap32& Target, const TWarn& Warn) {
  try {
    const std::unique_ptr<vcl::TBmpFileReader> Reader = Open();
    const vcl::TBmpHeaders& H = Reader->Headers();
    // Orientation is fixed at 1, so a BMP needs no turning and LoadPicture returns this result
    // directly.
    TLoadedInfo Info{ifBmp, 1, false, H.Image.Width, H.Image.Height, {}, BmpChannels(H)};
    if (H.Truncated()) {
      const std::string Bytes = "its headers announce " + std::to_string(H.Announced) + " bytes of pixels for " +
                                std::to_string(H.Image.Width) + " x " + std::to_string(H.Image.Height) +
                                ", the file holds " + std::to_string(H.Present);
      if (!O.AllowTruncated) throw ELoadError(lfTruncated, Bytes);
      if (Warn) Warn(Bytes + "; the missing pixels are left 0");
    }
    try {
      SetSizeOrThrow(Target, H.Image.Width, H.Image.Height);
    } catch (const std::bad_alloc&) {
      throw ELoadError(lfOther, MemoryRanOut("its", H.Image.Width, H.Image.Height));
    }
    LoadResizeSource(*Reader, &Target);
    return Info;
  } catch (const vcl::Exception& E) {
    throw ELoadError(lfOther, PlatformCause(E));
  }
}

// Target turned upright under Orientation, through a second picture: the turn moves every
// pixel, and a quarter turn changes the row length.
void TurnUpright(pix32::TBitmap32& Target, int Orientation) {
  if (Orientation == 1) return;
  const bool Swap = OrientationSwapsSides(Orientation);
  // The sides after the turn: a stored 4000 x 3000 picture becomes 3000 x 4000 under a quarter
  // turn.
  const int W = Swap ? Target.Height() : Target.Width(), H = Swap ? Target.Width() : Target.Height();
  pix32::TBitmap32 Turned;
  try {
    SetSizeOrThrow(Turned, W, H);
  } catch (const std::bad_alloc&) {
    throw ELoadError(lfOther, MemoryRanOut("the upright", W, H));
  }
  OrientPicture(ViewOf(Target), Orientation, reinterpret_cast<uint32_t*>(Turned.Bits()), W);
  // Target is resized only now, once its old pixels have been read into Turned. Until the function
  // returns both pictures are in memory. The copy takes the rows as W pixels each with no padding.
  SetSizeOrThrow(Target, W, H);
  std::memcpy(Target.Bits(), Turned.Bits(), size_t(W) * size_t(H) * 4);
}

// Returns the orientation the file records and the profile left unapplied.
TLoadedInfo Decode(TImageFormat Format, const std::vector<uint8_t>& Bytes, const TLoadOptions& O,
                   pix32::TBitmap32& Target, const TWarn& Warn) {
  int Width = 0, Height = 0;  // once the headers are read
  TDecodeLimits Limits;
  // Called back by the decoder once it knows the size, so Target is allocated for what the headers
  // say. The answer of StraightFor is kept in Limits, from which the returned info takes its
  // straight flag.
  const auto Allocate = [&](int W, int H) {
    Width = W, Height = H;
    SetSizeOrThrow(Target, W, H);
    if (O.StraightFor && (Format == ifPng || Format == ifWebp)) Limits.Straight = O.StraightFor(W, H);
    return reinterpret_cast<uint32_t*>(Target.Bits());
  };
  Limits.AllowCorrupt = O.AllowCorrupt;
  Limits.ToSrgb = O.ToSrgb;
  int64_t FullWidth = 0, FullHeight = 0;
  if (Format == ifJpeg && O.ShrinkTarget)
    Limits.JpegEighths = [&](int W, int H, int Orientation) {
      const bool Swap = O.Upright && OrientationSwapsSides(Orientation);
      FullWidth = Swap ? H : W, FullHeight = Swap ? W : H;
      const auto [TW, TH] = O.ShrinkTarget(FullWidth, FullHeight);
      // The target in the stored picture's frame.
      return Swap ? JpegShrinkEighths(W, H, TH, TW) : JpegShrinkEighths(W, H, TW, TH);
    };
  TDecoded D;
  try {
    switch (Format) {
      case ifPng: D = DecodePng(Bytes.data(), Bytes.size(), Allocate, Limits); break;
      case ifJpeg: D = DecodeJpeg(Bytes.data(), Bytes.size(), Allocate, Limits); break;
      case ifWebp: D = DecodeWebp(Bytes.data(), Bytes.size(), Allocate, Limits); break;
      case ifGif: D = DecodeGif(Bytes.data(), Bytes.size(), Allocate); break;
      case ifTiff: D = DecodeTiff(Bytes.data(), Bytes.size(), Allocate, Limits); break;
      // Not reached from LoadPicture, which sends a BMP to LoadBmp.
      case ifBmp: break;
    }
    if (Format == ifPng) D.MoreFrames = PngHasMoreFrames(Bytes.data(), Bytes.size());
  } catch (const ECorruptImage& E) {
    throw ELoadError(lfCorrupt, E.what());
  } catch (const ELoadError&) {
    // Already carries its kind, so it goes on unchanged instead of becoming lfOther.
    throw;
  } catch (const EImageError& E) {
    throw ELoadError(lfOther, E.what());
  } catch (const std::bad_alloc&) {
    // Width is still 0 if memory ran out before Allocate was called; there is then no picture size
    // to name.
    throw ELoadError(lfOther, Width > 0 ? MemoryRanOut("its", Width, Height) : "memory ran out for its decoder");
  }
  if (!D.Damage.empty() && Warn) Warn(D.Damage + "; read as its library repairs it");
  if (D.Truncated()) {
    const std::string Rows =
        "the file ends after " + std::to_string(D.RowsRead) + " of its " + std::to_string(D.Height) + " rows";
    if (!O.AllowTruncated) throw ELoadError(lfTruncated, Rows);
    if (Warn) Warn(Rows + "; the missing rows are left blank");
  }
  if (D.MoreFrames && Warn) Warn("it holds more than one frame or page; only the first is read");
  if (!D.ProfileIgnored.empty() && Warn) Warn(D.ProfileIgnored + "; its colours are left as stored");
  const bool Swap = O.Upright && OrientationSwapsSides(D.Orientation);
  // Zero means the JPEG callback did not run, so nothing was shrunk and the decoded size is the
  // full one. Swapping the sides here keeps the reported size that of the upright picture.
  if (FullWidth == 0) FullWidth = Swap ? D.Height : D.Width, FullHeight = Swap ? D.Width : D.Height;
  TLoadedInfo Info{Format,    D.Orientation, Limits.Straight,
                   FullWidth, FullHeight,    {std::move(D.Exif), std::move(D.Xmp), {}},
                   D.Channels};
  // The profile is handed on only when the colours were not to be converted; after a conversion to
  // sRGB it would no longer describe them.
  if (!O.ToSrgb) Info.Meta.Icc = std::move(D.Icc);
  return Info;
}

}  // namespace

TLoadedInfo LoadPicture(const std::string& Path, pix32::TBitmap32& Target, const TLoadOptions& O, const TWarn& Warn) {
  vcl::TReadableFile File;
  if (Path == "-") {
    // A duplicate, so that closing it below leaves standard input itself open.
    File.Fd = dup(STDIN_FILENO);
    if (File.Fd < 0) throw ELoadError(lfSystem, std::strerror(errno), errno);
  } else if (const int Error = vcl::OpenForReading(Path, File); Error != 0) {
    throw ELoadError(lfSystem, std::strerror(Error), Error);
  }
  // Owns the descriptor from here on, so the throws and returns below need not close it.
  TFd In{File.Fd};
  std::vector<uint8_t> Bytes;
  std::optional<TImageFormat> Format;
  const auto FromPath = [&] { return std::make_unique<vcl::TBmpFileReader>(Path); };
  // Standard input takes the stream route even when redirected from a regular file: the helpers
  // for regular files read from offset 0, whatever the stream's current position.
  if (File.Regular && Path != "-") {
    if (IsBmpFile(In.Fd)) {
      return LoadBmp(O, FromPath, Target, Warn);
    }
    Bytes = ReadRegularFile(File, O.MaxInputSize);
    if (Bytes.empty()) throw ELoadError(lfEmpty, "the file is empty");
    Format = FormatFromContent(Bytes.data(), Bytes.size());
    // The name is a fallback: it counts only when the content is not recognised and the option
    // allows it.
    if (!Format && O.FormatByName) Format = FormatFromExtension(Path);
  } else {
    try {
      TStreamPicture Stream = ReadStreamPicture(In.Fd, O.MaxInputSize);
      Format = Stream.Format;
      Bytes = std::move(Stream.Bytes);
    } catch (const EImageError& E) {
      // The ceiling refusal is recognised by its text, so the message thrown for it must stay
      // equal to what InputCeilingRefusal returns.
      throw ELoadError(E.what() == InputCeilingRefusal(O.MaxInputSize) ? lfCeiling : lfOther, E.what());
    }
    if (Bytes.empty())
      throw ELoadError(lfEmpty, "there is nothing to read (an empty stream, or a FIFO that no program writes to)");
    if (Format == ifBmp) {
      // Leaves -1 in In, so that the descriptor is not closed a second time by its destructor.
      const int Fd = std::exchange(In.Fd, -1);  // the reader takes it over
      // The lambda moves Bytes away, so it can be called only once, as LoadBmp does.
      return LoadBmp(
          O, [&] { return std::make_unique<vcl::TBmpFileReader>(Fd, std::move(Bytes)); }, Target, Warn);
    }
  }
  if (!Format)
    throw ELoadError(lfFormat, std::string("not a picture in a supported format (") + ReadableFormats() + ")");
  if (*Format == ifBmp)  // by its name only: the reader gives the cause
    return LoadBmp(O, FromPath, Target, Warn);
  TLoadedInfo Info = Decode(*Format, Bytes, O, Target, Warn);
  // Info needs no change after the turn: Decode already gave its sides in the upright frame.
  if (O.Upright) TurnUpright(Target, Info.Orientation);
  return Info;
}

// --- writing

void TOutputSink::Write(const void* Data, size_t Size) { FFile.Write(Data, Size); }

TFdSink::TFdSink(int Fd) : FFd(Fd) { FBuffer.reserve(Capacity); }

// Gathers small pieces and keeps their order. What fits stays in the buffer until a later Flush,
// so bytes may still be waiting when this returns.
void TFdSink::Write(const void* Data, size_t Size) {
  const auto* P = static_cast<const uint8_t*>(Data);
  // Flushed before the new piece is added, so the buffer does not outgrow its reserved Capacity:
  // with 10 bytes of room left, a piece of 20 first empties it.
  if (FBuffer.size() + Size > Capacity) Flush();
  // The buffer is empty here, since a piece this large has flushed any bytes before it; writing it
  // directly keeps the order and saves a copy.
  if (Size >= Capacity) {
    WriteOut(P, Size);
    return;
  }
  FBuffer.insert(FBuffer.end(), P, P + Size);
}

void TFdSink::Flush() {
  WriteOut(FBuffer.data(), FBuffer.size());
  // Reached only if the write succeeded; after an exception the bytes are still in the buffer,
  // though part of them may be out already.
  FBuffer.clear();
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped until none are
// left.
void TFdSink::WriteOut(const uint8_t* P, size_t Size) {
  while (Size > 0) {
    const ssize_t N = write(FFd, P, Size);
    if (N < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno and would loop for ever, so it is reported as an input/output
    // error.
    if (N <= 0) throw EImageError(std::strerror(N < 0 ? errno : EIO));
    P += N;
    Size -= size_t(N);
  }
}

// The view only points at the bitmap's pixels: it must not be used after the bitmap is resized or
// destroyed. The row step equals the width, in pixels.
TPictureView ViewOf(const pix32::TBitmap32& Bitmap) {
  return {reinterpret_cast<const uint32_t*>(Bitmap.Bits()), Bitmap.Width(), Bitmap.Height(), Bitmap.Width(), false};
}

void EncodePicture(const TPictureView& Picture, TImageFormat Format, const TSaveOptions& O, TByteSink& Sink) {
  switch (Format) {
    case ifPng: EncodePng(Picture, Sink, O.Texts, O.Meta, O.Channels); break;
    case ifJpeg: EncodeJpeg(Picture, O.Quality, Sink, O.Meta, O.Channels); break;
    case ifWebp: EncodeWebp(Picture, O.Quality, O.Lossless, Sink, O.Meta); break;
    case ifGif:
    case ifTiff: throw EImageError(ReadOnlyRefusal(Format));
    case ifBmp: {
      // The rows go out as they are encoded, from the picture itself.
      std::vector<uint32_t> Straight(O.BmpStraight ? size_t(Picture.Width) : 0);
      // Carries only the size and depth; the pixels come from the row callback.
      vcl::TDecodedBmp Layout;
      Layout.Width = Picture.Width;
      Layout.Height = Picture.Height;
      Layout.BitCount = 32;
      try {
        vcl::WriteBmp(
            Layout,
            [&](int Row) {
              if (!O.BmpStraight) return reinterpret_cast<const uint8_t*>(Picture.Row(Row));
              // One row buffer serves the whole picture, so a returned pointer holds its row only
              // until the next one is asked for.
              UnpremultiplyRow(Picture.Row(Row), Straight.data(), Straight.size());
              return reinterpret_cast<const uint8_t*>(Straight.data());
            },
            [&](const uint8_t* Data, size_t Count) { Sink.Write(Data, Count); });
      } catch (const vcl::Exception& E) {
        // Callers then meet one error type, whichever format they encode.
        throw EImageError(E.what());
      }
      break;
    }
  }
}

// Chooses how to keep the source's kind of channels in the new file; an empty plan asks for
// nothing special. A source with a palette of 16 entries gives cfPalette with 16 for PNG, but the
// empty plan for JPEG.
TChannelPlan KeptChannels(const TChannels& Source, TImageFormat Format, const TPictureView& Picture) {
  const bool Grey = Source.Kind == ckGrey || Source.Kind == ckGreyAlpha;
  if (Format == ifPng && Source.Kind == ckPalette) return {cfPalette, Source.Entries};
  // The pixels are scanned last, and only for a grey source: the picture may have gained colour
  // since it was loaded, and grey output would lose it.
  if ((Format == ifPng || Format == ifJpeg) && Grey && IsGrey(Picture)) return {cfGrey};
  return {};
}

void SavePicture(pix32out::TOutputFile& File, const TPictureView& Picture, TImageFormat Format,
                 const TSaveOptions& Options) {
  TOutputSink Sink(File);
  EncodePicture(Picture, Format, Options, Sink);
  // Reached only when the encoder has returned normally. Commit may be called once, so File cannot
  // take another picture afterwards.
  File.Commit();
}

}  // namespace pix32tool
