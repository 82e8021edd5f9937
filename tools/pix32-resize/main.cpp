// pix32-resize: resizes BMP, PNG, JPEG and WebP pictures with the preview program's own
// resize, one file or a batch of them on several threads.
//
// In memory every picture is premultiplied 32-bit B, G, R, A, as on the program's road.
// BMP files are read by the platform's BMP reader straight into the 32-bit source (32-bit
// pixels premultiplied as they load, as the program's loader does) and written as 32-bit
// BMPs of the result's bytes; PNG, JPEG and WebP hold straight alpha and are converted at
// the file boundary.
//
// Exit status: 0 on success, 1 when any file fails, 2 for a usage error.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "Batch.h"
#include "Geometry.h"
#include "HelpText.h"
#include "ImageCodec.h"
#include "ImageFormat.h"
#include "InputStream.h"
#include "OutputFile.h"
#include "Pix32_Bitmap.h"
#include "Pix32_Resamplers.h"
#include "Pix32_Startup.h"
#include "Pix32_Threads.h"
#include "ResamplerOptions.h"
#include "ResizeWrapper.h"
#include "graphics/BmpCodec.h"
#include "graphics/Graphics.h"
#include "graphics/SysUtils.h"

namespace {

using namespace pix32tool;

constexpr const char* ToolName = "pix32-resize";
// The first lines of --help and of every usage error; help2man takes them for the manual
// page's synopsis.
constexpr const char* Synopsis =
    "Usage: pix32-resize [OPTIONS] INPUT OUTPUT\n"
    "  or:  pix32-resize [OPTIONS] -o DIR INPUT...\n";

// The text before the options. help2man makes the paragraphs before "Examples:" the manual
// page's description and the examples its EXAMPLES section (a command, then its meaning
// indented on the next line).
std::string Introduction() {
  return WrapWords("Resizes BMP, PNG, JPEG and WebP pictures as the Pix32 preview program does: one INPUT into "
                   "OUTPUT, or with -o each INPUT into the folder DIR, which is made if it is missing.",
                   HelpWidth) +
         "\n\n" +
         WrapWords("Sizes: WxH exactly (with --fit: inside the box), Wx or xH (the other side from the aspect "
                   "ratio), N% (scaled), WxH^ (covering the box), WxH> (inside the box, never enlarged). Without "
                   "--size the result is 256x256. Formats: bmp, png, jpg (jpeg) and webp, read by content and "
                   "written by the output's extension or --format. '-' is standard input or output.",
                   HelpWidth) +
         "\n\n"
         "Examples:\n"
         "  pix32-resize photo.jpg thumb.png --size 256x\n"
         "                        256 wide, the height from the aspect ratio\n"
         "  pix32-resize icon.png small.webp --size 50% --lossless\n"
         "                        half the size, as lossless WebP\n"
         "  pix32-resize in.bmp out.bmp --size 640x480 --resampler nearest\n"
         "                        exactly 640 x 480, nearest pixels\n"
         "  pix32-resize -o thumbs --size '320x320>' --name '{stem}_{w}x{h}.{ext}' *.jpg\n"
         "                        every JPEG into thumbs/, inside 320 x 320, not enlarged\n"
         "  cat in.png | pix32-resize --format png --size 100x100 - - > out.png\n"
         "                        from standard input to standard output\n";
}

// CLI11's layout with the synopsis above and the descriptions wrapped within HelpWidth.
class THelpFormatter : public CLI::Formatter {
 public:
  THelpFormatter() { column_width(HelpColumn); }
  std::string make_usage(const CLI::App*, std::string) const override { return Synopsis; }
  std::string make_option_desc(const CLI::Option* Option) const override {
    return WrapWords(CLI::Formatter::make_option_desc(Option), HelpWidth - HelpColumn);
  }
};

struct TUsageError {
  std::string Message;
};

struct TOptions {
  std::vector<std::string> Files;
  std::string OutputDir, NamePattern = "{stem}.{ext}";
  TGeometry Size = *ParseGeometry("256x256");
  bool Fit = false;
  TResamplerOptions Resampling;
  pix32::TAlphaConvention Alpha = pix32::acPremultiplied;
  std::optional<pix32::TRect> SrcRect;
  std::optional<TImageFormat> Format;
  int Quality = 90;
  bool Lossless = false, BmpStraight = false, Quiet = false, AllowTruncated = false;
  unsigned Jobs = 0;
};

// One file of the run: where it comes from and where it goes.
struct TJob {
  std::string Input, Output;  // as the user typed them; Output empty: from NamePattern
};

// --- the command line

std::optional<pix32::TRect> ParseRect(const std::string& Text) {
  int V[4] = {};
  size_t At = 0;
  for (int I = 0; I < 4; ++I) {
    const size_t End = I < 3 ? Text.find(',', At) : Text.size();
    if (End == std::string::npos) return std::nullopt;
    const std::string Part = Text.substr(At, End - At);
    char* Stop = nullptr;
    errno = 0;
    const long N = std::strtol(Part.c_str(), &Stop, 10);
    if (Part.empty() || Part[0] == '+' || *Stop != '\0' || errno != 0 || N < INT32_MIN || N > INT32_MAX)
      return std::nullopt;
    V[I] = int(N);
    At = End + 1;
  }
  return pix32::BuildRect(V[0], V[1], V[2], V[3]);
}

// Returns nothing when the run is done already (help or version printed).
std::optional<TOptions> ParseArguments(int argc, char** argv) {
  TOptions O;
  CLI::App App(Introduction(), ToolName);
  App.formatter(std::make_shared<THelpFormatter>());
  App.set_help_flag("-h,--help", "show this text");
  App.set_version_flag("--version", std::string(ToolName) + " " + PIX32_RESIZE_VERSION, "show the version");
  std::string Size, Rect, Format, Alpha = "premultiplied", BmpAlpha = "premultiplied";
  // The synopsis names the files; the list leaves them out.
  App.add_option("files", O.Files)->group("");
  App.add_option("--size", Size, "target size (default 256x256)")->type_name("SIZE");
  App.add_flag("--fit", O.Fit, "with --size WxH: the largest size inside the box, aspect kept");
  // The resampler options are listed with the kernels below the others (ResamplerHelp).
  std::string Resampler, Kernel, KernelMode, TableSize;
  std::vector<std::string> KernelParams;
  App.add_option("--resampler", Resampler)->group("");
  App.add_option("--kernel", Kernel)->group("");
  App.add_option("--kernel-param", KernelParams)->group("")->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  App.add_option("--kernel-mode", KernelMode)->group("");
  App.add_option("--table-size", TableSize)->group("");
  App.footer("Resampling:\n" + ResamplerHelp());
  App.add_option("--src-rect", Rect, "source rectangle, right and bottom exclusive (default: all)")
      ->type_name("L,T,R,B");
  App.add_option("--format", Format, "format of the output (and of standard input): bmp, png, jpg, webp")
      ->type_name("FORMAT");
  App.add_option("--quality", O.Quality, "JPEG and lossy WebP quality, 1 to 100 (default 90)")->type_name("N");
  App.add_flag("--lossless", O.Lossless, "lossless WebP");
  App.add_option("--alpha", Alpha,
                 "premultiplied (default): reductions average the premultiplied pixels; straight: they treat "
                 "the colours as straight alpha, as the program once did")
      ->type_name("FORM");
  App.add_option("--bmp-alpha", BmpAlpha, "premultiplied (default, as the program) or straight BMP output")
      ->type_name("FORM");
  App.add_option("-o,--output-dir", O.OutputDir, "write every INPUT into DIR (a batch)")->type_name("DIR");
  App.add_option("--name", O.NamePattern, "output names in DIR: {stem}, {ext}, {w}, {h} (default {stem}.{ext})")
      ->type_name("PATTERN");
  App.add_option("-j,--jobs", O.Jobs, "files at the same time (default: the number of cores)")->type_name("N");
  App.add_flag("-q,--quiet", O.Quiet, "no progress bar");
  App.add_flag("--allow-truncated", O.AllowTruncated, "read a file that ends early as far as it goes (a warning)");
  try {
    App.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << App.help();
    return std::nullopt;
  } catch (const CLI::CallForVersion&) {
    std::cout << App.version() << '\n';
    return std::nullopt;
  } catch (const CLI::ParseError& E) {
    throw TUsageError{E.what()};
  }

  if (!Size.empty()) {
    const auto G = ParseGeometry(Size);
    if (!G) throw TUsageError{"malformed size '" + Size + "', expected WxH, Wx, xH, N%, WxH^ or WxH>"};
    O.Size = *G;
  }
  try {
    const auto Take = [&](const char* Name, const std::string& Value) {
      if (!Value.empty()) ParseResamplerOption(Name, Value, O.Resampling);
    };
    Take("--resampler", Resampler);
    Take("--kernel", Kernel);
    for (const std::string& P : KernelParams) ParseResamplerOption("--kernel-param", P, O.Resampling);
    Take("--kernel-mode", KernelMode);
    Take("--table-size", TableSize);
    CreateResampler(O.Resampling);  // every combination is checked before any file is read
  } catch (const EResamplerOption& E) {
    throw TUsageError{E.what()};
  }
  if (!Rect.empty()) {
    O.SrcRect = ParseRect(Rect);
    if (!O.SrcRect) throw TUsageError{"malformed rectangle '" + Rect + "', expected LEFT,TOP,RIGHT,BOTTOM"};
    if (pix32::RectIsEmpty(*O.SrcRect))
      throw TUsageError{"the source rectangle '" + Rect + "' is empty: RIGHT must exceed LEFT and BOTTOM TOP"};
  }
  if (!Format.empty()) {
    O.Format = FormatFromName(Format);
    if (!O.Format) throw TUsageError{"unknown format '" + Format + "', expected " + SupportedFormats()};
  }
  if (O.Quality < 1 || O.Quality > 100) throw TUsageError{"--quality must lie between 1 and 100"};
  if (Alpha != "premultiplied" && Alpha != "straight")
    throw TUsageError{"unknown alpha '" + Alpha + "', expected premultiplied or straight"};
  O.Alpha = Alpha == "straight" ? pix32::acStraight : pix32::acPremultiplied;
  if (BmpAlpha != "premultiplied" && BmpAlpha != "straight")
    throw TUsageError{"unknown BMP alpha '" + BmpAlpha + "', expected premultiplied or straight"};
  O.BmpStraight = BmpAlpha == "straight";
  if (O.Jobs == 0) O.Jobs = std::max(1u, std::thread::hardware_concurrency());

  if (O.OutputDir.empty()) {
    if (O.Files.size() < 2) throw TUsageError{"missing argument: INPUT and OUTPUT are both needed"};
    if (O.Files.size() > 2)
      throw TUsageError{"unexpected argument '" + O.Files[2] + "'; several inputs need -o DIR"};
  } else if (O.Files.empty()) {
    throw TUsageError{"missing argument: no INPUT for the batch"};
  }
  return O;
}

// --- names of the outputs of a batch

std::string Stem(const std::string& Input) {
  if (Input == "-") return "stdin";
  const std::filesystem::path P(Input);
  return P.stem().string();
}

// NamePattern with its fields filled in; Ext, W and H as given.
std::string ExpandName(const std::string& Pattern, const std::string& Input, const std::string& Ext,
                       const std::string& W, const std::string& H) {
  const std::map<std::string, std::string> Fields = {{"stem", Stem(Input)}, {"ext", Ext}, {"w", W}, {"h", H}};
  std::string Out;
  for (size_t I = 0; I < Pattern.size(); ++I) {
    if (Pattern[I] != '{') {
      Out += Pattern[I];
      continue;
    }
    const size_t End = Pattern.find('}', I);
    const auto Field = End == std::string::npos ? Fields.end() : Fields.find(Pattern.substr(I + 1, End - I - 1));
    if (Field == Fields.end())
      throw TUsageError{"unknown field in --name '" + Pattern + "'; the fields are {stem}, {ext}, {w} and {h}"};
    Out += Field->second;
    I = End;
  }
  return Out;
}

// True when the last component of Path has an extension (x.gif, not x or .profile).
bool HasExtension(const std::string& Path) {
  const std::string Base = std::filesystem::path(Path).filename().string();
  const size_t Dot = Base.find_last_of('.');
  return Dot != std::string::npos && Dot != 0;
}

// The jobs of the run; a batch whose names would collide is a usage error.
std::vector<TJob> PlanJobs(const TOptions& O) {
  const auto CheckFormat = [&](const std::string& Name) {
    if (!O.Format && Name != "-" && HasExtension(Name) && !FormatFromExtension(Name))
      throw TUsageError{"cannot tell the format of '" + Name + "' from its extension: the supported ones are " +
                        SupportedFormats() + " (or give --format)"};
  };
  if (O.OutputDir.empty()) {
    CheckFormat(O.Files[1]);
    return {{O.Files[0], O.Files[1]}};
  }
  std::vector<TJob> Jobs;
  std::map<std::string, std::string> Seen;  // name with unknown sizes -> input
  for (const std::string& In : O.Files) {
    const std::string Ext = std::filesystem::path(In).extension().string();
    const std::string Probe = ExpandName(O.NamePattern, In, Ext, "?", "?");
    if (Probe.find('/') != std::string::npos) throw TUsageError{"--name must give a file name, not a path"};
    // The pattern may name its own extension; {ext} is the output format's.
    if (O.NamePattern.find("{ext}") == std::string::npos) CheckFormat(Probe);
    const auto [It, Fresh] = Seen.emplace(Probe, In);
    if (!Fresh) throw TUsageError{"inputs '" + It->second + "' and '" + In + "' would both be written as '" + Probe + "'"};
    Jobs.push_back({In, ""});
  }
  return Jobs;
}

// --- reading

// A failure of one file: the whole message, path included.
struct TFileError {
  std::string Message;
};

std::string Quote(const std::string& Path) { return "'" + (Path == "-" ? std::string("standard input") : Path) + "'"; }

// The platform's errors in words, its own text kept as the cause.
std::string PlatformCause(const vcl::Exception& E) {
  const std::string Class = E.ClassName(), Text = E.what();
  if (Class == "EInvalidGraphic") return "the file is not a valid bitmap (" + Text + ")";
  if (Class == "EReadError") return "the file ends inside its headers (" + Text + ")";
  if (Class == "EOutOfMemory") return "out of memory (" + Text + ")";
  return Text;
}

// A regular file's bytes, no more than its size when it was opened.
std::vector<uint8_t> ReadRegularFile(const vcl::TReadableFile& File, const std::string& Input) {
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
      Src.SetSize(H.Image.Width, H.Image.Height);
    } catch (const vcl::Exception&) {
    }
    if (Src.Width() != H.Image.Width || Src.Height() != H.Image.Height)
      throw TFileError{"cannot read " + Quote(Input) + ": memory ran out for its " + std::to_string(H.Image.Width) +
                       " x " + std::to_string(H.Image.Height) + " pixels (" +
                       std::to_string((uint64_t(H.Image.Width) * uint64_t(H.Image.Height) * 4 + (1u << 20) - 1) >> 20) +
                       " MiB)"};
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
    Bytes = ReadRegularFile(File, Input);
    Format = FormatFromContent(Bytes.data(), Bytes.size());
    if (!Format) Format = FormatFromExtension(Input);
  } else {
    try {
      TStreamPicture Stream = ReadStreamPicture(In.Fd);
      Format = Stream.Format;
      Bytes = std::move(Stream.Bytes);
    } catch (const EImageError& E) {
      throw TFileError{"cannot read " + Quote(Input) + ": " + E.what()};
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

  const auto Allocate = [&](int W, int H) {
    Src.SetSize(W, H);
    return reinterpret_cast<uint32_t*>(Src.Bits());
  };
  TDecoded D;
  try {
    switch (*Format) {
      case ifPng: D = DecodePng(Bytes.data(), Bytes.size(), Allocate); break;
      case ifJpeg: D = DecodeJpeg(Bytes.data(), Bytes.size(), Allocate); break;
      case ifWebp: D = DecodeWebp(Bytes.data(), Bytes.size(), Allocate); break;
      case ifBmp: break;
    }
  } catch (const EImageError& E) {
    throw TFileError{"cannot read " + Quote(Input) + ": " + E.what()};
  } catch (const std::bad_alloc&) {
    throw TFileError{"cannot read " + Quote(Input) + ": out of memory for its pixels"};
  }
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
  Dst.SetSize(W, H);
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

void RunJob(const TOptions& O, const TJob& Job, const std::function<void(const std::string&)>& Warn) {
  // A size known without the source is checked before anything is read or made.
  const bool FixedSize = O.Size.Kind == gkExact && !O.Fit;
  if (FixedSize && !Job.Output.empty()) {
    const std::string Refusal =
        SizeRefusal(OutputFormat(O, Job.Output, ifBmp), O.Size.Width, O.Size.Height);
    if (!Refusal.empty()) throw TFileError{"cannot write " + Quote(Job.Output) + ": " + Refusal + "; nothing was written"};
  }
  pix32::TBitmap32 Src, Dst;
  const TImageFormat InFormat = Load(O, Job.Input, Src, Warn);
  const pix32::TRect Whole = pix32::BuildRect(0, 0, Src.Width(), Src.Height());
  const pix32::TRect R = O.SrcRect.value_or(Whole);
  if (O.SrcRect) {
    pix32::TRect Inside{};
    pix32::RectIntersect(Inside, R, Whole);
    const std::string Where = pix32::RectIsEmpty(Inside) ? "wholly" : "partly";
    if (!pix32::RectEquals(Inside, R))
      Warn("warning: " + Quote(Job.Input) + ": the source rectangle lies " + Where + " outside the " +
           std::to_string(Src.Width()) + "x" + std::to_string(Src.Height()) + " picture");
  }
  const TTargetSize Size = TargetSize(O.Size, R.Right - R.Left, R.Bottom - R.Top, O.Fit);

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
    throw TFileError{"cannot resize " + Quote(Job.Input) + ": out of memory for the " + std::to_string(Size.Width) +
                     "x" + std::to_string(Size.Height) + " result"};
  }
  Save(O, OutFormat, Dst, File ? &*File : nullptr);
}

// One line of standard error: the message with its line breaks folded.
std::string OneLine(const std::string& Message) {
  std::string Line = std::string(ToolName) + ": " + Message;
  for (char& C : Line)
    if (C == '\n' || C == '\r') C = ' ';
  return Line;
}

}  // namespace

int main(int argc, char** argv) {
  // The library is started first: the kernel options are checked against its kernel list.
  std::optional<pix32::TPix32Scope> Pix32;
  try {
    Pix32.emplace();
  } catch (const std::exception& E) {
    std::cerr << OneLine(E.what()) << '\n';
    return 1;
  }
  std::optional<TOptions> Options;
  std::vector<TJob> Jobs;
  try {
    Options = ParseArguments(argc, argv);
    if (!Options) return 0;
    Jobs = PlanJobs(*Options);
    if (!Options->OutputDir.empty() && std::filesystem::exists(Options->OutputDir) &&
        !std::filesystem::is_directory(Options->OutputDir))
      throw TUsageError{"the output folder '" + Options->OutputDir + "' is not a folder"};
  } catch (const TUsageError& E) {
    std::cerr << OneLine(E.Message) << '\n' << Synopsis << "Try 'pix32-resize --help' for more.\n";
    return 2;
  }
  // A batch's folder is made, with its parents, once the command line has proved good.
  if (std::error_code Error; !Options->OutputDir.empty() &&
                             !std::filesystem::create_directories(Options->OutputDir, Error) && Error) {
    std::cerr << OneLine("cannot make the output folder '" + Options->OutputDir + "': " + Error.message()) << '\n';
    return 1;
  }
  const TOptions& O = *Options;
  const bool Batch = !O.OutputDir.empty();
  TBatchReporter Reporter(stderr, Jobs.size(), Batch && !O.Quiet && IsTerminal(stderr));
  const auto Say = [&](const std::string& Line) { Reporter.Message(OneLine(Line)); };
  // A single picture takes the threads inside the resample (outputs of 1 Mpixel and more);
  // a batch of several takes one file per thread.
  if (Jobs.size() == 1) pix32::SetResampleThreads(static_cast<int32_t>(std::min<unsigned>(O.Jobs, 1024)));
  const size_t Failures = RunBatch(Jobs.size(), Batch ? O.Jobs : 1, [&](size_t I) {
    bool Ok = false;
    try {
      RunJob(O, Jobs[I], Say);
      Ok = true;
    } catch (const TFileError& E) {
      Say(E.Message);
    } catch (const TUsageError& E) {
      Say(E.Message);
    } catch (const std::exception& E) {
      Say((Jobs[I].Input == "-" ? std::string("standard input") : "'" + Jobs[I].Input + "'") + ": " + E.what());
    }
    Reporter.FileDone();
    return Ok;
  });
  if (Failures > 0 && Batch)
    Say(std::to_string(Failures) + " of " + std::to_string(Jobs.size()) + " files failed; the others were written");
  return Failures > 0 ? 1 : 0;
}
