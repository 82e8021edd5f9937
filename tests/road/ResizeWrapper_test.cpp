/*
 * Checks the resizing road from platform bitmap to platform bitmap: exact copies at equal size,
 * nearest and linear sampling, edge handling, empty targets and alpha arithmetic. Fill32 makes a
 * premultiplied source from a function of the coordinates, ResizeBitmap sizes and fills the
 * target, and Pixel reads the result. Where exact values would depend on the interpolator in use,
 * tests check a property instead, or skip the case. The last test runs two loading roads side by
 * side on generated BMP files and requires equal pixels before and after resizing.
 */
#include "ResizeWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "Pix32_Bitmap.h"
#include "Pix32_ResamplersPrims.h"
#include "graphics/BmpCodec.h"
#include "support/BmpWriter.h"

namespace {

// A 32-bit platform bitmap holding premultiplied pixels Fn(x, y) ($AARRGGBB).
template <class F>
void Fill32(vcl::TBitmap& Bmp, int W, int H, F Fn) {
  // Format and size come before the alpha format and the pixels, so the values of Fn are stored
  // unconverted.
  Bmp.SetPixelFormat(vcl::pf32bit);
  Bmp.SetSize(W, H);
  Bmp.SetAlphaFormat(vcl::afPremultiplied);  // records the format only
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) static_cast<uint32_t*>(Bmp.ScanLine(Y))[X] = Fn(X, Y);
}

// Assumes a 32-bit bitmap; X isn't checked.
uint32_t Pixel(const vcl::TBitmap& Bmp, int X, int Y) { return static_cast<const uint32_t*>(Bmp.ScanLine(Y))[X]; }

uint32_t RandomPremultiplied(std::mt19937& Rng) {
  const uint32_t A = Rng() % 256;
  // A colour is drawn from 0 to A, since a premultiplied channel can't exceed its alpha; with A =
  // 0 the colours are 0.
  auto C = [&] { return A == 0 ? 0u : Rng() % (A + 1); };
  return A << 24 | C() << 16 | C() << 8 | C();
}

TEST(ResizeWrapper, EqualSizeCopiesThePixelsUnchanged) {
  std::mt19937 Rng(7);
  vcl::TBitmap Src, Dst;
  Fill32(Src, 64, 48, [&](int, int) { return RandomPremultiplied(Rng); });
  for (bool Linear : {true, false}) {
    SCOPED_TRACE(Linear ? "linear" : "nearest");
    // The four numbers after the bitmaps are source edges and the next two the target size. Equal
    // sizes need no sampling, so both modes must give a plain copy.
    ResizeBitmap(&Src, &Dst, 0, 0, 64, 48, 64, 48, Linear);
    // The source is passed as changeable, and its format is moved from afPremultiplied to
    // afDefined, a step that alters the flag and not the pixels.
    EXPECT_EQ(Src.AlphaFormat(), vcl::afDefined);
    ASSERT_EQ(Dst.Width(), 64);
    ASSERT_EQ(Dst.Height(), 48);
    EXPECT_EQ(Dst.PixelFormat(), vcl::pf32bit);
    EXPECT_EQ(Dst.AlphaFormat(), vcl::afDefined);
    for (int Y = 0; Y < 48; ++Y)
      for (int X = 0; X < 64; ++X) ASSERT_EQ(Pixel(Dst, X, Y), Pixel(Src, X, Y)) << X << "," << Y;
  }
}

TEST(ResizeWrapper, NearestPicksSourcePixelsAndLinearMixesThem) {
  // Four distinct values, so a blended pixel can be told from a picked one.
  const uint32_t Colours[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x80404040};
  vcl::TBitmap Src, Dst;
  Fill32(Src, 2, 2, [&](int X, int Y) { return Colours[Y * 2 + X]; });
  struct TCase {
    const char* Name;
    int W, H;
  };
  for (const TCase& C : {TCase{"up", 7, 5}, TCase{"down", 1, 1}, TCase{"mixed", 5, 1}}) {
    SCOPED_TRACE(C.Name);
    ResizeBitmap(&Src, &Dst, 0, 0, 2, 2, C.W, C.H, false);
    ASSERT_EQ(Dst.Width(), C.W);
    ASSERT_EQ(Dst.Height(), C.H);
    for (int Y = 0; Y < C.H; ++Y)
      for (int X = 0; X < C.W; ++X)
        EXPECT_NE(std::find(std::begin(Colours), std::end(Colours), Pixel(Dst, X, Y)), std::end(Colours));
  }
  ResizeBitmap(&Src, &Dst, 0, 0, 2, 2, 7, 5, true);
  std::set<uint32_t> Mixed;
  for (int Y = 0; Y < 5; ++Y)
    for (int X = 0; X < 7; ++X)
      if (std::find(std::begin(Colours), std::end(Colours), Pixel(Dst, X, Y)) == std::end(Colours))
        Mixed.insert(Pixel(Dst, X, Y));
  // More than four distinct mixed colours rules out a result that merely picks pixels or repeats
  // one blend.
  EXPECT_GT(Mixed.size(), 4u) << "bilinear enlargement blends neighbours";
}

TEST(ResizeWrapper, ConstantImageStaysConstantAtAnySize) {
  vcl::TBitmap Src, Dst;
  Fill32(Src, 37, 23, [](int, int) { return 0xC0604020u; });
  struct TCase {
    const char* Name;
    int W, H;
  };
  // The last case widens 37 to 80 but lowers 23 to 7, so it isn't an enlargement on both axes and
  // runs with any interpolator.
  for (const TCase& C : {TCase{"up", 256, 256}, TCase{"down", 9, 5}, TCase{"one axis each way", 80, 7}}) {
    SCOPED_TRACE(C.Name);
    // The bilinear enlargement keeps constants only with the truncating mix of the MMX and
    // SSE2 interpolators; the portable one mixes through LerpPixels, one step off by design.
    if (C.W > 37 && C.H > 23 && !pix32::Interpolate2x2IsTruncatingMix()) continue;
    ResizeBitmap(&Src, &Dst, 0, 0, 37, 23, C.W, C.H, true);
    ASSERT_EQ(Dst.Width(), C.W);
    for (int Y = 0; Y < C.H; ++Y)
      for (int X = 0; X < C.W; ++X) ASSERT_EQ(Pixel(Dst, X, Y), 0xC0604020u) << X << "," << Y;
  }
}

TEST(ResizeWrapper, SourceRectangleHoldsEdgesNotSizes) {
  vcl::TBitmap Src, Dst;
  // Each pixel spells out its own position, column in the green byte and row in the blue one, so a
  // shifted or scaled copy can't pass. Both numbers stay below 256.
  Fill32(Src, 60, 8, [](int X, int Y) { return 0xFF000000u | uint32_t(X) << 8 | uint32_t(Y); });
  // Columns 10 to 49: 40 columns, copied unchanged into a 40 x 8 target.
  ResizeBitmap(&Src, &Dst, 10, 0, 50, 8, 40, 8, true);
  // Read as a width, 50 would still fit, as 10 + 50 is the full 60 columns, but those 50 columns
  // would then be squeezed into 40 and the pixels below would differ.
  ASSERT_EQ(Dst.Width(), 40);
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 40; ++X) ASSERT_EQ(Pixel(Dst, X, Y), Pixel(Src, X + 10, Y));
}

TEST(ResizeWrapper, EmptyTargetSides) {
  vcl::TBitmap Src;
  Fill32(Src, 4, 4, [](int, int) { return 0xFFFFFFFFu; });
  struct TCase {
    const char* Name;
    int W, H;
  };
  for (const TCase& C : {TCase{"zero width", 0, 10}, TCase{"negative height", 10, -3}}) {
    SCOPED_TRACE(C.Name);
    vcl::TBitmap Dst;
    ResizeBitmap(&Src, &Dst, 0, 0, 4, 4, C.W, C.H, true);
    // A negative side counts as 0 and the other side is still applied, so 10 x -3 leaves a target
    // 10 wide and 0 high.
    EXPECT_EQ(Dst.Width(), std::max(C.W, 0));
    EXPECT_EQ(Dst.Height(), std::max(C.H, 0));
  }
}

// Reductions of premultiplied pictures give premultiplied pixels (no colour above alpha, so
// no bright halo when composited) with coverage at binary edges; the straight arithmetic
// stays reachable and, reading premultiplied bytes as straight, puts colour above alpha.
TEST(ResizeWrapper, ReductionsKeepPixelsPremultiplied) {
  vcl::TBitmap Src, Dst;
  // Opaque white on the left half, transparent on the right, and a soft band below.
  Fill32(Src, 40, 40, [](int X, int Y) {
    // X reaches 39, so 6 X is at most 234 and fits a byte; the multiplication copies it into all
    // four bytes.
    if (Y >= 20) return uint32_t(X * 6) * 0x01010101u;  // premultiplied white at alpha 6 X
    return X < 20 ? 0xFFFFFFFFu : 0u;
  });
  ResizeBitmap(&Src, &Dst, 0, 0, 40, 40, 10, 10, true);
  ASSERT_EQ(Dst.Width(), 10);
  int Edge = 0;
  for (int Y = 0; Y < 10; ++Y)
    for (int X = 0; X < 10; ++X) {
      const uint32_t P = Pixel(Dst, X, Y), A = P >> 24;
      ASSERT_EQ(P, A * 0x01010101u) << X << "," << Y;  // white, premultiplied
      // The first four target rows stand for source rows 0 to 15, kept clear of the band that
      // starts at row 20. The white edge between source columns 19 and 20 falls between target
      // columns 4 and 5, which gives 2 * 4 = 8 partial pixels.
      if (Y < 4 && A > 0 && A < 255) ++Edge;
    }
  EXPECT_EQ(Edge, 8) << "two columns of partial coverage at the edge, on four rows";
  ResizeBitmap(&Src, &Dst, 0, 0, 40, 40, 10, 10, true, pix32::acStraight);
  // Straight arithmetic weights colours by alpha. Here each colour equals its alpha, so larger
  // values weigh more: 120 and 138 average 129 as alpha, but (120 * 120 + 138 * 138) / 258 = 129.6
  // as colour.
  EXPECT_GT(Pixel(Dst, 5, 8) & 0xFF, Pixel(Dst, 5, 8) >> 24);
}

TEST(ResizeWrapper, TwentyFourBitSourceComesBackOpaque) {
  vcl::TBitmap Src, Dst;
  Src.SetPixelFormat(vcl::pf24bit);
  Src.SetSize(10, 6);
  for (int Y = 0; Y < 6; ++Y) {
    auto* Row = static_cast<uint8_t*>(Src.ScanLine(Y));
    // Ten pixels of three bytes fill 30 bytes; the row's padding is left alone.
    for (int I = 0; I < 30; ++I) Row[I] = uint8_t(I * 8 + Y);
  }
  // Enlarged bilinearly (where the interpolator keeps 255: see above), reduced, and nearest.
  struct TCase {
    int W, H;
    bool Linear;
  };
  for (const TCase& C : {TCase{33, 17, true}, TCase{4, 3, true}, TCase{33, 17, false}}) {
    // Skips just the bilinear enlargement; the reduction and the nearest case run with any
    // interpolator.
    if (C.Linear && C.W > 10 && !pix32::Interpolate2x2IsTruncatingMix()) continue;
    ResizeBitmap(&Src, &Dst, 0, 0, 10, 6, C.W, C.H, C.Linear);
    ASSERT_EQ(Dst.Width(), C.W);
    for (int Y = 0; Y < C.H; ++Y)
      for (int X = 0; X < C.W; ++X) ASSERT_EQ(Pixel(Dst, X, Y) >> 24, 255u) << X << "," << Y;
  }
}

// The tool's road (the file read straight into the 32-bit source, then drawn) gives the
// bytes of the program's (LoadFromFile, the copy into a 32-bit bitmap, ResizeBitmap), for
// every depth and form of file, including pixel data that ends early.
TEST(ResizeWrapper, LoadingStraightIntoTheSourceMatchesTheProgramsRoad) {
  using pix32test::TBmpSpec;
  std::mt19937 Rng(22);
  auto Values = [&](size_t N, uint32_t Mask) {
    std::vector<uint32_t> V(N);
    for (uint32_t& X : V) X = Rng() & Mask;
    return V;
  };
  const int W = 13, H = 7;
  struct TCase {
    const char* Name;
    TBmpSpec Spec;
    size_t CutBytes = 0;  // taken off the end of the file
  };
  auto Spec = [&](uint16_t Bits, uint32_t Compression = pix32test::BmpRgb) {
    TBmpSpec S;
    S.Width = W;
    S.Height = H;
    S.BitCount = Bits;
    S.Compression = Compression;
    if (Bits <= 8) S.Palette = Values(size_t{1} << Bits, 0xFFFFFFFF);
    // Pixels are kept within the depth. 32 bits needs its own branch because shifting a 32-bit 1
    // by 32 is undefined.
    S.Pixels = Values(size_t(W) * H, Bits >= 32 ? 0xFFFFFFFF : (1u << Bits) - 1);
    return S;
  };
  std::vector<TCase> Cases = {
      {"1 bit", Spec(1)},    {"4 bits", Spec(4)},   {"8 bits", Spec(8)},
      {"16 bits", Spec(16)}, {"24 bits", Spec(24)}, {"32 bits", Spec(32)},
  };
  TBmpSpec Short = Spec(8);
  Short.Palette.resize(5);  // indices beyond the table
  Cases.push_back({"8 bits, short colour table", Short});
  TBmpSpec TopDown = Spec(24);
  // The sign alone changes the row order; the pixel count was already fixed from the positive
  // height.
  TopDown.Height = -H;
  Cases.push_back({"24 bits, top-down", TopDown});
  TBmpSpec F565 = Spec(16, pix32test::BmpBitFields);
  F565.RedMask = 0xF800, F565.GreenMask = 0x07E0, F565.BlueMask = 0x001F;
  Cases.push_back({"16 bits 5-6-5", F565});
  TBmpSpec F444 = Spec(16, pix32test::BmpBitFields);
  // The larger header is needed to carry the alpha mask.
  F444.HeaderSize = 56, F444.RedMask = 0x0F00, F444.GreenMask = 0x00F0, F444.BlueMask = 0x000F, F444.AlphaMask = 0xF000;
  Cases.push_back({"16 bits 4-4-4-4", F444});
  TBmpSpec Argb = Spec(32, pix32test::BmpBitFields);
  Argb.HeaderSize = 56, Argb.RedMask = 0xFF000000, Argb.GreenMask = 0xFF0000, Argb.BlueMask = 0xFF00,
  Argb.AlphaMask = 0xFF;
  Cases.push_back({"32 bits, alpha in the low byte", Argb});
  TBmpSpec Rgb10 = Spec(32, pix32test::BmpBitFields);
  Rgb10.RedMask = 0x3FF00000, Rgb10.GreenMask = 0xFFC00, Rgb10.BlueMask = 0x3FF;
  Cases.push_back({"32 bits 10-10-10", Rgb10});
  TBmpSpec Rle8 = Spec(8, pix32test::BmpRle8);
  Rle8.RawPixelData =
      std::vector<uint8_t>{3, 1, 0, 2, 2, 1, 0, 0, 4, 9, 2, 0, 0, 1};  // a run, a delta, an absolute run
  Cases.push_back({"RLE8", Rle8});
  TBmpSpec Rle4 = Spec(4, pix32test::BmpRle4);
  // Decodes as five pixels alternating 1, 2, 1, 2, 1, an end of line, then three literal pixels 4,
  // 5, 6 padded to an even number of bytes, and the end of the bitmap.
  Rle4.RawPixelData = std::vector<uint8_t>{5, 0x12, 0, 0, 0, 3, 0x45, 0x60, 0, 1};
  Cases.push_back({"RLE4", Rle4});
  // A row takes 39 bytes padded to 40, so 280 - 50 = 230 bytes remain: five full rows and ten
  // pixels of the sixth.
  Cases.push_back({"24 bits, data cut in a row", Spec(24), 50});
  Cases.push_back({"1 bit, data cut", Spec(1), 9});
  Cases.push_back({"32 bits, data cut", Spec(32), 100});

  const std::string Path = pix32test::TempFilePath("straight.bmp");
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<uint8_t> Bytes = pix32test::BuildBmp(C.Spec);
    Bytes.resize(Bytes.size() - C.CutBytes);
    pix32test::WriteBytes(Path, Bytes);

    vcl::TBitmap Loaded, Expected;
    // Set before loading so that the file's alpha is premultiplied on the way in.
    Loaded.SetAlphaFormat(vcl::afDefined);
    Loaded.LoadFromFile(Path);
    pix32::TBitmap32 ProgramSource;
    ProgramSource.Assign(&Loaded);

    vcl::TBmpFileReader Reader(Path);
    // Shows that the cut cases really count as truncated and the others, RLE included, don't.
    EXPECT_EQ(Reader.Headers().Truncated(), C.CutBytes > 0);
    pix32::TBitmap32 Source, Result;
    LoadResizeSource(Reader, &Source);
    ASSERT_EQ(Source.Width(), W);
    ASSERT_EQ(Source.Height(), H);
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) ASSERT_EQ(Source.ScanLine(Y)[X], ProgramSource.ScanLine(Y)[X]) << X << "," << Y;

    // The source rectangle starts two columns left of the image and ends one column past its right
    // edge, so both roads must also agree on how they treat columns outside it.
    ResizeBitmap(&Loaded, &Expected, -2, 1, W + 1, H, 29, 11, true);
    // Linear resampling here corresponds to the true passed to ResizeBitmap above.
    DrawResized(&Source, &Result, -2, 1, W + 1, H, 29, 11, std::make_unique<pix32::TLinearResampler>());
    ASSERT_EQ(Result.Width(), Expected.Width());
    for (int Y = 0; Y < Expected.Height(); ++Y)
      for (int X = 0; X < Expected.Width(); ++X)
        ASSERT_EQ(Result.ScanLine(Y)[X], Pixel(Expected, X, Y)) << X << "," << Y;
  }
}

}  // namespace
