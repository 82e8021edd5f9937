// Target sizes from their spellings, on a 16:9 source and on the edge cases of rounding.
#include <gtest/gtest.h>

#include <string>

#include "Geometry.h"

namespace {

using namespace pix32tool;

TEST(Geometry, SizesForASource) {
  struct TCase {
    const char* Text;
    int64_t Sw, Sh;
    bool Fit;
    int64_t W, H;
  };
  const TCase Cases[] = {
      {"256x256", 1920, 1080, false, 256, 256},
      {"256x256", 1920, 1080, true, 256, 144},  // inside the box
      {"256x256", 1080, 1920, true, 144, 256},
      {"480x", 1920, 1080, false, 480, 270},
      {"x270", 1920, 1080, false, 480, 270},
      {"x1", 1920, 10, false, 192, 1},
      {"1x", 1920, 10, false, 1, 1},  // 10 / 1920 rounds to 0, kept at 1
      {"3x", 2, 1, false, 3, 2},      // 1.5 rounds up
      {"50%", 1920, 1080, false, 960, 540},
      {"12.5%", 1920, 1080, false, 240, 135},
      {"200%", 3, 1, false, 6, 2},
      {"1%", 10, 10, false, 1, 1},
      {"256x256^", 1920, 1080, false, 455, 256},  // covers the box
      {"256x256^", 1080, 1920, false, 256, 455},
      {"256x256>", 1920, 1080, false, 256, 144},      // shrinks into the box
      {"4000x4000>", 1920, 1080, false, 1920, 1080},  // never enlarges
      {"2000x100>", 1920, 1080, false, 178, 100},
      {"100x100^", 100, 100, false, 100, 100},
      {"80x60", 4, 3, true, 80, 60},              // exact aspect: both sides decide alike
      {"480", 1920, 1080, false, 480, 270},       // a number alone is a width
      {"4000x>", 1920, 1080, false, 1920, 1080},  // one side bounded, never enlarged
      {"1000x>", 1920, 1080, false, 1000, 563},
      {"x540>", 1920, 1080, false, 960, 540},
      {"x2000>", 1920, 1080, false, 1920, 1080},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Text) + (C.Fit ? " --fit" : "") + " of " + std::to_string(C.Sw) + "x" +
                 std::to_string(C.Sh));
    const auto G = ParseGeometry(C.Text);
    ASSERT_TRUE(G.has_value());
    const TTargetSize S = TargetSize(*G, C.Sw, C.Sh, C.Fit);
    EXPECT_EQ(S.Width, C.W);
    EXPECT_EQ(S.Height, C.H);
  }
}

TEST(Geometry, MalformedSpellingsAreRefused) {
  for (const char* Text :
       {"",    "x", "0", "0x10", "x>",   "x5^",    "10x0", "x0",           "-5x5", "5x5x5", "5 x5", "5x5^^",
        "5x^", "^", "%", "0%",   "0.0%", "1.2.3%", "abc%", "1234567890x1", "5x5%", "1e3x5", "12.%"})
    EXPECT_FALSE(ParseGeometry(Text).has_value()) << "'" << Text << "'";
}

// Scaling by proportion involves 999999999 * 65536, about 6.6e13, which overflows 32 bits; a float
// would turn 999999999 into 1000000000.
TEST(Geometry, HugeNumbersStayExact) {
  const auto G = ParseGeometry("999999999x");
  ASSERT_TRUE(G.has_value());
  const TTargetSize S = TargetSize(*G, 65536, 65536, false);
  EXPECT_EQ(S.Width, 999999999);
  EXPECT_EQ(S.Height, 999999999);
}

// Rectangles anywhere in the 32-bit range, sides measured without overflow; anything that is
// not four plain numbers of 32 bits is refused.
TEST(Geometry, RectanglesOverTheWholeRange) {
  struct TCase {
    const char* Text;
    bool Valid;
    int64_t Width, Height;
  };
  const TCase Cases[] = {
      {"0,0,10,20", true, 10, 20},
      {"-2147483648,-2147483648,2147483647,2147483647", true, 4294967295, 4294967295},
      {"2147483647,2147483647,-2147483648,-2147483648", true, -4294967295, -4294967295},
      {"5,5,5,6", true, 0, 1},
      {"0,0,2147483648,1", false, 0, 0},
      {"0,0,-2147483649,1", false, 0, 0},
      {"+1,0,2,2", false, 0, 0},
      {"1,0,2", false, 0, 0},
      {"1,0,2,2,", false, 0, 0},
      {"1,0,2,2,3", false, 0, 0},
      {"1, 0,2,2", false, 0, 0},
      {",0,2,2", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    const auto R = ParseRect(C.Text);
    ASSERT_EQ(R.has_value(), C.Valid);
    if (!R) continue;
    EXPECT_EQ(R->Width(), C.Width);
    EXPECT_EQ(R->Height(), C.Height);
    EXPECT_EQ(R->Empty(), C.Width <= 0 || C.Height <= 0);
  }
}

}  // namespace
