#include "Pix32_Exchange.h"

#include <memory>
#include <vector>

#include "Pix32_Backends.h"
#include "graphics/Graphics.h"
#include "graphics/SysUtils.h"

namespace pix32 {

namespace {

// Runs Work while Bitmap's backend offers one of IIDs, swapping in the platform backend for
// the time when it offers none; the previous backend is put back on every exit.
template <class F>
void WithBackendSupport(TCustomBitmap32* Bitmap, const std::vector<TGUID>& IIDs, bool DiscardContents, F&& Work) {
  TCustomBackend* Previous = nullptr;
  EnsureBackendSupport(Bitmap, IIDs, smAny, DiscardContents, Previous);
  try {
    Work();
  } catch (...) {
    RestoreSwappedBackend(Bitmap, Previous);
    throw;
  }
  RestoreSwappedBackend(Bitmap, Previous);
}

// Lock ... Unlock of a platform canvas as a scope.
class TCanvasLock {
 public:
  explicit TCanvasLock(vcl::TCanvas* Canvas) : FCanvas(Canvas) { FCanvas->Lock(); }
  ~TCanvasLock() { FCanvas->Unlock(); }
  TCanvasLock(const TCanvasLock&) = delete;
  TCanvasLock& operator=(const TCanvasLock&) = delete;

 private:
  vcl::TCanvas* FCanvas;
};

constexpr TColor32 ColorBits = 0x00FFFFFFu;

}  // namespace

// ---------------------------------------------------------------------------------------
// Copy-in

void CopyFromGraphic(TCustomBitmap32* Target, vcl::TGraphic* Graphic) {
  if (auto* Bitmap = dynamic_cast<vcl::TBitmap*>(Graphic))
    CopyFromPlatformBitmap(Target, Bitmap);
  else if (auto* Icon = dynamic_cast<vcl::TIcon*>(Graphic))
    CopyFromIcon(Target, Icon);
  else if (dynamic_cast<vcl::TMetafile*>(Graphic) != nullptr)
    RenderGraphicMasked(Target, Graphic);
  else if (dynamic_cast<vcl::TWICImage*>(Graphic) != nullptr)
    RenderGraphic(Target, Graphic, 0x00000000u, false);
  else
    RenderGraphic(Target, Graphic, 0xFFFFFFFFu, true);
}

void RenderGraphic(TCustomBitmap32* Target, vcl::TGraphic* Graphic, TColor32 FillColor, bool ResetAlphaAfterwards) {
  if (Graphic == nullptr) return;
  const std::vector<TGUID> Needed = {IID_IDeviceContextSupport, IID_ICanvasSupport, IID_IGraphicImportSupport};
  WithBackendSupport(Target, Needed, true, [&] {
    Target->SetSize(Graphic->Width(), Graphic->Height());
    if (Target->Empty()) return;
    Target->Clear(FillColor);
    const vcl::TRect Whole = vcl::Rect(0, 0, Target->Width(), Target->Height());
    TCustomBackend* Backend = Target->Backend();
    if (auto Import = Supports<IGraphicImportSupport>(Backend)) {
      Import->ImportGraphic(Graphic);
    } else if (auto Canvas = Supports<ICanvasSupport>(Backend)) {
      Canvas->GetCanvas()->StretchDraw(Whole, Graphic);
    } else if (auto DC = Supports<IDeviceContextSupport>(Backend)) {
      auto Temporary = std::make_unique<vcl::TCanvas>();
      TCanvasLock Lock(Temporary.get());
      Temporary->SetHandle(DC->GetHandle());
      Temporary->StretchDraw(Whole, Graphic);
      Temporary->SetHandle(nullptr);
    } else {
      throw vcl::Exception(RCStrInappropriateBackend);
    }
    if (ResetAlphaAfterwards) Target->ResetAlpha();
  });
}

void CopyFromPlatformBitmap(TCustomBitmap32* Target, vcl::TBitmap* Bitmap) {
  RenderGraphic(Target, Bitmap, 0x00000000u, Bitmap->PixelFormat() != vcl::pf32bit);
  if (Target->Empty()) return;
  if (Bitmap->Transparent()) {
    // The platform left the transparent colour undrawn; what still has that colour, whatever
    // its alpha, is made see-through with its colour kept.
    const TColor32 Key = ColorToColor32(Bitmap->TransparentColor()) & ColorBits;
    PColor32Array P = Target->Bits();
    const int32_t Count = Target->Width() * Target->Height();
    for (int32_t I = 0; I < Count; ++I)
      if ((P[I] & ColorBits) == Key) P[I] &= ColorBits;
  }
  if (auto Font = Supports<IFontSupport>(Target->Backend())) Font->SetFont(Bitmap->Canvas()->Font());
}

void CopyFromIcon(TCustomBitmap32* Target, vcl::TIcon* Icon) {
  RenderGraphic(Target, Icon, 0x00000000u, false);
  if (Target->Empty()) return;
  const PColor32Array P = Target->Bits();
  const int32_t Count = Target->Width() * Target->Height();
  for (int32_t I = 0; I < Count; ++I)
    if (P[I] >> 24 != 0) return;
  // An icon without alpha: its mask decides.
  RenderGraphicMasked(Target, Icon);
}

void RenderGraphicMasked(TCustomBitmap32* Target, vcl::TGraphic* Graphic) {
  // Nothing to draw leaves the target as it is; the two renderings must have one size.
  if (Graphic == nullptr) return;
  RenderGraphic(Target, Graphic, 0xFFFFFFFFu, false);
  if (Target->Empty()) {
    Target->Clear();
    return;
  }
  const TCustomBackendClass BackendClass =
      Target->Backend() != nullptr ? Target->Backend()->ClassType() : TCustomBitmap32::PlatformBackendClass();
  auto OverRed = std::make_unique<TCustomBitmap32>(BackendClass);
  RenderGraphic(OverRed.get(), Graphic, 0xFFFF0000u, false);
  // A pixel the graphic drew looks the same over both backgrounds.
  PColor32Array P = Target->Bits();
  const PColor32Array Q = OverRed->Bits();
  const int32_t Count = Target->Width() * Target->Height();
  for (int32_t I = 0; I < Count; ++I) {
    const TColor32 C = P[I] & ColorBits;
    P[I] = (Q[I] & ColorBits) == C ? C | 0xFF000000u : C;
  }
}

// ---------------------------------------------------------------------------------------
// Copy-out

void CopyToPlatformBitmap(vcl::TBitmap* Bitmap, TCustomBitmap32* Source) {
  WithBackendSupport(Source, {IID_IDeviceContextSupport}, false, [&] {
    // Dropping the old image first, the change of format converts nothing.
    Bitmap->SetSize(0, 0);
    Bitmap->SetPixelFormat(vcl::pf32bit);
    Bitmap->SetSize(Source->Width(), Source->Height());
    if (auto Font = Supports<IFontSupport>(Source->Backend())) Bitmap->Canvas()->SetFont(Font->GetFont());
    if (Source->Empty()) return;
    vcl::TCanvas* Canvas = Bitmap->Canvas();
    TCanvasLock Lock(Canvas);
    InterfaceOf<IDeviceContextSupport>(Source->Backend())
        ->DrawTo(Canvas->Handle(), Source->BoundsRect(), Source->BoundsRect());
  });
}

// ---------------------------------------------------------------------------------------
// TCustomBitmap32 - assignment from and to platform graphics

void TCustomBitmap32::AssignFromOther(vcl::TPersistent* Source) {
  if (auto* Graphic = dynamic_cast<vcl::TGraphic*>(Source))
    CopyFromGraphic(this, Graphic);
  else if (auto* Picture = dynamic_cast<vcl::TPicture*>(Source))
    CopyFromGraphic(this, Picture->Graphic());
  else
    TCustomMap::Assign(Source);  // the source's AssignTo, or the assignment error
}

void TCustomBitmap32::AssignTo(vcl::TPersistent* Dest) {
  if (auto* Picture = dynamic_cast<vcl::TPicture*>(Dest))
    CopyToPlatformBitmap(Picture->Bitmap(), this);
  else if (auto* Bitmap = dynamic_cast<vcl::TBitmap*>(Dest))
    CopyToPlatformBitmap(Bitmap, this);
  else
    TCustomMap::AssignTo(Dest);
}

}  // namespace pix32
