// PNG through libspng: any PNG (grey, palette, 16-bit, with or without alpha) read as
// 8-bit R, G, B, A rows straight into the picture and converted there, its stored channels
// reported; written one row at a time as 8-bit RGB for opaque pictures and RGBA otherwise,
// or as 8-bit grey (with alpha when not opaque), or indexed at 1, 2, 4 or 8 bits.
#include <spng.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "ImageCodec.h"
#include "ColorProfile.h"
#include "Exif.h"
#include "Palette.h"

namespace pix32tool {

namespace {

struct TSpngFree {
  void operator()(spng_ctx* Ctx) const { spng_ctx_free(Ctx); }
};
using TSpngPtr = std::unique_ptr<spng_ctx, TSpngFree>;

TSpngPtr NewContext(int Flags) {
  TSpngPtr Ctx(spng_ctx_new(Flags));
  if (!Ctx) throw EImageError("out of memory for the PNG codec");
  return Ctx;
}

bool EndsEarly(int Error) { return Error == SPNG_IO_EOF || Error == SPNG_IO_ERROR || Error == SPNG_EOF; }

[[noreturn]] void Invalid(int Error) {
  throw EImageError(std::string("the file is not a valid PNG (") + spng_strerror(Error) + ")");
}

}  // namespace

namespace {

// The file through libspng's stream reader, which takes the image data in pieces, so that
// a file cut inside its (often single) data chunk still gives the rows before the cut, less
// at most the last piece (8 KiB). A buffer given whole is read a chunk at a time, all or
// nothing.
struct TMemoryReader {
  const uint8_t* Data;
  size_t Size, At = 0;
  static int Read(spng_ctx*, void* User, void* Dst, size_t Length) {
    auto* Self = static_cast<TMemoryReader*>(User);
    if (Self->Size - Self->At < Length) return SPNG_IO_EOF;
    std::memcpy(Dst, Self->Data + Self->At, Length);
    Self->At += Length;
    return 0;
  }
};

}  // namespace

namespace {

constexpr char XmpKeyword[] = "XML:com.adobe.xmp";

// The XMP packet of the text chunk that carries it, into D.
void ReadXmp(spng_ctx* Ctx, TDecoded& D) {
  uint32_t Count = 0;
  if (spng_get_text(Ctx, nullptr, &Count) != 0 || Count == 0) return;
  std::vector<spng_text> Texts(Count);
  if (spng_get_text(Ctx, Texts.data(), &Count) != 0) return;
  for (const spng_text& T : Texts)
    if (std::strcmp(T.keyword, XmpKeyword) == 0 && T.text) {
      D.Xmp.assign(T.text, T.length);
      return;
    }
}

// The channels the file stores: a tRNS chunk gives grey and RGB files alpha, and a palette
// its transparent entries.
TChannels StoredChannels(spng_ctx* Ctx, uint8_t ColorType) {
  spng_trns Trns{};
  const bool HasTrns = spng_get_trns(Ctx, &Trns) == 0;
  TChannels C;
  switch (ColorType) {
    case SPNG_COLOR_TYPE_GRAYSCALE: C.Kind = HasTrns ? ckGreyAlpha : ckGrey; break;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: C.Kind = ckGreyAlpha; break;
    case SPNG_COLOR_TYPE_TRUECOLOR: C.Kind = HasTrns ? ckColourAlpha : ckColour; break;
    case SPNG_COLOR_TYPE_INDEXED: {
      spng_plte Plte{};
      if (spng_get_plte(Ctx, &Plte) != 0 || Plte.n_entries == 0) break;
      C.Kind = ckPalette;
      C.Entries = int(Plte.n_entries);
      if (HasTrns)
        for (uint32_t I = 0; I < Trns.n_type3_entries && I < Plte.n_entries; ++I)
          C.Transparent |= Trns.type3_alpha[I] != 255;
      break;
    }
    default: break;
  }
  return C;
}

}  // namespace

TDecoded DecodePng(const uint8_t* Data, size_t Size, const TAllocatePixels& Allocate, const TDecodeLimits& Limits) {
  const TSpngPtr Ctx = NewContext(0);
  TMemoryReader Reader{Data, Size};
  spng_set_png_stream(Ctx.get(), &TMemoryReader::Read, &Reader);
  // Text and other side chunks are skipped, but a hostile file may ask for their room.
  const size_t ChunkLimit = size_t(std::min<uint64_t>(Limits.MaxDecoderMemory, uint64_t{64} << 20));
  spng_set_chunk_limits(Ctx.get(), ChunkLimit, ChunkLimit);
  spng_ihdr Ihdr{};
  if (const int E = spng_get_ihdr(Ctx.get(), &Ihdr)) {
    if (EndsEarly(E) && Size >= 8) throw EImageError("the PNG file ends inside its headers");
    Invalid(E);
  }
  CheckPictureSize(Ihdr.width, Ihdr.height);
  // Deflate codes at most 258 bytes in two bits: 1032 bytes of filtered rows a byte.
  static const int Channels[7] = {1, 0, 3, 1, 2, 0, 4};
  const int PixelBits = Channels[Ihdr.color_type <= 6 ? Ihdr.color_type : 0] * Ihdr.bit_depth;
  CheckPixelsForSize(Ihdr.width, Ihdr.height, Size, std::max(1, 1032 * 8 / std::max(PixelBits, 1)));
  TDecoded D;
  D.Width = int(Ihdr.width);
  D.Height = int(Ihdr.height);
  uint32_t* const Bits = Allocate(D.Width, D.Height);
  const size_t RowBytes = size_t(D.Width) * 4;

  int E = spng_decode_image(Ctx.get(), nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
  if (E != 0 && !EndsEarly(E)) Invalid(E);
  // An interlaced file writes each row several times, once per pass, so only a file read to
  // its end holds whole rows.
  int Decoded = 0;
  while (E == 0) {
    spng_row_info Info{};
    spng_get_row_info(Ctx.get(), &Info);
    E = spng_decode_row(Ctx.get(), Bits + size_t(Info.row_num) * D.Width, RowBytes);
    if (E == 0 || E == SPNG_EOI) ++Decoded;
  }
  if (E == SPNG_EOI)
    D.RowsRead = D.Height;
  else if (EndsEarly(E))
    D.RowsRead = Ihdr.interlace_method ? 0 : Decoded;
  else
    Invalid(E);
  // The rows may all be there while the image data's last chunk is cut or its checksum
  // fails: the rest of the file, up to IEND, is read and checked too.
  if (E == SPNG_EOI) {
    if (const int After = spng_decode_chunks(Ctx.get()); After != 0) {
      const std::string Damage =
          EndsEarly(After) ? "the PNG file ends after its image data, before its end chunk"
                           : std::string("the PNG file is damaged after its image data (") + spng_strerror(After) + ")";
      if (!Limits.AllowCorrupt) throw ECorruptImage(Damage);
      D.Damage = Damage;
    }
  }
  // An eXIf chunk may follow the image data: it is known once the chunks after it are read.
  if (spng_exif Exif{}; spng_get_exif(Ctx.get(), &Exif) == 0 && Exif.data && Exif.length > 0) {
    D.Exif.assign(reinterpret_cast<const uint8_t*>(Exif.data),
                  reinterpret_cast<const uint8_t*>(Exif.data) + Exif.length);
    D.Orientation = ExifOrientation(D.Exif.data(), D.Exif.size()).value_or(1);
  }
  // Rows past a cut are still 0, which the conversions leave as they are.
  const int Filled = Ihdr.interlace_method ? D.Height : Decoded;
  ReadXmp(Ctx.get(), D);
  if (spng_iccp Iccp{}; spng_get_iccp(Ctx.get(), &Iccp) == 0 && Iccp.profile && Iccp.profile_len > 0)
    D.Icc.assign(reinterpret_cast<const uint8_t*>(Iccp.profile),
                 reinterpret_cast<const uint8_t*>(Iccp.profile) + Iccp.profile_len);
  D.Channels = StoredChannels(Ctx.get(), Ihdr.color_type);
  for (int Y = 0; Y < Filled; ++Y) SwapRedBlueRow(Bits + size_t(Y) * D.Width, D.Width);
  if (Limits.ToSrgb) ApplyProfileToRows(D, Bits, Filled, D.Width);  // on the straight colour
  if (!Limits.Straight)
    for (int Y = 0; Y < Filled; ++Y) PremultiplyRow(Bits + size_t(Y) * D.Width, D.Width);
  return D;
}

namespace {

// Hands the encoder's bytes to the sink; an exception cannot cross the C library, so it
// is kept and thrown again once the library has returned.
struct TSinkBridge {
  TByteSink* Sink;
  std::exception_ptr Failure;
  static int Write(spng_ctx*, void* User, void* Data, size_t Length) {
    auto* Self = static_cast<TSinkBridge*>(User);
    try {
      Self->Sink->Write(Data, Length);
      return 0;
    } catch (...) {
      Self->Failure = std::current_exception();
      return SPNG_IO_ERROR;
    }
  }
};

// Row Y of the picture as straight pixels.
void StraightRow(const TPictureView& Picture, int Y, uint32_t* Out) {
  if (Picture.Straight)
    std::memcpy(Out, Picture.Row(Y), size_t(Picture.Width) * 4);
  else
    UnpremultiplyRow(Picture.Row(Y), Out, size_t(Picture.Width));
}

std::vector<uint32_t> StraightPixels(const TPictureView& Picture) {
  std::vector<uint32_t> All(size_t(Picture.Width) * size_t(Picture.Height));
  for (int Y = 0; Y < Picture.Height; ++Y) StraightRow(Picture, Y, All.data() + size_t(Y) * Picture.Width);
  return All;
}

// The fewest bits of an index that reach every one of Entries.
uint8_t IndexBits(size_t Entries) { return Entries <= 2 ? 1 : Entries <= 4 ? 2 : Entries <= 16 ? 4 : 8; }

// PLTE, and tRNS for the entries that are not opaque, which come first in the table.
template <class TCheck>
void SetPalette(spng_ctx* Ctx, const std::vector<uint32_t>& Entries, const TCheck& Check) {
  spng_plte Plte{};
  spng_trns Trns{};
  Plte.n_entries = uint32_t(Entries.size());
  for (size_t I = 0; I < Entries.size(); ++I) {
    const uint32_t E = Entries[I];
    Plte.entries[I] = {uint8_t(E >> 16), uint8_t(E >> 8), uint8_t(E), 255};
    if (E >> 24 != 255) Trns.type3_alpha[Trns.n_type3_entries++] = uint8_t(E >> 24);
  }
  Check(spng_set_plte(Ctx, &Plte));
  if (Trns.n_type3_entries > 0) Check(spng_set_trns(Ctx, &Trns));
}

// The row's entries, Bits each, packed from the high bits of each byte down. A run of one
// colour looks its entry up once.
void PackIndices(const TPalette& Palette, const std::vector<uint32_t>& Straight, int Bits, uint8_t* Out) {
  const int PerByte = 8 / Bits;
  uint32_t Last = Straight.empty() ? 0 : Straight[0];
  uint8_t LastIndex = Palette.IndexOf(Last);
  for (size_t X = 0; X < Straight.size(); X += size_t(PerByte)) {
    uint8_t Byte = 0;
    for (int K = 0; K < PerByte && X + size_t(K) < Straight.size(); ++K) {
      if (const uint32_t P = Straight[X + size_t(K)]; P != Last) Last = P, LastIndex = Palette.IndexOf(P);
      Byte = uint8_t(Byte | LastIndex << (8 - Bits * (K + 1)));
    }
    *Out++ = Byte;
  }
}

}  // namespace

void EncodePng(const TPictureView& Picture, TByteSink& Sink, const std::vector<TPngText>& Texts, const TMetadata& Meta,
               const TChannelPlan& Channels) {
  CheckPictureSize(Picture.Width, Picture.Height);
  const TSpngPtr Ctx = NewContext(SPNG_CTX_ENCODER);
  TSinkBridge Bridge{&Sink, nullptr};
  spng_set_png_stream(Ctx.get(), &TSinkBridge::Write, &Bridge);
  const bool Opaque = IsOpaque(Picture);
  // An indexed picture's table is made from all its pixels before the first row is written.
  std::optional<TPalette> Palette;
  if (Channels.Form == cfPalette) Palette.emplace(StraightPixels(Picture), Channels.PaletteEntries);
  spng_ihdr Ihdr{};
  Ihdr.width = uint32_t(Picture.Width);
  Ihdr.height = uint32_t(Picture.Height);
  Ihdr.bit_depth = Palette ? IndexBits(Palette->Entries().size()) : 8;
  Ihdr.color_type = Palette                   ? SPNG_COLOR_TYPE_INDEXED
                    : Channels.Form == cfGrey ? (Opaque ? SPNG_COLOR_TYPE_GRAYSCALE : SPNG_COLOR_TYPE_GRAYSCALE_ALPHA)
                    : Opaque                  ? SPNG_COLOR_TYPE_TRUECOLOR
                                              : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  const auto Check = [&](int E) {
    if (Bridge.Failure) std::rethrow_exception(Bridge.Failure);
    if (E != 0 && E != SPNG_EOI) throw EImageError(std::string("cannot encode the PNG (") + spng_strerror(E) + ")");
  };
  Check(spng_set_ihdr(Ctx.get(), &Ihdr));
  if (Palette) SetPalette(Ctx.get(), Palette->Entries(), Check);
  std::vector<spng_text> Chunks(Texts.size() + (Meta.Xmp.empty() ? 0 : 1));
  for (size_t I = 0; I < Texts.size(); ++I) {
    if (Texts[I].Keyword.empty() || Texts[I].Keyword.size() > 79)
      throw EImageError("a PNG text keyword has 1 to 79 characters");
    Texts[I].Keyword.copy(Chunks[I].keyword, 79);
    Chunks[I].type = SPNG_TEXT;
    Chunks[I].length = Texts[I].Text.size();
    Chunks[I].text = const_cast<char*>(Texts[I].Text.c_str());  // spng only reads it
  }
  if (!Meta.Xmp.empty()) {
    spng_text& X = Chunks.back();
    std::strcpy(X.keyword, XmpKeyword);
    X.type = SPNG_ITXT;
    X.length = Meta.Xmp.size();
    X.text = const_cast<char*>(Meta.Xmp.c_str());
    X.language_tag = const_cast<char*>("");
    X.translated_keyword = const_cast<char*>("");
  }
  if (!Chunks.empty()) Check(spng_set_text(Ctx.get(), Chunks.data(), uint32_t(Chunks.size())));
  // spng only reads what these point at.
  if (!Meta.Icc.empty()) {
    spng_iccp Iccp{};
    std::strcpy(Iccp.profile_name, "ICC profile");
    Iccp.profile_len = Meta.Icc.size();
    Iccp.profile = const_cast<char*>(reinterpret_cast<const char*>(Meta.Icc.data()));
    Check(spng_set_iccp(Ctx.get(), &Iccp));
  }
  const std::vector<uint8_t> Exif = ExifWithoutSignature(Meta.Exif);
  if (!Exif.empty()) {
    spng_exif E{Exif.size(), const_cast<char*>(reinterpret_cast<const char*>(Exif.data()))};
    Check(spng_set_exif(Ctx.get(), &E));
  }
  // Speed over the last percent of size: zlib level 3 with the "up" filter on every row
  // writes a 3840 x 2160 picture several times faster than level 6 with a filter tried per
  // row, for files 0 to 15 % larger (measured on smooth graphics and on photos).
  Check(spng_set_option(Ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 3));
  Check(spng_set_option(Ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP));
  Check(spng_encode_image(Ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));

  const int Samples = Ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE         ? 1
                      : Ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                      : Ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR       ? 3
                                                                           : 4;
  std::vector<uint32_t> Straight(size_t(Picture.Width));
  std::vector<uint8_t> Row(Palette ? (size_t(Picture.Width) * Ihdr.bit_depth + 7) / 8
                                   : size_t(Picture.Width) * Samples);
  for (int Y = 0; Y < Picture.Height; ++Y) {
    StraightRow(Picture, Y, Straight.data());
    uint8_t* Out = Row.data();
    if (Palette) {
      PackIndices(*Palette, Straight, Ihdr.bit_depth, Out);
    } else if (Samples <= 2) {
      for (const uint32_t P : Straight) {
        *Out++ = GreyOf(P);
        if (Samples == 2) *Out++ = uint8_t(P >> 24);
      }
    } else {
      for (const uint32_t P : Straight) {
        *Out++ = uint8_t(P >> 16);
        *Out++ = uint8_t(P >> 8);
        *Out++ = uint8_t(P);
        if (Samples == 4) *Out++ = uint8_t(P >> 24);
      }
    }
    Check(spng_encode_row(Ctx.get(), Row.data(), Row.size()));
  }
}

}  // namespace pix32tool
