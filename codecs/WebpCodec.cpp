// WebP through libwebp: decoded incrementally straight into the picture, so that a file
// that ends early still gives the rows it held; encoded from straight B, G, R, A pixels,
// lossy or lossless.
#include <webp/decode.h>
#include <webp/encode.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ImageCodec.h"

namespace pix32tool {

namespace {

constexpr int MaxWebpSide = 16383;

struct TIdecFree {
  void operator()(WebPIDecoder* Idec) const { WebPIDelete(Idec); }
};

// The decoder's status in words; running out of memory is std::bad_alloc, as elsewhere.
[[noreturn]] void Invalid(VP8StatusCode Status) {
  switch (Status) {
    case VP8_STATUS_OUT_OF_MEMORY: throw std::bad_alloc();
    case VP8_STATUS_NOT_ENOUGH_DATA: throw EImageError("the WebP file ends inside its headers");
    case VP8_STATUS_UNSUPPORTED_FEATURE: throw EImageError("the WebP file uses a feature this tool cannot read");
    case VP8_STATUS_BITSTREAM_ERROR: throw EImageError("the file is not a valid WebP (its data is malformed)");
    default: throw EImageError("the file is not a valid WebP (its decoder refused it)");
  }
}

// Lossy macroblocks code their two prediction modes at fixed odds, at least 1.6 bits for
// 256 pixels: with a margin, 4096 pixels a byte. A lossless picture of one colour takes no
// bits at all; beyond 65536 pixels a byte it is taken for a lying header.
uint64_t DensestWebp(const WebPBitstreamFeatures& F) { return F.format == 1 ? 4096 : 65536; }

// What the library holds beside the picture: a lossless picture is decoded whole into its
// own 32-bit pixels first, and an alpha plane takes a byte a pixel.
uint64_t DecoderMemory(const WebPBitstreamFeatures& F) {
  const uint64_t Pixels = uint64_t(F.width) * uint64_t(F.height);
  return F.format == 1 ? (F.has_alpha ? Pixels : 0) : Pixels * 4;
}

}  // namespace

TDecoded DecodeWebp(const uint8_t* Data, size_t Size, const TAllocatePixels& Allocate, const TDecodeLimits& Limits) {
  WebPBitstreamFeatures Features{};
  const VP8StatusCode Status = WebPGetFeatures(Data, Size, &Features);
  if (Status != VP8_STATUS_OK) Invalid(Status);
  if (Features.has_animation) throw EImageError("animated WebP files are not supported");
  CheckPictureSize(Features.width, Features.height);
  CheckPixelsForSize(Features.width, Features.height, Size, DensestWebp(Features));
  if (DecoderMemory(Features) > Limits.MaxDecoderMemory) throw EImageError(DecoderMemoryRefusal("WebP", Limits));
  TDecoded D;
  D.Width = Features.width;
  D.Height = Features.height;
  uint32_t* const Bits = Allocate(D.Width, D.Height);
  const size_t Stride = size_t(D.Width) * 4;
  std::unique_ptr<WebPIDecoder, TIdecFree> Idec(
      WebPINewRGB(MODE_BGRA, reinterpret_cast<uint8_t*>(Bits), Stride * D.Height, int(Stride)));
  if (!Idec) throw std::bad_alloc();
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
  // A lossless bitstream may carry alpha its header does not own up to, and the decoder
  // hands it out: every row is premultiplied (opaque pixels stay as they are).
  if (!Limits.Straight)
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
  if (!Picture.Straight && !IsOpaque(Picture)) {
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
