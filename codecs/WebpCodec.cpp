// WebP through libwebp: decoded incrementally straight into the picture, so that a file
// that ends early still gives the rows it held, or an animation's first frame; encoded from
// straight B, G, R, A pixels, lossy or lossless; EXIF, ICC and XMP through the container.
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ColorProfile.h"
#include "Exif.h"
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

struct TDemuxFree {
  void operator()(WebPDemuxer* Demux) const { WebPDemuxDelete(Demux); }
};
struct TAnimFree {
  void operator()(WebPAnimDecoder* Dec) const { WebPAnimDecoderDelete(Dec); }
};

// The container's EXIF, ICC and XMP chunks into D (a simple file has none).
void ReadChunks(const uint8_t* Data, size_t Size, TDecoded& D) {
  const WebPData Whole{Data, Size};
  const std::unique_ptr<WebPDemuxer, TDemuxFree> Demux(WebPDemux(&Whole));
  if (!Demux) return;
  const auto Chunk = [&](const char* Id) {
    std::vector<uint8_t> Bytes;
    WebPChunkIterator It{};
    if (WebPDemuxGetChunk(Demux.get(), Id, 1, &It)) Bytes.assign(It.chunk.bytes, It.chunk.bytes + It.chunk.size);
    WebPDemuxReleaseChunkIterator(&It);
    return Bytes;
  };
  D.Exif = Chunk("EXIF");
  D.Orientation = ExifOrientation(D.Exif.data(), D.Exif.size()).value_or(1);
  D.Icc = Chunk("ICCP");
  const std::vector<uint8_t> Xmp = Chunk("XMP ");
  D.Xmp.assign(Xmp.begin(), Xmp.end());
}

// A still picture, decoded incrementally straight into Bits.
void DecodeStill(const uint8_t* Data, size_t Size, uint32_t* Bits, TDecoded& D) {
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
}

// The first frame of an animation, composed on its canvas (the picture's size), into Bits.
void DecodeFirstFrame(const uint8_t* Data, size_t Size, uint32_t* Bits, TDecoded& D) {
  WebPAnimDecoderOptions Options{};
  WebPAnimDecoderOptionsInit(&Options);
  Options.color_mode = MODE_BGRA;
  Options.use_threads = 0;
  const WebPData Whole{Data, Size};
  const std::unique_ptr<WebPAnimDecoder, TAnimFree> Dec(WebPAnimDecoderNew(&Whole, &Options));
  WebPAnimInfo Info{};
  if (!Dec || !WebPAnimDecoderGetInfo(Dec.get(), &Info) || int(Info.canvas_width) != D.Width ||
      int(Info.canvas_height) != D.Height)
    throw EImageError("the file is not a valid animated WebP");
  uint8_t* Frame = nullptr;
  int Timestamp = 0;
  if (!WebPAnimDecoderGetNext(Dec.get(), &Frame, &Timestamp))
    throw EImageError("the animated WebP's first frame cannot be decoded");
  std::memcpy(Bits, Frame, size_t(D.Width) * size_t(D.Height) * 4);
  D.RowsRead = D.Height;
  D.MoreFrames = Info.frame_count > 1;
}

// The encoded file Out with Meta's chunks muxed in, into Sink.
void WriteWithChunks(const uint8_t* Out, size_t Size, const TMetadata& Meta, TByteSink& Sink) {
  const WebPData Image{Out, Size};
  const std::unique_ptr<WebPMux, void (*)(WebPMux*)> Mux(WebPMuxCreate(&Image, 0), WebPMuxDelete);
  if (!Mux) throw EImageError("cannot add the metadata to the WebP");
  const std::vector<uint8_t> Exif = ExifWithoutSignature(Meta.Exif);
  const auto Set = [&](const char* Id, const void* Bytes, size_t Count) {
    const WebPData Chunk{static_cast<const uint8_t*>(Bytes), Count};
    if (Count > 0 && WebPMuxSetChunk(Mux.get(), Id, &Chunk, 1) != WEBP_MUX_OK)
      throw EImageError(std::string("cannot add the ") + Id + " chunk to the WebP");
  };
  Set("EXIF", Exif.data(), Exif.size());
  Set("ICCP", Meta.Icc.data(), Meta.Icc.size());
  Set("XMP ", Meta.Xmp.data(), Meta.Xmp.size());
  WebPData Assembled{};
  if (WebPMuxAssemble(Mux.get(), &Assembled) != WEBP_MUX_OK) throw EImageError("cannot assemble the WebP");
  Sink.Write(Assembled.bytes, Assembled.size);
  WebPDataClear(&Assembled);
}

}  // namespace

TDecoded DecodeWebp(const uint8_t* Data, size_t Size, const TAllocatePixels& Allocate, const TDecodeLimits& Limits) {
  WebPBitstreamFeatures Features{};
  const VP8StatusCode Status = WebPGetFeatures(Data, Size, &Features);
  if (Status != VP8_STATUS_OK) Invalid(Status);
  CheckPictureSize(Features.width, Features.height);
  CheckPixelsForSize(Features.width, Features.height, Size, DensestWebp(Features));
  if (DecoderMemory(Features) > Limits.MaxDecoderMemory) throw EImageError(DecoderMemoryRefusal("WebP", Limits));
  TDecoded D;
  D.Width = Features.width;
  D.Height = Features.height;
  D.Channels.Kind = Features.has_alpha ? ckColourAlpha : ckColour;
  ReadChunks(Data, Size, D);
  uint32_t* const Bits = Allocate(D.Width, D.Height);
  if (Features.has_animation)
    DecodeFirstFrame(Data, Size, Bits, D);
  else
    DecodeStill(Data, Size, Bits, D);
  if (Limits.ToSrgb) ApplyProfileToRows(D, Bits, D.RowsRead, D.Width);  // on the straight colour
  // A lossless bitstream may carry alpha its header does not own up to, and the decoder
  // hands it out: every row is premultiplied (opaque pixels stay as they are).
  if (!Limits.Straight)
    for (int Y = 0; Y < D.Height; ++Y) PremultiplyRow(Bits + size_t(Y) * D.Width, D.Width);
  return D;
}

void EncodeWebp(const TPictureView& Picture, int Quality, bool Lossless, TByteSink& Sink, const TMetadata& Meta) {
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
  if (Meta.Exif.empty() && Meta.Icc.empty() && Meta.Xmp.empty())
    Sink.Write(Out, Size);
  else
    WriteWithChunks(Out, Size, Meta, Sink);
}

}  // namespace pix32tool
