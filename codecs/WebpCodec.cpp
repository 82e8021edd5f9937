// WebP through libwebp: decoded incrementally straight into the picture, so that a file
// that ends early still gives the rows it held; encoded from straight B, G, R, A pixels,
// lossy or lossless.
#include <webp/decode.h>
#include <webp/encode.h>

#include <memory>
#include <string>
#include <vector>

#include "ImageCodec.h"

namespace pix32tool {

namespace {

constexpr int MaxWebpSide = 16383;

struct TIdecFree {
  void operator()(WebPIDecoder* Idec) const { WebPIDelete(Idec); }
};

[[noreturn]] void Invalid(VP8StatusCode Status) {
  throw EImageError("the file is not a valid WebP (status " + std::to_string(int(Status)) + ")");
}

}  // namespace

TDecoded DecodeWebp(const uint8_t* Data, size_t Size, const TAllocatePixels& Allocate) {
  WebPBitstreamFeatures Features{};
  const VP8StatusCode Status = WebPGetFeatures(Data, Size, &Features);
  if (Status == VP8_STATUS_NOT_ENOUGH_DATA) throw EImageError("the WebP file ends inside its headers");
  if (Status != VP8_STATUS_OK) Invalid(Status);
  if (Features.has_animation) throw EImageError("animated WebP files are not supported");
  CheckPictureSize(Features.width, Features.height);
  TDecoded D;
  D.Width = Features.width;
  D.Height = Features.height;
  uint32_t* const Bits = Allocate(D.Width, D.Height);
  const size_t Stride = size_t(D.Width) * 4;
  std::unique_ptr<WebPIDecoder, TIdecFree> Idec(
      WebPINewRGB(MODE_BGRA, reinterpret_cast<uint8_t*>(Bits), Stride * D.Height, int(Stride)));
  if (!Idec) throw EImageError("out of memory for the WebP decoder");
  const VP8StatusCode Result = WebPIUpdate(Idec.get(), Data, Size);
  if (Result == VP8_STATUS_OK) {
    D.RowsRead = D.Height;
  } else if (Result == VP8_STATUS_SUSPENDED) {
    int LastY = 0;
    WebPIDecGetRGB(Idec.get(), &LastY, nullptr, nullptr, nullptr);
    D.RowsRead = LastY;
  } else {
    Invalid(Result);
  }
  if (Features.has_alpha)
    for (int Y = 0; Y < D.Height; ++Y) PremultiplyRow(Bits + size_t(Y) * D.Width, D.Width);
  return D;
}

void EncodeWebp(const TPictureView& Picture, int Quality, bool Lossless, TByteSink& Sink) {
  CheckPictureSize(Picture.Width, Picture.Height);
  if (Picture.Width > MaxWebpSide || Picture.Height > MaxWebpSide)
    throw EImageError("a WebP holds at most " + std::to_string(MaxWebpSide) + " pixels a side");
  // The library takes the whole picture at once: a picture with alpha needs a straight copy.
  std::vector<uint32_t> Straight;
  const uint8_t* Bits = reinterpret_cast<const uint8_t*>(Picture.Bits);
  int Stride = int(Picture.Stride * 4);
  if (!IsOpaque(Picture)) {
    Straight.resize(size_t(Picture.Width) * Picture.Height);
    for (int Y = 0; Y < Picture.Height; ++Y)
      UnpremultiplyRow(Picture.Row(Y), Straight.data() + size_t(Y) * Picture.Width, Picture.Width);
    Bits = reinterpret_cast<const uint8_t*>(Straight.data());
    Stride = Picture.Width * 4;
  }
  uint8_t* Out = nullptr;
  const size_t Size = Lossless ? WebPEncodeLosslessBGRA(Bits, Picture.Width, Picture.Height, Stride, &Out)
                               : WebPEncodeBGRA(Bits, Picture.Width, Picture.Height, Stride, float(Quality), &Out);
  const std::unique_ptr<uint8_t, void (*)(void*)> Owned(Out, WebPFree);
  if (Size == 0) throw EImageError("cannot encode the WebP");
  Sink.Write(Out, Size);
}

}  // namespace pix32tool
