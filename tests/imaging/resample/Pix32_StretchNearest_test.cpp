// Nearest stretch: the column map's worked examples, the SrcRect check, every draw mode, and
// the fast route against the line-by-line one with clipping.
#include <gtest/gtest.h>

#include "Pix32_Blend.h"
#include "Pix32_StretchNearest.h"
#include "ResampleTestKit.h"
#include "graphics/SysUtils.h"

namespace pix32 {
namespace {
using namespace testkit;

// The expected columns follow SrcLo + Trunc(I * SrcW / DstW). 3 onto 2 puts column 1 at 1.5, hence
// 1, and 5..9 onto 8 puts column 7 at 5 + 3.5, hence 8. A single destination column is the
// exception: it takes the middle of 0..9, rounded down to 4.
TEST(BuildNearestMap, WorkedExamples) {
  struct TCase {
    const char* Name;
    int32_t DstW, SrcLo, SrcHi, Probe, Expected;
  };
  // In the 14 onto 20 case the single-precision scale is a little under 0.7, so column 10 lands
  // just short of 7 and truncates to 6. Exact arithmetic would give 7, so the row fails if the
  // scale is ever held more precisely.
  const TCase Cases[] = {
      {"4 onto 2 takes 0 and 2", 2, 0, 4, 1, 2},
      {"3 onto 2 takes 0 and 1", 2, 0, 3, 1, 1},
      {"one pixel wide takes the middle", 1, 0, 10, 0, 4},
      {"single scale is binding: 14 onto 20", 20, 0, 14, 10, 6},
      {"offset source", 8, 5, 9, 7, 8},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(BuildNearestMap(0, C.DstW, 0, C.DstW, C.SrcLo, C.SrcHi)[C.Probe], C.Expected);
  }
}

// The scale is 0.5, so positions 0, 0.5, 1 and 1.5 truncate to 0, 0, 1 and 1 on both axes, and
// each source pixel becomes a 2 x 2 block.
TEST(StretchByNearest, TwoByTwoOntoFourByFour) {
  TImage Src(2, 2);
  Src.Pixels = {1, 2, 3, 4};
  TImage Dst(4, 4);
  StretchByNearestPixels(Dst.Target(), {0, 0, 4, 4}, {0, 0, 4, 4}, Src.Source(), {0, 0, 2, 2}, dmOpaque, nullptr);
  EXPECT_EQ(Dst.Pixels, (std::vector<TColor32>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
}

// Left = -1 is the only fault in this SrcRect. The message text is part of what is checked, and an
// exception of another type escapes the handler and fails the test. The second call keeps the same
// bad rectangle but clips to 9..12, outside the 8 x 8 destination.
TEST(StretchByNearest, SourceRectOutsideTheSourceIsRefused) {
  TImage Src(4, 4), Dst(8, 8);
  try {
    StretchByNearestPixels(Dst.Target(), {0, 0, 8, 8}, {0, 0, 8, 8}, Src.Source(), {-1, 0, 4, 4}, dmOpaque, nullptr);
    FAIL() << "no exception";
  } catch (const vcl::Exception& E) {
    EXPECT_STREQ(E.what(), "Invalid SrcRect");
  }
  // An empty clip ends the call before the check.
  EXPECT_NO_THROW(StretchByNearestPixels(Dst.Target(), {0, 0, 8, 8}, {9, 9, 12, 12}, Src.Source(), {-1, 0, 4, 4},
                                         dmOpaque, nullptr));
}

TEST(StretchByNearest, EveryDrawModeAndRoute) {
  std::mt19937 Rng(31);
  for (int Case = 0; Case < 300; ++Case) {
    SCOPED_TRACE(Case);
    const TImage Src = RandomImage(Rng, 1 + Rng() % 30, 1 + Rng() % 30, TAlphaPattern(Rng() % 4));
    // Left is at most Width - 1 and Right lies between Left + 1 and Width, so SrcRect holds at
    // least one pixel and stays inside the source. The SrcRect check therefore cannot end a random
    // case.
    TRect SrcRect{int32_t(Rng() % Src.Width), int32_t(Rng() % Src.Height), 0, 0};
    SrcRect.Right = SrcRect.Left + 1 + int32_t(Rng() % (Src.Width - SrcRect.Left));
    SrcRect.Bottom = SrcRect.Top + 1 + int32_t(Rng() % (Src.Height - SrcRect.Top));
    const TImage Background = RandomImage(Rng, 4 + Rng() % 40, 4 + Rng() % 40, apPartial);
    // These rectangles may start at negative coordinates, run past the background or be inverted,
    // for instance Left 4 with Right 0. For an empty or inverted one the background must come out
    // unchanged.
    const TRect DstRect{int32_t(Rng() % 10) - 5, int32_t(Rng() % 10) - 5, int32_t(Rng() % 60), int32_t(Rng() % 60)};
    const TRect Clip{int32_t(Rng() % 10) - 3, int32_t(Rng() % 10) - 3, int32_t(Rng() % 50), int32_t(Rng() % 50)};
    const TDrawMode Op = TDrawMode(Rng() % 4);
    const uint32_t Master = Rng() % 2 ? 255 : Rng() % 256;
    // The outer colour is taken from the image itself, so dmTransparent can meet source pixels
    // that equal it. A colour drawn at random would hardly ever match.
    const TTransferSource S = Src.Source(Master, TCombineMode(Rng() % 2), Src.Pixels[0]);
    TImage Plain = Background;
    {
      TResampleRouteScope Route(rrPlain);
      StretchByNearestPixels(Plain.Target(), DstRect, Clip, S, SrcRect, Op, TestCallBack);
    }
    for (TResampleRoute R : FastRoutes) {
      if (!ResampleRouteRunnable(R)) continue;  // the large-output test reports the routes it skips
      TResampleRouteScope Route(R);
      TImage Fast = Background;
      StretchByNearestPixels(Fast.Target(), DstRect, Clip, S, SrcRect, Op, TestCallBack);
      ASSERT_EQ(Fast.Pixels, Plain.Pixels) << RouteName(R);
    }
    // Each mode combines the opaque drawing's pixel with the background, inside the clip only.
    TImage Opaque = Background;
    // The background is at most 43 pixels wide and high, so this clip cuts nothing off. Each pixel
    // read from Opaque below was therefore written by this call and is the plain source pixel
    // chosen for that place.
    StretchByNearestPixels(Opaque.Target(), DstRect, {-100, -100, 100, 100}, S, SrcRect, dmOpaque, nullptr);
    for (int32_t Y = 0; Y < Background.Height; ++Y)
      for (int32_t X = 0; X < Background.Width; ++X) {
        TColor32 Expected = Background.Pixels[Y * Background.Width + X];
        // Inside is the intersection of Clip and DstRect; the loops supply the bitmap's own
        // bounds. With an empty or inverted rectangle it is false everywhere.
        const bool Inside = X >= std::max(Clip.Left, DstRect.Left) && X < std::min(Clip.Right, DstRect.Right) &&
                            Y >= std::max(Clip.Top, DstRect.Top) && Y < std::min(Clip.Bottom, DstRect.Bottom);
        if (Inside) {
          const TColor32 C = Opaque.At(X, Y);
          // The blend reference depends on Master: at 255 it is the row function without a master
          // alpha, below that the master form. The last branch is dmCustom, which must match the
          // callback handed to the stretch.
          if (Op == dmOpaque)
            Expected = C;
          else if (Op == dmBlend && Master >= 255)
            (*RowByMode[S.CombineMode])(&C, &Expected, 1);
          else if (Op == dmBlend)
            (*RowMasterByMode[S.CombineMode])(&C, &Expected, 1, Master);
          else if (Op == dmTransparent)
            Expected = C == S.OuterColor ? Expected : C;
          else
            TestCombine(C, Expected, Master);
        }
        // Only Plain is compared here. The fast routes were already held equal to it, so this
        // check covers them as well.
        ASSERT_EQ(Plain.At(X, Y), Expected) << X << ", " << Y;
      }
  }
}

TEST(StretchByNearest, OntoItselfEveryRouteReadsAsThePlainOne) {
  // The destination overlaps the source in the same pixels: rows are read while written.
  std::mt19937 Rng(8);
  const TImage Start = RandomImage(Rng, 40, 30, apPartial);
  // Width 37 goes onto 38 columns starting at 2, while the rows map one to one. Destination column
  // 2 reads column 0, and each later one reads the column 3 to its left, which the same call also
  // writes. A route that loads several pixels before storing them can therefore see older values
  // than the plain one.
  const TRect SrcRect{0, 0, 37, 30}, DstRect{2, 0, 40, 30}, Clip{0, 0, 40, 30};
  TImage Plain = Start;
  {
    TResampleRouteScope Route(rrPlain);
    StretchByNearestPixels(Plain.Target(), DstRect, Clip, Plain.Source(), SrcRect, dmOpaque, nullptr);
  }
  for (TResampleRoute R : FastRoutes) {
    if (!ResampleRouteRunnable(R)) continue;  // the large-output test reports the routes it skips
    TResampleRouteScope Route(R);
    // Drawing changes its own source here, so each route needs a fresh copy of Start.
    TImage Fast = Start;
    StretchByNearestPixels(Fast.Target(), DstRect, Clip, Fast.Source(), SrcRect, dmOpaque, nullptr);
    ASSERT_EQ(Fast.Pixels, Plain.Pixels) << RouteName(R);
  }
}

class NearestLargeOutput : public ::testing::TestWithParam<TResampleRoute> {};

TEST_P(NearestLargeOutput, MatchesThePlainRoute) {
  PIX32_SKIP_UNLESS_RUNNABLE(GetParam());
  // Rows on one 64-byte offset are written together from one gather; other widths row by row.
  for (int32_t Width : {1603, 1600}) {
    // With 4-byte pixels 1600 columns are 6400 bytes, exactly 100 times 64, so each row begins on
    // the same 64-byte offset. 1603 columns are 6412 bytes, which moves the offset by 12 from row
    // to row.
    SCOPED_TRACE(Width);
    ExpectLargeOutputMatchesPlain(
        GetParam(),
        [](const TTransferTarget& D, const TRect& R, const TRect& C, const TTransferSource& S, const TRect& SR) {
          StretchByNearestPixels(D, R, C, S, SR, dmOpaque, nullptr);
        },
        Width);
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, NearestLargeOutput, ::testing::ValuesIn(FastRoutes), TRouteNamer());

}  // namespace
}  // namespace pix32
