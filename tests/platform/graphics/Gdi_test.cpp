#include <gtest/gtest.h>

#include "graphics/Gdi.h"

namespace {

using namespace vcl;

TEST(SysColors, ReferencesResolveThroughTheTable) {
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
  EXPECT_EQ(GetSysColor(31), 0u);
  EXPECT_EQ(GetSysColor(1000), 0u);
}

TEST(SysColors, PlainColoursKeepTheirThreeBytes) {
  EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);
  EXPECT_EQ(ColorToRGB(clBlue), 0xFF0000u);
  EXPECT_EQ(ColorToRGB(clNone), 0xFFFFFFu);
  EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
  EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
}

}  // namespace
