// The transfer entry points between bitmaps: argument checks, the SrcRect cut-back, the
// empty cases, measuring mode, notification, equal sizes, and the resampler's choice of path.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Pix32_KernelResample.h"
#include "Pix32_Resamplers.h"
#include "Pix32_StretchLinear.h"
#include "Pix32_Transfer.h"
#include "ResampleTestKit.h"

namespace pix32 {
namespace {

// Takes the generator by reference, so successive fills continue one sequence and give different
// bitmaps. Opaque forces the alpha byte to 255 and leaves the colour random.
void FillRandom(TCustomBitmap32& B, std::mt19937& Rng, bool Opaque = false) {
  for (int32_t I = 0; I < B.Width() * B.Height(); ++I) B.Bits()[I] = Rng() | (Opaque ? 0xFF000000u : 0);
}

// Returns a copy, so a state saved before a transfer is not changed by it. Rows are read as lying
// one after the other without gaps.
std::vector<TColor32> PixelsOf(const TCustomBitmap32& B) {
  return std::vector<TColor32>(B.Bits(), B.Bits() + size_t(B.Width()) * B.Height());
}

struct TAreaLog {
  std::vector<TRect> Areas;
  // The handler keeps a pointer to this log, so the log must stay where it is while the bitmap can
  // still send notices.
  TAreaChangedEvent Handler() {
    return [this](vcl::TObject*, const TRect& Area, uint32_t Info) {
      EXPECT_EQ(Info, AREAINFO_RECT);
      Areas.push_back(Area);
    };
  }
};

// With both bitmaps nil the message names the destination, which fixes the order of the two checks
// for both entry points.
TEST(Transfer, NilBitmapsAreRefusedDestinationFirst) {
  TCustomBitmap32 B(4, 4);
  struct TCase {
    const char* Name;
    TCustomBitmap32 *Dst, *Src;
    const char* Message;
  };
  const TCase Cases[] = {{"both nil", nullptr, nullptr, "Destination bitmap is nil"},
                         {"no destination", nullptr, &B, "Destination bitmap is nil"},
                         {"no source", &B, nullptr, "Source bitmap is nil"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    for (int Stretched = 0; Stretched < 2; ++Stretched) {
      try {
        if (Stretched)
          TransferStretched(C.Dst, {0, 0, 2, 2}, {0, 0, 4, 4}, C.Src, {0, 0, 4, 4}, B.Resampler(), dmOpaque, nullptr);
        else
          TransferBlock(C.Dst, 0, 0, {0, 0, 4, 4}, C.Src, {0, 0, 4, 4}, dmOpaque, nullptr);
        // Reached when the call returned normally, which is the failure here.
        ADD_FAILURE() << "no exception";
      } catch (const EBitmapException& E) {
        // Compares the text and not the pointers.
        EXPECT_STREQ(E.what(), C.Message);
      }
    }
  }
}

TEST(Transfer, BlockClipsAndReportsTheWrittenArea) {
  std::mt19937 Rng(1);
  TCustomBitmap32 Src(6, 5), Dst(8, 8);
  FillRandom(Src, Rng);
  FillRandom(Dst, Rng);
  const std::vector<TColor32> Before = PixelsOf(Dst);
  TAreaLog Log;
  Dst.SetOnAreaChanged(Log.Handler());
  // SrcRect reaches left of the source; the destination clip cuts the bottom.
  TransferBlock(&Dst, 3, 2, {0, 0, 8, 6}, &Src, {-1, 1, 4, 5}, dmOpaque, nullptr);
  ASSERT_EQ(Log.Areas.size(), 1u);
  // Source column -1 is dropped, which moves the left edge from 3 to 4. Columns 0 to 3 then land
  // on 4 to 7, and rows 1 to 4 on 2 to 5.
  EXPECT_EQ(Log.Areas[0], (TRect{4, 2, 8, 6}));
  for (int32_t Y = 0; Y < 8; ++Y)
    for (int32_t X = 0; X < 8; ++X) {
      const bool Inside = X >= 4 && X < 8 && Y >= 2 && Y < 6;
      // The offsets follow from the call: source column 0 lies at X = 4, and source row 1 at Y =
      // 2. Outside the reported area the old pixels must be intact.
      ASSERT_EQ(Dst.Pixel(X, Y), Inside ? Src.Pixel(X - 4, Y - 1) : Before[Y * 8 + X]) << X << ", " << Y;
    }
}

TEST(Transfer, NothingHappensForEmptyBitmapsOrABlendWithoutAlpha) {
  TCustomBitmap32 Src(4, 4), Dst(4, 4), Empty;
  TAreaLog Log;
  Dst.SetOnAreaChanged(Log.Handler());
  Empty.SetOnAreaChanged(Log.Handler());
  // Matters for the two dmBlend calls that follow. The opaque ones after them are empty for other
  // reasons.
  Src.SetMasterAlpha(0);
  TransferBlock(&Dst, 0, 0, Dst.ClipRect(), &Src, Src.BoundsRect(), dmBlend, nullptr);
  TransferStretched(&Dst, {0, 0, 2, 2}, Dst.ClipRect(), &Src, Src.BoundsRect(), Src.Resampler(), dmBlend, nullptr);
  // The destination has no pixels. The next call has an empty source instead.
  TransferBlock(&Empty, 0, 0, Empty.ClipRect(), &Src, Src.BoundsRect(), dmOpaque, nullptr);
  TransferStretched(&Dst, {0, 0, 2, 2}, Dst.ClipRect(), &Empty, {0, 0, 2, 2}, Src.Resampler(), dmOpaque, nullptr);
  // Left equals Right in SrcRect, so there is no column to stretch.
  TransferStretched(&Dst, {0, 0, 2, 2}, Dst.ClipRect(), &Src, {2, 2, 2, 4}, Src.Resampler(), dmOpaque, nullptr);
  // The clip begins at 5, beyond the 4 x 4 destination, so nothing is left after clipping.
  TransferStretched(&Dst, {0, 0, 2, 2}, {5, 5, 9, 9}, &Src, {0, 0, 4, 4}, Src.Resampler(), dmOpaque, nullptr);
  EXPECT_TRUE(Log.Areas.empty());
}

TEST(Transfer, MeasuringWritesNothingButNotifies) {
  std::mt19937 Rng(2);
  TCustomBitmap32 Src(4, 4), Dst(8, 8);
  FillRandom(Src, Rng);
  const std::vector<TColor32> Before = PixelsOf(Dst);
  TAreaLog Log;
  // The log is given to BeginMeasuring here and not to SetOnAreaChanged.
  Dst.BeginMeasuring(Log.Handler());
  TransferBlock(&Dst, 6, 6, Dst.ClipRect(), &Src, Src.BoundsRect(), dmOpaque, nullptr);
  TransferStretched(&Dst, {-2, 0, 10, 12}, Dst.ClipRect(), &Src, Src.BoundsRect(), Src.Resampler(), dmOpaque, nullptr);
  Dst.EndMeasuring();
  EXPECT_EQ(PixelsOf(Dst), Before);
  // Checked with ASSERT because the entries are indexed next.
  ASSERT_EQ(Log.Areas.size(), 2u);
  EXPECT_EQ(Log.Areas[0], (TRect{6, 6, 8, 8}));     // the clipped block
  // The stretched transfer reports its rectangle unclipped while measuring, unlike the block
  // above, although it reaches beyond the 8 x 8 bitmap.
  EXPECT_EQ(Log.Areas[1], (TRect{-2, 0, 10, 12}));  // the whole adjusted DstRect
}

TEST(Transfer, StretchedCutsBackASourceRectOutsideTheSource) {
  // 100 x 100 with SrcRect (-10, 0, 90, 100) into (0, 0, 200, 200): WidthRatio 2, so DstRect
  // becomes (20, 0, 200, 200) and 90 columns are stretched onto 180.
  std::mt19937 Rng(3);
  TCustomBitmap32 Src(100, 100), Dst(200, 200), Expected(200, 200);
  FillRandom(Src, Rng, true);
  TAreaLog Log;
  Dst.SetOnAreaChanged(Log.Handler());
  Dst.Draw({0, 0, 200, 200}, {-10, 0, 90, 100}, &Src);
  ASSERT_EQ(Log.Areas.size(), 1u);
  EXPECT_EQ(Log.Areas[0], (TRect{20, 0, 200, 200}));
  // Calls the resampler directly with the rectangles already cut back. Both destinations start out
  // alike, so comparing them whole also shows that columns 0 to 19 were left alone.
  Src.Resampler()->Resample(&Expected, {20, 0, 200, 200}, {20, 0, 200, 200}, &Src, {0, 0, 90, 100}, dmOpaque, nullptr);
  EXPECT_EQ(PixelsOf(Dst), PixelsOf(Expected));
}

// Source rectangles wider or taller than 2^31 - 1, as a command line can give them, are cut
// back by their true share. The ratio 16 / (2^32 - 1) is 2^-28 in single precision: the left
// cut is Ceil(2^31 * 2^-28) = 8, the right one Floor((2^31 - 17) * 2^-28) = 7.
TEST(Transfer, StretchedCutsBackSourceRectsWiderThanTheIntegerRange) {
  TCustomBitmap32 Src(16, 16), Dst(16, 16);
  TAreaLog Log;
  // Measuring is enough, since it reports the adjusted rectangle, the one thing checked here.
  Dst.BeginMeasuring(Log.Handler());
  TransferStretched(&Dst, {0, 0, 16, 16}, Dst.ClipRect(), &Src, {INT32_MIN, 0, INT32_MAX, 16}, Src.Resampler(),
                    dmOpaque, nullptr);
  TransferStretched(&Dst, {0, 0, 16, 16}, Dst.ClipRect(), &Src, {0, INT32_MIN + 1, 16, 16}, Src.Resampler(), dmOpaque,
                    nullptr);
  Dst.EndMeasuring();
  ASSERT_EQ(Log.Areas.size(), 2u);
  // Both cuts applied to the destination 0 to 16 leave 0 + 8 = 8 and 16 - 7 = 9.
  EXPECT_EQ(Log.Areas[0], (TRect{8, 0, 9, 16}));
  // 16 / (2^31 + 15) is 2^-27 in single precision: Ceil((2^31 - 1) * 2^-27) = 16.
  EXPECT_EQ(Log.Areas[1], (TRect{0, 16, 16, 16}));
}

// An inverted or empty destination rectangle draws nothing, whatever the source rectangle:
// cut back by a negative span, its edges would cross over by rounding and draw a column.
TEST(Transfer, AnInvertedDestinationDrawsNothing) {
  std::mt19937 Rng(9);
  TCustomBitmap32 Src(4, 5), Dst(3, 2);
  FillRandom(Src, Rng, true);
  FillRandom(Dst, Rng, true);
  const std::vector<TColor32> Before = PixelsOf(Dst);
  // In turn: width -1, width -3, height -2, and a plain width of 0.
  const TRect DstRects[] = {{1, 0, 0, 2}, {3, 0, 0, 2}, {0, 2, 3, 0}, {1, 1, 1, 2}};
  int Draws = 0;
  for (const TRect& D : DstRects)
    for (int32_t Reach = 151587000; Reach < 151587200; ++Reach) {
      // The source is 4 x 5 and SrcRect over 151 million wide, so nearly all of it has to be cut
      // back. The 200 values of Reach vary the rounding of the ratio.
      TransferStretched(&Dst, D, Dst.BoundsRect(), &Src, {0, 0, Reach, Reach + 9}, Src.Resampler(), dmOpaque, nullptr);
      // Compared after each call but summed up, so that a failure gives one message and not
      // hundreds. Before is not renewed, so calls after a change count as well.
      Draws += PixelsOf(Dst) != Before;
    }
  EXPECT_EQ(Draws, 0);
}

TEST(Transfer, EqualSizesAreAnExactCopyWhateverTheResampler) {
  std::mt19937 Rng(4);
  TCustomBitmap32 Src(256, 256), Dst(256, 256);
  FillRandom(Src, Rng);
  // At scale 1 the linear kernel would mix neighbours, with weights 32, 192 and 32 of 256, so an
  // exact copy shows that the resampler was bypassed.
  Src.SetResampler(new TLinearResampler);
  Dst.Draw(Dst.BoundsRect(), Src.BoundsRect(), &Src);
  EXPECT_EQ(PixelsOf(Dst), PixelsOf(Src));
}

TEST(Transfer, CustomWithoutCallbackIsOpaqueAndTransparentSkipsTheOuterColour) {
  TCustomBitmap32 Src(3, 1), Dst(3, 1);
  // Equal to the outer colour, which has not been set here, so dmTransparent leaves the
  // destination visible.
  Src.Bits()[0] = 0x00000000;
  // Transparent too but with a different colour. It is copied, because the comparison takes in all
  // 32 bits and not just alpha.
  Src.Bits()[1] = 0x00FFFFFF;
  Src.Bits()[2] = 0xFF123456;
  Dst.Clear(0xFFABCDEF);
  Src.SetDrawMode(dmTransparent);
  Dst.Draw(0, 0, &Src);
  EXPECT_EQ(PixelsOf(Dst), (std::vector<TColor32>{0xFFABCDEF, 0x00FFFFFF, 0xFF123456}));
  Src.SetDrawMode(dmCustom);
  // Restores the background, so that the first pixel shows whether it was really overwritten this
  // time.
  Dst.Clear(0xFFABCDEF);
  Dst.Draw(0, 0, &Src);
  EXPECT_EQ(PixelsOf(Dst), PixelsOf(Src));
}

// Which routine the linear resampler picks: the bilinear enlargement only when both axes grow
// strictly and the source is at least 2 x 2.
TEST(LinearResampler, ChoosesBetweenEnlargementAndKernel) {
  struct TCase {
    const char* Name;
    int32_t SW, SH, DW, DH;
    bool Enlarges;
  };
  // The last three rows each miss one condition: a source one pixel wide, a height that stays at
  // 100, and a width that shrinks from 300 to 256.
  const TCase Cases[] = {{"2 x 2 onto 3 x 3", 2, 2, 3, 3, true},
                         {"100 x 80 onto 256 x 256", 100, 80, 256, 256, true},
                         {"1 x 5 onto 10 x 10", 1, 5, 10, 10, false},
                         {"100 x 100 onto 256 x 100", 100, 100, 256, 100, false},
                         {"300 x 200 onto 256 x 256", 300, 200, 256, 256, false}};
  std::mt19937 Rng(5);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCustomBitmap32 Src(C.SW, C.SH), Dst(C.DW, C.DH), Expected(C.DW, C.DH);
    FillRandom(Src, Rng, true);
    // The pointer is kept because the expected image below is made with this resampler's own
    // kernel.
    TLinearResampler* R = new TLinearResampler;
    Src.SetResampler(R);
    Dst.Draw(Dst.BoundsRect(), Src.BoundsRect(), &Src);
    if (C.Enlarges)
      StretchLinearUp(&Expected, Expected.BoundsRect(), Expected.BoundsRect(), &Src, Src.BoundsRect(), dmOpaque,
                      nullptr);
    else
      ResampleWithKernel(&Expected, Expected.BoundsRect(), Expected.BoundsRect(), &Src, Src.BoundsRect(),
                         R->LinearKernel(), dmOpaque, nullptr);
    // The choice is seen from the pixels alone: the drawn image must equal the one made by calling
    // the expected routine directly.
    EXPECT_EQ(PixelsOf(Dst), PixelsOf(Expected));
  }
}

TEST(NearestResampler, IsTheDefaultAndStretchesByNearest) {
  TCustomBitmap32 Src(4, 1), Dst(2, 1);
  // The low byte carries the column number, so the result shows directly which source columns were
  // taken.
  for (int32_t I = 0; I < 4; ++I) Src.Bits()[I] = 0xFF000000u + I;
  Dst.Draw(Dst.BoundsRect(), Src.BoundsRect(), &Src);
  // The scale is 4 / 2 = 2, so destination columns 0 and 1 take source columns 0 and 2, unmixed.
  EXPECT_EQ(PixelsOf(Dst), (std::vector<TColor32>{0xFF000000u, 0xFF000002u}));
}

}  // namespace
}  // namespace pix32
