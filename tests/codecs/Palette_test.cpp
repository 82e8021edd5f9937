// The colour table of an indexed file: exact for few colours, a median cut for more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Palette.h"

namespace {

using pix32tool::TPalette;
using TPixels = std::vector<uint32_t>;

uint32_t Bgra(uint32_t R, uint32_t G, uint32_t B, uint32_t A) { return A << 24 | R << 16 | G << 8 | B; }
int Channel(uint32_t P, int C) { return int((P >> (8 * C)) & 0xFF); }

// Each pixel as the table writes it.
TPixels Mapped(const TPalette& Palette, const TPixels& Pixels) {
  TPixels Out;
  for (const uint32_t P : Pixels) Out.push_back(Palette.Entries().at(Palette.IndexOf(P)));
  return Out;
}

// A picture of many colours: smooth ramps in colour, some translucent and some clear pixels.
TPixels ManyColours(uint32_t Seed) {
  std::mt19937 Rng(Seed);
  TPixels P;
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 80; ++X) {
      const uint32_t A = X < 8 ? 0 : Y < 10 ? 96 + (X % 4) : 255;
      P.push_back(Bgra(X * 3 + Rng() % 4, Y * 4, (X + Y) * 2 % 256, A) | (A == 0 ? Rng() % 256 : 0));
    }
  return P;
}

TEST(Palette, FewColoursAreTheirOwnEntriesAndClearPixelsShareOne) {
  const TPixels Pixels = {Bgra(1, 2, 3, 255), Bgra(9, 9, 9, 128), 0x00123456u,
                          Bgra(1, 2, 3, 255), 0x00FFFFFFu,        Bgra(200, 0, 0, 255)};
  const TPalette Palette(Pixels, 4);
  EXPECT_TRUE(Palette.Exact());
  // Ascending: clear, translucent, then the opaque ones.
  EXPECT_EQ(Palette.Entries(), (TPixels{0, Bgra(9, 9, 9, 128), Bgra(1, 2, 3, 255), Bgra(200, 0, 0, 255)}));
  TPixels Expected = Pixels;
  for (uint32_t& P : Expected)
    if (P >> 24 == 0) P = 0;
  EXPECT_EQ(Mapped(Palette, Pixels), Expected);
}

TEST(Palette, ManyColoursAreCutCloseAndClearAndOpaqueStaySo) {
  const TPixels Pixels = ManyColours(1);
  double Before = 0;  // the error of the larger table before
  for (const int Max : {256, 16, 3}) {
    SCOPED_TRACE(Max);
    const TPalette Palette(Pixels, Max);
    EXPECT_FALSE(Palette.Exact());
    EXPECT_LE(Palette.Entries().size(), size_t(Max));
    EXPECT_TRUE(std::is_sorted(Palette.Entries().begin(), Palette.Entries().end()));
    const TPixels Out = Mapped(Palette, Pixels);
    double Error = 0;
    for (size_t I = 0; I < Pixels.size(); ++I) {
      const uint32_t A = Pixels[I] >> 24;
      // Clear stays clear, opaque stays opaque.
      if (A == 0) {
        ASSERT_EQ(Out[I], 0u) << I;
      }
      if (A == 255) {
        ASSERT_EQ(Out[I] >> 24, 255u) << I;
      }
      if (A != 0)
        for (int C = 0; C < 4; ++C) Error += std::abs(Channel(Out[I], C) - Channel(Pixels[I], C));
    }
    Error /= double(Pixels.size()) * 4;
    // The ramps fill a block of colours some 240 levels a side.
    EXPECT_LT(Error, Max == 256 ? 2.5 : Max == 16 ? 12 : 40) << "mean difference a channel";
    EXPECT_GT(Error, Before);
    Before = Error;
  }
}

TEST(Palette, TheTableDoesNotDependOnThePixelOrder) {
  const TPixels Pixels = ManyColours(2);
  TPixels Shuffled = Pixels;
  std::shuffle(Shuffled.begin(), Shuffled.end(), std::mt19937(5));
  const TPalette A(Pixels, 40), B(Shuffled, 40);
  EXPECT_EQ(A.Entries(), B.Entries());
  EXPECT_EQ(Mapped(A, Pixels), Mapped(B, Pixels));
}

// A table too small for every kind of alpha gives up translucent against opaque first, and
// a single entry takes everything.
TEST(Palette, TablesSmallerThanTheKindsOfAlpha) {
  const TPixels Pixels = {0, Bgra(10, 10, 10, 100), Bgra(250, 250, 250, 255), Bgra(240, 240, 240, 255)};
  const TPalette Two(Pixels, 2);
  ASSERT_EQ(Two.Entries().size(), 2u);
  EXPECT_EQ(Two.Entries()[0], 0u);
  EXPECT_EQ(Two.IndexOf(0x00ABCDEFu), 0);
  EXPECT_NE(Two.IndexOf(Pixels[2]), 0);
  const TPalette One(Pixels, 1);
  ASSERT_EQ(One.Entries().size(), 1u);
  EXPECT_EQ(One.IndexOf(Pixels[3]), 0);
}

// A colour the table was not made from takes the nearest entry.
TEST(Palette, OtherColoursTakeTheNearestEntry) {
  const TPalette Palette({Bgra(0, 0, 0, 255), Bgra(255, 255, 255, 255), Bgra(255, 0, 0, 255)}, 8);
  EXPECT_EQ(Palette.Entries()[Palette.IndexOf(Bgra(230, 20, 10, 255))], Bgra(255, 0, 0, 255));
  EXPECT_EQ(Palette.Entries()[Palette.IndexOf(Bgra(30, 20, 10, 255))], Bgra(0, 0, 0, 255));
}

}  // namespace
