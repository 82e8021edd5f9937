#include "PictureFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "ArrayView.h"
#include "ImageCodec.h"
#include "InputStream.h"
#include "OutputFile.h"
#include "Pix32_Bitmap.h"
#include "ResizeWrapper.h"
#include "graphics/BmpCodec.h"

namespace pix32py {

namespace {

using namespace pix32tool;

std::string Quote(const std::string& Path) { return "'" + Path + "'"; }

[[noreturn]] void SystemError(const std::string& What, const std::string& Path, int Errno) {
  throw EPictureFile("cannot " + What + " " + Quote(Path) + ": " + std::strerror(Errno), Errno, Path);
}

struct TFd {
  int Fd = -1;
  ~TFd() {
    if (Fd >= 0) close(Fd);
  }
};

std::vector<uint8_t> ReadAll(const vcl::TReadableFile& File, const std::string& Path) {
  std::vector<uint8_t> Bytes(size_t(File.Size));
  size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t N = pread(File.Fd, Bytes.data() + Done, Bytes.size() - Done, off_t(Done));
    if (N == 0) break;  // the file shrank meanwhile
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) SystemError("read", Path, errno);
    Done += size_t(N);
  }
  Bytes.resize(Done);
  return Bytes;
}

// Decoded pixels, premultiplied B, G, R, A, rows Width pixels long, held by whichever owner
// the decoder filled.
struct TPixels {
  std::unique_ptr<pix32::TBitmap32> Bitmap;
  std::vector<uint32_t> Buffer;
  uint32_t* Bits = nullptr;
  int Width = 0, Height = 0;
};

void LoadBmp(std::unique_ptr<vcl::TBmpFileReader> Reader, const std::string& Path, TPixels& P) {
  const vcl::TBmpHeaders& H = Reader->Headers();
  if (H.Truncated())
    throw EPictureFile("cannot read " + Quote(Path) + ": its headers announce " + std::to_string(H.Announced) +
                       " bytes of pixels, the file holds " + std::to_string(H.Present));
  P.Bitmap = std::make_unique<pix32::TBitmap32>();
  LoadResizeSource(*Reader, P.Bitmap.get());
  P.Bits = reinterpret_cast<uint32_t*>(P.Bitmap->Bits());
  P.Width = P.Bitmap->Width();
  P.Height = P.Bitmap->Height();
}

TPixels Decode(const std::string& Path) {
  vcl::TReadableFile File;
  if (const int Error = vcl::OpenForReading(Path, File); Error != 0) SystemError("read", Path, Error);
  TFd In{File.Fd};
  std::vector<uint8_t> Bytes;
  std::optional<TImageFormat> Format;
  if (File.Regular) {
    Bytes = ReadAll(File, Path);
    Format = FormatFromContent(Bytes.data(), Bytes.size());
    if (!Format) Format = FormatFromExtension(Path);
  } else {
    TStreamPicture Stream = ReadStreamPicture(In.Fd);
    Format = Stream.Format;
    Bytes = std::move(Stream.Bytes);
  }
  if (!Format)
    throw EPictureFile("cannot read " + Quote(Path) + ": not a picture in a supported format (" + SupportedFormats() +
                       ")");
  TPixels P;
  if (*Format == ifBmp) {
    if (File.Regular)
      LoadBmp(std::make_unique<vcl::TBmpFileReader>(Path), Path, P);
    else
      LoadBmp(std::make_unique<vcl::TBmpFileReader>(std::exchange(In.Fd, -1), std::move(Bytes)), Path, P);
    return P;
  }
  const TAllocatePixels Allocate = [&](int W, int H) {
    P.Buffer.assign(size_t(W) * size_t(H), 0);
    P.Width = W;
    P.Height = H;
    return P.Buffer.data();
  };
  TDecoded D;
  switch (*Format) {
    case ifPng: D = DecodePng(Bytes.data(), Bytes.size(), Allocate); break;
    case ifJpeg: D = DecodeJpeg(Bytes.data(), Bytes.size(), Allocate); break;
    case ifWebp: D = DecodeWebp(Bytes.data(), Bytes.size(), Allocate); break;
    case ifBmp: break;
  }
  if (D.Truncated())
    throw EPictureFile("cannot read " + Quote(Path) + ": the file ends after " + std::to_string(D.RowsRead) +
                       " of its " + std::to_string(D.Height) + " rows");
  P.Bits = P.Buffer.data();
  return P;
}

// Between the road's form (premultiplied B, G, R, A) and the caller's, in place.
void ToForm(uint32_t* Row, size_t Count, const TPixelForm& Form) {
  if (Form.Alpha == pix32::acStraight) UnpremultiplyRow(Row, Row, Count);
  if (Form.Order == coRGBA) SwapRedBlueRow(Row, Count);
}
void FromForm(uint32_t* Row, size_t Count, const TPixelForm& Form) {
  if (Form.Order == coRGBA) SwapRedBlueRow(Row, Count);
  if (Form.Alpha == pix32::acStraight) PremultiplyRow(Row, Count);
}

// The encoders' bytes into the output file.
class TOutputSink : public TByteSink {
 public:
  explicit TOutputSink(pix32out::TOutputFile& File) : FFile(File) {}
  void Write(const void* Data, size_t Size) override { FFile.Write(Data, Size); }

 private:
  pix32out::TOutputFile& FFile;
};

void Encode(const std::string& Path, const TPictureView& Picture, TImageFormat Format, const TWriteOptions& O) {
  pix32out::TOutputFile File(Path);
  TOutputSink Sink(File);
  switch (Format) {
    case ifPng: EncodePng(Picture, Sink); break;
    case ifJpeg: EncodeJpeg(Picture, O.Quality, Sink); break;
    case ifWebp: EncodeWebp(Picture, O.Quality, O.Lossless, Sink); break;
    case ifBmp: {
      std::vector<uint32_t> Straight(size_t(Picture.Width));
      vcl::TDecodedBmp Layout;
      Layout.Width = Picture.Width;
      Layout.Height = Picture.Height;
      Layout.BitCount = 32;
      vcl::WriteBmp(
          Layout,
          [&](int Row) {
            UnpremultiplyRow(Picture.Row(Row), Straight.data(), Straight.size());
            return reinterpret_cast<const uint8_t*>(Straight.data());
          },
          [&](const uint8_t* Data, size_t Count) { Sink.Write(Data, Count); });
      break;
    }
  }
  File.Commit();
}

}  // namespace

std::optional<TImageFormat> PictureFormat(const std::string& Path) {
  vcl::TReadableFile File;
  if (const int Error = vcl::OpenForReading(Path, File); Error != 0) SystemError("read", Path, Error);
  TFd In{File.Fd};
  uint8_t Head[16];
  ssize_t N = -1;
  if (File.Regular) {
    do N = pread(In.Fd, Head, sizeof Head, 0);
    while (N < 0 && errno == EINTR);
  }
  if (const auto Format = N > 0 ? FormatFromContent(Head, size_t(N)) : std::nullopt) return Format;
  return FormatFromExtension(Path);
}

py::array ReadPicture(const std::string& Path, const TPixelForm& Form) {
  auto P = std::make_unique<TPixels>();
  {
    py::gil_scoped_release Unlocked;
    try {
      *P = Decode(Path);
    } catch (const EImageError& E) {
      throw EPictureFile("cannot read " + Quote(Path) + ": " + E.what());
    } catch (const vcl::Exception& E) {
      throw EPictureFile("cannot read " + Quote(Path) + ": " + E.what());
    }
    for (int Y = 0; Y < P->Height; ++Y) ToForm(P->Bits + size_t(Y) * size_t(P->Width), size_t(P->Width), Form);
  }
  const auto Shape = std::vector<py::ssize_t>{P->Height, P->Width, 4};
  auto* Bits = reinterpret_cast<uint8_t*>(P->Bits);
  py::capsule Owner(P.release(), [](void* Held) { delete static_cast<TPixels*>(Held); });
  return py::array_t<uint8_t>(Shape, Bits, Owner);
}

void WritePicture(const std::string& Path, const py::handle& Pixels, const TPixelForm& Form, const TWriteOptions& O) {
  const std::optional<TImageFormat> Format = O.Format ? O.Format : FormatFromExtension(Path);
  if (!Format)
    throw py::value_error("cannot tell the format of " + Quote(Path) + " from its name: give format= (" +
                          SupportedFormats() + ")");
  const TArrayPixels A = SourcePixels(Pixels, "picture");
  const pix32::TPixelView& V = A.View;
  if (*Format == ifBmp)
    if (const std::string Refusal = vcl::BmpSizeRefusal(V.Width, V.Height); !Refusal.empty())
      throw py::value_error("cannot write " + Quote(Path) + ": " + Refusal);
  try {
    CheckPictureSize(V.Width, V.Height);
  } catch (const EImageError& E) {
    throw py::value_error("cannot write " + Quote(Path) + ": " + E.what());
  }
  if (V.Width == 0 || V.Height == 0) throw py::value_error("cannot write " + Quote(Path) + ": the picture is empty");
  py::gil_scoped_release Unlocked;
  // The encoders take the road's form: another form is converted into a copy first.
  std::vector<uint32_t> Converted;
  TPictureView Picture{static_cast<const uint32_t*>(V.Bits), V.Width, V.Height, V.Stride / 4};
  if (Form.Order != coBGRA || Form.Alpha != pix32::acPremultiplied) {
    Converted.resize(size_t(V.Width) * size_t(V.Height));
    for (int Y = 0; Y < V.Height; ++Y) {
      uint32_t* Row = Converted.data() + size_t(Y) * size_t(V.Width);
      std::memcpy(Row, V.Row(Y), size_t(V.Width) * 4);
      FromForm(Row, size_t(V.Width), Form);
    }
    Picture = {Converted.data(), V.Width, V.Height, V.Width};
  }
  try {
    Encode(Path, Picture, *Format, O);
  } catch (const pix32out::TOutputError& E) {
    throw EPictureFile(E.what(), 0, Path);
  } catch (const EImageError& E) {
    throw EPictureFile("cannot write " + Quote(Path) + ": " + E.what());
  } catch (const vcl::Exception& E) {
    throw EPictureFile("cannot write " + Quote(Path) + ": " + E.what());
  }
}

}  // namespace pix32py
