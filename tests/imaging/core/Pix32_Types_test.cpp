/*
 * Pins down the pixel, fixed-point and rectangle helpers, mostly through tables of literal inputs
 * and results that cover rounding ties, wrapping, touching edges and aliased arguments. The tests
 * share no state. Table loops set a SCOPED_TRACE, so a failure names the row it came from.
 */
#include "Pix32_Types.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/Gdi.h"

namespace pix32 {
namespace {

// The expected bytes run from the lowest to the highest of the word, which holds on a
// little-endian processor.
TEST(Pix32Types, PixelLayoutInMemoryIsBlueGreenRedAlpha) {
  const TColor32 C = 0x80FF4020;
  uint8_t Bytes[4];
  std::memcpy(Bytes, &C, 4);
  EXPECT_EQ(Bytes[0], 0x20);
  EXPECT_EQ(Bytes[1], 0x40);
  EXPECT_EQ(Bytes[2], 0xFF);
  EXPECT_EQ(Bytes[3], 0x80);
}

// A TColor keeps red in its low byte: 0x00123456 has red 0x56, green 0x34 and blue 0x12, and so
// becomes 0xFF563412.
TEST(Pix32Types, ColorToColor32IsOpaqueAndSwapsRedAndBlue) {
  struct TCase {
    vcl::TColor Value;
    TColor32 Expected;
  };
  const TCase Cases[] = {
      {0x000000FF, 0xFFFF0000},
      {0x00FF0000, 0xFF0000FF},
      {0, 0xFF000000},
      {0x00123456, 0xFF563412},
      // The top byte of a plain colour is dropped.
      {0x7F123456, 0xFF563412},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Value);
    EXPECT_EQ(ColorToColor32(C.Value), C.Expected);
  }
  // System colours come from the platform's current table (button face 240, 240, 240;
  // highlight red 51, green 153, blue 255).
  EXPECT_EQ(ColorToColor32(static_cast<vcl::TColor>(0x8000000Fu)), 0xFFF0F0F0u);
  EXPECT_EQ(ColorToColor32(vcl::SysColorRef(vcl::COLOR_HIGHLIGHT)), 0xFF3399FFu);
  // The index is the low byte of the reference.
  EXPECT_EQ(ColorToColor32(static_cast<vcl::TColor>(0x8000FF0Fu)),
            ColorToColor32(vcl::SysColorRef(vcl::COLOR_BTNFACE)));
}

// Odd multiples of 1/131072 land on a half once scaled by 65536: 1.5 goes up to 2, while 0.5 goes
// down to 0 and 2.5 down to 2.
TEST(Pix32Types, FloatToFixedRoundsTiesToEven) {
  struct TCase {
    float S;
    TFixed Expected;
  };
  const TCase Cases[] = {
      {1.0f, 65536},
      {0.5f, 32768},
      {-0.25f, -16384},
      {1.0f / 131072, 0},
      {3.0f / 131072, 2},
      {-1.0f / 131072, 0},
      {-3.0f / 131072, -2},
      {5.0f / 131072, 2},
      {-1.0f, -65536},
      {32767.0f, 32767 << 16},
      // Beyond 16 integer bits only the low 32 bits of the rounded product remain.
      {32768.0f, static_cast<TFixed>(0x80000000u)},
      {65537.0f, 65536},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.S);
    EXPECT_EQ(FloatToFixed(C.S), C.Expected);
  }
}

// 65537 shifted left by 16 is 0x100010000, whose low 32 bits are 0x10000, or 65536.
TEST(Pix32Types, IntToFixedShiftsAndWraps) {
  EXPECT_EQ(IntToFixed(3), 196608);
  EXPECT_EQ(IntToFixed(-1), -65536);
  EXPECT_EQ(IntToFixed(32768), static_cast<TFixed>(0x80000000u));
  EXPECT_EQ(IntToFixed(65537), 65536);
}

// Rectangles that merely touch do intersect, in a rectangle of zero width; a real gap answers
// false and zeroes Dst.
TEST(Pix32Types, RectIntersect) {
  struct TCase {
    const char* Name;
    TRect R1, R2, Dst;
    bool Result;
  };
  const TCase Cases[] = {
      {"overlap", {0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, true},
      {"touching edges", {0, 0, 5, 5}, {5, 0, 10, 5}, {5, 0, 5, 5}, true},
      {"disjoint", {0, 0, 5, 5}, {6, 6, 9, 9}, {0, 0, 0, 0}, false},
      {"inside", {-3, -3, 30, 30}, {1, 2, 3, 4}, {1, 2, 3, 4}, true},
      {"apart vertically only", {0, 0, 10, 5}, {0, 7, 10, 9}, {0, 0, 0, 0}, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Starts as nines, so a disjoint pair passes only if the call itself writes the zeros.
    TRect Dst{9, 9, 9, 9};
    EXPECT_EQ(RectIntersect(Dst, C.R1, C.R2), C.Result);
    EXPECT_EQ(Dst, C.Dst);
    // Dst may be either source.
    TRect A = C.R1;
    // Fails if Dst is written before both sources have been read.
    EXPECT_EQ(RectIntersect(A, A, C.R2), C.Result);
    EXPECT_EQ(A, C.Dst);
    TRect B = C.R2;
    EXPECT_EQ(RectIntersect(B, C.R1, B), C.Result);
    EXPECT_EQ(B, C.Dst);
  }
}

// A bottom above the top, as in 5 to 4, counts as empty too.
TEST(Pix32Types, RectIsEmptyEqualsOffset) {
  EXPECT_TRUE(RectIsEmpty(BuildRect(5, 0, 5, 5)));
  EXPECT_TRUE(RectIsEmpty(BuildRect(0, 5, 5, 4)));
  EXPECT_FALSE(RectIsEmpty(BuildRect(0, 0, 1, 1)));

  EXPECT_TRUE(RectEquals(BuildRect(1, 2, 3, 4), TRect{1, 2, 3, 4}));
  EXPECT_FALSE(RectEquals(BuildRect(1, 2, 3, 4), TRect{1, 2, 3, 5}));

  TRect R = BuildRect(1, 2, 3, 4);
  RectOffset(R, 10, -2);
  EXPECT_EQ(R, BuildRect(11, 0, 13, 2));
}

}  // namespace
}  // namespace pix32
