/*
 * Exercises the pixel storage behind 32-bit bitmaps: allocation, device context access, canvas,
 * font and painting, and the exchange of one backend for another. The tests drive a bitmap and
 * then look at both ends of the link, the bitmap's size, pixels and events and the backend's owner
 * and reference count. A swap through EnsureBackendSupport hands the old backend to the caller,
 * and RestoreSwappedBackend takes it back, so the two calls belong together. Small backend
 * subclasses that fail on allocation show what state each side is left in when an exchange is
 * refused.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Pix32_Backends.h"
#include "Pix32_Backends_Generic.h"
#include "Pix32_Backends_VCL.h"
#include "Pix32_Bitmap.h"
#include "graphics/Graphics.h"
#include "graphics/SysUtils.h"

namespace pix32 {
namespace {

void FillPattern(TCustomBitmap32& B, TColor32 Seed) {
  for (int I = 0; I < B.Width() * B.Height(); ++I) B.Bits()[I] = Seed * TColor32(I + 1);
}

// Must be given the seed of the matching FillPattern. ASSERT_EQ returns from this helper at the
// first wrong pixel, but the calling test goes on.
void ExpectPattern(const TCustomBitmap32& B, TColor32 Seed) {
  for (int I = 0; I < B.Width() * B.Height(); ++I) ASSERT_EQ(B.Bits()[I], Seed * TColor32(I + 1)) << "pixel " << I;
}

TEST(GDIBackend, SurfaceIsATopDown32BitDIBSection) {
  TBitmap32 B;
  ASSERT_NE(dynamic_cast<TGDIBackend*>(B.Backend()), nullptr);
  EXPECT_EQ(B.Backend()->RefCount(), 1);
  // A bitmap without a size has a backend but no surface, so both handles are null until SetSize
  // gives it pixels.
  EXPECT_EQ(B.BitmapHandle(), nullptr);
  EXPECT_EQ(B.Handle(), nullptr);
  B.SetSize(256, 256);
  // The negative height is how a DIB header says that row 0 is the top row. The image size is 256
  // * 256 * 4 = 262144 bytes.
  const vcl::BITMAPINFOHEADER H = B.BitmapInfo().bmiHeader;
  EXPECT_EQ(H.biSize, 40u);
  EXPECT_EQ(H.biWidth, 256);
  EXPECT_EQ(H.biHeight, -256);
  EXPECT_EQ(H.biPlanes, 1);
  EXPECT_EQ(H.biBitCount, 32);
  EXPECT_EQ(H.biCompression, vcl::BI_RGB);
  EXPECT_EQ(H.biSizeImage, 262144u);
  EXPECT_EQ(H.biXPelsPerMeter, 0);
  EXPECT_EQ(H.biClrUsed, 0u);
  ASSERT_NE(B.BitmapHandle(), nullptr);
  ASSERT_NE(B.Handle(), nullptr);
  // The pixels are the DIB section's, row 0 at the top.
  vcl::DIBSECTION DS{};
  // GetObject returns the number of bytes it stored. Getting the full DIBSECTION size back shows
  // that the handle is a DIB section and not a plain bitmap, for which only the smaller BITMAP
  // part is filled in.
  ASSERT_EQ(vcl::GetObject(B.BitmapHandle(), sizeof(DS), &DS), int(sizeof(DS)));
  EXPECT_EQ(DS.dsBm.bmBits, static_cast<void*>(B.Bits()));
  EXPECT_EQ(B.ScanLine(0), B.Bits());
  // The backend does not fill a new surface (a new DIB section holds zeros).
  EXPECT_EQ(B.Pixel(0, 0), 0u);
  B.SetSize(0, 0);
  EXPECT_EQ(B.BitmapHandle(), nullptr);
  EXPECT_EQ(B.Handle(), nullptr);
  EXPECT_TRUE(B.Empty());
  // The nonzero side is remembered although no surface is made, so Width alone does not tell
  // whether there are pixels.
  B.SetSize(5, 0);
  EXPECT_EQ(B.Width(), 5);
  EXPECT_EQ(B.BitmapHandle(), nullptr);
  EXPECT_TRUE(B.Empty());
}

// Events is declared outside the inner scope because the bitmap still calls its handlers while it
// is being destroyed.
TEST(GDIBackend, HandleChangesAreReportedUntilDestruction) {
  std::vector<std::string> Events;
  {
    TBitmap32 B;
    B.SetOnHandleChanged([&](vcl::TObject*) { Events.push_back("handle"); });
    B.SetOnChange([&](vcl::TObject*) { Events.push_back("change"); });
    B.SetOnResize([&](vcl::TObject*) { Events.push_back("resize"); });
    B.SetSize(2, 2);
    Events.push_back("--");
  }
  // The handle is reported from inside the allocation, before the change and resize that end
  // SetSize. Destruction drops the surface and reports handle and resize, but no change.
  EXPECT_EQ(Events, (std::vector<std::string>{"handle", "change", "resize", "--", "handle", "resize"}));
}

TEST(GDIBackend, FailedAllocationRaisesAndLeavesTheBitmapEmpty) {
  TBitmap32 B(4, 4);
  int Changes = 0, Handles = 0;
  B.SetOnChange([&](vcl::TObject*) { ++Changes; });
  B.SetOnHandleChanged([&](vcl::TObject*) { ++Handles; });
  // 40000 * 40000 * 4 is 6.4 billion bytes. 65536 * 16384 * 4 is exactly 2^32, which would wrap to
  // 0 in 32-bit arithmetic and pass for a tiny request.
  const struct {
    const char* Name;
    int W, H;
  } Cases[] = {{"larger than a DIB section may be", 40000, 40000}, {"byte count overflows 32 bits", 65536, 16384}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Gives each case a live surface to lose, since the previous case left the bitmap empty. The
    // counters are cleared afterwards because this SetSize notifies too.
    B.SetSize(4, 4);
    Changes = Handles = 0;
    try {
      B.SetSize(C.W, C.H);
      FAIL() << "no exception";
    } catch (const EBackend& E) {
      EXPECT_STREQ(E.what(), "Can't allocate the DIB handle");
    }
    EXPECT_EQ(B.Width(), 0);
    EXPECT_EQ(B.Height(), 0);
    EXPECT_TRUE(B.Empty());
    EXPECT_EQ(B.Bits(), nullptr);
    EXPECT_EQ(B.BitmapHandle(), nullptr);
    EXPECT_EQ(B.Handle(), nullptr);
    EXPECT_EQ(B.ClipRect(), TRect{});
    // The backend's change still reached the bitmap; the failed SetSize notified nothing.
    EXPECT_EQ(Handles, 1);
    EXPECT_EQ(Changes, 0);
  }
}

TEST(GDIBackend, InterfacesAreCountedReferences) {
  TBitmap32 B(1, 1);
  TCustomBackend* Backend = B.Backend();
  {
    // The typed form of Supports returns a counted pointer, so the backend has two references
    // until DC leaves its scope.
    TInterfacePtr<IDeviceContextSupport> DC = Supports<IDeviceContextSupport>(Backend);
    ASSERT_TRUE(DC);
    EXPECT_EQ(Backend->RefCount(), 2);
    EXPECT_EQ(DC->GetHandle(), B.Handle());
    EXPECT_EQ(Backend->RefCount(), 2);
  }
  EXPECT_EQ(Backend->RefCount(), 1);
  // The form that takes an interface id just answers yes or no and leaves the count as it was.
  EXPECT_TRUE(Supports(Backend, IID_IBitmapContextSupport));
  EXPECT_FALSE(Supports(Backend, IID_IGraphicImportSupport));
  EXPECT_EQ(Backend->RefCount(), 1);
  // The memory backend offers none of them.
  TCustomBitmap32 M(1, 1);
  EXPECT_FALSE(Supports(M.Backend(), IID_IDeviceContextSupport));
  EXPECT_EQ(M.Backend()->RefCount(), 1);
}

// With a backend that has no device context, the accessors raise instead of returning null. Null
// from Handle therefore means an empty surface, not a missing feature.
TEST(GDIBackend, MissingInterfaceIsAnInterfaceCastError) {
  TBitmap32 B(TMemoryBackend::ClassRef());
  B.SetSize(2, 2);
  EXPECT_THROW(B.Handle(), vcl::EIntfCastError);
  EXPECT_THROW(B.BitmapInfo(), vcl::EIntfCastError);
  // The cast picks the device context overload; a bare nullptr would also fit the one that takes a
  // source bitmap.
  EXPECT_THROW(B.Draw(B.BoundsRect(), B.BoundsRect(), static_cast<vcl::HDC>(nullptr)), vcl::EIntfCastError);
}

TEST(GDIBackend, DrawsBetweenDeviceContexts) {
  TBitmap32 Src(3, 2), Dst(3, 2);
  FillPattern(Src, 0x01020304u);
  std::vector<std::string> Areas;
  // Records just the left and right edges, which is enough to tell one report of the full width,
  // "0,3", from another.
  Dst.SetOnAreaChanged([&](vcl::TObject*, const TRect& R, uint32_t) {
    Areas.push_back(std::to_string(R.Left) + "," + std::to_string(R.Right));
  });
  // Measuring: the area is reported, nothing is copied.
  Dst.BeginMeasuring(Dst.OnAreaChanged());
  Dst.Draw(Dst.BoundsRect(), Src.BoundsRect(), Src.Handle());
  Dst.EndMeasuring();
  // A new DIB section holds zeros, so a zero here shows that the measured draw left the pixels
  // alone. The handler passed to BeginMeasuring is Dst's own, which is why the measured and the
  // real draw both land in Areas.
  EXPECT_EQ(Dst.Pixel(1, 1), 0u);
  Dst.Draw(Dst.BoundsRect(), Src.BoundsRect(), Src.Handle());
  ExpectPattern(Dst, 0x01020304u);
  EXPECT_EQ(Areas, (std::vector<std::string>{"0,3", "0,3"}));
  // Back out to a device context: a plain copy of the 32-bit values.
  TBitmap32 Out(3, 2);
  Dst.DrawTo(Out.Handle(), Dst.BoundsRect(), Dst.BoundsRect());
  ExpectPattern(Out, 0x01020304u);
  TBitmap32 Out2(3, 2);
  Dst.DrawTo(Out2.Handle(), 0, 0);
  ExpectPattern(Out2, 0x01020304u);
}

// The GDI backend offers device context and bitmap context support but not graphic import support,
// and the cases combine these three. A mismatch causes a swap even where the new backend lacks the
// wanted interface as well.
TEST(BackendSwitch, MatchModes) {
  struct TCase {
    const char* Name;
    std::vector<TGUID> IIDs;
    TSupportMatchMode Mode;
    bool Swapped;
  };
  const TCase Cases[] = {
      {"any, first implemented", {IID_IDeviceContextSupport}, smAny, false},
      {"any, a later one implemented", {IID_IGraphicImportSupport, IID_IDeviceContextSupport}, smAny, false},
      {"any, none implemented", {IID_IGraphicImportSupport}, smAny, true},
      {"all implemented", {IID_IDeviceContextSupport, IID_IBitmapContextSupport}, smAll, false},
      {"all, one missing", {IID_IDeviceContextSupport, IID_IGraphicImportSupport}, smAll, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBitmap32 B(2, 1);
    TCustomBackend* Original = B.Backend();
    // Starts as a non-null dummy that must not be dereferenced. When no swap is needed, the null
    // check below passes only if EnsureBackendSupport has written null itself.
    TCustomBackend* Previous = reinterpret_cast<TCustomBackend*>(1);
    EnsureBackendSupport(&B, C.IIDs, C.Mode, false, Previous);
    EXPECT_EQ(Previous != nullptr, C.Swapped);
    EXPECT_EQ(B.Backend() != Original, C.Swapped);
    // Called whether or not a swap took place; with null it changes nothing, so callers need no
    // test of their own.
    RestoreSwappedBackend(&B, Previous);
    EXPECT_EQ(B.Backend(), Original);
    EXPECT_EQ(Original->RefCount(), 1);
  }
}

// Follows one reference through a swap and back: from the bitmap to the caller through Previous,
// then to the bitmap again. The pixels travel with it in both directions.
TEST(BackendSwitch, SwapsInTheGDIBackendAndBack) {
  TBitmap32 B(TMemoryBackend::ClassRef());
  B.SetSize(3, 2);
  FillPattern(B, 0x00010203u);
  TCustomBackend* Memory = B.Backend();
  TCustomBackend* Previous = nullptr;
  EnsureBackendSupport(&B, {IID_IDeviceContextSupport}, smAny, false, Previous);
  EXPECT_EQ(Previous, Memory);
  EXPECT_EQ(Memory->RefCount(), 1);  // the caller's reference now
  EXPECT_EQ(Memory->Owner(), nullptr);
  ASSERT_NE(dynamic_cast<TGDIBackend*>(B.Backend()), nullptr);
  EXPECT_EQ(B.Backend()->RefCount(), 1);
  EXPECT_EQ(B.Width(), 3);
  EXPECT_EQ(B.Height(), 2);
  ExpectPattern(B, 0x00010203u);
  ASSERT_NE(B.Handle(), nullptr);
  // Work on the swapped-in surface, then put the memory backend back.
  FillPattern(B, 0x05000007u);
  // Copies the current pixels back into the memory backend, including what was drawn since the
  // swap, and takes over the reference held in Previous. The caller must not release it
  // afterwards.
  RestoreSwappedBackend(&B, Previous);
  EXPECT_EQ(B.Backend(), Memory);
  EXPECT_EQ(Memory->RefCount(), 1);
  EXPECT_EQ(Memory->Owner(), &B);
  // The bitmap keeps its own pointer to the pixels, which has to be renewed when the backend
  // changes.
  EXPECT_EQ(B.Bits(), Memory->Bits());
  ExpectPattern(B, 0x05000007u);
  // Nil puts nothing back.
  RestoreSwappedBackend(&B, nullptr);
  EXPECT_EQ(B.Backend(), Memory);
}

TEST(BackendSwitch, DiscardedContentsAreNotCopied) {
  TBitmap32 B(TMemoryBackend::ClassRef());
  B.SetSize(3, 2);
  TCustomBackend* Previous = nullptr;
  // The true argument says the contents may be dropped. The bitmap then comes out of the swap with
  // size 0 instead of a copy of its 3 x 2 pixels.
  EnsureBackendSupport(&B, {IID_IGraphicImportSupport}, smAny, true, Previous);
  ASSERT_NE(Previous, nullptr);
  EXPECT_EQ(B.Width(), 0);
  EXPECT_TRUE(B.Empty());
  RestoreSwappedBackend(&B, Previous);
  EXPECT_EQ(B.Backend(), Previous);
}

// A plain custom bitmap swaps in another memory backend, so the requested interface is still
// absent afterwards. A caller has to query for the interface and cannot rely on the swap having
// supplied it.
TEST(BackendSwitch, PlatformBackendOfACustomBitmapGainsNothing) {
  TCustomBitmap32 B(2, 2);
  TCustomBackend* Previous = nullptr;
  EnsureBackendSupport(&B, {IID_IDeviceContextSupport}, smAny, false, Previous);
  ASSERT_NE(Previous, nullptr);
  ASSERT_NE(dynamic_cast<TMemoryBackend*>(B.Backend()), nullptr);
  EXPECT_FALSE(Supports(B.Backend(), IID_IDeviceContextSupport));
  RestoreSwappedBackend(&B, Previous);
  EXPECT_EQ(B.Backend(), Previous);
}

TEST(Backend, DestroyingAReferencedBackendRaises) {
  TCustomBitmap32 B;
  // ReleaseBackend adds a reference for the caller and leaves the backend in place. SetBackend
  // then drops the bitmap's reference, so one is left, and _AddRef makes it two.
  TCustomBackend* Backend = B.ReleaseBackend();
  B.SetBackend(CreateObject<TMemoryBackend>());
  Backend->_AddRef();
  try {
    Backend->Free();
    FAIL() << "no exception";
  } catch (const vcl::Exception& E) {
    EXPECT_STREQ(E.what(), "Unmatched reference counting.");
  }
  // The refused Free left the object alive with its count intact. The first release brings it from
  // 2 to 1, and the second gives up the last reference.
  Backend->_Release();
  EXPECT_EQ(Backend->RefCount(), 1);
  Backend->_Release();
}

}  // namespace
}  // namespace pix32

namespace pix32 {
namespace {

TEST(GDIBackendCanvas, MadeOnRequestAndDeletedBeforeEverySurfaceChange) {
  TBitmap32 B(4, 4);
  EXPECT_FALSE(B.CanvasAllocated());
  // The canvas is made by the first request and reused by later ones. It draws on the same device
  // context that the bitmap hands out.
  vcl::TCanvas* C = B.Canvas();
  ASSERT_NE(C, nullptr);
  EXPECT_TRUE(B.CanvasAllocated());
  EXPECT_EQ(B.Canvas(), C);
  EXPECT_EQ(C->Handle(), B.Handle());
  // Drawing on the canvas reaches the pixels and notifies the bitmap.
  int Changes = 0;
  B.SetOnChange([&](vcl::TObject*) { ++Changes; });
  C->Brush()->SetColor(vcl::clRed);
  C->FillRect(vcl::Rect(0, 0, 2, 2));
  // The number of notifications for one fill is left open; at least one must arrive.
  EXPECT_GE(Changes, 1);
  // clRed keeps red in its low byte while a pixel keeps it in bits 16 to 23, hence 0x00FF0000. The
  // mask leaves the alpha byte out of the comparison. FillRect excludes its right and bottom
  // edges, so (1, 1) is the last pixel filled and (2, 2) stays clear.
  EXPECT_EQ(B.Pixel(1, 1) & 0x00FFFFFFu, 0x00FF0000u);
  EXPECT_EQ(B.Pixel(2, 2) & 0x00FFFFFFu, 0u);
  // A new surface brings a new device context, so the canvas tied to the old one goes first.
  // Pointers got from Canvas, such as C, must not be used after a size change.
  B.SetSize(8, 8);
  EXPECT_FALSE(B.CanvasAllocated());
  vcl::TCanvas* C2 = B.Canvas();
  EXPECT_EQ(C2->Handle(), B.Handle());
  B.DeleteCanvas();
  EXPECT_FALSE(B.CanvasAllocated());
  // A backend without canvases.
  TBitmap32 M(TMemoryBackend::ClassRef());
  EXPECT_FALSE(M.CanvasAllocated());
  // Does nothing here, whereas asking for the canvas or the font raises.
  M.DeleteCanvas();
  EXPECT_THROW(M.Canvas(), vcl::EIntfCastError);
  EXPECT_THROW(M.Font(), vcl::EIntfCastError);
}

TEST(GDIBackendFont, SelectionIsForgottenWhenTheFontChanges) {
  TBitmap32 B(2, 2);
  auto* G = dynamic_cast<TGDIBackend*>(B.Backend());
  ASSERT_NE(G, nullptr);
  // The font locks together with the backend.
  EXPECT_NE(G->Font()->OwnerCriticalSection(), nullptr);
  int FontChanges = 0;
  G->SetOnFontChange([&](vcl::TObject*) { ++FontChanges; });
  // The font handle stays null until UpdateFont selects the font into the device context, even
  // after the font's properties have changed.
  EXPECT_EQ(G->FontHandle(), nullptr);
  G->Font()->SetColor(vcl::clBlue);
  EXPECT_EQ(FontChanges, 1);
  // Brings both the font and its colour into the device context.
  G->UpdateFont();
  ASSERT_NE(G->FontHandle(), nullptr);
  EXPECT_EQ(vcl::GetCurrentObject(B.Handle(), vcl::OBJ_FONT), G->FontHandle());
  EXPECT_EQ(vcl::GetTextColor(B.Handle()), vcl::ColorToRGB(vcl::clBlue));
  // A property change drops the selected handle and puts the stock font back into the device
  // context. UpdateFont has to run again before text is drawn with the new height.
  G->Font()->SetHeight(-20);
  EXPECT_EQ(FontChanges, 2);
  EXPECT_EQ(G->FontHandle(), nullptr);
  EXPECT_EQ(vcl::GetCurrentObject(B.Handle(), vcl::OBJ_FONT), StockSystemFont);
  vcl::TFont Other;
  Other.SetHeight(-30);
  G->SetFont(&Other);
  EXPECT_EQ(G->Font()->Height(), -30);
  // Copying settings carries the font to another TBitmap32.
  TBitmap32 D;
  B.CopySettingsTo(&D);
  EXPECT_EQ(D.Font()->Height(), -30);
}

// With smAny one supported interface in the list is enough, so the missing import support does not
// matter. The contents survive although discarding them was allowed, because no swap happens.
TEST(BackendSwitch, ImportListOnTheGDIBackendSwapsNothing) {
  TBitmap32 B(1, 1);
  TCustomBackend* Previous = reinterpret_cast<TCustomBackend*>(1);
  EnsureBackendSupport(&B, {IID_IDeviceContextSupport, IID_ICanvasSupport, IID_IGraphicImportSupport}, smAny, true,
                       Previous);
  EXPECT_EQ(Previous, nullptr);
  EXPECT_EQ(B.Width(), 1);
}

}  // namespace
}  // namespace pix32

namespace pix32 {
namespace {

TEST(GDIBackendPaint, CopiesTheInvalidRectanglesOrTheViewport) {
  TBitmap32 Buffer(4, 4), Box(4, 4);
  // Gives each pixel its own nonzero value, so a zero in Box means "not painted" and a wrong
  // position shows up as a wrong value.
  for (int I = 0; I < 16; ++I) Buffer.Bits()[I] = 0xFF000000u + TColor32(I + 1);
  auto Paint = Supports<IPaintSupport>(Buffer.Backend());
  ASSERT_TRUE(Paint);
  Paint->ImageNeeded();
  Paint->CheckPixmap();
  Box.Clear(0);
  // Rectangles exclude their right and bottom edges: the first covers just pixel (0, 0), the
  // second pixels 2 and 3 of row 3.
  Paint->DoPaint(&Buffer, {TRect{0, 0, 1, 1}, TRect{2, 3, 4, 4}}, Box.Canvas(), Box.BoundsRect());
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 4; ++X) {
      const bool Painted = (X == 0 && Y == 0) || (Y == 3 && X >= 2);
      EXPECT_EQ(Box.Pixel(X, Y), Painted ? Buffer.Pixel(X, Y) : 0u) << X << "," << Y;
    }
  Box.Clear(0);
  // An empty list of rectangles makes DoPaint copy the viewport instead, here pixels 1 and 2 of
  // row 1.
  Paint->DoPaint(&Buffer, {}, Box.Canvas(), TRect{1, 1, 3, 2});
  EXPECT_EQ(Box.Pixel(1, 1), Buffer.Pixel(1, 1));
  EXPECT_EQ(Box.Pixel(2, 1), Buffer.Pixel(2, 1));
  EXPECT_EQ(Box.Pixel(0, 1), 0u);
  EXPECT_EQ(Box.Pixel(1, 2), 0u);
  // Text output is not offered: the drawing layer has none.
  EXPECT_FALSE(Supports(Buffer.Backend(), IID_ITextSupport));
  EXPECT_FALSE(Supports(Buffer.Backend(), IID_ITextToPathSupport));
}

}  // namespace
}  // namespace pix32

namespace pix32 {
namespace {

// Backends whose every surface allocation fails, as an exhausted address space makes it.
class TFailingMemoryBackend : public TMemoryBackend {
 protected:
  void AllocateSurface(int32_t, int32_t, bool) override { throw vcl::EOutOfMemory(vcl::msg::SOutOfMemory); }
};

class TFailingGDIBackend : public TGDIBackend {
 protected:
  void AllocateSurface(int32_t, int32_t, bool) override { throw EBackend(RCStrCannotAllocateDIBHandle); }
};

// A memory backend that fails its allocations once told to, and counts its destruction.
class TFlakyMemoryBackend : public TMemoryBackend {
 public:
  static TCustomBackendClass Class() { return BackendClassOf<TFlakyMemoryBackend>("TFlakyMemoryBackend"); }
  ~TFlakyMemoryBackend() override { ++Destroyed; }
  // Off at first, so that the bitmap gets a real surface before a test makes later allocations
  // fail.
  bool Fail = false;
  // Static because it is read after the object is gone. It keeps counting across tests, so reset
  // it before the step under test.
  static inline int Destroyed = 0;

 protected:
  void AllocateSurface(int32_t W, int32_t H, bool ClearBuffer) override {
    if (Fail) throw vcl::EOutOfMemory(vcl::msg::SOutOfMemory);
    TMemoryBackend::AllocateSurface(W, H, ClearBuffer);
  }
};

// A restore that the previous backend cannot take leaves the work on the swapped-in surface
// and frees the previous backend, whose reference nobody else holds.
TEST(BackendSwitch, RefusedRestoreKeepsTheSwappedInSurface) {
  TBitmap32 B(TFlakyMemoryBackend::Class());
  B.SetSize(3, 2);
  auto* Flaky = static_cast<TFlakyMemoryBackend*>(B.Backend());
  TCustomBackend* Previous = nullptr;
  EnsureBackendSupport(&B, {IID_IDeviceContextSupport}, smAny, false, Previous);
  ASSERT_EQ(Previous, Flaky);
  TCustomBackend* Swapped = B.Backend();
  FillPattern(B, 0x05000007u);
  // Set after the swap, so the allocation that fails is the one the restore needs.
  Flaky->Fail = true;
  TFlakyMemoryBackend::Destroyed = 0;
  // The failed restore consumes the reference all the same. Previous and Flaky dangle from here on
  // and must not be released or read.
  EXPECT_THROW(RestoreSwappedBackend(&B, Previous), vcl::EOutOfMemory);
  EXPECT_EQ(TFlakyMemoryBackend::Destroyed, 1);
  EXPECT_EQ(B.Backend(), Swapped);
  EXPECT_EQ(Swapped->RefCount(), 1);
  EXPECT_EQ(B.Width(), 3);
  EXPECT_EQ(B.Height(), 2);
  EXPECT_EQ(B.Bits(), Swapped->Bits());
  ExpectPattern(B, 0x05000007u);
}

// A bitmap whose platform backend cannot allocate, so that every swap fails.
class TFailingSwapBitmap : public TCustomBitmap32 {
 public:
  // This class is used for swaps and not for the backend the bitmap starts with, so SetSize(3, 2)
  // still succeeds.
  TCustomBackendClass GetPlatformBackendClass() const override {
    return BackendClassOf<TFailingMemoryBackend>("TFailingMemoryBackend");
  }
};

// A backend that cannot take the pixels leaves the bitmap as it was: its size still describes
// the surface it points at, and the refused backend is not linked to it.
TEST(BackendSwitch, RefusedBackendLeavesTheBitmapAsItWas) {
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TCustomBitmap32>()> Make;
    std::function<TCustomBackend*()> MakeBackend;  // nil: swap through EnsureBackendSupport
    std::string Message;
  };
  const TCase Cases[] = {
      {"memory backend refused", [] { return std::make_unique<TCustomBitmap32>(); },
       [] { return CreateObject<TFailingMemoryBackend>(); }, vcl::msg::SOutOfMemory},
      {"GDI backend refused", [] { return std::make_unique<TBitmap32>(); },
       [] { return CreateObject<TFailingGDIBackend>(); }, RCStrCannotAllocateDIBHandle},
      {"swap for an interface refused", [] { return std::make_unique<TFailingSwapBitmap>(); }, nullptr,
       vcl::msg::SOutOfMemory},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::unique_ptr<TCustomBitmap32> B = C.Make();
    B->SetSize(3, 2);
    FillPattern(*B, 0x00010203u);
    // A clip smaller than the bitmap, so that a refused exchange that reset it would be noticed.
    B->SetClipRect({1, 0, 3, 2});
    TCustomBackend* Old = B->Backend();
    PColor32Array OldBits = B->Bits();
    int Events = 0;
    B->SetOnChange([&](vcl::TObject*) { ++Events; });
    B->SetOnAreaChanged([&](vcl::TObject*, const TRect&, uint32_t) { ++Events; });
    TCustomBackend* New = C.MakeBackend ? C.MakeBackend() : nullptr;
    // Preset to a non-null value, so the null expected further down must have been written by the
    // failing EnsureBackendSupport.
    TCustomBackend* Previous = Old;
    try {
      if (New != nullptr)
        B->SetBackend(New);
      else
        EnsureBackendSupport(B.get(), {IID_IDeviceContextSupport}, smAny, false, Previous);
      FAIL() << "no exception";
    } catch (const vcl::Exception& E) {
      EXPECT_EQ(E.what(), C.Message);
    }
    EXPECT_EQ(B->Backend(), Old);
    EXPECT_EQ(Old->RefCount(), 1);
    EXPECT_EQ(Old->Owner(), B.get());
    EXPECT_EQ(B->Width(), 3);
    EXPECT_EQ(B->Height(), 2);
    EXPECT_EQ(B->Bits(), OldBits);
    ExpectPattern(*B, 0x00010203u);
    EXPECT_EQ(B->ClipRect(), (TRect{1, 0, 3, 2}));
    EXPECT_EQ(Events, 0);
    if (New != nullptr) {
      EXPECT_EQ(New->Owner(), nullptr);
      EXPECT_EQ(New->RefCount(), 1);  // still the caller's
      // A refused backend must not keep canvas or font hooks that lead back to a bitmap it does
      // not belong to.
      if (auto Canvas = Supports<ICanvasSupport>(New)) {
        EXPECT_TRUE(Canvas->GetCanvasChange() == nullptr);
      }
      if (auto Font = Supports<IFontSupport>(New)) {
        EXPECT_TRUE(Font->GetOnFontChange() == nullptr);
      }
      // A refused SetBackend does not take over the reference, so the caller still has to give it
      // up.
      New->_Release();
    } else {
      EXPECT_EQ(Previous, nullptr);
    }
    // The old surface still works with the old size.
    B->SetOnChange(nullptr);
    // Both handlers capture Events, which is declared after B and therefore goes first.
    B->SetOnAreaChanged(nullptr);
    B->Clear(0x12345678u);
    EXPECT_EQ(B->Pixel(2, 1), 0x12345678u);
  }
}

}  // namespace
}  // namespace pix32
