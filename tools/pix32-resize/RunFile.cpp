#include "RunFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Geometry.h"
#include "ImageCodec.h"
#include "ImageFormat.h"
#include "InputStream.h"
#include "OutputFile.h"
#include "Pix32_Bitmap.h"
#include "Pix32_Resamplers.h"
#include "ResamplerOptions.h"
#include "ResizeWrapper.h"
#include "graphics/BmpCodec.h"
#include "graphics/Graphics.h"
#include "graphics/SysUtils.h"

namespace pix32tool {

namespace {

std::string Quote(const std::string& Path) { return "'" + (Path == "-" ? std::string("standard input") : Path) + "'"; }

// Why a picture of Width x Height could not be held: "memory ran out for its 20000 x 10000
// pixels (763 MiB)", What naming whose pixels.
std::string MemoryRanOut(const std::string& What, int64_t Width, int64_t Height) {
  return "memory ran out for " + What + " " + std::to_string(Width) + " x " + std::to_string(Height) + " pixels (" +
         std::to_string((uint64_t(Width) * uint64_t(Height) * 4 + (1u << 20) - 1) >> 20) + " MiB)";
}

// Sizes Bitmap, or throws std::bad_alloc: the platform's surface reports its failures in its
// own words, or leaves the bitmap empty.
void SetSizeOrThrow(pix32::TBitmap32& Bitmap, int Width, int Height) {
  try {
    Bitmap.SetSize(Width, Height);
  } catch (const vcl::Exception&) {
    throw std::bad_alloc();
  }
  if (Bitmap.Width() != Width || Bitmap.Height() != Height) throw std::bad_alloc();
}

// The platform's errors in words, its own text kept as the cause.
std::string PlatformCause(const vcl::Exception& E) {
  const std::string Class = E.ClassName(), Text = E.what();
  if (Class == "EInvalidGraphic") return "the file is not a valid bitmap (" + Text + ")";
  if (Class == "EReadError") return "the file ends inside its headers (" + Text + ")";
  if (Class == "EOutOfMemory") return "out of memory (" + Text + ")";
  return Text;
}

// A regular file's bytes, no more than its size when it was opened, nor than the input may
// take.
std::vector<uint8_t> ReadRegularFile(const TOptions& O, const vcl::TReadableFile& File, const std::string& Input) {
  if (File.Size > O.MaxInputSize)
    throw TFileError{"cannot read " + Quote(Input) + ": " + InputCeilingRefusal(O.MaxInputSize) +
                     " (--max-input-size)"};
  std::vector<uint8_t> Bytes;
  try {
    Bytes.resize(size_t(File.Size));
  } catch (const std::bad_alloc&) {
    throw TFileError{"cannot read " + Quote(Input) + ": memory ran out for its " + std::to_string(File.Size) + " bytes"};
  }
  size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t N = pread(File.Fd, Bytes.data() + Done, Bytes.size() - Done, off_t(Done));
    if (N == 0) break;  // the file shrank meanwhile
    if (N < 0) {
      if (errno == EINTR) continue;
      throw TFileError{"cannot read " + Quote(Input) + ": " + std::strerror(errno)};
    }
    Done += size_t(N);
  }
  Bytes.resize(Done);
  return Bytes;
}

struct TFd {
  int Fd = -1;
  ~TFd() {
    if (Fd >= 0) close(Fd);
  }
};

// A regular file beginning with a BMP signature: read straight into the source, not into
// memory first.
bool IsBmpFile(int Fd) {
  char Signature[2] = {};
  return pread(Fd, Signature, 2, 0) == 2 && Signature[0] == 'B' && Signature[1] == 'M';
}

// A BMP into Src, held once: the headers are read first, so that uncompressed pixel data
// shorter than they announce is refused (or, with --allow-truncated, read as far as it goes)
// before the picture is allocated, and the rows go from the file into Src. Open makes the
// reader (which reads the headers).
void LoadBmp(const TOptions& O, const std::string& Input, const std::function<std::unique_ptr<vcl::TBmpFileReader>()>& Open,
             pix32::TBitmap32& Src, const std::function<void(const std::string&)>& Warn) {
  try {
    const std::unique_ptr<vcl::TBmpFileReader> Reader = Open();
    const vcl::TBmpHeaders& H = Reader->Headers();
    if (H.Truncated()) {
      const std::string Bytes = "its headers announce " + std::to_string(H.Announced) + " bytes of pixels for " +
                                std::to_string(H.Image.Width) + " x " + std::to_string(H.Image.Height) +
                                ", the file holds " + std::to_string(H.Present);
      if (!O.AllowTruncated)
        throw TFileError{"cannot read " + Quote(Input) + ": " + Bytes + " (--allow-truncated reads it as far as it goes)"};
      Warn("warning: " + Quote(Input) + ": " + Bytes + "; the missing pixels are left 0");
    }
    try {
      SetSizeOrThrow(Src, H.Image.Width, H.Image.Height);
    } catch (const std::bad_alloc&) {
      throw TFileError{"cannot read " + Quote(Input) + ": " + MemoryRanOut("its", H.Image.Width, H.Image.Height)};
    }
    LoadResizeSource(*Reader, &Src);
  } catch (const vcl::Exception& E) {
    throw TFileError{"cannot read " + Quote(Input) + ": " + PlatformCause(E)};
  }
}

// Loads Input into Src as premultiplied pixels; returns the picture's format. Nothing waits
// on opening: a FIFO that no program writes to reads as empty. Standard input, FIFOs and
// devices are read as streams, no further than the picture's headers say it goes; a
// regular file no further than its size.
TImageFormat Load(const TOptions& O, const std::string& Input, pix32::TBitmap32& Src,
                  const std::function<void(const std::string&)>& Warn) {
  vcl::TReadableFile File;
  if (Input == "-") {
    File.Fd = dup(STDIN_FILENO);
    if (File.Fd < 0) throw TFileError{"cannot read standard input: " + std::string(std::strerror(errno))};
  } else if (const int Error = vcl::OpenForReading(Input, File); Error != 0) {
    throw TFileError{"cannot read " + Quote(Input) + ": " + std::strerror(Error)};
  }
  TFd In{File.Fd};
  std::vector<uint8_t> Bytes;
  std::optional<TImageFormat> Format;
  if (File.Regular && Input != "-") {
    if (IsBmpFile(In.Fd)) {
      LoadBmp(O, Input, [&] { return std::make_unique<vcl::TBmpFileReader>(Input); }, Src, Warn);
      return ifBmp;
    }
    Bytes = ReadRegularFile(O, File, Input);
    Format = FormatFromContent(Bytes.data(), Bytes.size());
    if (!Format) Format = FormatFromExtension(Input);
  } else {
    try {
      TStreamPicture Stream = ReadStreamPicture(In.Fd, O.MaxInputSize);
      Format = Stream.Format;
      Bytes = std::move(Stream.Bytes);
    } catch (const EImageError& E) {
      const bool Ceiling = E.what() == InputCeilingRefusal(O.MaxInputSize);
      throw TFileError{"cannot read " + Quote(Input) + ": " + E.what() + (Ceiling ? " (--max-input-size)" : "")};
    }
    if (Bytes.empty())
      throw TFileError{"cannot read " + Quote(Input) + ": there is nothing to read (an empty stream, or a FIFO that no "
                       "program writes to)"};
    if (Format == ifBmp) {
      const int Fd = std::exchange(In.Fd, -1);  // the reader takes it over
      LoadBmp(O, Input, [&] { return std::make_unique<vcl::TBmpFileReader>(Fd, std::move(Bytes)); }, Src, Warn);
      return ifBmp;
    }
  }
  if (!Format)
    throw TFileError{"cannot read " + Quote(Input) + ": not a picture in a supported format (" + SupportedFormats() +
                     ")"};
  if (*Format == ifBmp) {  // by its name only: the reader gives the cause
    LoadBmp(O, Input, [&] { return std::make_unique<vcl::TBmpFileReader>(Input); }, Src, Warn);
    return ifBmp;
  }

  int Width = 0, Height = 0;  // once the headers are read
  const auto Allocate = [&](int W, int H) {
    Width = W, Height = H;
    SetSizeOrThrow(Src, W, H);
    return reinterpret_cast<uint32_t*>(Src.Bits());
  };
  TDecodeLimits Limits;
  Limits.AllowCorrupt = O.AllowCorrupt;
  TDecoded D;
  try {
    switch (*Format) {
      case ifPng: D = DecodePng(Bytes.data(), Bytes.size(), Allocate, Limits); break;
      case ifJpeg: D = DecodeJpeg(Bytes.data(), Bytes.size(), Allocate, Limits); break;
      case ifWebp: D = DecodeWebp(Bytes.data(), Bytes.size(), Allocate, Limits); break;
      case ifBmp: break;
    }
  } catch (const ECorruptImage& E) {
    throw TFileError{"cannot read " + Quote(Input) + ": " + E.what() +
                     " (--allow-corrupt reads it as its library repairs it)"};
  } catch (const EImageError& E) {
    throw TFileError{"cannot read " + Quote(Input) + ": " + E.what()};
  } catch (const std::bad_alloc&) {
    throw TFileError{"cannot read " + Quote(Input) + ": " +
                     (Width > 0 ? MemoryRanOut("its", Width, Height) : std::string("memory ran out for its decoder"))};
  }
  if (!D.Damage.empty()) Warn("warning: " + Quote(Input) + ": " + D.Damage + "; read as its library repairs it");
  if (D.Truncated()) {
    const std::string Rows =
        "the file ends after " + std::to_string(D.RowsRead) + " of its " + std::to_string(D.Height) + " rows";
    if (!O.AllowTruncated)
      throw TFileError{"cannot read " + Quote(Input) + ": " + Rows + " (--allow-truncated reads it as far as it goes)"};
    Warn("warning: " + Quote(Input) + ": " + Rows + "; the missing rows are left blank");
  }
  return *Format;
}

// --- writing

// The encoders' bytes into the output road.
class TOutputSink : public TByteSink {
 public:
  explicit TOutputSink(pix32out::TOutputFile& File) : FFile(File) {}
  void Write(const void* Data, size_t Size) override { FFile.Write(Data, Size); }

 private:
  pix32out::TOutputFile& FFile;
};

// Bytes to a file descriptor, 64 KiB at a time.
class TFdSink : public TByteSink {
 public:
  TFdSink(int Fd, std::string Output) : FFd(Fd), FOutput(std::move(Output)) { FBuffer.reserve(Capacity); }
  void Write(const void* Data, size_t Size) override {
    const auto* P = static_cast<const uint8_t*>(Data);
    if (FBuffer.size() + Size > Capacity) Flush();
    if (Size >= Capacity) {
      WriteOut(P, Size);
      return;
    }
    FBuffer.insert(FBuffer.end(), P, P + Size);
  }
  void Flush() {
    WriteOut(FBuffer.data(), FBuffer.size());
    FBuffer.clear();
  }

 private:
  void WriteOut(const uint8_t* P, size_t Size) {
    while (Size > 0) {
      const ssize_t N = write(FFd, P, Size);
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) throw TFileError{"cannot write " + FOutput + ": " + std::strerror(N < 0 ? errno : EIO)};
      P += N;
      Size -= size_t(N);
    }
  }
  static constexpr size_t Capacity = 1 << 16;
  int FFd;
  std::string FOutput;
  std::vector<uint8_t> FBuffer;
};

// Why a Width x Height result cannot be written in Format, or "" when it can.
std::string SizeRefusal(TImageFormat Format, int64_t Width, int64_t Height) {
  if (Format == ifBmp)
    if (std::string Refusal = vcl::BmpSizeRefusal(Width, Height); !Refusal.empty()) return Refusal;
  try {
    CheckPictureSize(Width, Height);
  } catch (const EImageError& E) {
    return E.what();
  }
  return "";
}

void Save(const TOptions& O, TImageFormat Format, pix32::TBitmap32& Dst, pix32out::TOutputFile* File) {
  const std::string Shown = File ? "'" + File->Path() + "'" : "standard output";
  try {
    TFdSink Stdout(STDOUT_FILENO, Shown);
    std::optional<TOutputSink> ToFile;
    if (File) ToFile.emplace(*File);
    TByteSink& Sink = File ? static_cast<TByteSink&>(*ToFile) : Stdout;
    if (Format == ifBmp) {
      // The rows go out as they are encoded, from the result itself.
      std::vector<uint32_t> Straight(O.BmpStraight ? size_t(Dst.Width()) : 0);
      vcl::TDecodedBmp Layout;
      Layout.Width = Dst.Width();
      Layout.Height = Dst.Height();
      Layout.BitCount = 32;
      vcl::WriteBmp(
          Layout,
          [&](int Row) {
            const auto* Bits = reinterpret_cast<const uint32_t*>(Dst.ScanLine(Row));
            if (!O.BmpStraight) return reinterpret_cast<const uint8_t*>(Bits);
            UnpremultiplyRow(Bits, Straight.data(), Straight.size());
            return reinterpret_cast<const uint8_t*>(Straight.data());
          },
          [&](const uint8_t* Data, size_t Count) { Sink.Write(Data, Count); });
    } else {
      const TPictureView View{reinterpret_cast<const uint32_t*>(Dst.Bits()), Dst.Width(), Dst.Height(),
                              Dst.Width()};
      switch (Format) {
        case ifPng: EncodePng(View, Sink); break;
        case ifJpeg: EncodeJpeg(View, O.Quality, Sink); break;
        case ifWebp: EncodeWebp(View, O.Quality, O.Lossless, Sink); break;
        case ifBmp: break;
      }
    }
    if (File)
      File->Commit();
    else
      Stdout.Flush();
  } catch (const pix32out::TOutputError& E) {
    throw TFileError{E.what()};
  } catch (const EImageError& E) {
    throw TFileError{"cannot write " + Shown + ": " + E.what()};
  } catch (const vcl::Exception& E) {
    throw TFileError{"cannot write " + Shown + ": " + E.what()};
  }
}

// --- one file

// Resizes SrcRect of Src into Dst as the program's resize does: the chosen resampler on the
// source, a target of the given size, one stretched draw.
void Resize(pix32::TBitmap32& Src, pix32::TBitmap32& Dst, const pix32::TRect& SrcRect, int W, int H,
            std::unique_ptr<pix32::TCustomResampler> Resampler, pix32::TAlphaConvention Alpha) {
  if (Resampler) Src.SetResampler(Resampler.release());  // frees the nearest one
  Src.SetAlphaConvention(Alpha);
  SetSizeOrThrow(Dst, W, H);
  Dst.Draw(pix32::BuildRect(0, 0, W, H), SrcRect, &Src);
}

// The output's format: --format, else the name's extension; standard output takes the
// input's format, and a name without extension (a device, a FIFO) BMP, as the tool always
// wrote.
TImageFormat OutputFormat(const TOptions& O, const std::string& Output, TImageFormat InFormat) {
  if (O.Format) return *O.Format;
  if (const auto F = FormatFromExtension(Output)) return *F;
  if (Output == "-") return InFormat;
  if (!HasExtension(Output)) return ifBmp;
  throw TFileError{"cannot write '" + Output + "': its extension names no supported format (" + SupportedFormats() +
                   "); give one or --format"};
}

}  // namespace

std::unique_ptr<TLoadedJob> LoadJob(const TOptions& O, const TJob& Job,
                                    const std::function<void(const std::string&)>& Warn) {
  // A size known without the source is checked before anything is read or made.
  const bool FixedSize = O.Size.Kind == gkExact && !O.Fit;
  if (FixedSize && !Job.Output.empty()) {
    const std::string Refusal =
        SizeRefusal(OutputFormat(O, Job.Output, ifBmp), O.Size.Width, O.Size.Height);
    if (!Refusal.empty()) throw TFileError{"cannot write " + Quote(Job.Output) + ": " + Refusal + "; nothing was written"};
  }
  auto Loaded = std::make_unique<TLoadedJob>();
  Loaded->Format = Load(O, Job.Input, Loaded->Src, Warn);
  return Loaded;
}

void FinishJob(const TOptions& O, const TJob& Job, TLoadedJob& Loaded,
               const std::function<void(const std::string&)>& Warn) {
  pix32::TBitmap32& Src = Loaded.Src;
  const TImageFormat InFormat = Loaded.Format;
  pix32::TBitmap32 Dst;
  const pix32::TRect Whole = pix32::BuildRect(0, 0, Src.Width(), Src.Height());
  // The rectangle's sides are measured in 64 bits: its edges may lie anywhere in 32.
  const TRectEdges Edges = O.SrcRect.value_or(TRectEdges{0, 0, Src.Width(), Src.Height()});
  const pix32::TRect R = pix32::BuildRect(Edges.Left, Edges.Top, Edges.Right, Edges.Bottom);
  if (O.SrcRect) {
    pix32::TRect Inside{};
    pix32::RectIntersect(Inside, R, Whole);
    const std::string Where = pix32::RectIsEmpty(Inside) ? "wholly" : "partly";
    if (!pix32::RectEquals(Inside, R))
      Warn("warning: " + Quote(Job.Input) + ": the source rectangle lies " + Where + " outside the " +
           std::to_string(Src.Width()) + "x" + std::to_string(Src.Height()) + " picture");
  }
  const TTargetSize Size = TargetSize(O.Size, Edges.Width(), Edges.Height(), O.Fit);

  std::string Output = Job.Output;
  if (Output.empty())
    Output = (std::filesystem::path(O.OutputDir) /
              ExpandName(O.NamePattern, Job.Input, FormatExtension(O.Format.value_or(InFormat)),
                         std::to_string(Size.Width), std::to_string(Size.Height)))
                 .string();
  const TImageFormat OutFormat = OutputFormat(O, Output, InFormat);
  if (const std::string Refusal = SizeRefusal(OutFormat, Size.Width, Size.Height); !Refusal.empty())
    throw TFileError{"cannot resize " + Quote(Job.Input) + ": " + Refusal + "; nothing was written"};

  // The destination is checked and its file opened before the resize; until Commit nothing
  // is visible, and on any failure nothing stays.
  std::optional<pix32out::TOutputFile> File;
  try {
    if (Output != "-") File.emplace(Output);
  } catch (const pix32out::TOutputError& E) {
    throw TFileError{E.what()};
  }
  try {
    Resize(Src, Dst, R, int(Size.Width), int(Size.Height), CreateResampler(O.Resampling), O.Alpha);
  } catch (const std::bad_alloc&) {
    throw TFileError{"cannot resize " + Quote(Job.Input) + ": " + MemoryRanOut("the", Size.Width, Size.Height) +
                     " of the result"};
  }
  Save(O, OutFormat, Dst, File ? &*File : nullptr);
}

void RunJob(const TOptions& O, const TJob& Job, const std::function<void(const std::string&)>& Warn) {
  FinishJob(O, Job, *LoadJob(O, Job, Warn), Warn);
}

}  // namespace pix32tool
