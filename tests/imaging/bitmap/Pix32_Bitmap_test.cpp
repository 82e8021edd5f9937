/*
 * Checks the bitmap class itself: defaults, sizing, clipping, pixel access, change notifications,
 * ownership of resampler and backend, assignment and drawing. Many tests attach a recorder to the
 * bitmap's events and compare the whole sequence, so the order and number of notifications are
 * part of what is fixed here. Failure tests then look at size, pixel pointer, clip rectangle and
 * update count together, since these must agree after an exception. Helper resamplers report their
 * destruction, the lock state or their arguments, which makes visible what the bitmap does with
 * the resampler it owns.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Pix32_Backends.h"
#include "Pix32_Backends_Generic.h"
#include "Pix32_Bitmap.h"
#include "Pix32_KernelResample.h"
#include "Pix32_Kernels.h"
#include "Pix32_Resamplers.h"
#include "Pix32_Transfer.h"
#include "graphics/Graphics.h"
#include "graphics/SysUtils.h"

namespace pix32 {
namespace {

std::string RectText(const TRect& R) {
  return std::to_string(R.Left) + "," + std::to_string(R.Top) + "," + std::to_string(R.Right) + "," +
         std::to_string(R.Bottom);
}

// Records every event a bitmap fires, in order: "change", "area L,T,R,B", "resize".
struct TRecorder {
  std::vector<std::string> Events;
  // The handlers capture this, so the recorder must stay at its address and outlive the bitmap, or
  // be detached before it goes.
  void Attach(TCustomBitmap32& B) {
    B.SetOnChange([this](vcl::TObject*) { Events.push_back("change"); });
    B.SetOnResize([this](vcl::TObject*) { Events.push_back("resize"); });
    B.SetOnAreaChanged([this](vcl::TObject*, const TRect& Area, uint32_t Info) {
      // A wrong info value is added to the text, so it fails the comparison of sequences without a
      // check of its own.
      Events.push_back("area " + RectText(Area) + (Info == AREAINFO_RECT ? "" : " bad info"));
    });
  }
};

using TEvents = std::vector<std::string>;

TEST(Bitmap, NewBitmapHasTheDocumentedDefaults) {
  TCustomBitmap32 B;
  EXPECT_EQ(B.DrawMode(), dmOpaque);
  EXPECT_EQ(B.CombineMode(), cmBlend);
  EXPECT_EQ(B.WrapMode(), wmClamp);
  EXPECT_EQ(B.MasterAlpha(), 255u);
  EXPECT_EQ(B.OuterColor(), 0u);
  EXPECT_EQ(B.AlphaConvention(), acStraight);
  EXPECT_EQ(B.PenColor(), 0xFFFFFFFFu);
  EXPECT_EQ(B.Width(), 0);
  EXPECT_EQ(B.Height(), 0);
  EXPECT_TRUE(B.Empty());
  EXPECT_EQ(B.Bits(), nullptr);
  EXPECT_EQ(B.ClipRect(), TRect{});
  EXPECT_FALSE(B.Clipping());
  EXPECT_FALSE(B.MeasuringMode());
  ASSERT_NE(B.Resampler(), nullptr);
  EXPECT_EQ(B.ResamplerClassName(), "TNearestResampler");
  // The default resampler knows its bitmap.
  EXPECT_EQ(B.Resampler()->Bitmap(), &B);
  ASSERT_NE(dynamic_cast<TMemoryBackend*>(B.Backend()), nullptr);
  EXPECT_EQ(B.Backend()->RefCount(), 1);
  EXPECT_EQ(B.RefCount(), 0) << "a bitmap does not count references";
  EXPECT_EQ(B.Backend()->Owner(), &B);
  // The constructor leaves the range-less wrap function; a clip reset picks the range form.
  EXPECT_EQ(B.WrapProcHorz(), SelectWrapProc(wmClamp));
  B.SetSize(4, 3);
  // The wrap function is chosen for each axis from its range: 4 columns are a power of two and get
  // the fast form, 3 rows need the general one.
  B.SetWrapMode(wmRepeat);
  EXPECT_EQ(B.WrapProcHorz(), &WrapIndexPow2);
  EXPECT_EQ(B.WrapProcVert(), &WrapIndex);
  // The clip rectangle decides, not the bitmap's size. Columns 1 to 3 now need the general form,
  // while the two rows 0 and 1 get the power-of-two form.
  B.SetClipRect({1, 0, 4, 2});
  EXPECT_EQ(B.WrapProcHorz(), &WrapIndex);
  EXPECT_EQ(B.WrapProcVert(), &WrapIndexPow2);
}

TEST(Bitmap, SizedBitmapAddressesRowsTopDown) {
  TCustomBitmap32 B(256, 256);
  EXPECT_EQ(B.ClipRect(), (TRect{0, 0, 256, 256}));
  EXPECT_EQ(B.BoundsRect(), B.ClipRect());
  EXPECT_FALSE(B.Clipping());
  EXPECT_EQ(B.ScanLine(0), B.Bits());
  EXPECT_EQ(B.ScanLine(1), B.Bits() + 256);
  // Rows follow each other without padding, so the offset is X + Y * Width: 3 + 2 * 256 = 515.
  EXPECT_EQ(B.PixelPtr(3, 2), B.Bits() + 3 + 2 * 256);
  B.SetPixel(3, 2, 0x12345678u);
  EXPECT_EQ(B.Bits()[3 + 2 * 256], 0x12345678u);
  EXPECT_EQ(B.Pixel(3, 2), 0x12345678u);
}

// The memory backend fills a new surface with opaque black, unlike the GDI backend, whose new
// surfaces read as zero.
TEST(Bitmap, MemorySurfaceStartsOpaqueBlack) {
  TCustomBitmap32 B(2, 2);
  for (int I = 0; I < 4; ++I) EXPECT_EQ(B.Bits()[I], 0xFF000000u);
}

// One row of the notification table. A nil Setup leaves the bitmap new and empty.
struct TNotifyCase {
  const char* Name;
  std::function<void(TCustomBitmap32&)> Setup;   // before the recorder is attached
  std::function<void(TCustomBitmap32&)> Action;  // recorded
  TEvents Expected;
};

TEST(Bitmap, NotificationSequences) {
  const TNotifyCase Cases[] = {
      {"first size", nullptr, [](auto& B) { B.SetSize(4, 3); }, {"area 0,0,4,3", "change", "resize"}},
      {"same size fires nothing", [](auto& B) { B.SetSize(4, 4); }, [](auto& B) { EXPECT_FALSE(B.SetSize(4, 4)); }, {}},
      {"negative is clamped to the current size",
       [](auto& B) { B.SetSize(0, 10); },
       [](auto& B) { EXPECT_FALSE(B.SetSize(-5, 10)); },
       {}},
      {"one side zero",
       [](auto& B) { B.SetSize(4, 4); },
       [](auto& B) { B.SetSize(0, 10); },
       {"area 0,0,0,10", "change", "resize"}},
      {"inside BeginUpdate only OnResize",
       nullptr,
       [](auto& B) {
         // The update counter holds back the area and change events but not OnResize. Nothing is
         // made up for at EndUpdate, because nothing here asks for a change at that point.
         B.BeginUpdate();
         B.SetSize(2, 2);
         B.EndUpdate();
       },
       {"resize"}},
      {"delete", [](auto& B) { B.SetSize(2, 2); }, [](auto& B) { B.Delete(); }, {"area 0,0,0,0", "change", "resize"}},
      {"clear on empty fires nothing", nullptr, [](auto& B) { B.Clear(); }, {}},
      {"clear", [](auto& B) { B.SetSize(2, 2); }, [](auto& B) { B.Clear(0x11223344u); }, {"area 0,0,2,2", "change"}},
      {"clipped clear reports the fill, then the whole bitmap",
       [](auto& B) {
         // The fill reports its area with right and bottom one past the clip, so clip 1,1,3,2
         // gives 1,1,4,3. Clear then reports the whole bitmap as a second change.
         B.SetSize(4, 4);
         B.SetClipRect({1, 1, 3, 2});
       },
       [](auto& B) { B.Clear(); },
       {"area 1,1,4,3", "change", "area 0,0,4,4", "change"}},
      {"reset alpha", [](auto& B) { B.SetSize(2, 2); }, [](auto& B) { B.ResetAlpha(); }, {"area 0,0,2,2", "change"}},
      {"settings that change notify",
       [](auto& B) { B.SetSize(1, 1); },
       [](auto& B) {
         // Five settings, each moved away from its default, give five pairs of area and change.
         // The whole bitmap is reported, since a setting is not tied to a region.
         B.SetDrawMode(dmBlend);
         B.SetCombineMode(cmMerge);
         B.SetWrapMode(wmMirror);
         B.SetMasterAlpha(128);
         B.SetAlphaConvention(acPremultiplied);
       },
       {"area 0,0,1,1", "change", "area 0,0,1,1", "change", "area 0,0,1,1", "change", "area 0,0,1,1", "change",
        "area 0,0,1,1", "change"}},
      {"settings set to their value, outer colour and clip fire nothing",
       nullptr,
       [](auto& B) {
         // The first five calls repeat the defaults. The outer colour and the pen colour do get
         // new values, yet neither they nor the clip rectangle notify.
         B.SetDrawMode(dmOpaque);
         B.SetCombineMode(cmBlend);
         B.SetWrapMode(wmClamp);
         B.SetMasterAlpha(255);
         B.SetAlphaConvention(acStraight);
         B.SetOuterColor(0xFF00FF00u);
         B.SetPenColor(0);
         B.SetClipRect({0, 0, 1, 1});
       },
       {}},
      {"property changed is OnChange only", nullptr, [](auto& B) { B.PropertyChanged(); }, {"change"}},
      {"area change with its own area",
       nullptr,
       [](auto& B) {
         // The given area is passed on as it is, neither clipped nor checked against this empty
         // bitmap.
         B.Changed({1, 2, 3, 4}, AREAINFO_RECT);
       },
       {"area 1,2,3,4", "change"}},
      {"new resampler notifies, nil does not",
       nullptr,
       [](auto& B) {
         // Of these three calls the first alone replaces the resampler. Nil and the resampler
         // already in place are ignored.
         B.SetResampler(new TLinearResampler());
         B.SetResampler(nullptr);
         B.SetResampler(B.Resampler());
       },
       {"area 0,0,0,0", "change"}},
      {"resampler access mode change reaches its bitmap once",
       nullptr,
       [](auto& B) {
         // A resampler starts in pamSafe, so this call changes nothing and the next one gives the
         // single notification.
         B.Resampler()->SetPixelAccessMode(pamSafe);
         B.Resampler()->SetPixelAccessMode(pamWrap);
       },
       {"area 0,0,0,0", "change"}},
      {"backend replaced",
       [](auto& B) { B.SetSize(1, 1); },
       [](auto& B) { B.SetBackend(CreateObject<TMemoryBackend>()); },
       {"area 0,0,1,1", "change"}},
  };
  for (const TNotifyCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRecorder R;  // outlives the bitmap, which still fires OnResize when it goes
    TCustomBitmap32 B;
    if (C.Setup) C.Setup(B);
    // Attached after Setup, so that the events of the preparation do not appear in the recorded
    // list.
    R.Attach(B);
    C.Action(B);
    EXPECT_EQ(R.Events, C.Expected);
  }
}

// Each side keeps the value it was given even when the other is zero, but without any area there
// is no surface and Bits is null.
TEST(Bitmap, SetSizeToOneZeroSideLeavesNoSurface) {
  TCustomBitmap32 B(4, 4);
  B.SetSize(0, 10);
  EXPECT_EQ(B.Width(), 0);
  EXPECT_EQ(B.Height(), 10);
  EXPECT_TRUE(B.Empty());
  EXPECT_EQ(B.Bits(), nullptr);
  B.SetSize(5, 0);
  EXPECT_EQ(B.Width(), 5);
  EXPECT_EQ(B.Bits(), nullptr);
}

TEST(Bitmap, MeasuringModeReportsAreasAndWritesNothing) {
  TRecorder R;
  TCustomBitmap32 B(2, 2);
  R.Attach(B);
  TEvents Measured;
  // Swaps the area handler for the measuring one until EndMeasuring puts it back. Drawing calls
  // then report the area they would touch without writing pixels or firing OnChange.
  B.BeginMeasuring(
      [&](vcl::TObject*, const TRect& Area, uint32_t) { Measured.push_back("measured " + RectText(Area)); });
  EXPECT_TRUE(B.MeasuringMode());
  B.BeginUpdate();  // the measuring callback is not held back by the update counter
  B.Clear(0x12345678u);
  B.ResetAlpha(0);
  B.EndUpdate();
  B.EndMeasuring();
  EXPECT_FALSE(B.MeasuringMode());
  // One report for Clear and one for ResetAlpha, each covering the whole 2 x 2 bitmap.
  EXPECT_EQ(Measured, (TEvents{"measured 0,0,2,2", "measured 0,0,2,2"}));
  EXPECT_TRUE(R.Events.empty());
  for (int I = 0; I < 4; ++I) EXPECT_EQ(B.Bits()[I], 0xFF000000u);
  // The saved handler is back.
  B.Changed();
  EXPECT_EQ(R.Events, (TEvents{"area 0,0,2,2", "change"}));
}

TEST(Bitmap, ClearAndResetAlphaWriteTheirPixels) {
  // 37 pixels: two groups of 16 and a remainder of 5 for ResetAlpha.
  TCustomBitmap32 B(37, 1);
  B.Clear(0x80123456u);
  for (int I = 0; I < 37; ++I) ASSERT_EQ(B.Bits()[I], 0x80123456u) << I;
  // Replaces just the top byte: 0x80123456 becomes 0x07123456. Called without an argument,
  // ResetAlpha writes 0xFF.
  B.ResetAlpha(0x07);
  for (int I = 0; I < 37; ++I) ASSERT_EQ(B.Bits()[I], 0x07123456u) << I;
  B.ResetAlpha();
  for (int I = 0; I < 37; ++I) ASSERT_EQ(B.Bits()[I], 0xFF123456u) << I;
  // A clipped clear fills only the clip rectangle.
  TCustomBitmap32 C(4, 3);
  C.Clear(0);
  C.SetClipRect({1, 1, 3, 2});
  C.Clear(0xFFFFFFFFu);
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 4; ++X)
      EXPECT_EQ(C.Pixel(X, Y), (Y == 1 && X >= 1 && X < 3) ? 0xFFFFFFFFu : 0u) << X << "," << Y;
}

TEST(Bitmap, ClipRectangleCases) {
  struct TCase {
    const char* Name;
    TRect Requested, Expected;
    bool Clipping;
  };
  // A request is cut down to the bitmap. One that misses it or is inverted becomes 0,0,0,0, but
  // one that merely touches the right edge keeps its position as the strip 10,0,10,10. Code that
  // tests for an empty clip must therefore compare the sides and not look for zeros. Clipping is
  // off when the result equals the full bounds.
  const TCase Cases[] = {
      {"reaches outside", {-10, -10, 5, 5}, {0, 0, 5, 5}, true},
      {"disjoint", {20, 20, 30, 30}, {0, 0, 0, 0}, true},
      {"inverted", {6, 6, 2, 2}, {0, 0, 0, 0}, true},
      {"whole bitmap", {0, 0, 10, 10}, {0, 0, 10, 10}, false},
      {"larger than the bitmap", {-1, -1, 11, 11}, {0, 0, 10, 10}, false},
      {"inner", {2, 3, 7, 9}, {2, 3, 7, 9}, true},
      {"touching edge gives an empty strip", {10, 0, 20, 10}, {10, 0, 10, 10}, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCustomBitmap32 B(10, 10);
    B.SetClipRect(C.Requested);
    EXPECT_EQ(B.ClipRect(), C.Expected);
    EXPECT_EQ(B.Clipping(), C.Clipping);
    const TRect& E = C.Expected;
    // The clip is also kept in two fixed-point forms that must follow it at each change. An edge
    // at 7 is 7 * 65536 = 458752 in 16.16 and 7 * 256 = 1792 with 8 fraction bits.
    EXPECT_EQ(B.FixedClipRect(), (TFixedRect{E.Left << 16, E.Top << 16, E.Right << 16, E.Bottom << 16}));
    EXPECT_EQ(B.ClipRect256(), (TRect{E.Left << 8, E.Top << 8, E.Right << 8, E.Bottom << 8}));
    B.ResetClipRect();
    EXPECT_EQ(B.ClipRect(), (TRect{0, 0, 10, 10}));
    EXPECT_FALSE(B.Clipping());
  }
}

// Past 32767 pixels the 16.16 clip coordinates no longer fit: they wrap in 32 bits, as a
// shift of the integer does, and must not overflow (the sanitizer build stops on that).
TEST(Bitmap, FixedClipCoordinatesOfAWideBitmapWrap) {
  // 40000 * 65536 is 2621440000, beyond the signed 32-bit range, and becomes -1673527296. Code
  // that compares 16.16 clip edges has to allow for that on wide bitmaps.
  TCustomBitmap32 B(40000, 2);
  EXPECT_EQ(B.FixedClipRect(), (TFixedRect{0, 0, int32_t(40000u << 16), 2 << 16}));
  B.SetClipRect({33000, 1, 36000, 2});
  EXPECT_EQ(B.FixedClipRect(), (TFixedRect{int32_t(33000u << 16), 1 << 16, int32_t(36000u << 16), 2 << 16}));
  // With 8 fraction bits the same edges still fit: 33000 * 256 is 8448000.
  EXPECT_EQ(B.ClipRect256(), (TRect{33000 << 8, 1 << 8, 36000 << 8, 2 << 8}));
}

TEST(Bitmap, SafeReadsGiveTheOuterColourOutsideTheClip) {
  TCustomBitmap32 B(4, 4);
  B.Clear(0xFF0000FFu);
  B.SetOuterColor(0x00ABCDEFu);
  B.SetClipRect({1, 1, 3, 3});
  // Left and top edges belong to the clip, right and bottom do not, so (1, 1) is inside while (3,
  // 1) and (1, 3) are outside. Some points lie within the bitmap but outside the clip, others
  // outside both.
  const struct {
    int X, Y;
    bool Inside;
  } Points[] = {{1, 1, true},  {2, 2, true},  {0, 1, false},   {3, 1, false},
                {1, 0, false}, {1, 3, false}, {-1, -1, false}, {100, 2, false}};
  for (const auto& P : Points) {
    // Reads before the write below, so an inside point still shows the cleared colour.
    EXPECT_EQ(B.PixelS(P.X, P.Y), P.Inside ? 0xFF0000FFu : 0x00ABCDEFu) << P.X << "," << P.Y;
    B.SetPixelS(P.X, P.Y, 0x01020304u);  // dropped outside
  }
  // (0, 1) exists in the bitmap but lies outside the clip, so the write was dropped there too.
  EXPECT_EQ(B.Pixel(0, 1), 0xFF0000FFu);
  EXPECT_EQ(B.Pixel(2, 2), 0x01020304u);
}

TEST(Bitmap, FailedAllocationLeavesTheBitmapEmpty) {
  TRecorder R;
  TCustomBitmap32 B(4, 4);
  // A clip other than the default, so the empty clip rectangle checked after the failure must come
  // from a reset.
  B.SetClipRect({1, 1, 2, 2});
  R.Attach(B);
  // 10^10 pixels: more than the 32-bit pixel counts of the library can address.
  try {
    B.SetSize(100000, 100000);
    FAIL() << "no exception";
  } catch (const vcl::EOutOfMemory& E) {
    EXPECT_STREQ(E.what(), vcl::msg::SOutOfMemory);
  }
  EXPECT_EQ(B.Width(), 0);
  EXPECT_EQ(B.Height(), 0);
  EXPECT_TRUE(B.Empty());
  EXPECT_EQ(B.Bits(), nullptr);
  EXPECT_EQ(B.ClipRect(), TRect{});
  // Changed and Resized of the failed SetSize do not run.
  EXPECT_TRUE(R.Events.empty());
  // The bitmap is still usable.
  EXPECT_TRUE(B.SetSize(2, 2));
  EXPECT_EQ(B.Bits()[3], 0xFF000000u);
}

// A resampler that tells when it is destroyed.
class TTrackedResampler : public TNearestResampler {
 public:
  // Built without a bitmap, so Bitmap() stays null. The counter is held by reference and must
  // outlive the resampler.
  explicit TTrackedResampler(int& Deleted) : FDeleted(Deleted) {}
  ~TTrackedResampler() override { ++FDeleted; }

 private:
  int& FDeleted;
};

// SetResampler takes ownership: the bitmap deletes the resampler when it gets another one and when
// it is destroyed itself. A resampler passed in must be allocated with new and not be deleted by
// the caller.
TEST(Bitmap, OwnsItsResampler) {
  int Deleted1 = 0, Deleted2 = 0;
  {
    TCustomBitmap32 B;
    auto* R1 = new TTrackedResampler(Deleted1);
    B.SetResampler(R1);
    EXPECT_EQ(B.Resampler(), R1);
    // Assigned directly, the resampler does not learn its bitmap.
    EXPECT_EQ(R1->Bitmap(), nullptr);
    // Nil is ignored, so a bitmap keeps a resampler at all times and callers need not check for
    // one.
    B.SetResampler(nullptr);
    EXPECT_EQ(B.Resampler(), R1);
    // Setting the resampler already in place must not delete it, or the bitmap would be left with
    // a dangling pointer.
    B.SetResampler(R1);
    EXPECT_EQ(Deleted1, 0);
    B.SetResampler(new TTrackedResampler(Deleted2));
    EXPECT_EQ(Deleted1, 1);
    EXPECT_EQ(Deleted2, 0);
  }
  EXPECT_EQ(Deleted2, 1);
}

TEST(Bitmap, ResamplerClassNameCases) {
  struct TCase {
    const char* Name;
    std::string Set;
    std::string Expected;
    bool Replaced;
  };
  // Names are matched exactly, including case. An unknown or empty name leaves the current
  // resampler alone and raises nothing.
  const TCase Cases[] = {
      {"registered class", "TLinearResampler", "TLinearResampler", true},
      {"another registered class", "TKernelResampler", "TKernelResampler", true},
      {"current class", "TNearestResampler", "TNearestResampler", false},
      {"case differs", "tlinearresampler", "TNearestResampler", false},
      {"unregistered", "TCubicResampler", "TNearestResampler", false},
      {"empty", "", "TNearestResampler", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRecorder R;
    TCustomBitmap32 B;
    TCustomResampler* Before = B.Resampler();
    R.Attach(B);
    B.SetResamplerClassName(C.Set);
    EXPECT_EQ(B.ResamplerClassName(), C.Expected);
    EXPECT_EQ(B.Resampler() != Before, C.Replaced);
    // A replacement fires the area event and the change event, hence two entries.
    EXPECT_EQ(R.Events.size(), C.Replaced ? 2u : 0u);
    // A resampler made by name is made with its bitmap.
    EXPECT_EQ(B.Resampler()->Bitmap(), &B);
  }
}

TEST(Bitmap, ReplacedBackendKeepsSizeAndPixels) {
  TCustomBitmap32 B(3, 2);
  for (int I = 0; I < 6; ++I) B.Bits()[I] = 0x01010101u * TColor32(I + 1);
  // The extra reference keeps the old backend alive after the exchange, so that its state can be
  // looked at.
  TCustomBackend* Old = B.ReleaseBackend();
  EXPECT_EQ(Old->RefCount(), 2);
  auto* New = CreateObject<TMemoryBackend>();
  EXPECT_EQ(New->RefCount(), 1);
  // The bitmap takes over the single reference that CreateObject returned, so the count stays at 1
  // and the caller has nothing to release.
  B.SetBackend(New);
  EXPECT_EQ(B.Backend(), New);
  EXPECT_EQ(New->Owner(), &B);
  EXPECT_EQ(New->RefCount(), 1);
  // The old backend lost the bitmap's reference and its link to it.
  EXPECT_EQ(Old->RefCount(), 1);
  EXPECT_EQ(Old->Owner(), nullptr);
  EXPECT_EQ(B.Width(), 3);
  EXPECT_EQ(B.Height(), 2);
  // Different surfaces with equal pixels, so the contents were copied and not shared. A pointer
  // got from Bits before the exchange still leads into the old backend.
  ASSERT_NE(B.Bits(), Old->Bits());
  EXPECT_EQ(B.Bits(), New->Bits());
  for (int I = 0; I < 6; ++I) EXPECT_EQ(B.Bits()[I], 0x01010101u * TColor32(I + 1));
  EXPECT_EQ(B.ClipRect(), (TRect{0, 0, 3, 2}));
  // Later changes no longer reach the old backend's bitmap link.
  B.SetSize(1, 1);
  EXPECT_EQ(Old->Owner(), nullptr);
  // Gives up the reference taken by ReleaseBackend, which is the last one by now.
  Old->_Release();
}

TEST(Bitmap, DestructionFiresOnlyOnResize) {
  int Deleted = 0;
  TRecorder R;
  {
    TCustomBitmap32 B(2, 2);
    B.SetResampler(new TTrackedResampler(Deleted));
    R.Attach(B);
  }
  // Delete reports area, change and resize, but the destructor keeps to resize alone.
  EXPECT_EQ(R.Events, (TEvents{"resize"}));
  EXPECT_EQ(Deleted, 1);
}

// A nearest resampler that notes how often its bitmap is locked when it is freed.
class TLockWitnessResampler : public TNearestResampler {
 public:
  // Passing the bitmap to the base constructor attaches the resampler to it, so no call to
  // SetResampler follows and the bitmap owns it from here on.
  TLockWitnessResampler(TCustomBitmap32* ABitmap, int& LockCount) : TNearestResampler(ABitmap), FLockCount(LockCount) {}
  // Reads the bitmap from inside the resampler's destructor, which is valid because the bitmap
  // frees its resampler while its own members are still alive.
  ~TLockWitnessResampler() override { FLockCount = FBitmap->LockCount(); }

 private:
  int& FLockCount;
};

TEST(Bitmap, DestructionReleasesEverythingEvenWhenAHandlerRaises) {
  TCustomBackend* Backend = nullptr;
  // Starts at -1, so the 1 expected later also proves that the resampler was destroyed.
  int LockCount = -1;
  {
    TBitmap32 B(2, 2);
    // Makes the canvas exist, so that there is a canvas hook for the destructor to remove.
    B.Canvas();
    // This second reference lets the test look at the backend after the bitmap is gone.
    Backend = B.ReleaseBackend();
    new TLockWitnessResampler(&B, LockCount);
    // The handler runs during destruction, where an exception must not escape. There is no try
    // block around this scope, so the test passes only if the bitmap swallows it and still
    // finishes its cleanup.
    B.SetOnResize([](vcl::TObject*) { throw vcl::Exception("resize handler"); });
  }
  // The resampler went while the bitmap still held its lock.
  EXPECT_EQ(LockCount, 1);
  // The bitmap let go of its backend and unhooked it; only the extra reference is left.
  EXPECT_EQ(Backend->Owner(), nullptr);
  EXPECT_EQ(Backend->RefCount(), 1);
  EXPECT_TRUE(Backend->OnChange() == nullptr);
  {
    auto Canvas = Supports<ICanvasSupport>(Backend);
    ASSERT_TRUE(Canvas);
    EXPECT_TRUE(Canvas->GetCanvasChange() == nullptr);
  }
  Backend->_Release();
}

// A change handler that raises after a failure replaces the failure, as the last step of a
// protected block does; the bitmap is left in the state the failure left it in.
TEST(Bitmap, HandlerRaisingAfterAFailureReplacesIt) {
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TCustomBitmap32>()> Make;
    std::function<void(TCustomBitmap32&)> Fail;
  };
  const auto Raise = [](vcl::TObject*) { throw vcl::Exception("handler"); };
  const TCase Cases[] = {
      {"handle change after a failed allocation",
       [&] {
         // The failed allocation changes the handle, and this handler raises while that failure is
         // on its way out. The caller sees "handler" instead of the allocation error.
         auto B = std::make_unique<TBitmap32>(2, 2);
         B->SetOnHandleChanged(Raise);
         return B;
       },
       [](TCustomBitmap32& B) { B.SetSize(40000, 40000); }},
      {"change after a failed assignment",
       [&] {
         // Without the handler, Assign with an object that is no bitmap raises EConvertError. The
         // closing change notification raises here and takes its place.
         auto B = std::make_unique<TCustomBitmap32>(0, 0);
         B->SetOnChange(Raise);
         return B;
       },
       [](TCustomBitmap32& B) {
         TLinearResampler NotABitmap;
         B.Assign(&NotABitmap);
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::unique_ptr<TCustomBitmap32> B = C.Make();
    try {
      C.Fail(*B);
      FAIL() << "no exception";
    } catch (const vcl::Exception& E) {
      EXPECT_STREQ(E.what(), "handler");
    }
    EXPECT_EQ(B->Width(), 0);
    EXPECT_EQ(B->Bits(), nullptr);
    EXPECT_EQ(B->ClipRect(), TRect{});
    // A count left above zero would silence the bitmap's change events for good, so it has to be
    // balanced even on this path.
    EXPECT_EQ(B->UpdateCount(), 0);
    // Both handlers raise whenever they run, so they are removed before the bitmap is used or
    // destroyed.
    B->SetOnChange(nullptr);
    if (auto* B32 = dynamic_cast<TBitmap32*>(B.get())) B32->SetOnHandleChanged(nullptr);
  }
}

TEST(Bitmap, AssignCopiesPixelsAndSettings) {
  // Source and destination differ in size, and the source settings differ from the defaults, so a
  // setting that was not copied shows.
  TCustomBitmap32 Src(2, 3);
  for (int I = 0; I < 6; ++I) Src.Bits()[I] = 0xAA000000u + TColor32(I);
  Src.SetDrawMode(dmBlend);
  Src.SetCombineMode(cmMerge);
  Src.SetWrapMode(wmRepeat);
  Src.SetMasterAlpha(77);
  Src.SetOuterColor(0x00FF00FFu);
  Src.SetAlphaConvention(acPremultiplied);
  Src.SetResampler(new TLinearResampler());
  Src.Resampler()->SetPixelAccessMode(pamWrap);
  TRecorder R;
  TCustomBitmap32 Dst(5, 5);
  R.Attach(Dst);
  Dst.Assign(&Src);
  // One notification for the whole assignment, besides the resize.
  EXPECT_EQ(R.Events, (TEvents{"resize", "area 0,0,2,3", "change"}));
  EXPECT_EQ(Dst.Width(), 2);
  EXPECT_EQ(Dst.Height(), 3);
  // The pixels are copied unchanged, although Src is set to blend with a master alpha of 77. Those
  // settings affect drawing, not assignment.
  for (int I = 0; I < 6; ++I) EXPECT_EQ(Dst.Bits()[I], Src.Bits()[I]);
  EXPECT_EQ(Dst.DrawMode(), dmBlend);
  EXPECT_EQ(Dst.CombineMode(), cmMerge);
  EXPECT_EQ(Dst.WrapMode(), wmRepeat);
  EXPECT_EQ(Dst.MasterAlpha(), 77u);
  EXPECT_EQ(Dst.OuterColor(), 0x00FF00FFu);
  EXPECT_EQ(Dst.AlphaConvention(), acPremultiplied);
  EXPECT_EQ(Dst.ResamplerClassName(), "TLinearResampler");
  // The resampler's own settings are carried over as well as its class.
  EXPECT_EQ(Dst.Resampler()->PixelAccessMode(), pamWrap);
  // Nil empties; a failed assignment still ends with one change.
  R.Events.clear();
  Dst.Assign(nullptr);
  EXPECT_EQ(Dst.Width(), 0);
  EXPECT_EQ(R.Events, (TEvents{"resize", "area 0,0,0,0", "change"}));
  R.Events.clear();
  TLinearResampler NotABitmap;
  // The destination was emptied just before, hence the empty area. The notification is sent
  // although the assignment raised.
  EXPECT_THROW(Dst.Assign(&NotABitmap), vcl::EConvertError);
  EXPECT_EQ(R.Events, (TEvents{"area 0,0,0,0", "change"}));
  EXPECT_EQ(Dst.UpdateCount(), 0);
}

// A resampler that records what it is asked to draw.
class TRecordingResampler : public TCustomResampler {
 public:
  // Writes no pixels, so a test sees exactly which rectangles and draw mode the bitmap passed on.
  void Resample(TCustomBitmap32* Dst, const TRect& DstRect, const TRect& DstClip, TCustomBitmap32* Src,
                const TRect& SrcRect, TDrawMode CombineOp, const TPixelCombineEvent&) override {
    ++Calls;
    LastDst = Dst;
    LastSrc = Src;
    LastDstRect = DstRect;
    LastDstClip = DstClip;
    LastSrcRect = SrcRect;
    LastOp = CombineOp;
  }
  int Calls = 0;
  TCustomBitmap32 *LastDst = nullptr, *LastSrc = nullptr;
  TRect LastDstRect, LastDstClip, LastSrcRect;
  TDrawMode LastOp = dmOpaque;
};

TEST(BitmapDrawing, DrawWithoutSourceDoesNothing) {
  TCustomBitmap32 Dst(2, 2);
  int Changes = 0;
  Dst.SetOnChange([&](vcl::TObject*) { ++Changes; });
  // The cast selects the overload that takes a bitmap; nullptr alone would also match a device
  // context.
  Dst.Draw(Dst.BoundsRect(), Dst.BoundsRect(), static_cast<TCustomBitmap32*>(nullptr));
  Dst.Draw(0, 0, static_cast<TCustomBitmap32*>(nullptr));
  Dst.Draw(0, 0, Dst.BoundsRect(), static_cast<TCustomBitmap32*>(nullptr));
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(Dst.Pixel(1, 1), 0xFF000000u);
  TCustomBitmap32 Src(1, 1);
  // The two directions differ: Draw ignores a missing source, while DrawTo raises for a missing
  // destination.
  EXPECT_THROW(Src.DrawTo(nullptr), EBitmapException);
}

TEST(BitmapDrawing, BlockDrawIsClippedByTheDestinationAndUsesTheSourceDrawMode) {
  TCustomBitmap32 Src(2, 2), Dst(4, 4);
  const TColor32 P[4] = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u};
  for (int I = 0; I < 4; ++I) Src.Bits()[I] = P[I];
  Dst.Clear(0);
  // Leaves out column 3. The 2 x 2 source drawn at (2, 1) would cover columns 2 and 3, so just its
  // left column, P[0] and P[2], arrives.
  Dst.SetClipRect({0, 0, 3, 4});
  Dst.Draw(2, 1, &Src);
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 4; ++X) {
      const bool Written = X == 2 && (Y == 1 || Y == 2);
      EXPECT_EQ(Dst.Pixel(X, Y), Written ? P[(Y - 1) * 2] : 0u) << X << "," << Y;
    }
  // Transparent draw mode skips the source's outer colour.
  Dst.ResetClipRect();
  Dst.Clear(0);
  Src.SetDrawMode(dmTransparent);
  // P[1] is the source's top right pixel. It would land on (2, 1), which therefore keeps the
  // cleared zero.
  Src.SetOuterColor(P[1]);
  Src.DrawTo(&Dst, 1, 1, Src.BoundsRect());
  EXPECT_EQ(Dst.Pixel(1, 1), P[0]);
  EXPECT_EQ(Dst.Pixel(2, 1), 0u);
  EXPECT_EQ(Dst.Pixel(2, 2), P[3]);
}

TEST(BitmapDrawing, StretchedDrawGoesThroughTheSourceResampler) {
  TCustomBitmap32 Src(2, 2), Dst(8, 8);
  auto* R = new TRecordingResampler();
  // Src owns the recorder now, and R stays usable as long as no other resampler is set.
  Src.SetResampler(R);
  Src.SetDrawMode(dmBlend);
  Dst.SetClipRect({1, 1, 7, 6});
  // The source's resampler and draw mode are used, not those of the destination. The destination
  // rectangle is passed whole with the clip beside it, because cutting it down first would change
  // the scale.
  Dst.Draw(TRect{0, 0, 8, 8}, Src.BoundsRect(), &Src);
  ASSERT_EQ(R->Calls, 1);
  EXPECT_EQ(R->LastDst, &Dst);
  EXPECT_EQ(R->LastSrc, &Src);
  EXPECT_EQ(R->LastDstRect, (TRect{0, 0, 8, 8}));
  EXPECT_EQ(R->LastDstClip, (TRect{1, 1, 7, 6}));
  EXPECT_EQ(R->LastSrcRect, (TRect{0, 0, 2, 2}));
  EXPECT_EQ(R->LastOp, dmBlend);
  // Without a source rectangle, DrawTo takes the whole source.
  Src.DrawTo(&Dst, TRect{0, 0, 4, 4});
  EXPECT_EQ(R->Calls, 2);
  EXPECT_EQ(R->LastSrcRect, Src.BoundsRect());
  // With the default nearest resampler a 2 x 2 source doubles into 2 x 2 blocks.
  TCustomBitmap32 S2(2, 2), D2(4, 4);
  for (int I = 0; I < 4; ++I) S2.Bits()[I] = 0xFF000010u + TColor32(I);
  D2.Draw(D2.BoundsRect(), S2.BoundsRect(), &S2);
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 4; ++X) EXPECT_EQ(D2.Pixel(X, Y), S2.Pixel(X / 2, Y / 2)) << X << "," << Y;
}

TEST(BitmapDrawing, DraftResamplerAveragesBlocksWhenReducing) {
  TCustomBitmap32 Src(4, 4), Dst(2, 2);
  // The values stay in the lowest byte, the largest being 3 * 10 + 3 * 40 = 150, so a block's
  // average can be compared as a plain number.
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 4; ++X) Src.SetPixel(X, Y, TColor32(X * 10 + Y * 40));
  Src.SetResampler(new TDraftResampler());
  Dst.Draw(Dst.BoundsRect(), Src.BoundsRect(), &Src);
  // Block (0..1, 0..1): 0, 10, 40, 50 average 25; the others follow by 20 and 80.
  EXPECT_EQ(Dst.Pixel(0, 0), 25u);
  // Columns 2 and 3 of rows 0 and 1 hold 20, 30, 60 and 70, which average 45.
  EXPECT_EQ(Dst.Pixel(1, 0), 45u);
  EXPECT_EQ(Dst.Pixel(0, 1), 105u);
  EXPECT_EQ(Dst.Pixel(1, 1), 125u);
  // Enlarging, and reducing by less than 2 on either axis, is the linear resample.
  for (const auto& [W, H] : {std::pair{7, 5}, std::pair{3, 2}, std::pair{2, 3}}) {
    // From the 4 x 4 source, 3 x 2 halves the height but reduces the width by just 4 / 3, and 2 x
    // 3 does the reverse. Either one is enough to give up block averaging.
    SCOPED_TRACE(testing::Message() << W << "x" << H);
    TCustomBitmap32 Draft(W, H), Linear(W, H);
    // A new resampler for each round, because setting the linear one below deletes the draft one.
    Src.SetResampler(new TDraftResampler());
    Draft.Draw(Draft.BoundsRect(), Src.BoundsRect(), &Src);
    Src.SetResampler(new TLinearResampler());
    Linear.Draw(Linear.BoundsRect(), Src.BoundsRect(), &Src);
    for (int I = 0; I < W * H; ++I) EXPECT_EQ(Draft.Bits()[I], Linear.Bits()[I]) << I;
  }
}

TEST(BitmapDrawing, KernelResamplerUsesItsKernel) {
  TCustomBitmap32 Src(5, 3), Dst1(3, 7), Dst2(3, 7);
  // Grey levels in steps of 17: pixel 3 gets 51, which is 0xFF333333. Going from 5 x 3 to 3 x 7
  // reduces one axis and enlarges the other, so both directions of the kernel are covered.
  for (int I = 0; I < 15; ++I) Src.Bits()[I] = 0xFF000000u + TColor32(I * 17 % 256) * 0x010101u;
  auto* K = new TKernelResampler();
  K->SetKernelClassName("TCubicKernel");
  Src.SetResampler(K);
  Dst1.Draw(Dst1.BoundsRect(), Src.BoundsRect(), &Src);
  TCubicKernel Cubic;
  // The expected result comes from calling the kernel function directly with the same kernel. It
  // is given dmOpaque because that is the source's default draw mode.
  ResampleWithKernel(&Dst2, Dst2.BoundsRect(), Dst2.BoundsRect(), &Src, Src.BoundsRect(), &Cubic, dmOpaque, nullptr);
  for (int I = 0; I < 21; ++I) EXPECT_EQ(Dst1.Bits()[I], Dst2.Bits()[I]) << I;
}

}  // namespace
}  // namespace pix32

namespace pix32 {
namespace {

// The bitmap is there without the test making it. Asking for its canvas also shows that its
// backend supports one, since a memory backend would raise here.
TEST(Pix32Unit, StartUpMakesTheScratchBitmap) {
  ASSERT_NE(ScratchBitmap, nullptr);
  EXPECT_EQ(ScratchBitmap->Width(), 8);
  EXPECT_EQ(ScratchBitmap->Height(), 8);
  EXPECT_NE(ScratchBitmap->Canvas(), nullptr);
}

}  // namespace
}  // namespace pix32
