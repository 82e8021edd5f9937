#include "PictureFile.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "ImageCodec.h"
#include "OutputFile.h"
#include "Pix32_Bitmap.h"
#include "ResizeWrapper.h"
#include "graphics/BmpCodec.h"
#include "graphics/SysUtils.h"

namespace {

[[noreturn]] void CannotOpen(const std::string& FileName, const std::string& Cause) {
  throw EPictureError("Cannot open \"" + FileName + "\": " + Cause + ".");
}

// The platform reader's failures in words; its own text is kept for the details.
std::string BmpCause(const vcl::Exception& E) {
  const std::string Class = E.ClassName();
  if (Class == "EInvalidGraphic") return "the file is not a valid bitmap";
  if (Class == "EReadError") return "the file ends inside its headers";
  if (Class == "EOutOfMemory") return "there is not enough memory for it";
  return E.Message();
}

}  // namespace

void LoadPicture(const std::string& FileName, pix32::TBitmap32& Target) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) CannotOpen(FileName, std::strerror(errno));
  const std::vector<uint8_t> Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  if (Bytes.empty()) CannotOpen(FileName, "the file is empty");
  const std::optional<pix32tool::TImageFormat> Format = pix32tool::FormatFromContent(Bytes.data(), Bytes.size());
  if (!Format)
    CannotOpen(FileName, std::string("it is not a picture in a supported format (") + pix32tool::SupportedFormats() + ")");
  pix32::TBitmap32 Read;
  if (*Format == pix32tool::ifBmp) {
    try {
      vcl::TBmpFileReader Reader(FileName);
      if (Reader.Headers().Truncated()) CannotOpen(FileName, "the file ends before its last row of pixels");
      LoadResizeSource(Reader, &Read);
    } catch (const vcl::Exception& E) {
      CannotOpen(FileName, BmpCause(E));
    }
  } else {
    const auto Allocate = [&](int W, int H) {
      Read.SetSize(W, H);
      return reinterpret_cast<uint32_t*>(Read.Bits());
    };
    pix32tool::TDecoded D;
    try {
      switch (*Format) {
        case pix32tool::ifPng: D = pix32tool::DecodePng(Bytes.data(), Bytes.size(), Allocate); break;
        case pix32tool::ifJpeg: D = pix32tool::DecodeJpeg(Bytes.data(), Bytes.size(), Allocate); break;
        case pix32tool::ifWebp: D = pix32tool::DecodeWebp(Bytes.data(), Bytes.size(), Allocate); break;
        case pix32tool::ifBmp: break;
      }
    } catch (const pix32tool::EImageError& E) {
      CannotOpen(FileName, E.what());
    } catch (const std::bad_alloc&) {
      CannotOpen(FileName, "there is not enough memory for its pixels");
    }
    if (D.Truncated())
      CannotOpen(FileName, "the file ends after " + std::to_string(D.RowsRead) + " of its " + std::to_string(D.Height) + " rows");
  }
  if (Read.Width() <= 0 || Read.Height() <= 0) CannotOpen(FileName, "the picture has no pixels");
  Target.SetSize(Read.Width(), Read.Height());
  std::memcpy(Target.Bits(), Read.Bits(), size_t(Read.Width()) * size_t(Read.Height()) * 4);
}

namespace {

class TFileSink : public pix32tool::TByteSink {
 public:
  explicit TFileSink(pix32out::TOutputFile& File) : FFile(File) {}
  void Write(const void* Data, size_t Size) override { FFile.Write(Data, Size); }

 private:
  pix32out::TOutputFile& FFile;
};

}  // namespace

void SavePicture(const std::string& FileName, pix32tool::TImageFormat Format, const pix32::TBitmap32& Picture,
                 int Quality, const std::vector<std::pair<std::string, std::string>>& Texts) {
  const auto Fail = [&](const std::string& Cause) { throw EPictureError("Cannot save \"" + FileName + "\": " + Cause + "."); };
  try {
    pix32out::TOutputFile File(FileName);
    TFileSink Sink(File);
    const pix32tool::TPictureView View{reinterpret_cast<const uint32_t*>(Picture.Bits()), Picture.Width(),
                                       Picture.Height(), Picture.Width()};
    switch (Format) {
      case pix32tool::ifPng: {
        std::vector<pix32tool::TPngText> Chunks;
        for (const auto& [K, T] : Texts) Chunks.push_back({K, T});
        pix32tool::EncodePng(View, Sink, Chunks);
        break;
      }
      case pix32tool::ifJpeg: pix32tool::EncodeJpeg(View, Quality, Sink); break;
      case pix32tool::ifWebp: pix32tool::EncodeWebp(View, Quality, false, Sink); break;
      case pix32tool::ifBmp: {
        vcl::TDecodedBmp Layout;
        Layout.Width = Picture.Width();
        Layout.Height = Picture.Height();
        Layout.BitCount = 32;
        vcl::WriteBmp(
            Layout, [&](int Row) { return reinterpret_cast<const uint8_t*>(Picture.ScanLine(Row)); },
            [&](const uint8_t* Data, size_t Count) { Sink.Write(Data, Count); });
        break;
      }
    }
    File.Commit();
  } catch (const pix32out::TOutputError& E) {
    throw EPictureError(std::string(E.what()) + ".");
  } catch (const pix32tool::EImageError& E) {
    Fail(E.what());
  } catch (const vcl::Exception& E) {
    Fail(E.Message());
  }
}
