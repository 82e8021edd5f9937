/*
 * Checks the platform's graphic classes by building images of a few pixels, running one operation
 * and comparing raw $AARRGGBB words or row bytes with values worked out by hand. Bitmap32 and
 * Background build the inputs and At reads or writes a pixel, so the tests share no state beyond
 * these helpers. Formats that At can't address are read as bytes, or drawn into a 32-bit probe
 * first. The order of setting the alpha format and filling or loading a bitmap decides whether its
 * pixels are converted, and many expectations rest on that. The last test swaps hand-made values
 * for a reference: it loads a corpus of BMP files and holds the bitmap to what ReadBmpFile
 * decodes.
 */
#include "graphics/Graphics.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>

#include "graphics/BmpCodec.h"
#include "graphics/SysUtils.h"
#include "support/BmpWriter.h"
#include "support/Environment.h"

namespace {

using namespace vcl;
using pix32test::WriteBmp;

// Works only on formats with four bytes a pixel, since X is scaled by the size of uint32_t.
// ScanLine throws for a row out of range, but X is unchecked, so the caller must keep it below the
// width.
uint32_t& At(TBitmap& B, int X, int Y) { return static_cast<uint32_t*>(B.ScanLine(Y))[X]; }

// A pf32bit bitmap with the given pixels, rows top first.
std::unique_ptr<TBitmap> Bitmap32(int W, int H, std::initializer_list<uint32_t> Pixels,
                                  TAlphaFormat Format = afIgnored) {
  auto B = std::make_unique<TBitmap>();
  B->SetAlphaFormat(Format);  // recorded only: the bitmap is still empty
  // The format is set before the size, so the pixels are created as 32-bit and nothing has to be
  // converted.
  B->SetPixelFormat(pf32bit);
  B->SetSize(W, H);
  // A list shorter than W * H is padded with 0, so an empty list gives transparent black
  // throughout; surplus values are ignored.
  auto P = Pixels.begin();
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) At(*B, X, Y) = P != Pixels.end() ? *P++ : 0;
  return B;
}

// A device-format canvas bitmap filled with one value.
std::unique_ptr<TBitmap> Background(int W, int H, uint32_t Value) {
  // The format stays pfDevice, which also takes four bytes a pixel, so At can be used on it.
  auto B = std::make_unique<TBitmap>(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) At(*B, X, Y) = Value;
  return B;
}

// TBitmap: size, formats ----------------------------------------------------------------------

TEST(Bitmap, NewBitmapIsEmptyAndSizingKeepsTheOverlap) {
  TBitmap B;
  EXPECT_TRUE(B.Empty());
  EXPECT_EQ(B.PixelFormat(), pfDevice);
  EXPECT_EQ(B.AlphaFormat(), afIgnored);
  EXPECT_FALSE(B.Transparent());
  B.SetSize(3, 2);
  ASSERT_FALSE(B.Empty());
  // Three pixels of four bytes make 12; no padding is needed.
  EXPECT_EQ(B.RowBytes(), 12u);
  EXPECT_EQ(At(B, 2, 1), 0x00FFFFFFu) << "new pixels take the white brush";
  At(B, 1, 1) = 0x12345678;
  // The width shrinks while the height grows: column 2 is lost, pixel (1, 1) lies in the overlap
  // and survives, and row 2 is new and therefore white.
  B.SetSize(2, 3);
  EXPECT_EQ(At(B, 1, 1), 0x12345678u);
  EXPECT_EQ(At(B, 1, 2), 0x00FFFFFFu);
  // Two pixels of four bytes are 8; the positive difference shows that row 1 follows row 0 in
  // memory.
  EXPECT_EQ(static_cast<uint8_t*>(B.ScanLine(1)) - static_cast<uint8_t*>(B.ScanLine(0)), 8) << "rows top-down";
  EXPECT_THROW(B.ScanLine(3), EInvalidGraphicOperation);
  EXPECT_THROW(B.ScanLine(-1), EInvalidGraphicOperation);
  // A negative side is clamped to 0 while the other is kept, so a bitmap can have a width of 5 and
  // still be empty, with no row to ask for.
  B.SetSize(5, -4);
  EXPECT_TRUE(B.Empty());
  EXPECT_EQ(B.Width(), 5);
  EXPECT_EQ(B.Height(), 0);
  EXPECT_THROW(B.ScanLine(0), EInvalidGraphicOperation);
}

TEST(Bitmap, PixelFormatConversions) {
  struct TCase {
    const char* Name;
    TPixelFormat Format;
    size_t Stride;
    std::vector<uint8_t> Row0;
  };
  // Rows are padded to a multiple of four bytes: two 24-bit pixels take 6 and get 8, two 1-bit
  // pixels take 1 and get 4. Row0 lists just the bytes that hold pixels. White in 15 bits is
  // 0x7FFF, stored low byte first as FF 7F; in 1-bit rows the leftmost pixel is the top bit, so
  // black then white is binary 01 followed by zeros, 0x40.
  const TCase Cases[] = {
      {"24-bit drops alpha", pf24bit, 8, {0x33, 0x22, 0x11, 0xFF, 0xFF, 0xFF}},
      {"15-bit", pf15bit, 4, {0x00, 0x00, 0xFF, 0x7F}},
      {"16-bit 5-6-5", pf16bit, 4, {0x00, 0x00, 0xFF, 0xFF}},
      {"1-bit: dark and white", pf1bit, 4, {0x40}},
      {"8-bit: the cube's white is entry 215", pf8bit, 4, {0, 215}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto B = Bitmap32(2, 1, {0x80112233, 0x40FFFFFF});
    if (C.Format == pf15bit || C.Format == pf16bit || C.Format == pf1bit || C.Format == pf8bit)
      At(*B, 0, 0) = 0;  // black, so each depth has an exact value to show
    B->SetPixelFormat(C.Format);
    EXPECT_EQ(B->PixelFormat(), C.Format);
    EXPECT_EQ(B->RowBytes(), C.Stride);
    const auto* Row = static_cast<const uint8_t*>(B->ScanLine(0));
    // Compares the leading bytes alone, so the content of the padding doesn't matter here.
    EXPECT_EQ(std::vector<uint8_t>(Row, Row + C.Row0.size()), C.Row0);
  }
  // Back up to 32 bits, a depth without alpha gives alpha 0.
  auto B = Bitmap32(1, 1, {0xFF102030});
  // Going down to 24 bits loses the alpha 0xFF for good, which is why the way back can't restore
  // it.
  B->SetPixelFormat(pf24bit);
  B->SetPixelFormat(pf32bit);
  EXPECT_EQ(At(*B, 0, 0), 0x00102030u);
  // pfCustom can come out of loading a file with unusual masks, but it can't be asked for.
  EXPECT_THROW(B->SetPixelFormat(pfCustom), EInvalidGraphicOperation);
  TBitmap Empty;
  Empty.SetPixelFormat(pf24bit);
  Empty.SetSize(1, 1);
  EXPECT_EQ(Empty.RowBytes(), 4u);
}

TEST(Bitmap, AlphaFormatConversions) {
  auto B = Bitmap32(3, 1, {0x80FF4001, 0x00FFFFFF, 0xFF123456});
  // With alpha 128, red 255 gives (32640 + 127) div 255 = 128, green 64 gives 8319 div 255 = 32
  // and blue 1 gives 255 div 255 = 1. Alpha 0 wipes the colour and alpha 255 leaves it alone.
  B->SetAlphaFormat(afDefined);  // premultiplies: (c * a + 127) div 255
  EXPECT_EQ(At(*B, 0, 0), 0x80802001u);
  EXPECT_EQ(At(*B, 1, 0), 0x00000000u);
  EXPECT_EQ(At(*B, 2, 0), 0xFF123456u);
  // The division can't recover what rounding lost: green 32 * 255 / 128 = 63.75 comes back as 64,
  // but blue 1 * 255 / 128 = 1.99 comes back as 2, not 1. Alpha 0 has no colour left to restore.
  B->SetAlphaFormat(afIgnored);  // undoes it where alpha allows
  EXPECT_EQ(At(*B, 0, 0), 0x80FF4002u);
  // Moving from afIgnored to afPremultiplied declares the pixels to be premultiplied already, so
  // they stay as they are; only the step between afIgnored and afDefined does arithmetic.
  B->SetAlphaFormat(afPremultiplied);
  B->SetAlphaFormat(afDefined);  // only the flag changes
  EXPECT_EQ(At(*B, 0, 0), 0x80FF4002u);
  auto Rgb = Bitmap32(1, 1, {0x80FF4001});
  Rgb->SetPixelFormat(pf24bit);
  Rgb->SetAlphaFormat(afDefined);
  // Bytes run blue, green, red, so index 2 is red.
  EXPECT_EQ(static_cast<uint8_t*>(Rgb->ScanLine(0))[2], 0xFF) << "only 32-bit images convert";
}

// TBitmap: files ----------------------------------------------------------------------------

TEST(Bitmap, LoadFromFileChoosesTheFormatAndPremultipliesOnlyWithAfDefined) {
  pix32test::TBmpSpec S32;
  S32.BitCount = 32, S32.Width = 2, S32.Height = 1, S32.Pixels = {0x80FF4001, 0x00FFFFFF};
  const std::string File32 = WriteBmp("alpha32.bmp", S32);

  TBitmap Plain;
  Plain.LoadFromFile(File32);
  EXPECT_EQ(Plain.PixelFormat(), pf32bit);
  EXPECT_EQ(At(Plain, 0, 0), 0x80FF4001u);
  TBitmap Defined;
  // The alpha format has to be set before loading, because the load itself premultiplies according
  // to it. The same file read into Plain keeps its straight values.
  Defined.SetAlphaFormat(afDefined);
  Defined.LoadFromFile(File32);
  EXPECT_EQ(Defined.AlphaFormat(), afDefined);
  EXPECT_EQ(At(Defined, 0, 0), 0x80802001u);
  EXPECT_EQ(At(Defined, 1, 0), 0u);

  struct TCase {
    const char* Name;
    pix32test::TBmpSpec Spec;
    TPixelFormat Format;
    uint32_t Pixel0;
  };
  pix32test::TBmpSpec P8;
  // The single pixel is index 1, so the second palette entry is the expected colour.
  P8.BitCount = 8, P8.Palette = {0x00010203, 0x00A0B0C0}, P8.Pixels = {1};
  pix32test::TBmpSpec P24;
  // A negative height in a BMP header marks rows stored top first.
  P24.BitCount = 24, P24.Height = -1, P24.Pixels = {0x00ABCDEF};
  pix32test::TBmpSpec P565;
  // 0xF81F has all five red and all five blue bits set and no green, which widens to 0xFF00FF. The
  // 4-4-4 pixel below, 0x0F0F, reaches the same colour through other masks and ends up as
  // pfCustom.
  P565.BitCount = 16, P565.Compression = pix32test::BmpBitFields, P565.RedMask = 0xF800, P565.GreenMask = 0x07E0,
  P565.BlueMask = 0x001F, P565.Pixels = {0xF81F};
  pix32test::TBmpSpec P444;
  P444.BitCount = 16, P444.Compression = pix32test::BmpBitFields, P444.RedMask = 0x0F00, P444.GreenMask = 0x00F0,
  P444.BlueMask = 0x000F, P444.Pixels = {0x0F0F};
  pix32test::TBmpSpec Rle;
  Rle.BitCount = 8, Rle.Compression = pix32test::BmpRle8, Rle.Palette = {0, 0x00112233};
  // The run 1, 1 paints one pixel with entry 1, and 0, 1 ends the bitmap.
  Rle.RawPixelData = std::vector<uint8_t>{1, 1, 0, 1};
  const TCase Cases[] = {{"8-bit", P8, pf8bit, 0x00A0B0C0},
                         {"24-bit top-down", P24, pf24bit, 0x00ABCDEF},
                         {"16-bit 5-6-5", P565, pf16bit, 0x00FF00FF},
                         {"16-bit with other masks", P444, pfCustom, 0x00FF00FF},
                         {"RLE8 becomes the device format", Rle, pfDevice, 0x00112233}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBitmap B;
    B.SetAlphaFormat(afDefined);
    B.LoadFromFile(WriteBmp("format.bmp", C.Spec));
    EXPECT_EQ(B.PixelFormat(), C.Format);
    // Read the pixel through a copy into a 32-bit bitmap.
    auto Probe = Bitmap32(1, 1, {0xDEADBEEF});
    // The probe starts as 0xDEADBEEF, so a draw that did nothing would be noticed.
    Probe->Canvas()->Draw(0, 0, &B);
    // Alpha is masked off because these cases are about colour and detected format.
    EXPECT_EQ(At(*Probe, 0, 0) & 0xFFFFFF, C.Pixel0);
  }
}

TEST(Bitmap, LoadFromFileWidensThirtyTwoBitMasksWithAlphaAndPremultipliesThem) {
  // One pixel of red 255, green 64, blue 1, alpha 128 (10-10-10-2: 1023, 512, 0, 1 of 3).
  struct TCase {
    const char* Name;
    uint32_t R, G, B, A, Raw, Straight, Premultiplied;
  };
  // In the 10-10-10-2 case green 512 widens to (512 * 255 + 511) div 1023 = 128 and alpha 1 to
  // (255 + 1) div 3 = 85, hence 0x55FF8000. Premultiplied, red becomes (255 * 85 + 127) div 255 =
  // 85 and green (128 * 85 + 127) div 255 = 43, hence 0x55552B00.
  const TCase Cases[] = {
      {"alpha in the third byte", 0xFF000000, 0x0000FF00, 0x000000FF, 0x00FF0000, 0xFF804001, 0x80FF4001, 0x80802001},
      {"alpha in the first byte", 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF400180, 0x80FF4001, 0x80802001},
      {"10-10-10-2", 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000, 0x7FF80000, 0x55FF8000, 0x55552B00},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    pix32test::TBmpSpec S;
    // The 56-byte header has room for an alpha mask after the three colour masks.
    S.HeaderSize = 56, S.BitCount = 32, S.Compression = pix32test::BmpBitFields;
    S.RedMask = C.R, S.GreenMask = C.G, S.BlueMask = C.B, S.AlphaMask = C.A, S.Pixels = {C.Raw};
    const std::string File = WriteBmp("alpha-masks.bmp", S);
    // Widening to B, G, R, A bytes happens under both formats; afDefined adds the
    // premultiplication after it.
    for (TAlphaFormat F : {afIgnored, afDefined}) {
      TBitmap B;
      B.SetAlphaFormat(F);
      B.LoadFromFile(File);
      EXPECT_EQ(B.PixelFormat(), pf32bit);
      EXPECT_EQ(At(B, 0, 0), F == afDefined ? C.Premultiplied : C.Straight) << "format " << int(F);
    }
  }
}

TEST(Bitmap, LoadFromFileErrorsLeaveTheImage) {
  auto B = Bitmap32(1, 1, {0x11223344});
  // Nothing is created at this path, so opening it fails with ENOENT. The message must carry the
  // expanded name followed by the system's text for that error.
  const std::string Missing = pix32test::TempFilePath("no such file.bmp");
  try {
    B->LoadFromFile(Missing);
    FAIL() << "no error";
  } catch (const EFOpenError& E) {
    EXPECT_EQ(E.Message(), Format(msg::SFOpenErrorEx, {ExpandFileName(Missing), std::strerror(ENOENT)}));
  }
  pix32test::TBmpSpec Bad;
  // A BMP header must say one plane, so this file opens but is rejected while its header is read.
  Bad.Planes = 0, Bad.Pixels = {0};
  try {
    B->LoadFromFile(WriteBmp("planes0.bmp", Bad));
    FAIL() << "no error";
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), msg::SInvalidBitmap);
  }
  // Both failures must come before the old pixels are given up; a load that cleared the bitmap
  // first would fail here.
  EXPECT_EQ(At(*B, 0, 0), 0x11223344u);
}

TEST(Bitmap, SaveToFileReadsBackByteForByte) {
  // A fixed seed keeps the random pixels the same on each run.
  std::mt19937 Rng(5);
  for (TPixelFormat F : {pf32bit, pf24bit, pf16bit, pf8bit, pf1bit, pfDevice}) {
    SCOPED_TRACE(int(F));
    auto B = Bitmap32(5, 3, {});
    for (int Y = 0; Y < 3; ++Y)
      for (int X = 0; X < 5; ++X) At(*B, X, Y) = Rng();
    // The random 32-bit pixels are converted before saving, so the comparison below is between two
    // images of equal depth and any loss from the conversion is already in both.
    B->SetPixelFormat(F);
    const std::string Path = pix32test::TempFilePath("roundtrip.bmp");
    B->SaveToFile(Path);
    TBitmap Back;
    Back.LoadFromFile(Path);
    // A file has no way to record the device format, so its four-byte pixels are read back as
    // pf32bit.
    EXPECT_EQ(Back.PixelFormat(), F == pfDevice ? pf32bit : F);
    // Must stop the test on a mismatch, as the memcmp below reads B's row length from both
    // bitmaps. It compares the row padding too.
    ASSERT_EQ(Back.RowBytes(), B->RowBytes());
    for (int Y = 0; Y < 3; ++Y)
      EXPECT_EQ(std::memcmp(Back.ScanLine(Y), B->ScanLine(Y), B->RowBytes()), 0) << "row " << Y;
  }
  TBitmap Empty;
  EXPECT_THROW(Empty.SaveToFile(pix32test::TempFilePath("empty.bmp")), EInvalidGraphic);
}

// Drawing -------------------------------------------------------------------------------------

TEST(CanvasDraw, ThirtyTwoBitWithAlphaFormatIsComposited) {
  for (TAlphaFormat F : {afDefined, afPremultiplied}) {
    // The helper records F while the bitmap is empty, so 0x80404040 is taken as premultiplied
    // already: grey 64 under alpha 128.
    auto Src = Bitmap32(2, 1, {0x80404040, 0x00000000}, F);
    auto Dst = Background(3, 2, 0x00FFFFFF);
    Dst->Canvas()->Draw(1, 1, Src.get());
    EXPECT_EQ(At(*Dst, 1, 1), 0x80BFBFBFu);  // 64 + 255 * 127 / 255, alpha 128 + 0
    // A source pixel of 0 adds nothing and leaves the full background in place.
    EXPECT_EQ(At(*Dst, 2, 1), 0x00FFFFFFu);
    EXPECT_EQ(At(*Dst, 0, 0), 0x00FFFFFFu);
  }
  // Over transparent black the bitmap reproduces itself, alpha included.
  auto Src = Bitmap32(2, 2, {0x80402010, 0xFF000000, 0x01010101, 0});
  // Recording afPremultiplied on filled pixels doesn't change them, so the values above reach the
  // canvas as written.
  Src->SetAlphaFormat(afPremultiplied);
  // With a background of 0 the formula s + d * (255 - a) / 255 comes down to s in all four
  // channels.
  auto Dst = Bitmap32(2, 2, {});
  Dst->Canvas()->Draw(0, 0, Src.get());
  for (int K = 0; K < 4; ++K) EXPECT_EQ(At(*Dst, K % 2, K / 2), At(*Src, K % 2, K / 2));
}

TEST(CanvasDraw, TransparentBitmapSkipsItsColourAndOthersCopyOpaquely) {
  auto Src = Bitmap32(3, 1, {0x80112233, 0xFF445566, 0x00112233}, afDefined);
  Src->SetTransparent(true);
  Src->SetTransparentColor(TColor(0x00332211));  // $00BBGGRR of the pixel colour 0x112233
  auto Dst = Background(3, 1, 0x77777777);
  Dst->Canvas()->Draw(0, 0, Src.get());
  // The colour is matched without alpha: pixels 0 and 2 have alpha 0x80 and 0x00, and both count
  // as 0x112233.
  EXPECT_EQ(At(*Dst, 0, 0), 0x77777777u);
  EXPECT_EQ(At(*Dst, 1, 0), 0xFF445566u) << "copied, not blended";
  EXPECT_EQ(At(*Dst, 2, 0), 0x77777777u);
  // tmAuto takes the bottom-left pixel.
  auto Auto = Bitmap32(2, 2, {1, 2, 0x00ABCDEF, 4});
  // Rows are listed top first, so the third value is the bottom-left pixel; TColor holds red in
  // the low byte, which turns ABCDEF into EFCDAB.
  EXPECT_EQ(Auto->TransparentColor(), TColor(0x00EFCDAB));

  // afIgnored 32-bit: a plain copy of all four bytes; 24-bit: colours with alpha 0.
  auto Ignored = Bitmap32(1, 1, {0x40FFFFFF});
  auto Rgb = Bitmap32(1, 1, {0x40ABCDEF});
  Rgb->SetPixelFormat(pf24bit);
  auto D2 = Background(2, 1, 0x99999999);
  D2->Canvas()->Draw(0, 0, Ignored.get());
  D2->Canvas()->Draw(1, 0, Rgb.get());
  EXPECT_EQ(At(*D2, 0, 0), 0x40FFFFFFu);
  EXPECT_EQ(At(*D2, 1, 0), 0x00ABCDEFu);
  // CopyMode applies to opaque copies; drawing past the edges is clipped; empty draws nothing.
  D2->Canvas()->SetCopyMode(cmSrcAnd);
  // The one-pixel image lies wholly left of the canvas. Pixel 0 must still hold 0x40FFFFFF at the
  // end; a clamped draw would have ANDed it down to 0x00ABCDEF.
  D2->Canvas()->Draw(-1, 0, Rgb.get());
  D2->Canvas()->Draw(1, 0, Ignored.get());
  // The AND covers all 32 bits, alpha included: 0x00 and 0x40 give 0.
  EXPECT_EQ(At(*D2, 1, 0), 0x00ABCDEFu & 0x40FFFFFFu);
  TBitmap Empty;
  D2->Canvas()->Draw(0, 0, &Empty);
  D2->Canvas()->Draw(0, 0, nullptr);
  // At the far end of the coordinate range the far edges stop there instead of wrapping.
  const int Far = std::numeric_limits<int>::max();
  // Far plus the width of 1 doesn't fit in an int; a wrapped right or bottom edge could make the
  // rectangle look as if it touched the canvas.
  D2->Canvas()->Draw(Far, Far, Rgb.get());
  EXPECT_EQ(At(*D2, 0, 0), 0x40FFFFFFu);
  EXPECT_EQ(At(*D2, 1, 0), 0x00ABCDEFu & 0x40FFFFFFu);
}

TEST(CanvasFillRect, PatternBrushTilesTheTextureColoursFromTheOrigin) {
  // The low byte numbers the texels, 1 to 3 in the top row and 0x11 to 0x13 below, so a filled
  // pixel tells which texel it came from. The differing alphas show that the fill writes alpha 0.
  auto Texture = Bitmap32(3, 2, {0xFF000001, 0x80000002, 0x00000003, 0xFF000011, 0xFF000012, 0xFF000013});
  auto Dst = Background(7, 5, 0xEEEEEEEE);
  TCanvas* C = Dst->Canvas();
  C->Brush()->SetColor(clRed);
  C->Brush()->SetStyle(bsSolid);
  // Giving the brush a bitmap resets the colour from red to white but leaves the style.
  C->Brush()->SetBitmap(Texture.get());
  EXPECT_EQ(C->Brush()->Color(), clWhite);
  EXPECT_EQ(C->Brush()->Style(), bsSolid);
  Texture.reset();  // the brush holds its own copy
  EXPECT_EQ(C->ClipRect(), Rect(0, 0, 7, 5));
  C->FillRect(C->ClipRect());
  // The tile index is X mod 3 and Y mod 2. At X = 4, Y = 3 the sum is 16 + 1 + 1 = 18, or 0x12,
  // which is texel (1, 1).
  for (int Y = 0; Y < 5; ++Y)
    for (int X = 0; X < 7; ++X) EXPECT_EQ(At(*Dst, X, Y), uint32_t((Y % 2) * 16 + X % 3 + 1)) << X << "," << Y;
  // A part rectangle still counts from the canvas origin; right and bottom excluded.
  auto Part = Background(4, 4, 0xEEEEEEEE);
  Part->Canvas()->Brush()->SetBitmap(Dst.get());
  Part->Canvas()->FillRect(Rect(1, 1, 3, 3));
  // Counting from the rectangle's corner would put texel (0, 0) here, which holds 1 where (1, 1)
  // holds 0x12.
  EXPECT_EQ(At(*Part, 1, 1), At(*Dst, 1, 1));
  EXPECT_EQ(At(*Part, 2, 2), At(*Dst, 2, 2));
  EXPECT_EQ(At(*Part, 3, 3), 0xEEEEEEEEu);
  EXPECT_EQ(At(*Part, 0, 1), 0xEEEEEEEEu);
  // A colour replaces the pattern.
  Part->Canvas()->Brush()->SetColor(clBlue);
  EXPECT_EQ(Part->Canvas()->Brush()->Bitmap(), nullptr);
  Part->Canvas()->FillRect(Rect(0, 0, 1, 1));
  // clBlue keeps blue in its high colour byte; the pixel has it in the low one, with alpha 0.
  EXPECT_EQ(At(*Part, 0, 0), 0x000000FFu);
}

TEST(CanvasEvents, DrawingFiresChangingAndChangeAndMarksTheBitmap) {
  auto Dst = Background(2, 2, 0);
  int Changing = 0, Changes = 0, BitmapChanges = 0;
  // The handlers are attached after the background is filled, so just the two drawing calls below
  // are counted, one event of each kind per call.
  Dst->Canvas()->SetOnChanging([&](TObject*) { ++Changing; });
  Dst->Canvas()->SetOnChange([&](TObject*) { ++Changes; });
  Dst->SetOnChange([&](TObject*) { ++BitmapChanges; });
  Dst->Canvas()->FillRect(Rect(0, 0, 1, 1));
  auto Src = Bitmap32(1, 1, {1});
  Dst->Canvas()->Draw(0, 0, Src.get());
  EXPECT_EQ(Changing, 2);
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(BitmapChanges, 2);
  TCanvas* C = Dst->Canvas();
  // Locks nest, so each Lock needs its own Unlock before the count is back at 0.
  C->Lock();
  C->Lock();
  EXPECT_EQ(C->LockCount(), 2);
  C->Unlock();
  C->Unlock();
  EXPECT_EQ(C->LockCount(), 0);
}

// Assignment ------------------------------------------------------------------------------------

class TForeign : public TPersistent {
 public:
  const char* ClassName() const override { return "TForeign"; }
  int AssignedTo = 0;

 protected:
  // The source's half of an assignment: a destination that doesn't recognise the source's class
  // calls this and lets the source fill it. The 4 x 4 size is the visible trace of that call;
  // destinations other than TBitmap go on to the base class.
  void AssignTo(TPersistent* Dest) override {
    if (auto* B = dynamic_cast<TBitmap*>(Dest)) {
      ++AssignedTo;
      B->SetSize(4, 4);
      return;
    }
    TPersistent::AssignTo(Dest);
  }
};

TEST(Assign, BitmapCopiesAndHandsUnknownSourcesToTheirAssignTo) {
  // Must be in place before any message text is compared, and stays for the whole test.
  const pix32test::TJapaneseMessages Japanese;  // the texts compared are the Japanese ones
  auto Src = Bitmap32(2, 1, {0x80102030, 0x11111111}, afPremultiplied);
  Src->SetTransparent(true);
  TBitmap Copy;
  Copy.Assign(Src.get());
  EXPECT_EQ(Copy.PixelFormat(), pf32bit);
  EXPECT_EQ(Copy.AlphaFormat(), afPremultiplied);
  EXPECT_TRUE(Copy.Transparent());
  EXPECT_EQ(At(Copy, 0, 0), 0x80102030u);
  // Writing to the source after the assignment proves that the two don't share pixels.
  At(*Src, 0, 0) = 0;
  EXPECT_EQ(At(Copy, 0, 0), 0x80102030u) << "a copy of its own";

  TForeign Foreign;
  Copy.Assign(&Foreign);
  EXPECT_EQ(Foreign.AssignedTo, 1);
  EXPECT_EQ(Copy.Width(), 4);

  // TIcon doesn't know how to fill a TBitmap, so the hand-over ends in an error that names the
  // source class and then the destination class.
  TIcon Icon;
  try {
    Copy.Assign(&Icon);
    FAIL() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "TIcon を TBitmap に代入することはできません");
  }
  // Assigning null empties the image but keeps the pixel format it had.
  Copy.Assign(nullptr);
  EXPECT_TRUE(Copy.Empty());
  EXPECT_EQ(Copy.PixelFormat(), pf32bit);
}

TEST(Assign, PictureHoldsCopiesAndBitmapReplacesOtherGraphics) {
  TPicture P;
  int Changes = 0;
  P.SetOnChange([&](TObject*) { ++Changes; });
  TIcon Icon;
  Icon.SetSize(3, 2);
  P.SetGraphic(&Icon);
  ASSERT_NE(P.Graphic(), nullptr);
  EXPECT_STREQ(P.Graphic()->ClassName(), "TIcon");
  // The picture holds its own copy, so the local icon and the held graphic are different objects.
  EXPECT_NE(P.Graphic(), &Icon);
  EXPECT_EQ(P.Width(), 3);
  // Asking for the bitmap is not a plain read: when the picture holds another kind of graphic,
  // that graphic is dropped and an empty bitmap takes its place. A second call finds a bitmap and
  // returns the same one.
  TBitmap* B = P.Bitmap();
  EXPECT_EQ(P.Graphic(), B);
  EXPECT_TRUE(B->Empty());
  EXPECT_EQ(P.Bitmap(), B) << "a bitmap stays";
  const int Before = Changes;
  B->SetSize(2, 2);
  EXPECT_GT(Changes, Before) << "changes of the graphic reach the picture";
  TPicture Q;
  Q.Assign(&P);
  EXPECT_STREQ(Q.Graphic()->ClassName(), "TBitmap");
  EXPECT_EQ(Q.Width(), 2);
  TBitmap Out;
  Out.Assign(&Q);  // through the picture's AssignTo
  EXPECT_EQ(Out.Width(), 2);
}

TEST(Font, AssignCopiesEverySettingWithOneChange) {
  TFont A, B;
  A.SetName("Tahoma");
  A.SetHeight(-11);
  A.SetColor(clRed);
  A.SetCharset(SHIFTJIS_CHARSET);
  A.SetStyle({fsBold, fsItalic});
  int Changes = 0;
  B.SetOnChange([&](TObject*) { ++Changes; });
  // Creates a handle for the old settings first, so the checks on the handle fetched after Assign
  // also show that a stale one isn't reused.
  B.Handle();
  B.Assign(&A);
  // Five settings differ, yet listeners hear of one change.
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(B.Name(), "Tahoma");
  EXPECT_EQ(B.Color(), clRed);
  EXPECT_EQ(B.Charset(), SHIFTJIS_CHARSET);
  EXPECT_TRUE(B.Style().Contains(fsItalic));
  // 11 * 72 / 96 = 8.25 points, rounded to 8.
  EXPECT_EQ(B.Size(), 8);  // 11 pixels at 96 dpi
  LOGFONT L{};
  HFONT New = B.Handle();
  ASSERT_EQ(GetObject(New, sizeof L, &L), int(sizeof L));
  EXPECT_EQ(L.lfHeight, -11);
  EXPECT_EQ(L.lfWeight, FW_BOLD);
  EXPECT_EQ(L.lfItalic, 1);
  B.SetColor(clRed);
  EXPECT_EQ(Changes, 1) << "an equal value is no change";
  B.SetSize(12);
  // 12 * 96 / 72 = 16 pixels; the minus sign means character height, without internal leading.
  EXPECT_EQ(B.Height(), -16);
  TBrush Brush;
  EXPECT_THROW(B.Assign(&Brush), EConvertError);
}

// The other graphic kinds -------------------------------------------------------------------------

TEST(OtherGraphics, IconMetafileAndImagingImageDraw) {
  // An icon without alpha: its mask decides; an icon with alpha blends straight alpha.
  TIcon Icon;
  Icon.SetSize(2, 1);
  // Both pixels have alpha 0, which marks an icon without alpha; its masked pixel then leaves the
  // background showing.
  Icon.Pixels()[0] = 0x00102030;
  Icon.Pixels()[1] = 0x00405060;
  Icon.SetMasked(1, 0, true);
  auto Dst = Background(2, 1, 0xFFFFFFFF);
  Dst->Canvas()->Draw(0, 0, &Icon);
  EXPECT_EQ(At(*Dst, 0, 0), 0x00102030u);
  EXPECT_EQ(At(*Dst, 1, 0), 0xFFFFFFFFu);
  // One pixel with alpha is enough to switch the icon to blending. The target is one pixel wide,
  // so the masked neighbour is clipped away.
  Icon.Pixels()[0] = 0x80FF0000;
  auto White = Background(1, 1, 0xFFFFFFFF);
  White->Canvas()->Draw(0, 0, &Icon);
  // Colour (s * 128 + 255 * 127 + 127) div 255, alpha 128 + 127.
  EXPECT_EQ(At(*White, 0, 0), 0xFFFF7F7Fu);

  // A metafile paints its unmasked pixels, whatever is below.
  TMetafile Meta;
  Meta.SetSize(2, 1);
  Meta.Pixels()[0] = 0xFF123456;
  Meta.SetMasked(1, 0, true);
  // Two backgrounds show that the painted pixel doesn't depend on what lies below, while the
  // masked one keeps it. Painting clears the alpha byte.
  for (uint32_t Fill : {0xFFFFFFFFu, 0xFFFF0000u}) {
    auto D = Background(2, 1, Fill);
    D->Canvas()->Draw(0, 0, &Meta);
    EXPECT_EQ(At(*D, 0, 0), 0x00123456u);
    EXPECT_EQ(At(*D, 1, 0), Fill);
  }

  // The imaging image: premultiplied source-over, stretched to the rectangle.
  TWICImage Wic;
  Wic.SetSize(1, 1);
  Wic.Pixels()[0] = 0x80400000;
  auto D = Background(2, 2, 0);
  // The single pixel is stretched over four; over a background of 0, premultiplied source-over
  // returns the source unchanged.
  D->Canvas()->StretchDraw(Rect(0, 0, 2, 2), &Wic);
  for (int K = 0; K < 4; ++K) EXPECT_EQ(At(*D, K % 2, K / 2), 0x80400000u);
  TWICImage Copy;
  Copy.Assign(&Wic);
  EXPECT_EQ(Copy.Pixels()[0], 0x80400000u);
  EXPECT_THROW(Copy.Assign(&Meta), EConvertError);
}

}  // namespace

// The conformance corpus through TBitmap ------------------------------------------------------

namespace {

// Each field of Raw scaled to 8 bits, rounded to nearest, as bytes B, G, R, A.
uint32_t WidenFields(uint32_t Raw, const TDecodedBmp& D) {
  uint32_t Out = 0;
  const uint32_t Masks[4] = {D.BlueMask, D.GreenMask, D.RedMask, D.AlphaMask};
  for (int I = 0; I < 4; ++I) {
    // An absent field stays 0. Without this test the shift would be 32, which is undefined for a
    // 32-bit value, and Max could not serve as a divisor.
    if (Masks[I] == 0) continue;
    const int Shift = std::countr_zero(Masks[I]);
    // Taking V and Max in 64 bits keeps V * 255 from overflowing for wide fields. A 5-bit field of
    // 16 gives (16 * 255 + 15) div 31 = 132.
    const uint64_t Max = Masks[I] >> Shift, V = (Raw & Masks[I]) >> Shift;
    Out |= uint32_t((V * 255 + Max / 2) / Max) << (8 * I);
  }
  return Out;
}

TEST(BitmapCorpus, EveryFileLoadsAsTheReaderDecodesItOrFailsTheSameWay) {
  namespace fs = std::filesystem;
  int Files = 0;
  for (const char* Dir : {"g", "q", "b"}) {
    for (const auto& Entry : fs::directory_iterator(fs::path(PIX32_TEST_DATA_DIR) / "bmpsuite" / Dir)) {
      if (Entry.path().extension() != ".bmp") continue;
      const std::string Path = Entry.path().string();
      SCOPED_TRACE(Path);
      ++Files;
      std::string Expected = "loads";
      TDecodedBmp D;
      try {
        // The reader alone sets the expectation, either a decoded image or an error's class and
        // text; the bitmap must then end the same way.
        D = ReadBmpFile(Path);
      } catch (const Exception& E) {
        Expected = std::string(E.ClassName()) + ": " + E.Message();
      }
      TBitmap B;
      std::string Got = "loads";
      try {
        B.LoadFromFile(Path);
      } catch (const Exception& E) {
        Got = std::string(E.ClassName()) + ": " + E.Message();
      }
      ASSERT_EQ(Got, Expected);
      // Files in the other two directories may fail, as long as both roads fail alike.
      if (std::string(Dir) == "g") {
        EXPECT_EQ(Got, "loads");
      }
      // After a failure D holds no decoded image, so there is nothing to compare.
      if (Got != "loads") continue;
      ASSERT_EQ(B.Width(), D.Width);
      ASSERT_EQ(B.Height(), D.Height);
      ASSERT_EQ(B.RowBytes(), D.Stride);
      const bool BgraMasks = D.RedMask == 0xFF0000 && D.GreenMask == 0xFF00 && D.BlueMask == 0xFF;
      if (D.BitCount == 32 && D.AlphaMask != 0 && !(BgraMasks && D.AlphaMask == 0xFF000000)) {
        // Other masks with alpha are widened to B, G, R, A bytes.
        ASSERT_EQ(B.PixelFormat(), pf32bit);
        for (int Y = 0; Y < D.Height; ++Y)
          for (int X = 0; X < D.Width; ++X) {
            uint32_t Raw;
            // Copied out byte by byte because the pixel data is a byte array with no promise of
            // alignment for uint32_t.
            std::memcpy(&Raw, &D.Pixels[size_t(Y) * D.Stride + size_t(X) * 4], 4);
            ASSERT_EQ(At(B, X, Y), WidenFields(Raw, D)) << X << "," << Y;
          }
        continue;
      }
      // In the remaining files the bitmap must hold the decoder's rows as they are, padding
      // included. B keeps the default afIgnored, so no premultiplication gets in the way.
      for (int Y = 0; Y < D.Height; ++Y)
        ASSERT_EQ(std::memcmp(B.ScanLine(Y), &D.Pixels[size_t(Y) * D.Stride], D.Stride), 0) << "row " << Y;
      auto Probe = Bitmap32(4, 4, {});
      // Runs the drawing conversion for this file's format; the result isn't compared, so the
      // check is that it finishes without throwing.
      Probe->Canvas()->Draw(0, 0, &B);
    }
  }
  EXPECT_GT(Files, 50) << "the corpus is missing";
}

}  // namespace
