/*
 * Exercises the GDI calls for colours, DIB sections, blits, alpha blending, brushes and device
 * contexts by looking at the resulting pixels, return values and handles. Most tests pair a DIB
 * section with a memory DC in a TSurface, draw through the DC and then read the result straight
 * from the bitmap's memory. The 32-bit surfaces are read as whole pixels whatever their row order,
 * while other depths are read as bytes or through GetPixel. Selection ties the two handles
 * together: the DC has to go, or select something else, before its bitmap can be deleted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "graphics/Gdi.h"

namespace {

using namespace vcl;

TEST(SysColors, ReferencesResolveThroughTheTable) {
  // The high bit marks a reference into the system table, and the low byte, here 15, is the index.
  EXPECT_EQ(uint32_t(clBtnFace), 0x8000000Fu);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(240, 240, 240));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), 0xFF9933u);  // $00BBGGRR
  EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(ColorToRGB(clWindowText), GetSysColor(COLOR_WINDOWTEXT));
  // Only the low byte of a reference selects the colour.
  EXPECT_EQ(ColorToRGB(TColor(0x80FF0005)), GetSysColor(COLOR_WINDOW));
}

TEST(SysColors, UnknownIndicesGiveBlack) {
  EXPECT_EQ(GetSysColor(-1), 0u);
  // COLOR_MENUBAR, 30, is the last index Windows defines, so 31 is the first one past the end.
  EXPECT_EQ(GetSysColor(31), 0u);
  EXPECT_EQ(GetSysColor(1000), 0u);
}

TEST(SysColors, PlainColoursKeepTheirThreeBytes) {
  EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);
  EXPECT_EQ(ColorToRGB(clBlue), 0xFF0000u);
  // clNone has bits set above its three colour bytes, and these are dropped.
  EXPECT_EQ(ColorToRGB(clNone), 0xFFFFFFu);
  EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
  EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
}

}  // namespace

// Surfaces -----------------------------------------------------------------------------------

namespace {

// A DIB section selected into its own memory DC.
struct TSurface {
  HBITMAP Bitmap = nullptr;
  HDC DC = nullptr;
  // Memory that belongs to Bitmap, so it is valid only while the bitmap exists.
  uint8_t* Bits = nullptr;
  int Width = 0, Height = 0;
  // Bytes from one row in memory to the next, padding included.
  size_t Stride = 0;
  bool TopDown = true;

  // Info may carry a colour table or masks behind the header.
  explicit TSurface(const BITMAPINFO* Info) {
    void* P = nullptr;
    Bitmap = CreateDIBSection(nullptr, Info, DIB_RGB_COLORS, &P, nullptr, 0);
    // A refused header leaves every field at its default, and the destructor then has nothing to
    // release.
    if (Bitmap == nullptr) return;
    Bits = static_cast<uint8_t*>(P);
    Width = Info->bmiHeader.biWidth;
    // The sign of biHeight only tells the row order, so the size and the order are kept apart.
    Height = std::abs(Info->bmiHeader.biHeight);
    TopDown = Info->bmiHeader.biHeight < 0;
    Stride = DibStride(Width, Info->bmiHeader.biBitCount);
    DC = CreateCompatibleDC(nullptr);
    SelectObject(DC, Bitmap);
  }
  // A negative H asks for top-down rows. The result has room for one colour entry only, so a
  // header that needs a longer table or masks must sit in a larger buffer.
  static BITMAPINFO Header(int W, int H, int Bits, uint32_t Compression = BI_RGB) {
    BITMAPINFO I{};
    I.bmiHeader = {40, W, H, 1, uint16_t(Bits), Compression, 0, 0, 0, 0, 0};
    return I;
  }
  // The delegated constructor needs a pointer that outlives the lambda, hence the static. Each
  // construction through here refills it, so the pointer must not be kept.
  TSurface(int W, int H, int BitCount = 32)
      : TSurface([&] {
          static BITMAPINFO I;
          I = Header(W, H, BitCount);
          return &I;
        }()) {}
  // The DC goes first, because a bitmap that is still selected cannot be deleted. The null checks
  // let a test release a handle early, provided it sets the field to null.
  ~TSurface() {
    if (DC != nullptr) DeleteDC(DC);
    if (Bitmap != nullptr) DeleteObject(Bitmap);
  }
  // Y counts from the top for both row orders. In a bottom-up surface of 3 rows, Y = 0 is memory
  // row 2 and Y = 2 is memory row 0.
  uint8_t* Row(int Y) const { return Bits + (TopDown ? Y : Height - 1 - Y) * Stride; }
  // Fits 32-bit surfaces only, as X counts whole 32-bit words. There is no range check.
  uint32_t& At(int X, int Y) const { return reinterpret_cast<uint32_t*>(Row(Y))[X]; }
  // Gives a repeatable pattern that reaches the alpha byte too. Multiplying by an odd number
  // modulo 2^32 is one-to-one, so with an odd seed and at most 1000 columns the pixels of these
  // small surfaces all differ, and a misplaced pixel shows up.
  void FillWith(uint32_t Seed) const {
    for (int Y = 0; Y < Height; ++Y)
      for (int X = 0; X < Width; ++X) At(X, Y) = Seed * uint32_t(Y * 1000 + X + 1) * 2654435761u;
  }
};

}  // namespace

TEST(DibSection, LayoutOfTopDownAndBottomUpRows) {
  struct TCase {
    const char* Name;
    int W, H, Bits;
    size_t Stride;
  };
  // Rows are padded to a multiple of four bytes. Three 24-bit pixels take 9 bytes and get 12, nine
  // 4-bit pixels take 5 bytes (the last half used) and get 8, and 33 one-bit pixels also take 5
  // and get 8.
  const TCase Cases[] = {{"32-bit", 5, -3, 32, 20}, {"32-bit bottom-up", 5, 3, 32, 20},
                         {"24-bit", 3, 2, 24, 12},  {"16-bit", 3, 2, 16, 8},
                         {"8-bit", 5, 2, 8, 8},     {"4-bit", 9, 2, 4, 8},
                         {"1-bit", 33, -2, 1, 8}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // BITMAPINFO already holds one colour, so 255 more make the 256 that 8 bits can index. The
    // header leaves biClrUsed at zero, which stands for a full table.
    struct {
      BITMAPINFO Info;
      RGBQUAD MoreColors[255];  // a full colour table for the indexed depths
    } I{};
    I.Info = TSurface::Header(C.W, C.H, C.Bits);
    void* Bits = nullptr;
    HBITMAP B = CreateDIBSection(nullptr, &I.Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    ASSERT_NE(B, nullptr);
    ASSERT_NE(Bits, nullptr);
    EXPECT_EQ(DibStride(C.W, C.Bits), C.Stride);
    DIBSECTION D{};
    ASSERT_EQ(GetObject(B, sizeof D, &D), int(sizeof D));
    EXPECT_EQ(D.dsBm.bmWidth, C.W);
    EXPECT_EQ(D.dsBm.bmHeight, std::abs(C.H));
    EXPECT_EQ(D.dsBm.bmWidthBytes, int(C.Stride));
    EXPECT_EQ(D.dsBm.bmBits, Bits);
    // dsBm gives the height as a positive size, while the header keeps the sign and with it the
    // row order.
    EXPECT_EQ(D.dsBmih.biHeight, C.H);
    // The input left biSizeImage at zero, so this value is computed: 12 * 2 = 24 for the 24-bit
    // case.
    EXPECT_EQ(D.dsBmih.biSizeImage, C.Stride * std::abs(C.H));
    const auto* P = static_cast<const uint8_t*>(Bits);
    // New pixels start at zero, which other tests here rely on when they expect untouched pixels
    // to be 0.
    EXPECT_TRUE(std::all_of(P, P + D.dsBmih.biSizeImage, [](uint8_t V) { return V == 0; }));
    EXPECT_TRUE(DeleteObject(B));
  }
}

TEST(DibSection, RefusesWhatCannotFormABitmap) {
  struct TCase {
    const char* Name;
    BITMAPINFO Info;
  };
  BITMAPINFO Planes = TSurface::Header(4, 4, 32);
  Planes.bmiHeader.biPlanes = 0;
  BITMAPINFO Small = TSurface::Header(4, 4, 32);
  // Less than the 40 bytes of a BITMAPINFOHEADER.
  Small.bmiHeader.biSize = 12;
  // The last two cases are about arithmetic. 65536 * 65536 * 4 bytes is 2^34, which wraps to zero
  // in 32 bits, and INT32_MIN has no positive counterpart in an int, so its height cannot simply
  // be negated.
  const TCase Cases[] = {{"zero width", TSurface::Header(0, 4, 32)},
                         {"zero height", TSurface::Header(4, 0, 32)},
                         {"depth 7", TSurface::Header(4, 4, 7)},
                         {"planes 0", Planes},
                         {"short header", Small},
                         {"RLE8", TSurface::Header(4, 4, 8, BI_RLE8)},
                         {"bit fields at 24 bits", TSurface::Header(4, 4, 24, BI_BITFIELDS)},
                         {"more than the largest bitmap", TSurface::Header(65536, 65536, 32)},
                         {"height of the most negative number", TSurface::Header(4, INT32_MIN, 32)}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Starts out non-null, so the check below proves that a refusal clears the pointer.
    void* Bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &C.Info, DIB_RGB_COLORS, &Bits, nullptr, 0), nullptr);
    EXPECT_EQ(Bits, nullptr);
  }
  // With a good header, the refusals below come from the colour mode and from the buffer length.
  const BITMAPINFO Good = TSurface::Header(4, 4, 32);
  void* Bits = nullptr;
  EXPECT_EQ(CreateDIBSection(nullptr, &Good, DIB_PAL_COLORS, &Bits, nullptr, 0), nullptr);
  // A 4 by 4 image at 32 bits needs 64 bytes, so this is one short. The caller still has its
  // buffer after the refusal.
  TPixelBytes Short(63);
  EXPECT_EQ(CreateDIBSectionFromPixels(&Good, Short, &Bits), nullptr);
  EXPECT_EQ(Short.size(), 63u);
}

TEST(DibSection, AdoptsGivenPixels) {
  const BITMAPINFO I = TSurface::Header(2, -2, 32);
  TPixelBytes Pixels(16);
  for (int K = 0; K < 16; ++K) Pixels[K] = uint8_t(K);
  // Noted before the call, which takes the buffer over. The bitmap must use this very memory and
  // not a copy of it.
  const uint8_t* Memory = Pixels.data();
  void* Bits = nullptr;
  HBITMAP B = CreateDIBSectionFromPixels(&I, Pixels, &Bits);
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(Bits, Memory);
  EXPECT_EQ(static_cast<uint8_t*>(Bits)[15], 15);
  DeleteObject(B);
}

// Every depth read through a blit into a 32-bit surface.
TEST(Blit, ConvertsEveryDepthToThirtyTwoBits) {
  // A header followed directly by its table or masks, the layout that a BITMAPINFO pointer leads
  // to.
  struct {
    BITMAPINFOHEADER H;
    uint32_t Extra[16];
  } Info{};
  // Returns a pointer to the one shared Info, so each call overwrites the result of the one
  // before. The colour count is set for BI_RGB only, since masks are not table entries.
  auto Make = [&](int Bits, uint32_t Compression, const std::vector<uint32_t>& Extra) {
    Info = {};
    Info.H = {40, 2, -1, 1, uint16_t(Bits), Compression, 0, 0, 0, uint32_t(Compression == BI_RGB ? Extra.size() : 0),
              0};
    std::copy(Extra.begin(), Extra.end(), Info.Extra);
    return reinterpret_cast<const BITMAPINFO*>(&Info);
  };
  struct TCase {
    const char* Name;
    int Bits;
    uint32_t Compression;
    std::vector<uint32_t> Extra;  // colour table or masks
    std::vector<uint8_t> Row;
    uint32_t Expect[2];
  };
  // The leftmost pixel sits in the highest bits of a byte: 0x40 starts with the bits 0 and 1, and
  // 0x21 holds index 2, then 1. Wider pixels are little-endian, so FF 7F is 0x7FFF, white in
  // 5-5-5, and E0 07 is 0x07E0, full green in 5-6-5. Short channels are widened so that 31 becomes
  // 255. With the bit fields, 1, 2, 3, 4 is 0x04030201; the red mask picks 1, green 2 and blue 3,
  // and the 4 lies under no mask.
  const TCase Cases[] = {
      {"1-bit", 1, BI_RGB, {0x00102030, 0x00A0B0C0}, {0x40}, {0x00102030, 0x00A0B0C0}},
      {"4-bit", 4, BI_RGB, {0, 0x00112233, 0x00445566}, {0x21}, {0x00445566, 0x00112233}},
      {"8-bit, index past the table", 8, BI_RGB, {0x00010203}, {0, 9}, {0x00010203, 0}},
      {"16-bit 5-5-5", 16, BI_RGB, {}, {0xFF, 0x7F, 0x00, 0x7C}, {0x00FFFFFF, 0x00FF0000}},
      {"16-bit 5-6-5", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {0xE0, 0x07, 0x1F, 0x00}, {0x0000FF00, 0x000000FF}},
      {"24-bit", 24, BI_RGB, {}, {1, 2, 3, 4, 5, 6, 0, 0}, {0x00030201, 0x00060504}},
      {"32-bit bit fields",
       32,
       BI_BITFIELDS,
       {0x000000FF, 0x0000FF00, 0x00FF0000},
       {1, 2, 3, 4, 5, 6, 7, 8},
       {0x00010203, 0x00050607}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSurface Src(Make(C.Bits, C.Compression, C.Extra));
    ASSERT_NE(Src.Bitmap, nullptr);
    std::copy(C.Row.begin(), C.Row.end(), Src.Bits);
    TSurface Dst(2, -1);
    // Every byte starts non-zero, which proves that the blit also writes the top byte, as 0.
    Dst.At(0, 0) = Dst.At(1, 0) = 0xDEADBEEF;
    ASSERT_TRUE(BitBlt(Dst.DC, 0, 0, 2, 1, Src.DC, 0, 0, SRCCOPY));
    EXPECT_EQ(Dst.At(0, 0), C.Expect[0]);
    EXPECT_EQ(Dst.At(1, 0), C.Expect[1]);
  }
}

TEST(Blit, WritesEveryDepthFromThirtyTwoBits) {
  TSurface Src(2, -1);
  Src.At(0, 0) = 0xFF0000FF;  // blue
  Src.At(1, 0) = 0x80FFFFFF;  // white
  // 8-bit with a three-entry table: the nearest entries are chosen.
  struct {
    BITMAPINFOHEADER H;
    RGBQUAD Colors[3];
  } Info = {{40, 2, -1, 1, 8, BI_RGB, 0, 0, 0, 3, 0}, {{0, 0, 0, 0}, {250, 10, 10, 0}, {240, 240, 240, 0}}};
  TSurface Indexed(reinterpret_cast<const BITMAPINFO*>(&Info));
  ASSERT_TRUE(BitBlt(Indexed.DC, 0, 0, 2, 1, Src.DC, 0, 0, SRCCOPY));
  // RGBQUAD stores blue first, so entry 1 is a strong blue and the nearest to pure blue, while
  // white is nearest to the light grey of entry 2.
  EXPECT_EQ(Indexed.Bits[0], 1);
  EXPECT_EQ(Indexed.Bits[1], 2);
  TSurface Packed(2, -1, 16);
  ASSERT_TRUE(BitBlt(Packed.DC, 0, 0, 2, 1, Src.DC, 0, 0, SRCCOPY));
  // Without masks 16 bits mean 5-5-5: blue 255 shrinks to 31, and white fills 15 bits and leaves
  // the top one clear.
  EXPECT_EQ(Packed.Bits[0] | Packed.Bits[1] << 8, 0x001F);
  EXPECT_EQ(Packed.Bits[2] | Packed.Bits[3] << 8, 0x7FFF);
  TSurface Rgb(2, -1, 24);
  ASSERT_TRUE(BitBlt(Rgb.DC, 0, 0, 2, 1, Src.DC, 0, 0, SRCCOPY));
  // Blue comes first in memory, and the source's alpha leaves no trace. Only 6 bytes are compared,
  // as the other 2 of the 8-byte row are padding.
  EXPECT_EQ(std::vector<uint8_t>(Rgb.Bits, Rgb.Bits + 6), (std::vector<uint8_t>{255, 0, 0, 255, 255, 255}));
}

TEST(Blit, CopiesThirtyTwoBitValuesPixelForPixelWhateverTheRowOrder) {
  // The row orders differ, so the copy has to reverse the rows in memory.
  TSurface Src(7, 5), Dst(7, -5);  // bottom-up into top-down
  Src.FillWith(3);
  ASSERT_TRUE(BitBlt(Dst.DC, 0, 0, 7, 5, Src.DC, 0, 0, SRCCOPY));
  for (int Y = 0; Y < 5; ++Y)
    for (int X = 0; X < 7; ++X) ASSERT_EQ(Dst.At(X, Y), Src.At(X, Y)) << X << "," << Y;
  // Equal-size StretchBlt and StretchDIBits are the same plain copy.
  TSurface Again(7, 5);
  ASSERT_TRUE(StretchBlt(Again.DC, 0, 0, 7, 5, Dst.DC, 0, 0, 7, 5, SRCCOPY));
  // Two reversals restore the source's row order, so the memory can be compared as a whole.
  EXPECT_EQ(std::memcmp(Again.Bits, Src.Bits, 7 * 5 * 4), 0);
  TSurface Third(7, -5);
  const BITMAPINFO I = TSurface::Header(7, 5, 32);
  EXPECT_EQ(StretchDIBits(Third.DC, 0, 0, 7, 5, 0, 0, 7, 5, Src.Bits, &I, DIB_RGB_COLORS, SRCCOPY), 5);
  EXPECT_EQ(std::memcmp(Third.Bits, Dst.Bits, 7 * 5 * 4), 0);
}

TEST(Blit, ClipsToBothSurfaces) {
  TSurface Src(3, -3), Dst(4, -4);
  Src.FillWith(5);
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 4; ++X) Dst.At(X, Y) = 0x11111111;
  // Destination starts left of the surface; the source runs past its right edge.
  ASSERT_TRUE(BitBlt(Dst.DC, -1, 1, 5, 5, Src.DC, 0, 0, SRCCOPY));
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 4; ++X) {
      // Destination (X, Y) takes source (X + 1, Y - 1). Columns 0 and 1 get source columns 1 and
      // 2, rows 1 to 3 get source rows 0 to 2, and everything else keeps its fill.
      const bool Inside = Y >= 1 && X + 1 < 3;
      EXPECT_EQ(Dst.At(X, Y), Inside ? Src.At(X + 1, Y - 1) : 0x11111111u) << X << "," << Y;
    }
}

TEST(Blit, OverlappingCopyWithinOneSurface) {
  // Both row orders are tried because they reverse the direction in memory in which an overlapping
  // copy would overwrite rows it has yet to read.
  for (int Height : {5, -5}) {
    TSurface S(4, Height), Original(4, Height);
    S.FillWith(9);
    std::memcpy(Original.Bits, S.Bits, 4 * 5 * 4);
    // Down and right by one, then a stretch (which goes through a snapshot) back up.
    ASSERT_TRUE(BitBlt(S.DC, 1, 1, 3, 4, S.DC, 0, 0, SRCCOPY));
    for (int Y = 1; Y < 5; ++Y)
      for (int X = 1; X < 4; ++X) ASSERT_EQ(S.At(X, Y), Original.At(X - 1, Y - 1)) << X << "," << Y;
    // The one source pixel, (1, 1), lies inside its own 2 by 2 target. Since the first copy it
    // holds what was at (0, 0).
    ASSERT_TRUE(StretchBlt(S.DC, 0, 0, 2, 2, S.DC, 1, 1, 1, 1, SRCCOPY));
    EXPECT_EQ(S.At(1, 1), Original.At(0, 0));
  }
}

TEST(Blit, StretchesToTheNearestPixel) {
  TSurface Src(4, -1), Dst(8, -2);
  for (int X = 0; X < 4; ++X) Src.At(X, 0) = 0xA0 + X;
  ASSERT_TRUE(StretchBlt(Dst.DC, 0, 0, 8, 2, Src.DC, 0, 0, 4, 1, SRCCOPY));
  // Each source pixel covers two columns, and the single source row fills both destination rows.
  for (int X = 0; X < 8; ++X) EXPECT_EQ(Dst.At(X, 1), 0xA0u + X / 2);
  // Shrinking takes the pixel under each destination pixel's centre: columns 1 and 3.
  ASSERT_TRUE(StretchBlt(Dst.DC, 0, 0, 2, 1, Src.DC, 0, 0, 4, 1, SRCCOPY));
  // (0 + 0.5) * 4 / 2 = 1 and (1 + 0.5) * 4 / 2 = 3.
  EXPECT_EQ(Dst.At(0, 0), 0xA1u);
  EXPECT_EQ(Dst.At(1, 0), 0xA3u);
  // A negative width mirrors.
  ASSERT_TRUE(StretchBlt(Dst.DC, 4, 0, -4, 1, Src.DC, 0, 0, 4, 1, SRCCOPY));
  // Starting at 4 with width -4, the target covers columns 0 to 3, and column 0 gets the last
  // source pixel.
  for (int X = 0; X < 4; ++X) EXPECT_EQ(Dst.At(X, 0), 0xA3u - X);
}

TEST(Blit, StretchDIBitsCountsSourceRowsOfABottomUpImageFromTheBottom) {
  // Rows in memory, bottom first: 0x10 (bottom), 0x20, 0x30 (top).
  const uint32_t Pixels[3] = {0x10, 0x20, 0x30};
  const BITMAPINFO I = TSurface::Header(1, 3, 32);
  TSurface Dst(1, -2);
  // Source row 0 is the lowest one, so a height of 2 leaves out 0x30. The result counts the rows
  // copied, not the 3 in the image.
  EXPECT_EQ(StretchDIBits(Dst.DC, 0, 0, 1, 2, 0, 0, 1, 2, Pixels, &I, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(Dst.At(0, 0), 0x20u);  // the two bottom rows, top one first
  EXPECT_EQ(Dst.At(0, 1), 0x10u);
}

TEST(Blit, RasterOperationsAndFailures) {
  TSurface Src(1, -1), Dst(1, -1);
  Src.At(0, 0) = 0x0F0F00FF;
  // The operations work on all 32 bits, alpha included: for SRCINVERT the top byte is 0x0F ^ 0xFF
  // = 0xF0.
  struct {
    uint32_t Rop, Expect;
  } Cases[] = {{SRCPAINT, 0xFF0F00FF},   {SRCAND, 0x0F0000FF}, {SRCINVERT, 0xF00F0000},
               {NOTSRCCOPY, 0xF0F0FF00}, {BLACKNESS, 0},       {WHITENESS, 0xFFFFFFFF}};
  for (auto C : Cases) {
    // Set again each time, because the operation before left its result here.
    Dst.At(0, 0) = 0xFF0000FF;
    ASSERT_TRUE(BitBlt(Dst.DC, 0, 0, 1, 1, Src.DC, 0, 0, C.Rop));
    EXPECT_EQ(Dst.At(0, 0), C.Expect) << std::hex << C.Rop;
  }
  EXPECT_FALSE(BitBlt(Dst.DC, 0, 0, 1, 1, Src.DC, 0, 0, 0x00F00021));  // a pattern operation
  EXPECT_FALSE(BitBlt(nullptr, 0, 0, 1, 1, Src.DC, 0, 0, SRCCOPY));
  // Non-null, but the address of something that is not a device context; it must be refused as
  // well.
  EXPECT_FALSE(BitBlt(Dst.DC, 0, 0, 1, 1, reinterpret_cast<HDC>(&Dst), 0, 0, SRCCOPY));
}

TEST(Blit, TransparentBltSkipsTheKeyColour) {
  TSurface Src(3, -1), Dst(3, -1);
  Src.At(0, 0) = 0x00112233, Src.At(1, 0) = 0xFF00FF00, Src.At(2, 0) = 0x80112233;
  for (int X = 0; X < 3; ++X) Dst.At(X, 0) = 0x55555555;
  // The key has red in its low byte, 0x00332211, whereas a pixel has blue there, 0x00112233, so
  // the two must be brought into one order before they are compared.
  ASSERT_TRUE(TransparentBlt(Dst.DC, 0, 0, 3, 1, Src.DC, 0, 0, 3, 1, RGB(0x11, 0x22, 0x33)));
  EXPECT_EQ(Dst.At(0, 0), 0x55555555u);
  EXPECT_EQ(Dst.At(1, 0), 0xFF00FF00u);
  EXPECT_EQ(Dst.At(2, 0), 0x55555555u);  // the key is compared without alpha
}

// AlphaBlend ------------------------------------------------------------------------------------

namespace {
// The reference for source-over with colours already multiplied by their alpha, one channel at a
// time; alpha follows the same formula. The limit matters when a colour exceeds its alpha: source
// 255 with alpha 128 over 255 gives 255 + 127 = 382, which must stop at 255 and not carry into the
// next channel.
uint32_t PlainOver(uint32_t S, uint32_t D) {
  uint32_t Out = 0;
  const unsigned Sa = S >> 24;
  for (int Shift = 0; Shift < 32; Shift += 8) {
    const unsigned Sc = S >> Shift & 0xFF, Dc = D >> Shift & 0xFF;
    const double Exact = Sc + Dc * (255.0 - Sa) / 255.0;
    // A fraction over 255 can never be exactly one half, as 255 is odd, so there are no ties to
    // settle.
    Out |= unsigned(std::min(255.0, std::floor(Exact + 0.5))) << Shift;
  }
  return Out;
}
// A constant alpha of 255 changes nothing, which leaves the alpha in each source pixel to decide.
constexpr BLENDFUNCTION PerPixel = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
}  // namespace

TEST(AlphaBlend, SourceOverRoundsToNearestAndSaturates) {
  struct TCase {
    const char* Name;
    uint32_t S, D, Expect;
  };
  const TCase Cases[] = {
      {"transparent source keeps the destination", 0x00000000, 0x8040C0FF, 0x8040C0FF},
      {"opaque source replaces", 0xFF102030, 0x8040C0FF, 0xFF102030},
      {"over transparent black gives the source", 0x40302010, 0x00000000, 0x40302010},
      {"half over white", 0x80404040, 0xFFFFFFFF, 0xFFBFBFBF},  // 64 + 255*127/255 = 191
      {"rounding up: 1 * 128 / 255 = 0.502", 0x7F000000, 0x00000001, 0x7F000001},
      {"rounding down: 1 * 127 / 255 = 0.498", 0x80000000, 0x00000001, 0x80000000},
      {"colour above its alpha saturates", 0x80FF90FF, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  TSurface Src(1, -1), Dst(1, -1);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Src.At(0, 0) = C.S, Dst.At(0, 0) = C.D;
    ASSERT_TRUE(AlphaBlend(Dst.DC, 0, 0, 1, 1, Src.DC, 0, 0, 1, 1, PerPixel));
    EXPECT_EQ(Dst.At(0, 0), C.Expect) << std::hex << Dst.At(0, 0);
    // Holds the reference itself to the hand-worked values, since the random test below relies on
    // it.
    EXPECT_EQ(PlainOver(C.S, C.D), C.Expect);
  }
}

TEST(AlphaBlend, MatchesThePlainFormulaOnRandomPixels) {
  // Before keeps the old destination, which the blend overwrites but the formula needs. It shares
  // Dst's row order, so a plain memory copy will do.
  TSurface Src(61, -37), Dst(61, 37), Before(61, 37);
  Src.FillWith(7), Dst.FillWith(11);
  std::memcpy(Before.Bits, Dst.Bits, 61 * 37 * 4);
  ASSERT_TRUE(AlphaBlend(Dst.DC, 0, 0, 61, 37, Src.DC, 0, 0, 61, 37, PerPixel));
  for (int Y = 0; Y < 37; ++Y)
    for (int X = 0; X < 61; ++X) ASSERT_EQ(Dst.At(X, Y), PlainOver(Src.At(X, Y), Before.At(X, Y))) << X << "," << Y;
}

TEST(AlphaBlend, ConstantAlphaAndRefusals) {
  TSurface Src(2, -2), Dst(2, -2), Rgb(2, -2, 24);
  Src.At(0, 0) = 0x000000FF, Dst.At(0, 0) = 0x00000001;
  // Without AC_SRC_ALPHA the source's own alpha, 0 here, does not weaken its colour; the constant
  // 128 weighs both sides.
  ASSERT_TRUE(AlphaBlend(Dst.DC, 0, 0, 1, 1, Src.DC, 0, 0, 1, 1, {AC_SRC_OVER, 0, 128, 0}));
  // 32894 / 255 is 128 once the fraction is cut off.
  EXPECT_EQ(Dst.At(0, 0), 0x00000080u);  // (255*128 + 1*127 + 127) / 255
  // Alpha per pixel needs a 32-bit source.
  EXPECT_FALSE(AlphaBlend(Dst.DC, 0, 0, 1, 1, Rgb.DC, 0, 0, 1, 1, PerPixel));
  // Columns 1 and 2 are asked for, but the source has only 0 and 1. BitBlt would clip this;
  // AlphaBlend refuses it.
  EXPECT_FALSE(AlphaBlend(Dst.DC, 0, 0, 2, 2, Src.DC, 1, 0, 2, 2, PerPixel));
  // A negative width mirrors in StretchBlt but is refused here.
  EXPECT_FALSE(AlphaBlend(Dst.DC, 0, 0, -1, 1, Src.DC, 0, 0, 1, 1, PerPixel));
  EXPECT_FALSE(AlphaBlend(Dst.DC, 0, 0, 1, 1, Src.DC, 0, 0, 1, 1, {1, 0, 255, AC_SRC_ALPHA}));
}

// Brushes ------------------------------------------------------------------------------------

TEST(PatternBrush, TilesTheTextureFromTheBrushOrigin) {
  TSurface Texture(3, 2);  // bottom-up, with alpha that must not reach the fill
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 3; ++X) Texture.At(X, Y) = 0xAB000000u | uint32_t(Y * 16 + X);
  HBRUSH Brush = CreatePatternBrush(Texture.Bitmap);
  ASSERT_NE(Brush, nullptr);
  Texture.At(0, 0) = 0x00FFFFFF;  // the brush took a copy
  TSurface Dst(7, -5);
  for (int Y = 0; Y < 5; ++Y)
    for (int X = 0; X < 7; ++X) Dst.At(X, Y) = 0xEEEEEEEE;
  // Right and bottom are exclusive, so this covers columns 1 to 6 and rows 1 to 3.
  const TRect R = Rect(1, 1, 7, 4);
  ASSERT_TRUE(FillRect(Dst.DC, &R, Brush));
  for (int Y = 0; Y < 5; ++Y)
    for (int X = 0; X < 7; ++X) {
      const bool Inside = X >= 1 && Y >= 1 && Y < 4;
      // The tiles are anchored at the brush origin, (0, 0) by default, and not at the rectangle's
      // corner: pixel (1, 1) shows texture pixel (1, 1), which is 0x11 with its alpha removed.
      EXPECT_EQ(Dst.At(X, Y), Inside ? uint32_t((Y % 2) * 16 + X % 3) : 0xEEEEEEEEu) << X << "," << Y;
    }
  POINT Old;
  SetBrushOrgEx(Dst.DC, 1, 0, &Old);
  // Reaches past all four sides, so the fill has to clip to the surface.
  const TRect All = Rect(-3, -3, 100, 100);
  ASSERT_TRUE(FillRect(Dst.DC, &All, Brush));
  // With the origin at column 1, column 0 shows texture column 2 and column 1 shows 0. Adding 2
  // equals subtracting 1 modulo 3 without going negative.
  for (int Y = 0; Y < 5; ++Y)
    for (int X = 0; X < 7; ++X) EXPECT_EQ(Dst.At(X, Y), uint32_t((Y % 2) * 16 + (X + 2) % 3)) << X << "," << Y;
  EXPECT_TRUE(DeleteObject(Brush));
}

// A shared pattern brush paints what the copying one paints, from the bitmap as it is when
// it paints; once the bitmap is gone it paints nothing.
TEST(PatternBrush, SharedBrushReadsTheBitmapWhereItIs) {
  TSurface Texture(5, 3, 24);
  // Writes the low three bytes of C, blue first. At would not fit a 24-bit row.
  const auto Put = [&](int X, int Y, uint32_t C) { std::memcpy(Texture.Row(Y) + X * 3, &C, 3); };
  std::mt19937 Rng(3);
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 5; ++X) Put(X, Y, Rng());
  HBRUSH Copy = CreatePatternBrush(Texture.Bitmap);
  HBRUSH Shared = CreateSharedPatternBrush(Texture.Bitmap);
  ASSERT_NE(Shared, nullptr);
  TSurface A(9, 7), B(9, 7);
  // Column 0 lies two to the left of the origin set below, so the tile column has to wrap from -2
  // to 3 in a texture five wide.
  const TRect R = Rect(-2, 1, 8, 7);
  SetBrushOrgEx(A.DC, 2, 1, nullptr);
  SetBrushOrgEx(B.DC, 2, 1, nullptr);
  ASSERT_TRUE(FillRect(A.DC, &R, Copy));
  ASSERT_TRUE(FillRect(B.DC, &R, Shared));
  for (int Y = 0; Y < 7; ++Y)
    for (int X = 0; X < 9; ++X) ASSERT_EQ(A.At(X, Y), B.At(X, Y)) << X << "," << Y;
  Put(0, 0, 0x123456);  // shows through the shared brush only
  // The pixel at the brush origin, which shows texture pixel (0, 0).
  const TRect One = Rect(2, 1, 3, 2);
  ASSERT_TRUE(FillRect(B.DC, &One, Shared));
  EXPECT_EQ(B.At(2, 1), 0x123456u);
  // The DC must go before the bitmap selected into it. Leaving null behind keeps the destructor
  // from releasing either one again.
  DeleteDC(std::exchange(Texture.DC, nullptr));
  ASSERT_TRUE(DeleteObject(std::exchange(Texture.Bitmap, nullptr)));
  // Only painting fails now; the brush is still an object of its own that has to be deleted.
  EXPECT_FALSE(FillRect(B.DC, &One, Shared));
  EXPECT_TRUE(DeleteObject(Copy));
  EXPECT_TRUE(DeleteObject(Shared));
}

TEST(SolidBrush, FillsColourWithoutAlphaOnAnyDepth) {
  HBRUSH Brush = CreateSolidBrush(RGB(1, 2, 3));
  TSurface Dst(2, 2), Rgb(2, 2, 24);
  // Covers column 0 only, so column 1 shows whether the fill stays inside.
  const TRect R = Rect(0, 0, 1, 2);
  ASSERT_TRUE(FillRect(Dst.DC, &R, Brush));
  ASSERT_TRUE(FillRect(Rgb.DC, &R, Brush));
  // The colour value 0x030201 has red lowest and turns into a pixel with blue lowest.
  EXPECT_EQ(Dst.At(0, 1), 0x00010203u);
  EXPECT_EQ(Dst.At(1, 1), 0u);
  EXPECT_EQ(GetPixel(Rgb.DC, 0, 1), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(Rgb.DC, 1, 1), 0u);
  // Column 2 is outside the surface, which is reported differently from a black pixel.
  EXPECT_EQ(GetPixel(Rgb.DC, 2, 0), CLR_INVALID);
  const TRect Rest = Rect(0, 0, 2, 2);
  // Filling with the null brush succeeds but leaves the pixels alone.
  ASSERT_TRUE(FillRect(Dst.DC, &Rest, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))));
  EXPECT_EQ(Dst.At(1, 1), 0u);
  DeleteObject(Brush);
}

// Objects and device contexts -------------------------------------------------------------------

TEST(DeviceContext, SelectionRulesAndHandleChecks) {
  const BITMAPINFO I = TSurface::Header(2, 2, 32);
  HBITMAP B = CreateDIBSection(nullptr, &I, DIB_RGB_COLORS, nullptr, nullptr, 0);
  HDC A = CreateCompatibleDC(nullptr), C = CreateCompatibleDC(nullptr);
  // A new memory DC already holds a 1 by 1 monochrome bitmap. SelectObject returns it, and
  // selecting it again is how B is freed from A.
  HGDIOBJ Default = SelectObject(A, B);
  ASSERT_NE(Default, nullptr);
  BITMAP Info{};
  ASSERT_EQ(GetObject(Default, sizeof Info, &Info), int(sizeof Info));
  EXPECT_EQ(Info.bmWidth, 1);
  EXPECT_EQ(Info.bmBitsPixel, 1);
  TRect Clip;
  EXPECT_EQ(GetClipBox(A, &Clip), SIMPLEREGION);
  // The clip box follows the size of the selected bitmap.
  EXPECT_EQ(Clip, Rect(0, 0, 2, 2));
  EXPECT_EQ(SelectObject(C, B), nullptr) << "a bitmap lives in one device context at a time";
  EXPECT_FALSE(DeleteObject(B)) << "still selected";
  EXPECT_EQ(SelectObject(A, Default), B);
  EXPECT_NE(SelectObject(C, B), nullptr);
  // Deleting the DC also releases B, which can then be deleted.
  EXPECT_TRUE(DeleteDC(C));
  EXPECT_TRUE(DeleteObject(B));
  EXPECT_FALSE(DeleteObject(B)) << "a stale handle is refused";
  EXPECT_EQ(SelectObject(A, B), nullptr);
  EXPECT_TRUE(DeleteDC(A));
  EXPECT_FALSE(DeleteDC(A));
  EXPECT_EQ(GetClipBox(A, &Clip), ERROR);
}

TEST(DeviceContext, TextSettingsAndStockObjects) {
  HDC DC = CreateCompatibleDC(nullptr);
  // The setters return the previous value, and text starts out black.
  EXPECT_EQ(SetTextColor(DC, RGB(9, 8, 7)), 0u);
  EXPECT_EQ(GetTextColor(DC), RGB(9, 8, 7));
  EXPECT_EQ(SetBkMode(DC, TRANSPARENT), OPAQUE);
  EXPECT_EQ(GetBkMode(DC), TRANSPARENT);
  // 0 means failure, as neither valid mode has that value.
  EXPECT_EQ(SetBkMode(DC, 7), 0);
  HGDIOBJ Font = GetStockObject(SYSTEM_FONT);
  ASSERT_NE(Font, nullptr);
  EXPECT_EQ(GetCurrentObject(DC, OBJ_FONT), Font);
  EXPECT_TRUE(DeleteObject(Font));
  LOGFONT L{};
  ASSERT_EQ(GetObject(Font, sizeof L, &L), int(sizeof L)) << "stock objects outlive DeleteObject";
  EXPECT_STREQ(L.lfFaceName, "System");
  // A font deleted while selected leaves the device context on the stock font.
  LOGFONT Mine{};
  Mine.lfHeight = -11;
  std::strcpy(Mine.lfFaceName, "Tahoma");
  HFONT F = CreateFontIndirect(&Mine);
  EXPECT_EQ(SelectObject(DC, F), Font);
  // Unlike a bitmap, a font can be deleted while it is selected.
  EXPECT_TRUE(DeleteObject(F));
  EXPECT_EQ(GetCurrentObject(DC, OBJ_FONT), Font);
  EXPECT_EQ(SetTextColor(nullptr, 0), CLR_INVALID);
  DeleteDC(DC);
}
