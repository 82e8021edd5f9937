// The tool's PNG, JPEG and WebP codecs on pictures made here, with the libraries' own
// encoders making the kinds of file the tool never writes (grey, palette, 16-bit, CMYK).
#include <gtest/gtest.h>
#include <spng.h>

#include <cstdio>
#include <thread>
#include <unistd.h>
#include <jpeglib.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ImageCodec.h"
#include "ImageFormat.h"
#include "InputStream.h"

namespace {

using namespace pix32tool;
using TPixels = std::vector<uint32_t>;
using TBytes = std::vector<uint8_t>;

// Takes A by value, so the caller's array stays as it was and the joined copy is what comes back.
// B must not be empty-checked by callers: an empty B simply gives A again.
TBytes Cat(TBytes A, const TBytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// Appends each piece it is handed, so an encoder may deliver its file in one call or in many. The
// tests read Bytes after the encoder has returned, when the array holds the pieces in the order
// they were written.
struct TMemorySink : TByteSink {
  TBytes Bytes;
  void Write(const void* Data, size_t Size) override {
    Bytes.insert(Bytes.end(), static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Size);
  }
};

// Throws on the first Write, whatever the size. It stands for an output that fails while an
// encoder is in the middle of its work, and the type thrown is the one that the sink test expects
// to see again.
struct TFailingSink : TByteSink {
  void Write(const void*, size_t) override { throw std::runtime_error("disk full"); }
};

// Rows lie one after another without gaps, so the view repeats Width as its last value. The view
// points into Pixels and owns nothing: the picture must outlive it and must not be resized
// meanwhile. A temporary picture may be passed as P.View() within one call, since it lives until
// that statement ends.
struct TPicture {
  int Width = 0, Height = 0;
  TPixels Pixels;
  TPictureView View() const { return {Pixels.data(), Width, Height, Width}; }
};

// A decode into a fresh picture; Allocations counts the calls of the allocator.
struct TDecodeRun {
  TPicture Picture;
  TDecoded Result;
  int Allocations = 0;
};

using TDecodeFn = TDecoded (*)(const uint8_t*, size_t, const TAllocatePixels&, const TDecodeLimits&);

// Runs one decoder with an allocator that shapes R.Picture when the decoder asks for room. If Fn
// throws, the whole run is lost with its count, so tests that must count allocations after a
// refusal bring an allocator of their own.
TDecodeRun Decode(TDecodeFn Fn, const TBytes& File, const TDecodeLimits& Limits = {}) {
  TDecodeRun R;
  R.Result = Fn(
      File.data(), File.size(),
      [&](int W, int H) {
        ++R.Allocations;
        R.Picture.Width = W;
        R.Picture.Height = H;
        // W is widened before the multiplication, so the product is formed in size_t and not in
        // int. The zeros give rows that a cut file never reaches a known value.
        R.Picture.Pixels.assign(size_t(W) * H, 0);
        return R.Picture.Pixels.data();
      },
      Limits);
  return R;
}

// The message of what Fn throws for File, or "" when it decodes; Allocations as Decode.
std::string Refusal(TDecodeFn Fn, const TBytes& File, const TDecodeLimits& Limits = {}, int* Allocations = nullptr) {
  try {
    const TDecodeRun R = Decode(Fn, File, Limits);
    // Reached only when the decode succeeded. After a refusal the caller's counter keeps the value
    // it had before the call.
    if (Allocations) *Allocations = R.Allocations;
    return "";
  } catch (const EImageError& E) {
    return E.what();
  }
}

// Premultiplied pixels: random alpha and colours at most alpha, with the edge pixels.
TPicture RandomPremultiplied(int W, int H, uint32_t Seed, bool Opaque) {
  // The standard fixes the sequence that mt19937 gives for a seed, and the plain remainders below
  // keep the results the same with every standard library. A failing test can therefore be
  // repeated with the same picture.
  std::mt19937 Rng(Seed);
  TPicture P{W, H, TPixels(size_t(W) * H)};
  for (uint32_t& V : P.Pixels) {
    const uint32_t A = Opaque ? 255 : Rng() % 256;
    V = A << 24;
    // The remainder by A + 1 gives 0 to A, which keeps each colour at or below its alpha: with A =
    // 51 a channel is between 0 and 51. With A = 0 no number is drawn and the pixel stays 0.
    for (int S = 0; S < 24; S += 8) V |= (A ? Rng() % (A + 1) : 0) << S;
  }
  // Puts three edge cases at fixed places: fully transparent, opaque white, and the smallest alpha
  // that is not zero with its colours at their maximum. Pictures of fewer than three pixels skip
  // this, as the writes would run past their end.
  if (!Opaque && P.Pixels.size() >= 3) P.Pixels[0] = 0, P.Pixels[1] = 0xFFFFFFFF, P.Pixels[2] = 0x01010101;
  return P;
}

// Goes through all 65536 pairs of alpha and colour, including colours above their alpha, which no
// premultiplied picture has. Alpha 128 with colour 64 gives (64 * 255 + 64) / 128 = 128. Alpha 2
// with colour 3 gives 383, which must be held at 255. Alpha 0 must clear the whole pixel.
TEST(ImageCodecRows, UnpremultiplyIsTheRoundedInverseForEveryPixelValue) {
  TPixels Row, Out;
  for (uint32_t A = 0; A < 256; ++A)
    for (uint32_t C = 0; C < 256; ++C) Row.push_back(A << 24 | C << 16 | (255 - C) << 8 | C);
  Out.resize(Row.size());
  UnpremultiplyRow(Row.data(), Out.data(), Row.size());
  for (size_t I = 0; I < Row.size(); ++I) {
    const uint32_t A = Row[I] >> 24;
    uint32_t Expected = 0;
    if (A != 0) {
      Expected = A << 24;
      for (int S = 0; S < 24; S += 8) Expected |= std::min(255u, (((Row[I] >> S) & 0xFF) * 255 + A / 2) / A) << S;
    }
    ASSERT_EQ(Out[I], Expected) << std::hex << Row[I];
  }
}

// The straight value is off by at most half a step, and multiplying by a / 255 does not let that
// error grow, so rounding to the nearest lands on c again. For a = 3 and c = 1 the straight value
// is (255 + 1) / 3 = 85, and 85 * 3 / 255 is 1. The lossless round trips below depend on this.
TEST(ImageCodecRows, PremultipliedPixelsComeBackExactlyThroughStraightForm) {
  // c <= a, straight by the rounded inverse, premultiplied again: the same pixel.
  TPixels Row;
  for (uint32_t A = 0; A < 256; ++A)
    for (uint32_t C = 0; C <= A; ++C) Row.push_back(A << 24 | C << 16 | (A - C) << 8 | C / 2);
  TPixels Back(Row.size());
  UnpremultiplyRow(Row.data(), Back.data(), Row.size());
  PremultiplyRow(Back.data(), Back.size());
  EXPECT_EQ(Back, Row);
}

// A side and an area are bounded separately. 16384 x 16384 is exactly 2^28 and passes, and 65536 x
// 1 passes because its area is small. 20000 x 20000 has sides within 65536 but 400000000 pixels,
// more than 268435456. 65537 x 1 breaks the side limit alone, so its message names the width.
TEST(ImageCodecSize, LimitsAreStatedInWords) {
  struct TCase {
    int64_t W, H;
    const char* Message;  // nullptr: accepted
  };
  const TCase Cases[] = {
      {16384, 16384, nullptr},
      {65536, 1, nullptr},
      {20000, 20000, "20000x20000 is larger than the 16384x16384 (2^28 pixels) this tool allows"},
      {65537, 1, "65537x1 is wider than the 65536 pixels this tool allows"},
      {1, 65537, "1x65537 is taller than the 65536 pixels this tool allows"},
      {0, 5, "0x5 is empty; a picture has at least one pixel on each side"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.W) + "x" + std::to_string(C.H));
    if (!C.Message) {
      EXPECT_NO_THROW(CheckPictureSize(C.W, C.H));
      continue;
    }
    try {
      CheckPictureSize(C.W, C.H);
      ADD_FAILURE() << "accepted";
    } catch (const EImageError& E) {
      EXPECT_STREQ(E.what(), C.Message);
    }
  }
}

// --- round trips through the tool's own encoders

struct TCodec {
  const char* Name;
  TDecodeFn Decode;
  void (*Encode)(const TPictureView&, TByteSink&);
  bool Exact;  // lossless: premultiplied pixels come back unchanged
};

// Other tests pick entries by position: 0 is PNG, 1 lossless WebP, 2 lossy WebP and 3 JPEG, so new
// entries belong at the end. The first four characters of each name also have to be a name that
// FormatFromName knows, because the format test cuts them out.
const TCodec Codecs[] = {
    {"png", DecodePng, [](const TPictureView& P, TByteSink& S) { EncodePng(P, S); }, true},
    {"webp lossless", DecodeWebp, [](const TPictureView& P, TByteSink& S) { EncodeWebp(P, 90, true, S); }, true},
    {"webp lossy", DecodeWebp, [](const TPictureView& P, TByteSink& S) { EncodeWebp(P, 90, false, S); }, false},
    {"jpeg", DecodeJpeg, [](const TPictureView& P, TByteSink& S) { EncodeJpeg(P, 90, S); }, false},
};

// Largest difference of any channel between two pictures of one size, on smooth pictures.
int MaxDifference(const TPixels& A, const TPixels& B) {
  // B is indexed by the size of A, so it must hold at least as many pixels. Alpha counts like the
  // colours. The channels are turned into int before the subtraction, since an unsigned difference
  // below zero would wrap to a huge number.
  int Max = 0;
  for (size_t I = 0; I < A.size(); ++I)
    for (int S = 0; S < 32; S += 8) Max = std::max(Max, std::abs(int((A[I] >> S) & 0xFF) - int((B[I] >> S) & 0xFF)));
  return Max;
}

// Red grows with X, green with Y, and blue stays at 128, so neighbours differ little and lossy
// coding has no sharp edges to spoil. The ramps stop short of 255: at a width of 64 the last
// column has 63 * 255 / 64 = 251.
TPicture SmoothOpaque(int W, int H) {
  TPicture P{W, H, TPixels(size_t(W) * H)};
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      P.Pixels[size_t(Y) * W + X] = 0xFF000000u | uint32_t(X * 255 / W) << 16 | uint32_t(Y * 255 / H) << 8 | 128;
  return P;
}

TEST(ImageCodecRoundTrip, LosslessCodecsGiveThePixelsBack) {
  for (const TCodec& C : Codecs) {
    if (!C.Exact) continue;
    for (const bool Opaque : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (Opaque ? " opaque" : " with alpha"));
      // The odd sides are no multiples of the block sizes that codecs work in. The same seed
      // serves both runs, but the runs with and without alpha draw different numbers, so the two
      // pictures are not the same colours with another alpha.
      const TPicture In = RandomPremultiplied(37, 23, 7, Opaque);
      TMemorySink Sink;
      C.Encode(In.View(), Sink);
      const TDecodeRun Out = Decode(C.Decode, Sink.Bytes);
      EXPECT_FALSE(Out.Result.Truncated());
      ASSERT_EQ(Out.Picture.Width, In.Width);
      ASSERT_EQ(Out.Picture.Height, In.Height);
      EXPECT_EQ(Out.Picture.Pixels, In.Pixels);
    }
  }
}

TEST(ImageCodecRoundTrip, LossyCodecsStayCloseOnASmoothPicture) {
  const TPicture In = SmoothOpaque(64, 48);
  for (const TCodec& C : Codecs) {
    if (C.Exact) continue;
    SCOPED_TRACE(C.Name);
    TMemorySink Sink;
    C.Encode(In.View(), Sink);
    const TDecodeRun Out = Decode(C.Decode, Sink.Bytes);
    ASSERT_EQ(Out.Picture.Pixels.size(), In.Pixels.size());
    EXPECT_LE(MaxDifference(Out.Picture.Pixels, In.Pixels), 12);
    // The tolerance above covers alpha too, so this asks for more: a picture that went in opaque
    // must come back with alpha exactly 255 in each pixel.
    for (const uint32_t P : Out.Picture.Pixels) ASSERT_EQ(P >> 24, 255u);
  }
}

TEST(ImageCodecRoundTrip, PngStoresStraightAlpha) {
  // Half-transparent white, premultiplied 0x80808080, is white with alpha 128 in the file.
  TPicture In{1, 1, {0x80808080u}};
  TMemorySink Sink;
  EncodePng(In.View(), Sink);
  // Reads the file with libspng directly, since the tool's own decoder would premultiply again and
  // hide what is stored. The context reads from Sink.Bytes in place, so those bytes must stay
  // alive and unchanged until the context is freed. The expected white comes from (128 * 255 + 64)
  // / 128 = 255.
  const auto Ctx = spng_ctx_new(0);
  spng_set_png_buffer(Ctx, Sink.Bytes.data(), Sink.Bytes.size());
  uint8_t Rgba[4] = {};
  ASSERT_EQ(spng_decode_image(Ctx, Rgba, 4, SPNG_FMT_RGBA8, 0), 0);
  spng_ctx_free(Ctx);
  EXPECT_EQ(std::vector<int>(Rgba, Rgba + 4), (std::vector<int>{255, 255, 255, 128}));
}

TEST(ImageCodecRoundTrip, SinkFailuresComeOutOfEveryEncoder) {
  // What the sink throws has to travel through the encoder to the caller, so an encoder built on a
  // C library may neither swallow it nor return as if the file had been written.
  const TPicture In = SmoothOpaque(300, 300);
  for (const TCodec& C : Codecs) {
    SCOPED_TRACE(C.Name);
    TFailingSink Sink;
    EXPECT_THROW(C.Encode(In.View(), Sink), std::runtime_error);
  }
}

// --- files of other kinds, made with libspng and libjpeg directly

TBytes SpngFile(uint8_t ColorType, uint8_t BitDepth, int W, int H, const TBytes& Raw,
                const std::vector<spng_plte_entry>& Palette = {}, const TBytes& Trns = {}) {
  // SPNG_FMT_PNG hands Raw over in the layout of the file itself, with pixels below 8 bits packed
  // from the high bit down: the byte 0x40 at 1 bit is a 0 and then a 1. The header is set first
  // and the palette before the transparency, because libspng checks each against what was set
  // before it.
  spng_ctx* Ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(Ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr Ihdr{uint32_t(W), uint32_t(H), BitDepth, ColorType, 0, 0, 0};
  spng_set_ihdr(Ctx, &Ihdr);
  if (!Palette.empty()) {
    spng_plte Plte{};
    Plte.n_entries = uint32_t(Palette.size());
    std::copy(Palette.begin(), Palette.end(), Plte.entries);
    spng_set_plte(Ctx, &Plte);
  }
  // The transparency list belongs to palettes here and may be shorter than the palette; entries
  // beyond its end are opaque. With three colours and {0, 51} the first is clear, the second has
  // alpha 51 and the third has alpha 255.
  if (!Trns.empty()) {
    spng_trns T{};
    T.n_type3_entries = uint32_t(Trns.size());
    std::copy(Trns.begin(), Trns.end(), T.type3_alpha);
    spng_set_trns(Ctx, &T);
  }
  EXPECT_EQ(spng_encode_image(Ctx, Raw.data(), Raw.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
  size_t Size = 0;
  int Error = 0;
  // libspng hands the finished buffer over to the caller, so it is copied into File and released
  // with free, apart from the context.
  auto* Buf = static_cast<uint8_t*>(spng_get_png_buffer(Ctx, &Size, &Error));
  TBytes File(Buf, Buf + Size);
  std::free(Buf);
  spng_ctx_free(Ctx);
  return File;
}

// 16-bit samples as libspng's encoder takes them: in the machine's byte order.
TBytes Words(std::initializer_list<uint16_t> Samples) {
  TBytes Bytes(Samples.size() * 2);
  std::memcpy(Bytes.data(), Samples.begin(), Bytes.size());
  return Bytes;
}

TEST(ImageCodecPng, EveryKindOfPngLoadsAsPremultipliedBgra) {
  struct TCase {
    const char* Name;
    TBytes File;
    TPixels Expected;
  };
  // Expected values are 0xAARRGGBB after premultiplying. The palette's green has alpha 51, so 255
  // * 51 / 255 = 51 gives 0x33003300. A 16-bit sample comes down to 8 bits, 0x1234 to 0x12, and
  // red 0xFFFF under alpha 0x8000 becomes 0x80800000.
  const TCase Cases[] = {
      {"grey 8-bit", SpngFile(SPNG_COLOR_TYPE_GRAYSCALE, 8, 2, 1, {0, 200}), {0xFF000000u, 0xFFC8C8C8u}},
      {"grey 1-bit", SpngFile(SPNG_COLOR_TYPE_GRAYSCALE, 1, 2, 1, {0x40}), {0xFF000000u, 0xFFFFFFFFu}},
      {"grey with alpha", SpngFile(SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, 1, 1, {255, 128}), {0x80808080u}},
      {"rgb without alpha", SpngFile(SPNG_COLOR_TYPE_TRUECOLOR, 8, 1, 1, {10, 20, 30}), {0xFF0A141Eu}},
      {"rgba 16-bit",
       SpngFile(SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, 1, 1, Words({0xFFFF, 0, 0x1234, 0xFFFF})),
       {0xFFFF0012u}},
      {"rgba 16-bit half alpha",
       SpngFile(SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, 1, 1, Words({0xFFFF, 0, 0, 0x8000})),
       {0x80800000u}},
      {"palette with transparency",
       SpngFile(SPNG_COLOR_TYPE_INDEXED, 8, 3, 1, {0, 1, 2}, {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}}, {0, 51}),
       {0x00000000u, 0x33003300u, 0xFF0000FFu}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_FALSE(C.File.empty());
    const TDecodeRun R = Decode(DecodePng, C.File);
    EXPECT_FALSE(R.Result.Truncated());
    EXPECT_EQ(R.Picture.Pixels, C.Expected);
  }
}

TEST(ImageCodecPng, InterlacedPngLoads) {
  // The picture has to be opaque, because the RGB bytes made from it drop the alpha and the
  // decoder is expected to put 255 back.
  const TPicture In = RandomPremultiplied(13, 11, 3, true);
  TBytes Raw;
  for (const uint32_t P : In.Pixels) Raw.insert(Raw.end(), {uint8_t(P >> 16), uint8_t(P >> 8), uint8_t(P)});
  spng_ctx* Ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(Ctx, SPNG_ENCODE_TO_BUFFER, 1);
  // The last field, 1, asks for Adam7 interlacing, which SpngFile always leaves at 0. Raw is still
  // given in plain row order, and libspng spreads it over the passes. Sides of 13 and 11 leave the
  // 8 x 8 pattern incomplete at the right and bottom edges.
  spng_ihdr Ihdr{13, 11, 8, SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 1};
  spng_set_ihdr(Ctx, &Ihdr);
  ASSERT_EQ(spng_encode_image(Ctx, Raw.data(), Raw.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
  size_t Size = 0;
  int Error = 0;
  auto* Buf = static_cast<uint8_t*>(spng_get_png_buffer(Ctx, &Size, &Error));
  const TBytes File(Buf, Buf + Size);
  std::free(Buf);
  spng_ctx_free(Ctx);
  EXPECT_EQ(Decode(DecodePng, File).Picture.Pixels, In.Pixels);
}

// Makes a flat picture whose samples are all 100, whatever the colour space, so the expected
// pixels are easy to state. libjpeg allocates Buf and may replace it while writing, so pointer and
// size are read after jpeg_finish_compress, and the buffer is freed separately from the
// compressor.
TBytes LibjpegFile(J_COLOR_SPACE Space, int Components, int W, int H, bool Progressive = false) {
  jpeg_compress_struct Info{};
  jpeg_error_mgr Err{};
  Info.err = jpeg_std_error(&Err);
  jpeg_create_compress(&Info);
  unsigned char* Buf = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&Info, &Buf, &Size);
  Info.image_width = JDIMENSION(W);
  Info.image_height = JDIMENSION(H);
  Info.input_components = Components;
  Info.in_color_space = Space;
  // The defaults depend on the input colour space, which must be set before. The progressive
  // script has to come after, since setting the defaults clears any list of scans.
  jpeg_set_defaults(&Info);
  if (Progressive) jpeg_simple_progression(&Info);
  jpeg_start_compress(&Info, TRUE);
  TBytes Row(size_t(W) * Components, 100);
  while (Info.next_scanline < Info.image_height) {
    JSAMPROW R = Row.data();
    jpeg_write_scanlines(&Info, &R, 1);
  }
  jpeg_finish_compress(&Info);
  TBytes File(Buf, Buf + Size);
  jpeg_destroy_compress(&Info);
  std::free(Buf);
  return File;
}

// A CMYK file without a profile goes through the naive rule; libjpeg writes it with an
// Adobe marker, so its stored 100 is 155 of ink: (255 - 155) * (255 - 155) / 255 = 39.
TEST(ImageCodecJpeg, GreyAndCmykLoad) {
  const TDecodeRun Grey = Decode(DecodeJpeg, LibjpegFile(JCS_GRAYSCALE, 1, 16, 8));
  ASSERT_EQ(Grey.Picture.Pixels.size(), 128u);
  // An exact match is possible because the picture is flat. The one coefficient left in a block is
  // (100 - 128) * 8 = -224, and the default quality divides it by 8 without a remainder, so 100,
  // or 0x64, comes back.
  for (const uint32_t P : Grey.Picture.Pixels) EXPECT_EQ(P, 0xFF646464u);
  const TDecodeRun Cmyk = Decode(DecodeJpeg, LibjpegFile(JCS_CMYK, 4, 16, 8));
  ASSERT_EQ(Cmyk.Picture.Pixels.size(), 128u);
  for (const uint32_t P : Cmyk.Picture.Pixels) {
    EXPECT_EQ(P >> 24, 255u);
    for (int S = 0; S < 24; S += 8) EXPECT_NEAR(int((P >> S) & 0xFF), 39, 3) << std::hex << P;
  }
}

// --- damaged files

TBytes Encoded(const TCodec& C, const TPicture& In) {
  TMemorySink Sink;
  C.Encode(In.View(), Sink);
  return Sink.Bytes;
}

TEST(ImageCodecDamage, FilesThatEndEarlyGiveTheRowsTheyHold) {
  // A noisy picture, so that every row takes its share of the file; large enough that the
  // PNG reader's 8 KiB pieces of image data leave rows before the cut.
  const int W = 256;
  // W is both width and height, so the row count below is compared with it. Half of a noisy file
  // must give at least one row but not all of them. For the lossy codecs the count is checked but
  // not the content, as their rows would not match the input anyway.
  const TPicture In = RandomPremultiplied(W, W, 11, true);
  for (const TCodec& C : Codecs) {
    SCOPED_TRACE(C.Name);
    TBytes File = Encoded(C, In);
    File.resize(File.size() / 2);
    const TDecodeRun R = Decode(C.Decode, File);
    EXPECT_TRUE(R.Result.Truncated());
    EXPECT_GT(R.Result.RowsRead, 0);
    EXPECT_LT(R.Result.RowsRead, W);
    if (C.Exact) {  // the rows it calls read are the picture's own
      for (int Y = 0; Y < R.Result.RowsRead; ++Y)
        ASSERT_EQ(std::memcmp(&R.Picture.Pixels[Y * W], &In.Pixels[Y * W], W * 4), 0) << "row " << Y;
    }
  }
}

TEST(ImageCodecDamage, BrokenFilesAreRefusedWithTheirKind) {
  const TPicture In = RandomPremultiplied(16, 16, 5, true);
  for (const TCodec& C : Codecs) {
    SCOPED_TRACE(C.Name);
    const TBytes Good = Encoded(C, In);
    struct TCase {
      const char* Name;
      TBytes File;
      const char* Message;
    };
    // The first 12 bytes stay whole and every third byte after them is changed, so the file still
    // starts like its format but its headers and data no longer fit. The case with 12 bytes cuts
    // at the same place: after the PNG signature and a chunk length, or after the RIFF and WEBP
    // words.
    TBytes Garbled = Good;
    for (size_t I = 12; I < Garbled.size(); I += 3) Garbled[I] ^= 0x5A;
    const TCase Cases[] = {
        {"only the signature", TBytes(Good.begin(), Good.begin() + 12), "ends inside its headers"},
        {"garbled", Garbled, "not a valid"},
        {"empty", TBytes{}, "not a valid"},
    };
    for (const TCase& D : Cases) {
      SCOPED_TRACE(D.Name);
      try {
        const TDecodeRun R = Decode(C.Decode, D.File);
        // A garbled JPEG may read as one cut short by a marker among its garbled bytes.
        EXPECT_TRUE(std::string(D.Name) == "garbled" && C.Decode == DecodeJpeg && R.Result.Truncated()) << "accepted";
      } catch (const ECorruptImage& E) {
        EXPECT_TRUE(std::string(D.Name) == "garbled" && C.Decode == DecodeJpeg) << E.what();
      } catch (const EImageError& E) {
        EXPECT_NE(std::string(E.what()).find(D.Message), std::string::npos) << E.what();
      }
    }
  }
}

// Writes the low bytes of V with the highest first, the order that PNG and JPEG use: Big(20000, 4)
// gives 00 00 4E 20.
TBytes Big(uint32_t V, int Bytes) {
  TBytes Out;
  for (int I = Bytes - 1; I >= 0; --I) Out.push_back(uint8_t(V >> (8 * I)));
  return Out;
}

size_t Big16Of(const TBytes& B, size_t At) { return size_t(B[At]) << 8 | B[At + 1]; }

// A PNG whose IHDR claims W x H, its checksum (over type and data) made anew.
TBytes WithPngSize(TBytes Png, uint32_t W, uint32_t H) {
  const TBytes Size = Cat(Big(W, 4), Big(H, 4));
  // The width starts at byte 16, after 8 bytes of signature, 4 of chunk length and 4 of chunk
  // type, and the height follows it. Png must hold at least the 33 bytes up to the end of the
  // header's checksum.
  std::copy(Size.begin(), Size.end(), Png.begin() + 16);
  uint32_t C = 0xFFFFFFFFu;
  // Covers the 4 type bytes and 13 data bytes, 12 to 28, bit by bit with the CRC-32 that PNG uses.
  // The term 0u - (C & 1) is all ones when the low bit is set and zero otherwise, so it switches
  // the polynomial on or off. The result is inverted and stored at byte 29.
  for (size_t I = 12; I < 29; ++I) {
    C ^= Png[I];
    for (int B = 0; B < 8; ++B) C = (C >> 1) ^ (0xEDB88320u & (0u - (C & 1)));
  }
  const TBytes Crc = Big(~C, 4);
  std::copy(Crc.begin(), Crc.end(), Png.begin() + 29);
  return Png;
}

// A JPEG whose frame header claims W x H.
TBytes WithJpegSize(TBytes Jpeg, uint16_t W, uint16_t H) {
  // Looks for the first baseline or progressive frame marker. After its 2 bytes come 2 of length
  // and 1 of precision, so the sizes begin at I + 5, and JPEG puts the height before the width.
  // The loop bound keeps the four bytes written, up to I + 8, inside the file.
  for (size_t I = 2; I + 9 < Jpeg.size(); ++I)
    if (Jpeg[I] == 0xFF && (Jpeg[I + 1] == 0xC0 || Jpeg[I + 1] == 0xC2)) {
      const TBytes Size = Cat(Big(H, 2), Big(W, 2));
      std::copy(Size.begin(), Size.end(), Jpeg.begin() + I + 5);
      return Jpeg;
    }
  ADD_FAILURE() << "no frame header";
  return Jpeg;
}

// A simple WebP (one VP8 or VP8L chunk) whose bitstream header claims W x H.
TBytes WithWebpSize(TBytes Webp, uint32_t W, uint32_t H) {
  if (std::memcmp(&Webp[12], "VP8L", 4) == 0) {
    // After the chunk header and a signature byte at 20, the lossless form packs width - 1 and
    // height - 1 into 14 bits each from byte 21. A side of 16384 becomes 16383 and just fits. The
    // upper four bits of byte 24 hold the alpha flag and the version and are kept as they were.
    const uint32_t Bits = (W - 1) | (H - 1) << 14 | uint32_t(Webp[24] & 0xF0) << 24;
    for (int I = 0; I < 4; ++I) Webp[21 + I] = uint8_t(Bits >> (8 * I));
  } else {
    EXPECT_EQ(std::memcmp(&Webp[12], "VP8 ", 4), 0);
    // The lossy form stores the sides themselves, low byte first, at bytes 26 and 28. Their upper
    // two bits are a scaling code, so a side up to 16383 leaves that code at zero.
    Webp[26] = uint8_t(W), Webp[27] = uint8_t(W >> 8), Webp[28] = uint8_t(H), Webp[29] = uint8_t(H >> 8);
  }
  return Webp;
}

TEST(ImageCodecDamage, HugeClaimsAreRefusedBeforeAllocating) {
  // A PNG header of 20000 x 20000 and nothing else of worth.
  const TBytes Png = WithPngSize(SpngFile(SPNG_COLOR_TYPE_GRAYSCALE, 8, 1, 1, {0}), 20000, 20000);
  int Allocations = 0;
  try {
    // The allocator counts its calls and has no room to give. The count must still be 0
    // afterwards, which shows that the size was judged from the header before asking for memory.
    DecodePng(Png.data(), Png.size(), [&](int, int) -> uint32_t* {
      ++Allocations;
      return nullptr;
    });
    ADD_FAILURE() << "accepted";
  } catch (const EImageError& E) {
    EXPECT_STREQ(E.what(), "20000x20000 is larger than the 16384x16384 (2^28 pixels) this tool allows");
  }
  EXPECT_EQ(Allocations, 0);
}

// A header may claim far more pixels than its file can hold: each format's densest coding
// bounds what its bytes can fill, and a claim past that is refused before the picture is
// allocated. Blank pictures, the densest there are, still load.
TEST(ImageCodecDamage, ClaimsBeyondWhatTheFileHoldsAreRefused) {
  const TPicture Small = RandomPremultiplied(8, 8, 2, true);
  TPicture Blank{2048, 2048, TPixels(size_t(2048) * 2048, 0xFF000000u)};
  struct TCase {
    const char* Name;
    TDecodeFn Fn;
    TBytes File;
    bool Refused;
  };
  // The refused claims all pass the tool's size limits, so what refuses them has to be the
  // comparison with the file's length: 65500 x 4096 is 268288000 pixels, just under 2^28. The
  // blank pictures guard the other side, where a bound set too tight would turn away real files
  // that pack very well.
  const TCase Cases[] = {
      {"png", DecodePng, WithPngSize(SpngFile(SPNG_COLOR_TYPE_GRAYSCALE, 1, 1, 1, {0}), 16384, 16384), true},
      {"jpeg", DecodeJpeg, WithJpegSize(LibjpegFile(JCS_GRAYSCALE, 1, 8, 8), 16384, 16384), true},
      {"progressive jpeg", DecodeJpeg, WithJpegSize(LibjpegFile(JCS_RGB, 3, 8, 8, true), 65500, 4096), true},
      {"webp lossy", DecodeWebp, WithWebpSize(Encoded(Codecs[2], Small), 16383, 16383), true},
      {"webp lossless", DecodeWebp, WithWebpSize(Encoded(Codecs[1], Small), 16384, 16384), true},
      {"blank png", DecodePng, Encoded(Codecs[0], Blank), false},
      {"blank jpeg", DecodeJpeg, LibjpegFile(JCS_GRAYSCALE, 1, 2048, 2048, true), false},
      {"blank webp lossy", DecodeWebp, Encoded(Codecs[2], Blank), false},
      {"blank webp lossless", DecodeWebp, Encoded(Codecs[1], Blank), false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    int Allocations = 0;
    std::string Message;
    try {
      C.Fn(C.File.data(), C.File.size(),
           [&](int W, int H) {
             ++Allocations;
             // Static, because the decoder goes on writing through the pointer after this function
             // has returned. Each case that gets this far clears and resizes the same array.
             static TPixels Room;
             Room.assign(size_t(W) * H, 0);
             return Room.data();
           },
           {});
    } catch (const EImageError& E) {
      Message = E.what();
    }
    if (!C.Refused) {
      EXPECT_EQ(Message, "");
      continue;
    }
    EXPECT_NE(Message.find(" pixels, more than its " + std::to_string(C.File.size()) + " bytes can hold"),
              std::string::npos)
        << Message;
    EXPECT_EQ(Allocations, 0);
  }
}

// JPEG entropy data with a code no table holds, bytes between markers, a PNG cut short and
// padded with zeros, a PNG without its end: refused as damaged unless allowed, and then read
// with the damage named. A JPEG cut short by a marker reads as a file that ends early.
TEST(ImageCodecDamage, DamagedDataIsRefusedUnlessAllowed) {
  const TBytes Jpeg = Encoded(Codecs[3], RandomPremultiplied(64, 64, 4, true));
  // Finds the first byte of entropy data. The search runs backwards because inside that data a
  // 0xFF is never followed by 0xDA, so the last such pair is the scan's real marker. The two
  // marker bytes are skipped, then the header by its stored length, which counts its own two
  // bytes.
  const size_t Scan = [&] {
    for (size_t I = Jpeg.size() - 2; I > 0; --I)
      if (Jpeg[I] == 0xFF && Jpeg[I + 1] == 0xDA) return I + 2 + Big16Of(Jpeg, I + 2);
    return size_t{0};
  }();
  // Writes four pairs FF 00 into the middle of the scan. Each pair stands for one data byte of
  // 0xFF, which makes 32 one bits in a row. JPEG allows no code made of ones alone and no code
  // longer than 16 bits, so the decoder must meet a code that it cannot look up.
  TBytes BadCode = Jpeg;
  for (size_t I = 0; I < 8; I += 2)
    BadCode[Scan + (Jpeg.size() - Scan) / 2 + I] = 0xFF, BadCode[Scan + (Jpeg.size() - Scan) / 2 + I + 1] = 0;
  TBytes Extraneous = Jpeg;
  // The offset is 2 for the start marker, 2 for the APP0 marker and then the length stored at byte
  // 4. That is the boundary between two segments, where the three bytes belong to nothing.
  Extraneous.insert(Extraneous.begin() + 2 + 2 + Big16Of(Jpeg, 4), {0x12, 0x34, 0x56});  // after APP0
  const TBytes CutWithEnd = Cat(TBytes(Jpeg.begin(), Jpeg.begin() + Scan + (Jpeg.size() - Scan) / 2), {0xFF, 0xD9});
  const TBytes Png = Encoded(Codecs[0], RandomPremultiplied(64, 64, 4, false));
  // The end chunk takes 12 bytes, 4 each for length, type and checksum, and the 4 before it are
  // the checksum of the last image data. Zeroing 16 damages both, while NoEnd drops exactly the 12
  // and leaves the image data whole.
  TBytes Padded = Png;
  std::fill(Padded.end() - 16, Padded.end(), 0);  // the last checksum and IEND
  const TBytes NoEnd(Png.begin(), Png.end() - 12);
  struct TCase {
    const char* Name;
    TDecodeFn Fn;
    TBytes File;
    const char* Damage;  // nullptr: read as a file that ends early
  };
  const TCase Cases[] = {
      {"jpeg bad code", DecodeJpeg, BadCode, "the JPEG data is damaged (Corrupt JPEG data: bad Huffman code)"},
      {"jpeg extraneous bytes", DecodeJpeg, Extraneous,
       "the JPEG data is damaged (Corrupt JPEG data: 3 extraneous bytes"},
      {"png zero padded", DecodePng, Padded, "the PNG file is damaged after its image data (invalid chunk checksum)"},
      {"png without its end", DecodePng, NoEnd, "the PNG file ends after its image data, before its end chunk"},
      {"jpeg cut by its end marker", DecodeJpeg, CutWithEnd, nullptr},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (!C.Damage) {
      const TDecodeRun R = Decode(C.Fn, C.File);
      EXPECT_TRUE(R.Result.Truncated());
      EXPECT_LT(R.Result.RowsRead, 48);
      continue;
    }
    try {
      Decode(C.Fn, C.File);
      ADD_FAILURE() << "accepted";
    } catch (const ECorruptImage& E) {
      // Searching backwards from position 0 can match at the start alone, so this asks whether the
      // message begins with the expected words and lets the library's own text go on after them.
      EXPECT_EQ(std::string(E.what()).rfind(C.Damage, 0), 0u) << E.what();
    }
    TDecodeLimits Allow;
    Allow.AllowCorrupt = true;
    // The same file is read again with damage allowed. The result must carry the same words that
    // the refusal had, and it must not count as cut short: damage and truncation are reported
    // separately.
    const TDecodeRun R = Decode(C.Fn, C.File, Allow);
    EXPECT_EQ(R.Result.Damage.rfind(C.Damage, 0), 0u) << R.Result.Damage;
    EXPECT_FALSE(R.Result.Truncated());
  }
  EXPECT_EQ(Decode(DecodeJpeg, Jpeg).Result.Damage, "");
}

// Each pass over a progressive JPEG's scans costs the whole picture again, and a decoder's
// own memory is bounded: past the limits a file is refused in words.
TEST(ImageCodecLimits, ScansAndDecoderMemoryAreBounded) {
  TDecodeLimits FiveScans;
  FiveScans.MaxScans = 5;
  TDecodeLimits OneMiB;
  OneMiB.MaxDecoderMemory = 1 << 20;
  const TBytes Progressive = LibjpegFile(JCS_RGB, 3, 64, 64, true);  // ten scans
  // A progressive JPEG keeps its coefficients for the whole picture between scans, 2 bytes each.
  // At 1024 x 1024 the brightness alone takes 2 MiB, past the limit of 1 MiB, while the default
  // limits let the same file through.
  const TBytes BigProgressive = LibjpegFile(JCS_RGB, 3, 1024, 1024, true);
  const TBytes Lossless = Encoded(Codecs[1], TPicture{1024, 1024, TPixels(size_t(1024) * 1024, 0xFF336699u)});
  struct TCase {
    const char* Name;
    TDecodeFn Fn;
    // A reference, unlike the file arrays in the other tables, so the three files above have to
    // live as long as Cases does.
    const TBytes& File;
    TDecodeLimits Limits;
    const char* Message;  // "": decodes
  };
  const TCase Cases[] = {
      {"ten scans, five allowed", DecodeJpeg, Progressive, FiveScans,
       "the progressive JPEG has more than the 5 scans a picture may take"},
      {"ten scans", DecodeJpeg, Progressive, {}, ""},
      {"jpeg coefficients past 1 MiB", DecodeJpeg, BigProgressive, OneMiB,
       "decoding the JPEG needs more than the 1 MiB of memory a decoder may take"},
      {"webp lossless past 1 MiB", DecodeWebp, Lossless, OneMiB,
       "decoding the WebP needs more than the 1 MiB of memory a decoder may take"},
      {"jpeg coefficients", DecodeJpeg, BigProgressive, {}, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Refusal(C.Fn, C.File, C.Limits), C.Message);
  }
}

// --- formats

TEST(ImageFormat, NamesExtensionsAndContent) {
  EXPECT_EQ(FormatFromName("JPEG"), ifJpeg);
  EXPECT_EQ(FormatFromName("tiff"), ifTiff);
  EXPECT_EQ(FormatFromName("tga"), std::nullopt);
  EXPECT_FALSE(IsWritable(ifGif) || IsWritable(ifTiff));
  EXPECT_EQ(WritableFormatFor(ifGif), ifPng);
  EXPECT_EQ(FormatFromContent(reinterpret_cast<const uint8_t*>("GIF89a"), 6), ifGif);
  // The length is passed by hand because the bytes contain zeros, at which a search for the end of
  // the string would stop.
  EXPECT_EQ(FormatFromContent(reinterpret_cast<const uint8_t*>("II*\0\x08\0\0\0"), 8), ifTiff);
  struct TCase {
    const char* Path;
    std::optional<TImageFormat> Format;
  };
  // The extension is what follows the last dot of the last path component. A dot in a directory
  // name does not count, a name that begins with its only dot has no extension, and letter case
  // makes no difference.
  const TCase Paths[] = {{"a.png", ifPng}, {"dir.bmp/a.JPG", ifJpeg}, {"x.tar.webp", ifWebp}, {"a.jpeg", ifJpeg},
                         {"a.gif", ifGif}, {".png", std::nullopt},    {"png", std::nullopt},  {"d.png/x", std::nullopt},
                         {"a.bmp", ifBmp}, {"a.TIFF", ifTiff},        {"a.txt", std::nullopt}};
  for (const TCase& C : Paths) EXPECT_EQ(FormatFromExtension(C.Path), C.Format) << C.Path;

  const TPicture In = RandomPremultiplied(4, 4, 1, true);
  for (const TCodec& C : Codecs) {
    const TBytes File = Encoded(C, In);
    EXPECT_EQ(FormatFromContent(File.data(), File.size()), FormatFromName(std::string(C.Name).substr(0, 4))) << C.Name;
  }
  // RIFF is a container for other kinds of data too, so the word at byte 8 has to be WEBP before
  // the content counts as a picture. A single B is too short to tell a BMP.
  const uint8_t Bmp[] = {'B', 'M', 0, 0}, Riff[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  EXPECT_EQ(FormatFromContent(Bmp, sizeof Bmp), ifBmp);
  EXPECT_EQ(FormatFromContent(Riff, sizeof Riff), std::nullopt);
  EXPECT_EQ(FormatFromContent(Bmp, 1), std::nullopt);
}

}  // namespace

// --- pictures from a stream

namespace {

// A pipe whose ends close with it.
struct TPipe {
  int Fd[2] = {-1, -1};
  TPipe() { EXPECT_EQ(::pipe(Fd), 0); }
  ~TPipe() {
    for (const int F : Fd)
      if (F >= 0) ::close(F);
  }
  // One write has to take all the bytes. A pipe holds a limited amount and a write beyond that
  // waits for a reader, so a test that writes and reads on one thread must keep its data small;
  // the larger ones write from a second thread.
  void Put(const TBytes& Bytes) const { ASSERT_EQ(::write(Fd[1], Bytes.data(), Bytes.size()), ssize_t(Bytes.size())); }
  // Leaves -1 behind, so the destructor does not close the same number again when it may already
  // belong to another file.
  void CloseWriter() { ::close(std::exchange(Fd[1], -1)); }
  // Reads until the end of the stream, which comes once the writing end has been closed. With that
  // end still open and nothing being written, the call would wait forever.
  TBytes Rest() const {
    TBytes Bytes;
    uint8_t Block[65536];
    for (ssize_t N; (N = ::read(Fd[0], Block, sizeof Block)) > 0;) Bytes.insert(Bytes.end(), Block, Block + N);
    return Bytes;
  }
};

}  // namespace

// Each format's own end is found in the stream: what follows stays there (a JPEG, whose end
// is a marker inside its data, may have taken a block beyond it, but hands back only its
// own bytes). A stream that ends early gives what it held.
TEST(ImageCodecStream, APictureIsReadUpToItsOwnEnd) {
  // The pictures are small on purpose: each file and the 1000 bytes after it are put into the pipe
  // before anything reads from it.
  const TPicture In = RandomPremultiplied(24, 16, 7, false);
  TBytes Bmp = {'B', 'M'};
  Bmp.resize(54, 0);
  const std::pair<const char*, TBytes> Files[] = {
      {"png", Encoded(Codecs[0], In)},
      {"webp lossless", Encoded(Codecs[1], In)},
      {"webp lossy", Encoded(Codecs[2], In)},
      {"jpeg", Encoded(Codecs[3], In)},
      {"progressive jpeg", LibjpegFile(JCS_RGB, 3, 40, 24, true)},
  };
  const TBytes After(1000, 0xFF);
  for (const auto& [Name, File] : Files) {
    SCOPED_TRACE(Name);
    {
      TPipe P;
      P.Put(Cat(File, After));
      P.CloseWriter();
      const TStreamPicture Got = ReadStreamPicture(P.Fd[0]);
      ASSERT_TRUE(Got.Format.has_value());
      EXPECT_EQ(Got.Bytes, File);
      if (*Got.Format != ifJpeg) {
        EXPECT_EQ(P.Rest(), After);
      }
    }
    TPipe Cut;
    const TBytes Half(File.begin(), File.begin() + File.size() / 2);
    Cut.Put(Half);
    Cut.CloseWriter();
    // Half a file is no error at this stage: the bytes come back as they were, and it is left to
    // the decoder to say how much of the picture they hold.
    EXPECT_EQ(ReadStreamPicture(Cut.Fd[0]).Bytes, Half);
  }
  // A BMP: only its signature and a little more; the BMP reader takes the rest.
  TPipe P;
  P.Put(Bmp);
  P.CloseWriter();
  const TStreamPicture Got = ReadStreamPicture(P.Fd[0]);
  EXPECT_EQ(Got.Format, ifBmp);
  EXPECT_EQ(Got.Bytes, TBytes(Bmp.begin(), Bmp.begin() + 12));
  TPipe Empty;
  Empty.CloseWriter();
  EXPECT_FALSE(ReadStreamPicture(Empty.Fd[0]).Format.has_value());
}

// Headers that claim more than the tool allows, and data that runs on past what its headers
// allow, are refused: the claim without reading what it claims, the run-on once the bound
// is passed (a writer sends more than the bound; the reader must stop and say so).
TEST(ImageCodecStream, ClaimsAndRunOnDataAreRefused) {
  const TBytes Png = Encoded(Codecs[0], RandomPremultiplied(2, 2, 3, true));
  // The 33 bytes are 8 of signature, 4 of length, 4 of type, 13 of header data and 4 of checksum.
  // HugePng changes the sides without renewing the checksum, so the message about the size shows
  // that the claim is judged without the checksum getting in the way.
  const TBytes PngHead(Png.begin(), Png.begin() + 33);  // signature and IHDR
  TBytes HugePng = PngHead;
  HugePng[16] = 0, HugePng[17] = 0, HugePng[18] = 0x4E, HugePng[19] = 0x20;      // 20000 wide
  HugePng[20] = 0, HugePng[21] = 0, HugePng[22] = 0x4E, HugePng[23] = 0x20;      // 20000 high
  const TBytes LongChunk = Cat(PngHead, {0x40, 0, 0, 0, 'I', 'D', 'A', 'T'});    // 1 GiB for 2 x 2
  TBytes Frame = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1, 1, 1, 0x11, 0};  // 1 x 1 grey
  Frame = Cat(Frame, {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0});                     // start of scan
  // The length field 65535 counts its own two bytes, which leaves 65533 for the content. Repeated,
  // these are well-formed segments that never lead to a frame header, so a reader has no reason to
  // stop except its bound.
  TBytes App = {0xFF, 0xE1, 0xFF, 0xFF};
  App.resize(4 + 65533, 'x');
  struct TCase {
    const char* Name;
    TBytes Head, Repeat;  // Repeat follows Head until 70 MiB are sent
    const char* Message;
  };
  const TCase Cases[] = {
      {"png too large", HugePng, {}, "20000x20000 is larger than"},
      {"png chunk too long", LongChunk, {}, "its chunks run past the 65 MiB that a 2x2 PNG can take"},
      {"jpeg without a frame", {0xFF, 0xD8}, App, "no frame header in its first 64 MiB"},
      {"jpeg scan running on", Frame, TBytes(65536, 0x11), "its data runs past the 65 MiB that its frame can take"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPipe P;
    // The pipe cannot hold 70 MiB, so writing and reading must go on at the same time. After the
    // refusal the writer may still be waiting inside a write; the pipe is emptied before the join,
    // since joining first would leave both threads waiting for each other.
    std::thread Writer([&] {
      P.Put(C.Head);
      for (size_t Sent = 0; !C.Repeat.empty() && Sent < (size_t{70} << 20); Sent += C.Repeat.size()) P.Put(C.Repeat);
      P.CloseWriter();
    });
    try {
      ReadStreamPicture(P.Fd[0]);
      ADD_FAILURE() << "accepted";
    } catch (const EImageError& E) {
      EXPECT_NE(std::string(E.what()).find(C.Message), std::string::npos) << E.what();
    }
    P.Rest();  // lets the writer finish
    Writer.join();
  }
}

// A stream is read no further than the ceiling it is given, whatever its headers claim:
// a PNG chunk, a WebP's RIFF length or a JPEG scan running on past it is refused.
TEST(ImageCodecStream, NoPictureRunsPastTheCeiling) {
  const TBytes Png = Encoded(Codecs[0], RandomPremultiplied(2, 2, 3, true));
  // 16384 x 16384 is the largest square the tool allows, so the header passes and the chunk of 512
  // MiB runs into the ceiling given by the caller. The WebP claims nearly 4 GiB in its RIFF
  // length, and the JPEG claims little but keeps sending data.
  const TBytes PngHead = WithPngSize(TBytes(Png.begin(), Png.begin() + 33), 16384, 16384);
  const TBytes RiffHead = {'R', 'I', 'F', 'F', 0xF0, 0xFF, 0xFF, 0xFF, 'W', 'E', 'B', 'P'};
  TBytes Frame = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0x40, 0, 0x40, 0, 1, 1, 0x11, 0};  // 16384 x 16384 grey
  Frame = Cat(Frame, {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0});
  const std::pair<const char*, TBytes> Cases[] = {
      {"png", Cat(PngHead, {0x20, 0, 0, 0, 'I', 'D', 'A', 'T'})},
      {"webp", RiffHead},
      {"jpeg", Frame},
  };
  for (const auto& [Name, Head] : Cases) {
    SCOPED_TRACE(Name);
    TPipe P;
    std::thread Writer([&] {
      P.Put(Head);
      const TBytes Block(65536, 0x11);
      // 48 blocks of 64 KiB make 3 MiB, three times the ceiling, so the JPEG reader passes the
      // ceiling while data is still arriving.
      for (int I = 0; I < 48; ++I) P.Put(Block);
      P.CloseWriter();
    });
    try {
      ReadStreamPicture(P.Fd[0], 1 << 20);
      ADD_FAILURE() << "accepted";
    } catch (const EImageError& E) {
      EXPECT_STREQ(E.what(), "it runs past the 1 MiB an input may take");
    }
    P.Rest();
    Writer.join();
  }
}

// Shrink-on-load: the scale asked for is what the reader allocates and decodes, from the
// stored sides and the orientation it was given.
TEST(ImageCodecJpeg, DecodesAtTheScaleAsked) {
  // Both sides are multiples of 8, so each scale gives whole sides: one eighth of 64 x 40 is 8 x
  // 5. The file carries no orientation, which is reported as 1. A flat picture keeps its value
  // 0x64 at any scale.
  const TBytes File = LibjpegFile(JCS_GRAYSCALE, 1, 64, 40);
  for (const int Eighths : {1, 2, 4, 8}) {
    SCOPED_TRACE(Eighths);
    TDecodeLimits Limits;
    int SeenW = 0, SeenH = 0;
    Limits.JpegEighths = [&](int W, int H, int Orientation) {
      SeenW = W, SeenH = H;
      EXPECT_EQ(Orientation, 1);
      return Eighths;
    };
    std::vector<uint32_t> Pixels;
    const TDecoded D = DecodeJpeg(
        File.data(), File.size(),
        [&](int W, int H) {
          Pixels.assign(size_t(W) * H, 0);
          return Pixels.data();
        },
        Limits);
    EXPECT_EQ(SeenW, 64);
    EXPECT_EQ(SeenH, 40);
    EXPECT_EQ(D.Width, 64 * Eighths / 8);
    EXPECT_EQ(D.Height, 40 * Eighths / 8);
    EXPECT_EQ(D.RowsRead, D.Height);
    for (const uint32_t P : Pixels) EXPECT_EQ(P, 0xFF646464u);
  }
}

// An animated WebP gives its first frame, composed on the canvas, and says more follow.
TEST(ImageCodecWebp, AnimationGivesItsFirstFrame) {
  const int W = 4, H = 3;
  WebPAnimEncoderOptions Options;
  ASSERT_TRUE(WebPAnimEncoderOptionsInit(&Options));
  WebPAnimEncoder* Enc = WebPAnimEncoderNew(W, H, &Options);
  ASSERT_NE(Enc, nullptr);
  WebPConfig Config;
  ASSERT_TRUE(WebPConfigInit(&Config));
  Config.lossless = 1;
  for (const uint32_t Colour : {0xFF2040C0u, 0xFFC04020u}) {
    std::vector<uint32_t> Frame(size_t(W) * H, Colour);
    WebPPicture Picture;
    ASSERT_TRUE(WebPPictureInit(&Picture));
    // Must be set before the import, which otherwise converts the pixels to YUV and loses the
    // exact colours. Width and height have to be known by then as well, because the import
    // allocates from them.
    Picture.use_argb = 1;
    Picture.width = W;
    Picture.height = H;
    ASSERT_TRUE(WebPPictureImportBGRA(&Picture, reinterpret_cast<const uint8_t*>(Frame.data()), W * 4));
    // Times are in milliseconds and say when a frame starts. The empty frame added at 200 after
    // the loop closes the list and gives the second frame its duration.
    const int At = Colour == 0xFF2040C0u ? 0 : 100;
    EXPECT_TRUE(WebPAnimEncoderAdd(Enc, &Picture, At, &Config));
    WebPPictureFree(&Picture);
  }
  WebPAnimEncoderAdd(Enc, nullptr, 200, nullptr);
  WebPData Out{};
  ASSERT_TRUE(WebPAnimEncoderAssemble(Enc, &Out));
  const TBytes File(Out.bytes, Out.bytes + Out.size);
  WebPDataClear(&Out);
  WebPAnimEncoderDelete(Enc);

  std::vector<uint32_t> Pixels;
  const TDecoded D = DecodeWebp(File.data(), File.size(), [&](int AW, int AH) {
    Pixels.assign(size_t(AW) * AH, 0);
    return Pixels.data();
  });
  EXPECT_EQ(D.Width, W);
  EXPECT_EQ(D.Height, H);
  EXPECT_TRUE(D.MoreFrames);
  EXPECT_EQ(Pixels, std::vector<uint32_t>(size_t(W) * H, 0xFF2040C0u));
}

// --- the channels a file stores and the forms the encoders write

TEST(ImageCodecChannels, DecodersReportTheStoredChannels) {
  TMemorySink Opaque, Soft;
  EncodeWebp(RandomPremultiplied(5, 4, 1, true).View(), 90, true, Opaque);
  EncodeWebp(RandomPremultiplied(5, 4, 1, false).View(), 90, true, Soft);
  const struct {
    const char* Name;
    TDecodeFn Decode;
    TBytes File;
    TChannels Expected;
  } Cases[] = {
      {"png grey", DecodePng, SpngFile(SPNG_COLOR_TYPE_GRAYSCALE, 8, 2, 1, {0, 200}), {ckGrey}},
      {"png grey 1-bit", DecodePng, SpngFile(SPNG_COLOR_TYPE_GRAYSCALE, 1, 2, 1, {0x40}), {ckGrey}},
      {"png grey and alpha", DecodePng, SpngFile(SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, 1, 1, {255, 128}), {ckGreyAlpha}},
      {"png rgb", DecodePng, SpngFile(SPNG_COLOR_TYPE_TRUECOLOR, 8, 1, 1, {10, 20, 30}), {ckColour}},
      {"png rgba", DecodePng, SpngFile(SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, 1, 1, {1, 2, 3, 4}), {ckColourAlpha}},
      {"png palette with transparency",
       DecodePng,
       SpngFile(SPNG_COLOR_TYPE_INDEXED, 8, 3, 1, {0, 1, 2}, {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}}, {0, 51}),
       {ckPalette, 3, true}},
      {"png palette, tRNS all opaque",
       DecodePng,
       SpngFile(SPNG_COLOR_TYPE_INDEXED, 4, 2, 1, {0x10},
                {{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}, {4, 4, 4, 0}, {5, 5, 5, 0}}, {255}),
       {ckPalette, 5, false}},
      {"jpeg grey", DecodeJpeg, LibjpegFile(JCS_GRAYSCALE, 1, 16, 8), {ckGrey}},
      {"jpeg colour", DecodeJpeg, LibjpegFile(JCS_RGB, 3, 16, 8), {ckColour}},
      {"webp opaque", DecodeWebp, Opaque.Bytes, {ckColour}},
      {"webp with alpha", DecodeWebp, Soft.Bytes, {ckColourAlpha}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TChannels Found = Decode(C.Decode, C.File).Result.Channels;
    EXPECT_EQ(Found.Kind, C.Expected.Kind);
    EXPECT_EQ(Found.Entries, C.Expected.Entries);
    EXPECT_EQ(Found.Transparent, C.Expected.Transparent);
  }
}

namespace {

// What a PNG's header and side chunks say of the file, as libspng reads them.
struct TPngLayout {
  // ColorType starts at -1 because 0 is PNG's own code for grey, so a header that cannot be read
  // does not pass for a grey one. The counts stay 0 when the file has no such chunk.
  int ColorType = -1, BitDepth = 0, PaletteEntries = 0, TransparentEntries = 0;
};

TPngLayout LayoutOf(const TBytes& File) {
  spng_ctx* Ctx = spng_ctx_new(0);
  spng_set_png_buffer(Ctx, File.data(), File.size());
  TPngLayout L;
  spng_ihdr Ihdr{};
  if (spng_get_ihdr(Ctx, &Ihdr) == 0) L.ColorType = Ihdr.color_type, L.BitDepth = Ihdr.bit_depth;
  spng_plte Plte{};
  if (spng_get_plte(Ctx, &Plte) == 0) L.PaletteEntries = int(Plte.n_entries);
  spng_trns Trns{};
  if (spng_get_trns(Ctx, &Trns) == 0) L.TransparentEntries = int(Trns.n_type3_entries);
  spng_ctx_free(Ctx);
  return L;
}

// Premultiplied pixels drawn from Colours (straight), in a repeating pattern.
TPicture FromColours(int W, int H, const TPixels& Colours) {
  TPicture P{W, H, TPixels(size_t(W) * H)};
  for (size_t I = 0; I < P.Pixels.size(); ++I) {
    // Steps through the colours by 7, with one more for each row. The tests use 2, 3, 9 and 17
    // colours, none sharing a factor with 7, so each colour turns up and the palette sizes can be
    // compared exactly.
    const uint32_t S = Colours[(I * 7 + I / size_t(W)) % Colours.size()];
    TPixels One{S};
    PremultiplyRow(One.data(), 1);
    P.Pixels[I] = One[0];
  }
  return P;
}

TPixels Colours(int Count, bool WithClear) {
  TPixels C;
  // Green rises by 11 per entry, which keeps the colours distinct and within 8 bits up to 24
  // entries less one, index 23 giving 253. WithClear replaces the first two, so it needs a Count
  // of at least 2.
  for (int I = 0; I < Count; ++I) C.push_back(0xFF000000u | uint32_t(I * 37 % 256) << 16 | uint32_t(I * 11) << 8 | 7);
  if (WithClear) C[0] = 0, C[1] = 0x80FF8040u;
  return C;
}

}  // namespace

TEST(ImageCodecChannels, PngWritesGreyAndIndexedPicturesExactly) {
  TPicture Grey = RandomPremultiplied(17, 9, 4, true), GreyAlpha = RandomPremultiplied(17, 9, 5, false);
  // Copies blue into green and red. Blue is at most alpha in these pictures, so the grey pixels
  // are still premultiplied correctly.
  for (TPicture* P : {&Grey, &GreyAlpha})
    for (uint32_t& V : P->Pixels) V = (V & 0xFF0000FFu) | (V & 0xFF) << 8 | (V & 0xFF) << 16;
  const struct {
    const char* Name;
    TPicture In;
    TChannelPlan Plan;
    TPngLayout Expected;
  } Cases[] = {
      {"grey", Grey, {cfGrey}, {SPNG_COLOR_TYPE_GRAYSCALE, 8}},
      {"grey with alpha", GreyAlpha, {cfGrey}, {SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8}},
      {"2 colours: 1 bit", FromColours(13, 5, Colours(2, false)), {cfPalette, 2}, {SPNG_COLOR_TYPE_INDEXED, 1, 2, 0}},
      {"3 colours, 2 not opaque: 2 bits",
       FromColours(13, 5, Colours(3, true)),
       {cfPalette, 256},
       {SPNG_COLOR_TYPE_INDEXED, 2, 3, 2}},
      {"9 colours: 4 bits", FromColours(13, 5, Colours(9, false)), {cfPalette, 9}, {SPNG_COLOR_TYPE_INDEXED, 4, 9, 0}},
      {"17 colours: 8 bits",
       FromColours(9, 7, Colours(17, true)),
       {cfPalette, 64},
       {SPNG_COLOR_TYPE_INDEXED, 8, 17, 2}},
  };
  // The bit depth is the smallest of 1, 2, 4 and 8 that can number the colours, and the plan's
  // count is a ceiling: 256 allowed still gives 3 entries at 2 bits. PNG lists alpha for the first
  // palette entries, so a count of 2 means that the colours that are not opaque come first.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemorySink Sink;
    EncodePng(C.In.View(), Sink, {}, {}, C.Plan);
    const TPngLayout L = LayoutOf(Sink.Bytes);
    EXPECT_EQ(L.ColorType, C.Expected.ColorType);
    EXPECT_EQ(L.BitDepth, C.Expected.BitDepth);
    EXPECT_EQ(L.PaletteEntries, C.Expected.PaletteEntries);
    EXPECT_EQ(L.TransparentEntries, C.Expected.TransparentEntries);
    EXPECT_EQ(Decode(DecodePng, Sink.Bytes).Picture.Pixels, C.In.Pixels);
  }
}

// More colours than entries: the table is cut to the entries allowed, the pixels stay close.
TEST(ImageCodecChannels, PngIndexedPicturesOfMoreColoursAreReduced) {
  const TPicture In = SmoothOpaque(64, 48);
  TMemorySink Sink;
  EncodePng(In.View(), Sink, {}, {}, {cfPalette, 16});
  const TPngLayout L = LayoutOf(Sink.Bytes);
  EXPECT_EQ(L.ColorType, SPNG_COLOR_TYPE_INDEXED);
  EXPECT_EQ(L.BitDepth, 4);
  EXPECT_LE(L.PaletteEntries, 16);
  EXPECT_EQ(L.TransparentEntries, 0);
  const TPixels Out = Decode(DecodePng, Sink.Bytes).Picture.Pixels;
  ASSERT_EQ(Out.size(), In.Pixels.size());
  EXPECT_LE(MaxDifference(Out, In.Pixels), 40);
  // The largest difference catches single pixels that went astray; this mean catches a table that
  // fits badly everywhere. Blue is constant in the input but is counted among the three channels.
  double Sum = 0;
  for (size_t I = 0; I < Out.size(); ++I)
    for (int S = 0; S < 24; S += 8) Sum += std::abs(int((Out[I] >> S) & 0xFF) - int((In.Pixels[I] >> S) & 0xFF));
  EXPECT_LT(Sum / (Out.size() * 3), 12);
}

TEST(ImageCodecChannels, JpegWritesGreyAsOneComponent) {
  TPicture In = SmoothOpaque(32, 24);
  // Takes green as the grey level and repeats it by the multiplication: 0x55 * 0x010101 is
  // 0x555555.
  for (uint32_t& V : In.Pixels) V = 0xFF000000u | (V >> 8 & 0xFF) * 0x010101u;
  for (const TChannelForm Form : {cfGrey, cfColour}) {
    SCOPED_TRACE(Form == cfGrey ? "grey" : "colour");
    TMemorySink Sink;
    EncodeJpeg(In.View(), 95, Sink, {}, {Form});
    jpeg_decompress_struct Info{};
    jpeg_error_mgr Err{};
    // The error handler has to be in place before the decompressor is created, since creating it
    // can already report errors. Reading the header is enough to learn the number of components,
    // so no pixels are decoded here.
    Info.err = jpeg_std_error(&Err);
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, Sink.Bytes.data(), static_cast<unsigned long>(Sink.Bytes.size()));
    ASSERT_EQ(jpeg_read_header(&Info, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(Info.num_components, Form == cfGrey ? 1 : 3);
    jpeg_destroy_decompress(&Info);
    const TDecodeRun Out = Decode(DecodeJpeg, Sink.Bytes);
    EXPECT_EQ(Out.Result.Channels.Kind, Form == cfGrey ? ckGrey : ckColour);
    EXPECT_LE(MaxDifference(Out.Picture.Pixels, In.Pixels), 4);
    // One stored component must come back with red, green and blue equal. Three components may
    // differ slightly after the colour conversion, so for them the tolerance above is all that is
    // asked.
    EXPECT_TRUE(IsGrey(Out.Picture.View()) || Form == cfColour);
  }
}
