#include "Pix32_Exchange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/BmpWriter.h"
#include "support/Environment.h"
#include "Pix32_Backends.h"
#include "Pix32_Backends_Generic.h"
#include "Pix32_Backends_VCL.h"
#include "Pix32_Bitmap.h"
#include "graphics/Graphics.h"
#include "graphics/SysUtils.h"

namespace pix32 {
namespace {

using TPixels = std::vector<TColor32>;

constexpr int W = 3, H = 2;
// Premultiplied pixels: no colour byte above the alpha byte.
const TPixels Premultiplied = {0xFF102030, 0x80402010, 0x00000000, 0x01010000, 0xC0C08040, 0x7F7F7F7F};
// Colours ($RRGGBB) for the depths without alpha; the second is fuchsia, the third black.
const TPixels Colours = {0x102030, 0xFF00FF, 0x000000, 0xFFFFFF, 0x808080, 0x0A0B0C};

TPixels Opaque(const TPixels& C) {
  TPixels Result;
  for (TColor32 V : C) Result.push_back(V | 0xFF000000u);
  return Result;
}

TPixels PixelsOf(const TCustomBitmap32& B) { return TPixels(B.Bits(), B.Bits() + B.Width() * B.Height()); }

TPixels PixelsOf(const vcl::TBitmap& B) {
  TPixels Result;
  for (int Y = 0; Y < B.Height(); ++Y) {
    const auto* Row = static_cast<const TColor32*>(B.ScanLine(Y));
    Result.insert(Result.end(), Row, Row + B.Width());
  }
  return Result;
}

// A 32-bit platform bitmap holding Pixels as stored bytes; the format is recorded first, so
// nothing is premultiplied on the way in.
std::unique_ptr<vcl::TBitmap> Platform32(vcl::TAlphaFormat Format, const TPixels& Pixels, int Width = W,
                                         int Height = H) {
  auto B = std::make_unique<vcl::TBitmap>();
  B->SetAlphaFormat(Format);
  B->SetPixelFormat(vcl::pf32bit);
  B->SetSize(Width, Height);
  for (int Y = 0; Y < Height; ++Y) std::memcpy(B->ScanLine(Y), &Pixels[size_t(Y) * Width], size_t(Width) * 4);
  return B;
}

std::unique_ptr<vcl::TBitmap> Platform24(const TPixels& C) {
  auto B = std::make_unique<vcl::TBitmap>();
  B->SetPixelFormat(vcl::pf24bit);
  B->SetSize(W, H);
  for (int Y = 0; Y < H; ++Y) {
    auto* Row = static_cast<uint8_t*>(B->ScanLine(Y));
    for (int X = 0; X < W; ++X) std::memcpy(Row + 3 * X, &C[size_t(Y) * W + X], 3);
  }
  return B;
}

// An 8-bit file whose palette holds the colours and whose pixels are indices 0 to 5.
std::unique_ptr<vcl::TBitmap> Platform8(const TPixels& C) {
  pix32test::TBmpSpec Spec;
  Spec.Width = W;
  Spec.Height = H;
  Spec.BitCount = 8;
  Spec.Palette = C;
  Spec.Pixels = {0, 1, 2, 3, 4, 5};
  const std::string Path = pix32test::WriteBmp("exchange-8bit.bmp", Spec);
  auto B = std::make_unique<vcl::TBitmap>();
  B->LoadFromFile(Path);
  EXPECT_EQ(B->PixelFormat(), vcl::pf8bit);
  return B;
}

std::unique_ptr<vcl::TBitmap> Transparent24(vcl::TColor Key) {
  auto B = Platform24(Colours);
  B->SetTransparentColor(Key);
  B->SetTransparent(true);
  return B;
}

// A graphic of the in-memory kinds with the given pixels and the masked (undrawn) ones.
template <class G>
std::unique_ptr<G> Memory(const TPixels& Pixels, std::vector<int> MaskedAt = {}) {
  auto Graphic = std::make_unique<G>();
  Graphic->SetSize(W, H);
  std::copy(Pixels.begin(), Pixels.end(), Graphic->Pixels());
  for (int I : MaskedAt) Graphic->SetMasked(I % W, I / W, true);
  return Graphic;
}

// A graphic of no kind the exchange knows: its pixels are copied as they are.
class TPlainGraphic : public vcl::TMemoryGraphic {
 public:
  const char* ClassName() const override { return "TPlainGraphic"; }
  std::unique_ptr<vcl::TGraphic> NewOfSameClass() const override { return std::make_unique<TPlainGraphic>(); }
};

// Notifications seen by a bitmap's OnChange.
struct TChangeCounter {
  int Count = 0;
  void Attach(TCustomBitmap32& B) {
    B.SetOnChange([this](vcl::TObject*) { ++Count; });
  }
};

TEST(Exchange, AssignBySourceKind) {
  const pix32test::TJapaneseMessages Japanese;  // the texts compared are the Japanese ones
  const TPixels Key32 = {0xFF102030, 0xFFFF00FF, 0x80FF00FF, 0x01010000, 0xC0C08040, 0x7F7F7F7F};
  // Icon and metafile images: masked pixels 1 and 4 are never drawn.
  const TPixels Masked = {0x102030, 0x123456, 0xFFFFFF, 0x000000, 0x654321, 0x0A0B0C};
  const TPixels MaskedResult = {0xFF102030, 0x00FFFFFF, 0xFFFFFFFF, 0xFF000000, 0x00FFFFFF, 0xFF0A0B0C};
  const TPixels Preset(4, 0xDEADBEEF);  // the target's 2 x 2 pixels before the assignment
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<vcl::TPersistent>()> Make;
    int Width, Height;
    TPixels Expected;
    const char* Error;  // the message of the expected failure, or nil
  };
  const TCase Cases[] = {
      {"32-bit afDefined: the stored bytes, alpha kept", [] { return Platform32(vcl::afDefined, Premultiplied); }, W, H,
       Premultiplied, nullptr},
      {"32-bit afPremultiplied", [] { return Platform32(vcl::afPremultiplied, Premultiplied); }, W, H, Premultiplied,
       nullptr},
      {"32-bit afIgnored: copied as stored, not reset",
       [] {
         return Platform32(vcl::afIgnored, {0x40FF8000, 0, 0xFFFFFFFF, 0x00123456, 1, 0x80808080});
       },
       W,
       H,
       {0x40FF8000, 0, 0xFFFFFFFF, 0x00123456, 1, 0x80808080},
       nullptr},
      {"24-bit: alpha 255", [] { return Platform24(Colours); }, W, H, Opaque(Colours), nullptr},
      {"8-bit palette: alpha 255", [] { return Platform8(Colours); }, W, H, Opaque(Colours), nullptr},
      // The undrawn fuchsia pixel keeps the fill, which the alpha reset makes opaque black.
      {"24-bit Transparent, fuchsia key",
       [] { return Transparent24(vcl::clFuchsia); },
       W,
       H,
       {0xFF102030, 0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFF0A0B0C},
       nullptr},
      {"24-bit Transparent, black key: the fill matches the key",
       [] { return Transparent24(vcl::clBlack); },
       W,
       H,
       {0xFF102030, 0xFFFF00FF, 0x00000000, 0xFFFFFFFF, 0xFF808080, 0xFF0A0B0C},
       nullptr},
      {"32-bit Transparent: key pixels of any alpha undrawn",
       [&] {
         auto B = Platform32(vcl::afDefined, Key32);
         B->SetTransparentColor(vcl::clFuchsia);
         B->SetTransparent(true);
         return B;
       },
       W,
       H,
       {0xFF102030, 0, 0, 0x01010000, 0xC0C08040, 0x7F7F7F7F},
       nullptr},
      {"icon with alpha: straight alpha over transparent black",
       [] {
         return Memory<vcl::TIcon>({0xFF102030, 0x80FF0000, 0x00123456, 0x40808080, 0xFFFFFFFF, 0x01FFFFFF}, {4});
       },
       W,
       H,
       {0xFF102030, 0x80800000, 0x00000000, 0x40202020, 0x00000000, 0x01010101},
       nullptr},
      {"icon without alpha: the mask decides",
       [&] {
         return Memory<vcl::TIcon>(Masked, {1, 4});
       },
       W, H, MaskedResult, nullptr},
      {"metafile: over white and over red",
       [&] {
         TPixels WithAlpha;
         for (TColor32 C : Masked) WithAlpha.push_back(C | 0x55000000u);
         return Memory<vcl::TMetafile>(WithAlpha, {1, 4});
       },
       W, H, MaskedResult, nullptr},
      {"imaging-component image: premultiplied over transparent black",
       [] { return Memory<vcl::TWICImage>(Premultiplied); }, W, H, Premultiplied, nullptr},
      {"another graphic: over opaque white, alpha reset",
       [] {
         return Memory<TPlainGraphic>({0x12102030, 0, 0, 0x00FF00FF, 0, 0x7F0A0B0C}, {1, 2, 4});
       },
       W,
       H,
       {0xFF102030, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF00FF, 0xFFFFFFFF, 0xFF0A0B0C},
       nullptr},
      {"picture with a 24-bit bitmap",
       [] {
         auto P = std::make_unique<vcl::TPicture>();
         P->SetGraphic(Platform24(Colours).get());
         return P;
       },
       W, H, Opaque(Colours), nullptr},
      {"picture without a graphic: nothing changes", [] { return std::make_unique<vcl::TPicture>(); }, 2, 2, Preset,
       nullptr},
      {"empty platform bitmap: an empty bitmap", [] { return std::make_unique<vcl::TBitmap>(); }, 0, 0, {}, nullptr},
      {"nil: an empty bitmap", [] { return std::unique_ptr<vcl::TPersistent>(); }, 0, 0, {}, nullptr},
      {"unrelated class: the conversion error",
       [] { return std::make_unique<vcl::TFont>(); },
       -1,
       -1,
       {},
       "TFont を TBitmap32 に代入することはできません"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBitmap32 Target(2, 2);
    std::fill_n(Target.Bits(), 4, 0xDEADBEEF);
    TChangeCounter Changes;
    Changes.Attach(Target);
    const std::unique_ptr<vcl::TPersistent> Source = C.Make();
    if (C.Error != nullptr) {
      try {
        Target.Assign(Source.get());
        ADD_FAILURE() << "no error";
      } catch (const vcl::EConvertError& E) {
        EXPECT_STREQ(E.what(), C.Error);
      }
    } else {
      Target.Assign(Source.get());
      EXPECT_EQ(Target.Width(), C.Width);
      EXPECT_EQ(Target.Height(), C.Height);
      EXPECT_EQ(PixelsOf(Target), C.Expected);
    }
    // One notification for the whole assignment, a failed one included.
    EXPECT_EQ(Changes.Count, 1);
    EXPECT_EQ(Target.UpdateCount(), 0);
    EXPECT_NE(dynamic_cast<TGDIBackend*>(Target.Backend()), nullptr);
  }
}

TEST(Exchange, RoundTripOfPremultipliedPixelsIsByteExact) {
  std::mt19937 Rng(11);
  TPixels Pixels(64 * 37);
  for (TColor32& P : Pixels) {
    const uint32_t A = Rng() % 256;
    auto C = [&] { return Rng() % (A + 1); };
    P = A << 24 | C() << 16 | C() << 8 | C();
  }
  Pixels[0] = 0, Pixels[1] = 0xFFFFFFFF, Pixels[2] = 0x01000000;
  const auto Source = Platform32(vcl::afDefined, Pixels, 64, 37);
  TBitmap32 Bitmap;
  Bitmap.Assign(Source.get());
  ASSERT_EQ(PixelsOf(Bitmap), Pixels);

  vcl::TBitmap Fresh;
  Fresh.Assign(&Bitmap);
  EXPECT_EQ(Fresh.PixelFormat(), vcl::pf32bit);
  EXPECT_EQ(Fresh.AlphaFormat(), vcl::afIgnored);  // whatever the caller had set
  ASSERT_EQ(Fresh.Width(), 64);
  ASSERT_EQ(Fresh.Height(), 37);
  EXPECT_EQ(PixelsOf(Fresh), Pixels);
}

TEST(Exchange, CopyOutReplacesImageAndKeepsSettings) {
  const pix32test::TJapaneseMessages Japanese;  // the texts compared are the Japanese ones
  TBitmap32 Source(W, H);
  std::copy(Premultiplied.begin(), Premultiplied.end(), Source.Bits());

  // A 24-bit transparent bitmap of another size becomes a 32-bit copy with its settings kept.
  auto Dest = Platform24(Colours);
  Dest->SetSize(5, 7);
  Dest->SetAlphaFormat(vcl::afDefined);
  Dest->SetTransparentColor(vcl::clRed);
  Dest->SetTransparent(true);
  Dest->Assign(&Source);
  EXPECT_EQ(Dest->PixelFormat(), vcl::pf32bit);
  EXPECT_EQ(Dest->AlphaFormat(), vcl::afDefined);
  EXPECT_TRUE(Dest->Transparent());
  EXPECT_EQ(Dest->TransparentColor(), vcl::clRed);
  EXPECT_EQ(PixelsOf(*Dest), Premultiplied);

  // A picture holding an icon gets a 32-bit bitmap in its place.
  vcl::TPicture Picture;
  Picture.SetGraphic(Memory<vcl::TIcon>(Colours).get());
  Picture.Assign(&Source);
  auto* Bitmap = dynamic_cast<vcl::TBitmap*>(Picture.Graphic());
  ASSERT_NE(Bitmap, nullptr);
  EXPECT_EQ(Bitmap->PixelFormat(), vcl::pf32bit);
  EXPECT_EQ(PixelsOf(*Bitmap), Premultiplied);

  // An empty bitmap gives a 32-bit platform bitmap of its size and no image.
  TBitmap32 Empty;
  Empty.SetSize(5, 0);
  Dest->Assign(&Empty);
  EXPECT_EQ(Dest->PixelFormat(), vcl::pf32bit);
  EXPECT_EQ(Dest->Width(), 5);
  EXPECT_EQ(Dest->Height(), 0);
  EXPECT_FALSE(Dest->HandleAllocated());

  // Nothing but platform bitmaps and pictures takes a 32-bit bitmap.
  vcl::TFont Font;
  try {
    Font.Assign(&Source);
    ADD_FAILURE() << "no error";
  } catch (const vcl::EConvertError& E) {
    EXPECT_STREQ(E.what(), "TBitmap32 を TFont に代入することはできません");
  }
}

TEST(Exchange, FontsTravelBothWays) {
  auto Platform = Platform24(Colours);
  Platform->Canvas()->Font()->SetName("Courier New");
  Platform->Canvas()->Font()->SetHeight(-23);
  TBitmap32 Bitmap;
  Bitmap.Assign(Platform.get());
  EXPECT_EQ(Bitmap.Font()->Name(), "Courier New");
  EXPECT_EQ(Bitmap.Font()->Height(), -23);

  Bitmap.Font()->SetColor(vcl::clRed);
  vcl::TBitmap Out;
  Out.Assign(&Bitmap);
  EXPECT_EQ(Out.Canvas()->Font()->Name(), "Courier New");
  EXPECT_EQ(Out.Canvas()->Font()->Color(), vcl::clRed);
}

// A TBitmap32 whose backend was replaced by a memory one: the GDI backend is swapped in for
// each copy and the memory backend put back, holding the result.
TEST(Exchange, MemoryBackendIsSwappedAndRestored) {
  TBitmap32 Bitmap;
  TCustomBackend::CreateFor(TMemoryBackend::ClassRef(), &Bitmap);
  TCustomBackend* Memory = Bitmap.Backend();
  ASSERT_NE(dynamic_cast<TMemoryBackend*>(Memory), nullptr);

  const auto Source = Platform32(vcl::afDefined, Premultiplied);
  Bitmap.Assign(Source.get());
  EXPECT_EQ(Bitmap.Backend(), Memory);
  EXPECT_EQ(Memory->RefCount(), 1);
  EXPECT_EQ(PixelsOf(Bitmap), Premultiplied);

  // Copy-out carries the pixels over to the GDI backend and back.
  vcl::TBitmap Out;
  Out.Assign(&Bitmap);
  EXPECT_EQ(Bitmap.Backend(), Memory);
  EXPECT_EQ(Memory->RefCount(), 1);
  EXPECT_EQ(PixelsOf(Out), Premultiplied);
  EXPECT_EQ(PixelsOf(Bitmap), Premultiplied);
}

// The memory backend of a plain TCustomBitmap32 offers no way to draw on it.
TEST(Exchange, PlainBitmapHasAnInappropriateBackend) {
  TCustomBitmap32 Bitmap(2, 2);
  TChangeCounter Changes;
  Changes.Attach(Bitmap);
  const auto Source = Platform24(Colours);
  try {
    Bitmap.Assign(Source.get());
    ADD_FAILURE() << "no error";
  } catch (const vcl::Exception& E) {
    EXPECT_STREQ(E.what(), "Inappropriate Backend");
    EXPECT_STREQ(E.ClassName(), "Exception");
  }
  EXPECT_EQ(Changes.Count, 1);
  EXPECT_EQ(Bitmap.UpdateCount(), 0);
  EXPECT_NE(dynamic_cast<TMemoryBackend*>(Bitmap.Backend()), nullptr);
  EXPECT_EQ(Bitmap.Backend()->RefCount(), 1);

  // Copy-out: the blit needs a device context, which the interface cast reports missing
  // after the platform bitmap has already been made 32-bit of the bitmap's size.
  vcl::TBitmap Out;
  Out.SetPixelFormat(vcl::pf24bit);
  Bitmap.SetSize(3, 4);
  EXPECT_THROW(Out.Assign(&Bitmap), vcl::EIntfCastError);
  EXPECT_EQ(Out.PixelFormat(), vcl::pf32bit);
  EXPECT_EQ(Out.Width(), 3);
  EXPECT_EQ(Out.Height(), 4);
  EXPECT_EQ(Bitmap.Backend()->RefCount(), 1);
}

// Test backends that offer fewer or more ways to draw than the GDI backend.
class TDeviceContextOnlyBackend : public TGDIBackend {
 public:
  const char* ClassName() const override { return "TDeviceContextOnlyBackend"; }
  static TCustomBackendClass ClassRef() {
    return BackendClassOf<TDeviceContextOnlyBackend>("TDeviceContextOnlyBackend");
  }
  TCustomBackendClass ClassType() const override { return ClassRef(); }
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (IID == IID_ICanvasSupport) {
      *Obj = nullptr;
      return E_NOINTERFACE;
    }
    return TGDIBackend::QueryInterface(IID, Obj);
  }
};

class TImportingBackend : public TGDIBackend, public IGraphicImportSupport {
 public:
  const char* ClassName() const override { return "TImportingBackend"; }
  static TCustomBackendClass ClassRef() { return BackendClassOf<TImportingBackend>("TImportingBackend"); }
  TCustomBackendClass ClassType() const override { return ClassRef(); }
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (IID == IID_IGraphicImportSupport) {
      _AddRef();
      *Obj = static_cast<IGraphicImportSupport*>(this);
      return S_OK;
    }
    return TGDIBackend::QueryInterface(IID, Obj);
  }
  int32_t _AddRef() override { return TGDIBackend::_AddRef(); }
  int32_t _Release() override { return TGDIBackend::_Release(); }
  void ImportGraphic(vcl::TGraphic* Graphic) override {
    Imported = Graphic;
    for (int I = 0; I < FOwner->Width() * FOwner->Height(); ++I) FBits[I] = 0x11223344;
  }
  vcl::TGraphic* Imported = nullptr;
};

TEST(Exchange, DrawingRoutesInTheirOrder) {
  const auto Source = Platform24(Colours);
  {
    SCOPED_TRACE("graphic import first");
    TBitmap32 Bitmap;
    TCustomBackend::CreateFor(TImportingBackend::ClassRef(), &Bitmap);
    Bitmap.Assign(Source.get());
    auto* Backend = dynamic_cast<TImportingBackend*>(Bitmap.Backend());
    ASSERT_NE(Backend, nullptr);
    EXPECT_EQ(Backend->Imported, Source.get());
    EXPECT_FALSE(Backend->CanvasAllocated());
    // Not pf32bit: the alpha reset follows whatever route drew.
    EXPECT_EQ(PixelsOf(Bitmap), TPixels(W * H, 0xFF223344));
  }
  {
    SCOPED_TRACE("device context through a temporary canvas");
    TBitmap32 Bitmap;
    TCustomBackend::CreateFor(TDeviceContextOnlyBackend::ClassRef(), &Bitmap);
    Bitmap.Assign(Source.get());
    EXPECT_EQ(PixelsOf(Bitmap), Opaque(Colours));
    EXPECT_FALSE(static_cast<TGDIBackend*>(Bitmap.Backend())->CanvasAllocated());
    // The masked rendering's second bitmap gets a backend of the target's class.
    Bitmap.Assign(Memory<vcl::TMetafile>(Colours, {0}).get());
    TPixels Expected = Opaque(Colours);
    Expected[0] = 0x00FFFFFF;
    EXPECT_EQ(PixelsOf(Bitmap), Expected);
  }
}

TEST(Exchange, ClearHonoursAClipRectangleOfTheSameSize) {
  // The target keeps its size, so only its clip rectangle is cleared before drawing.
  TBitmap32 Target(W, H);
  std::fill_n(Target.Bits(), W * H, 0xDEADBEEF);
  Target.SetClipRect({1, 0, 3, 2});
  RenderGraphic(&Target, Memory<TPlainGraphic>(Colours, {0, 1, 3, 4}).get(), 0xFF0000FFu, false);
  EXPECT_EQ(PixelsOf(Target), (TPixels{0xDEADBEEF, 0xFF0000FF, 0x00000000, 0xDEADBEEF, 0xFF0000FF, 0x000A0B0C}));
}

}  // namespace
}  // namespace pix32
