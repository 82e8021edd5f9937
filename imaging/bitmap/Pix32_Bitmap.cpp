#include "Pix32_Bitmap.h"

#include <algorithm>
#include <cstring>

#include "Pix32_Backends.h"
#include "Pix32_Backends_Generic.h"
#include "Pix32_Backends_VCL.h"
#include "Pix32_Resamplers.h"
#include "Pix32_Startup.h"
#include "graphics/SysUtils.h"

namespace pix32 {

vcl::TBitmap* ScratchBitmap = nullptr;

// ---------------------------------------------------------------------------------------
// TCustomBackend

// A backend (and with it every bitmap) clears and copies its surface through the bound
// primitives, so making one starts the library if nothing has.
TCustomBackend::TCustomBackend() {
  Pix32_EnsureStarted();
  SwitchOnRefCounting();
  _AddRef();
}

// Each backend class releases its own surface in its destructor: by the time this one runs,
// the overrides of ReleaseSurface are gone.
TCustomBackend::~TCustomBackend() = default;

TCustomBackend* TCustomBackend::CreateFor(const TCustomBackendClass& Class, TCustomBitmap32* Owner) {
  TCustomBackend* Backend = Class.Create();
  Backend->FOwner = Owner;
  if (Owner != nullptr) Owner->SetBackend(Backend);
  return Backend;
}

TCustomBackendClass TCustomBackend::ClassType() const { return BackendClassOf<TCustomBackend>("TCustomBackend"); }

void TCustomBackend::Assign(vcl::TPersistent* Source) {
  auto* Src = dynamic_cast<TCustomBackend*>(Source);
  if (Src == nullptr) {
    TThreadPersistent::Assign(Source);
    return;
  }
  if (FOwner == nullptr) return;
  const int32_t W = Src->FOwner != nullptr ? Src->FOwner->Width() : 0;
  const int32_t H = Src->FOwner != nullptr ? Src->FOwner->Height() : 0;
  ChangeSize(FOwner->FWidth, FOwner->FHeight, W, H, false);
  if (!Src->Empty() && Src->FBits != nullptr && FBits != nullptr) Copy32(Src->FBits, FBits, W * H);
}

void TCustomBackend::ChangeSize(int32_t& Width, int32_t& Height, int32_t NewWidth, int32_t NewHeight,
                                bool ClearBuffer) {
  // Changed runs also when the allocation raises, so that the owner sees the empty state.
  // When Changed itself raises then, its exception takes the place of the first one.
  try {
    NotifyChanging();
    ReleaseSurface();
    Width = 0;
    Height = 0;
    if (NewWidth > 0 && NewHeight > 0) AllocateSurface(NewWidth, NewHeight, ClearBuffer);
    Width = NewWidth;
    Height = NewHeight;
  } catch (...) {
    Changed();
    throw;
  }
  Changed();
}

void TCustomBackend::Clear() {
  int32_t W = 0, H = 0;
  if (FOwner != nullptr)
    ChangeSize(FOwner->FWidth, FOwner->FHeight, 0, 0, false);
  else
    ChangeSize(W, H, 0, 0, false);
}

void TCustomBackend::NotifyChanging() {
  if (FOnChanging) FOnChanging(this);
}

void TCustomBackend::AllocateSurface(int32_t, int32_t, bool) {}

// ---------------------------------------------------------------------------------------
// TCustomBitmap32 - construction and destruction

TCustomBitmap32::TCustomBitmap32(const TCustomBackendClass& Backend) { InitializeBitmap(Backend); }

TCustomBitmap32::TCustomBitmap32() : TCustomBitmap32(PlatformBackendClass()) {}

TCustomBitmap32::TCustomBitmap32(int32_t Width, int32_t Height) : TCustomBitmap32() { SetSize(Width, Height); }

void TCustomBitmap32::InitializeBitmap(const TCustomBackendClass& Backend) {
  Pix32_EnsureStarted();
  CreateBackendOfClass(Backend);
  FBlendProc = *ToPixelByMode[cmBlend];
  // The range-less wrap functions, replacing those the clip reset of the backend set.
  FWrapProcHorz = SelectWrapProc(FWrapMode);
  FWrapProcVert = SelectWrapProc(FWrapMode);
  // The nearest resampler installs itself as this bitmap's resampler.
  new TNearestResampler(this);
}

TCustomBitmap32::~TCustomBitmap32() { Destroy(); }

void TCustomBitmap32::Destroy() {
  if (FDestroyed) return;
  FDestroyed = true;
  // No OnChange, and outside measuring mode no OnAreaChanged, while the bitmap goes.
  ++FUpdateCount;
  Lock();
  try {
    SetSize(0, 0);
    FResampler.reset();
    DetachBackend();
  } catch (...) {
    // A destructor cannot pass the failure on; what is left is released, still under the lock.
    FResampler.reset();
    if (FBackend != nullptr) DetachBackend();
  }
  Unlock();
}

TCustomBackendClass TCustomBitmap32::PlatformBackendClass() { return TMemoryBackend::ClassRef(); }

TCustomBackend* TCustomBitmap32::CreateBackendOfClass(const TCustomBackendClass& BackendClass) {
  return TCustomBackend::CreateFor(BackendClass, this);
}

// ---------------------------------------------------------------------------------------
// TCustomBitmap32 - assignment

void TCustomBitmap32::Assign(vcl::TPersistent* Source) {
  // One change notification follows every assignment, also a failed one; when its handler
  // raises after a failure, that exception takes the place of the first one.
  BeginUpdate();
  try {
    if (Source == nullptr)
      SetSize(0, 0);
    else if (auto* Src = dynamic_cast<TCustomBitmap32*>(Source)) {
      Src->CopyPixelsTo(this);
      Src->CopySettingsTo(this);
    } else
      AssignFromOther(Source);
  } catch (...) {
    EndUpdate();
    Changed();
    throw;
  }
  EndUpdate();
  Changed();
}

// AssignFromOther and AssignTo, the exchange with platform graphics, are in Pix32_Exchange.cpp.

void TCustomBitmap32::CopyPixelsTo(TCustomBitmap32* Dst) const {
  Dst->SetSize(FWidth, FHeight);
  if (Dst != this && !Empty() && !Dst->Empty()) Copy32(FBits, Dst->FBits, FWidth * FHeight);
}

void TCustomBitmap32::CopySettingsTo(TCustomBitmap32* Dst) const {
  Dst->SetDrawMode(FDrawMode);
  Dst->SetCombineMode(FCombineMode);
  Dst->SetWrapMode(FWrapMode);
  Dst->SetMasterAlpha(FMasterAlpha);
  Dst->SetOuterColor(FOuterColor);
  Dst->SetAlphaConvention(FAlphaConvention);
  Dst->SetResamplerClassName(ResamplerClassName());
  if (Dst->Resampler() != nullptr && Resampler() != nullptr) Dst->Resampler()->Assign(Resampler());
}

// ---------------------------------------------------------------------------------------
// TCustomBitmap32 - size and backend

void TCustomBitmap32::ChangeSize(int32_t& Width, int32_t& Height, int32_t NewWidth, int32_t NewHeight) {
  FBackend->ChangeSize(Width, Height, NewWidth, NewHeight, true);
}

bool TCustomBitmap32::Empty() const { return FBackend->Empty() || FWidth == 0 || FHeight == 0; }

void TCustomBitmap32::HandleBackendChanged(vcl::TObject*) {
  FBits = FBackend->Bits();
  ResetClipRect();
}

void TCustomBitmap32::HandleBackendChanging(vcl::TObject*) {}

void TCustomBitmap32::ReplaceBackend(TCustomBackend* Value) {
  if (Value == nullptr || Value == FBackend) return;
  BeginUpdate();
  TCustomBackend* const Old = FBackend;
  const int32_t OldWidth = FWidth, OldHeight = FHeight;
  try {
    Value->FOwner = this;
    if (FBackend != nullptr) {
      // The new backend takes the current size and a copy of the pixels; its events are
      // not hooked yet, so its own notifications reach nobody.
      Value->Assign(FBackend);
      DetachBackend();
    }
    FBackend = Value;
    FBackend->SetOnChange([this](vcl::TObject* Sender) { HandleBackendChanged(Sender); });
    FBackend->SetOnChanging([this](vcl::TObject* Sender) { HandleBackendChanging(Sender); });
  } catch (...) {
    // The new backend could not take the pixels. Its resize has written 0 x 0 into this
    // bitmap while Bits still is the old backend's surface: the old backend stays, with
    // the size that describes its surface, and the new one is no longer linked to us.
    if (Old != nullptr && FBackend == Old) {
      FWidth = OldWidth;
      FHeight = OldHeight;
      Value->FOwner = nullptr;
    }
    EndUpdate();
    throw;
  }
  EndUpdate();
  FBackend->Changed();
  Changed();
}

void TCustomBitmap32::DetachBackend() {
  TCustomBackend* Old = FBackend;
  if (Old == nullptr) return;
  Old->FOwner = nullptr;
  Old->SetOnChange(nullptr);
  Old->SetOnChanging(nullptr);
  FBackend = nullptr;
  Old->_Release();
}

TCustomBackend* TCustomBitmap32::ReleaseBackend() {
  FBackend->_AddRef();
  return FBackend;
}

// ---------------------------------------------------------------------------------------
// TCustomBitmap32 - clearing

void TCustomBitmap32::Clear(TColor32 FillColor) {
  if (Empty()) return;
  if (!FMeasuringMode) {
    if (FClipping) {
      const int32_t Count = FClipRect.Right - FClipRect.Left;
      for (int32_t Y = FClipRect.Top; Y < FClipRect.Bottom; ++Y) Fill32(PixelPtr(FClipRect.Left, Y), Count, FillColor);
      // The clipped fill reports its area one pixel wider and higher than it filled.
      Changed({FClipRect.Left, FClipRect.Top, FClipRect.Right + 1, FClipRect.Bottom + 1}, AREAINFO_RECT);
    } else {
      Fill32(FBits, FWidth * FHeight, FillColor);
    }
  }
  Changed();
}

void TCustomBitmap32::ResetAlpha(uint8_t AlphaValue) {
  if (!FMeasuringMode && FBits != nullptr) {
    // The alpha byte is the fourth byte of each pixel in memory.
    uint8_t* P = reinterpret_cast<uint8_t*>(FBits) + 3;
    for (int32_t Count = FWidth * FHeight; Count > 0; --Count, P += 4) *P = AlphaValue;
  }
  Changed();
}

// ---------------------------------------------------------------------------------------
// TCustomBitmap32 - pixel reads

namespace {

// Bilinear mix of four pixels, per channel, with 8-bit weights FX, FY (0..255 of 256):
// (C00 (256-FX)(256-FY) + C10 FX (256-FY) + C01 (256-FX) FY + C11 FX FY + 2^15) / 2^16.
TColor32 Bilinear(TColor32 C00, TColor32 C10, TColor32 C01, TColor32 C11, uint32_t FX, uint32_t FY) noexcept {
  const uint32_t W00 = (256 - FX) * (256 - FY), W10 = FX * (256 - FY);
  const uint32_t W01 = (256 - FX) * FY, W11 = FX * FY;
  TColor32 Result = 0;
  for (int Shift = 0; Shift < 32; Shift += 8) {
    const uint32_t V = ((C00 >> Shift) & 0xFF) * W00 + ((C10 >> Shift) & 0xFF) * W10 + ((C01 >> Shift) & 0xFF) * W01 +
                       ((C11 >> Shift) & 0xFF) * W11;
    Result |= ((V + 0x8000) >> 16) << Shift;
  }
  return Result;
}

}  // namespace

TColor32 TCustomBitmap32::PixelS(int32_t X, int32_t Y) const {
  if (X < FClipRect.Left || X >= FClipRect.Right || Y < FClipRect.Top || Y >= FClipRect.Bottom) return FOuterColor;
  return Pixel(X, Y);
}

void TCustomBitmap32::SetPixelS(int32_t X, int32_t Y, TColor32 Value) {
  if (X >= FClipRect.Left && X < FClipRect.Right && Y >= FClipRect.Top && Y < FClipRect.Bottom) SetPixel(X, Y, Value);
}

TColor32 TCustomBitmap32::PixelW(int32_t X, int32_t Y) const {
  if (RectIsEmpty(FClipRect)) return FOuterColor;
  return Pixel(FWrapProcHorz(X, FClipRect.Left, FClipRect.Right - 1),
               FWrapProcVert(Y, FClipRect.Top, FClipRect.Bottom - 1));
}

TColor32 TCustomBitmap32::PixelT(int32_t X256, int32_t Y256) const {
  const int32_t X = X256 >> 8, Y = Y256 >> 8;
  const uint32_t FX = X256 & 0xFF, FY = Y256 & 0xFF;
  const PColor32 P = PixelPtr(X, Y);
  // A zero weight does not read its column or row, so a read at the last pixel is valid.
  const TColor32 C10 = FX != 0 ? P[1] : P[0];
  const TColor32 C01 = FY != 0 ? P[FWidth] : P[0];
  const TColor32 C11 = FX != 0 && FY != 0 ? P[FWidth + 1] : (FX != 0 ? C10 : C01);
  return Bilinear(P[0], C10, C01, C11, FX, FY);
}

TColor32 TCustomBitmap32::PixelX(TFixed X, TFixed Y) const { return PixelT(X >> 8, Y >> 8); }

TColor32 TCustomBitmap32::PixelXS(TFixed X, TFixed Y) const {
  const int32_t X256 = X >> 8, Y256 = Y >> 8;
  const int32_t I = X256 >> 8, J = Y256 >> 8;
  const uint32_t FX = X256 & 0xFF, FY = Y256 & 0xFF;
  // Wholly inside: the four pixels (or those with a weight) lie in the clip rectangle.
  if (I >= FClipRect.Left && J >= FClipRect.Top && I + (FX != 0) < FClipRect.Right && J + (FY != 0) < FClipRect.Bottom)
    return PixelT(X256, Y256);
  return Bilinear(PixelS(I, J), PixelS(I + 1, J), PixelS(I, J + 1), PixelS(I + 1, J + 1), FX, FY);
}

TColor32 TCustomBitmap32::PixelXW(TFixed X, TFixed Y) const {
  if (RectIsEmpty(FClipRect)) return FOuterColor;
  const int32_t X256 = X >> 8, Y256 = Y >> 8;
  const int32_t I = X256 >> 8, J = Y256 >> 8;
  const int32_t L = FClipRect.Left, R = FClipRect.Right - 1;
  const int32_t T = FClipRect.Top, B = FClipRect.Bottom - 1;
  const int32_t X0 = FWrapProcHorz(I, L, R), X1 = FWrapProcHorz(I + 1, L, R);
  const int32_t Y0 = FWrapProcVert(J, T, B), Y1 = FWrapProcVert(J + 1, T, B);
  return Bilinear(Pixel(X0, Y0), Pixel(X1, Y0), Pixel(X0, Y1), Pixel(X1, Y1), X256 & 0xFF, Y256 & 0xFF);
}

// ---------------------------------------------------------------------------------------
// TCustomBitmap32 - clip rectangle and settings

void TCustomBitmap32::SetClipRect(const TRect& Value) {
  RectIntersect(FClipRect, Value, BoundsRect());
  // Shifts in 32 bits: past 32767 (16.16) or 8388607 (24.8) the coordinates wrap.
  auto Shl = [](int32_t V, int Bits) { return int32_t(uint32_t(V) << Bits); };
  FFixedClipRect = {Shl(FClipRect.Left, 16), Shl(FClipRect.Top, 16), Shl(FClipRect.Right, 16),
                    Shl(FClipRect.Bottom, 16)};
  F256ClipRect = {Shl(FClipRect.Left, 8), Shl(FClipRect.Top, 8), Shl(FClipRect.Right, 8), Shl(FClipRect.Bottom, 8)};
  FClipping = !RectEquals(FClipRect, BoundsRect());
  SelectWrapProcsForClip();
}

void TCustomBitmap32::SelectWrapProcsForClip() {
  FWrapProcHorz = SelectWrapProcForRange(FWrapMode, FClipRect.Left, FClipRect.Right - 1);
  FWrapProcVert = SelectWrapProcForRange(FWrapMode, FClipRect.Top, FClipRect.Bottom - 1);
}

void TCustomBitmap32::SetDrawMode(TDrawMode Value) {
  if (Value == FDrawMode) return;
  FDrawMode = Value;
  Changed();
}

void TCustomBitmap32::SetCombineMode(TCombineMode Value) {
  if (Value == FCombineMode) return;
  FCombineMode = Value;
  FBlendProc = *ToPixelByMode[FCombineMode];
  Changed();
}

void TCustomBitmap32::SetWrapMode(TWrapMode Value) {
  if (Value == FWrapMode) return;
  FWrapMode = Value;
  SelectWrapProcsForClip();
  Changed();
}

// The blends index their 256-entry weight tables with the master alpha, so a larger value is
// held at 255.
void TCustomBitmap32::SetMasterAlpha(uint32_t Value) {
  Value = std::min<uint32_t>(Value, 255);
  if (Value == FMasterAlpha) return;
  FMasterAlpha = Value;
  Changed();
}

void TCustomBitmap32::SetAlphaConvention(TAlphaConvention Value) {
  if (Value == FAlphaConvention) return;
  FAlphaConvention = Value;
  Changed();
}

// ---------------------------------------------------------------------------------------
// TCustomBitmap32 - resampler

void TCustomBitmap32::SetResampler(TCustomResampler* Value) {
  if (Value == nullptr || Value == FResampler.get()) return;
  FResampler.reset(Value);
  Changed();
}

std::string TCustomBitmap32::ResamplerClassName() const { return FResampler != nullptr ? FResampler->ClassName() : ""; }

void TCustomBitmap32::SetResamplerClassName(const std::string& Value) {
  if (Value.empty() || Value == ResamplerClassName() || ResamplerClassList() == nullptr) return;
  if (const TCustomResamplerClass* Class = ResamplerClassList()->Find(Value)) Class->Create(this);
}

// ---------------------------------------------------------------------------------------
// TCustomBitmap32 - notification

void TCustomBitmap32::Changed() { Changed(BoundsRect(), AREAINFO_RECT); }

void TCustomBitmap32::Changed(const TRect& Area, uint32_t Info) {
  if ((FUpdateCount == 0 || FMeasuringMode) && FOnAreaChanged) FOnAreaChanged(this, Area, Info);
  if (!FMeasuringMode) TNotifiablePersistent::Changed();
}

void TCustomBitmap32::BeginMeasuring(const TAreaChangedEvent& Callback) {
  FMeasuringMode = true;
  FOldOnAreaChanged = FOnAreaChanged;
  FOnAreaChanged = Callback;
}

void TCustomBitmap32::EndMeasuring() {
  FMeasuringMode = false;
  FOnAreaChanged = FOldOnAreaChanged;
}

// ---------------------------------------------------------------------------------------
// TBitmap32

TBitmap32::TBitmap32() : TBitmap32(PlatformBackendClass()) {}

// The base constructor installed the backend with its own form of ReplaceBackend; the
// events only a TBitmap32 listens to are hooked here.
TBitmap32::TBitmap32(const TCustomBackendClass& Backend) : TCustomBitmap32(Backend) { HookBackendEvents(FBackend); }

TBitmap32::TBitmap32(int32_t Width, int32_t Height) : TBitmap32() { SetSize(Width, Height); }

// Destroyed while still a TBitmap32, so that OnHandleChanged fires for the released surface.
TBitmap32::~TBitmap32() { Destroy(); }

TCustomBackendClass TBitmap32::PlatformBackendClass() { return TGDIBackend::ClassRef(); }

void TBitmap32::HandleBackendChanged(vcl::TObject* Sender) {
  TCustomBitmap32::HandleBackendChanged(Sender);
  NotifyHandleChanged();
}

void TBitmap32::HandleBackendChanging(vcl::TObject* Sender) {
  TCustomBitmap32::HandleBackendChanging(Sender);
  BackendFontChanged(this);
  DeleteCanvas();
}

void TBitmap32::HookBackendEvents(TCustomBackend* Value) {
  if (auto Font = Supports<IFontSupport>(Value))
    Font->SetOnFontChange([this](vcl::TObject* Sender) { BackendFontChanged(Sender); });
  if (auto Canvas = Supports<ICanvasSupport>(Value))
    Canvas->SetCanvasChange([this](vcl::TObject* Sender) { BackendCanvasChanged(Sender); });
}

void TBitmap32::ReplaceBackend(TCustomBackend* Value) {
  if (Value == nullptr || Value == FBackend) return;
  HookBackendEvents(Value);
  try {
    TCustomBitmap32::ReplaceBackend(Value);
  } catch (...) {
    // A backend that was not installed keeps no handler of this bitmap.
    if (FBackend != Value) UnhookBackendEvents(Value);
    throw;
  }
}

void TBitmap32::UnhookBackendEvents(TCustomBackend* Value) {
  if (auto Font = Supports<IFontSupport>(Value)) Font->SetOnFontChange(nullptr);
  if (auto Canvas = Supports<ICanvasSupport>(Value)) Canvas->SetCanvasChange(nullptr);
}

void TBitmap32::DetachBackend() {
  UnhookBackendEvents(FBackend);
  TCustomBitmap32::DetachBackend();
}

void TBitmap32::CopySettingsTo(TCustomBitmap32* Dst) const {
  TCustomBitmap32::CopySettingsTo(Dst);
  if (auto* D = dynamic_cast<TBitmap32*>(Dst)) {
    auto SrcFont = Supports<IFontSupport>(FBackend);
    auto DstFont = Supports<IFontSupport>(D->FBackend);
    if (SrcFont && DstFont) DstFont->SetFont(SrcFont->GetFont());
  }
}

vcl::TCanvas* TBitmap32::Canvas() const { return InterfaceOf<ICanvasSupport>(FBackend)->GetCanvas(); }

bool TBitmap32::CanvasAllocated() const {
  auto Canvas = Supports<ICanvasSupport>(FBackend);
  return Canvas && Canvas->CanvasAllocated();
}

void TBitmap32::DeleteCanvas() {
  if (auto Canvas = Supports<ICanvasSupport>(FBackend)) Canvas->DeleteCanvas();
}

vcl::TFont* TBitmap32::Font() const { return InterfaceOf<IFontSupport>(FBackend)->GetFont(); }

void TBitmap32::SetFont(vcl::TFont* Value) { InterfaceOf<IFontSupport>(FBackend)->SetFont(Value); }

void TBitmap32::NotifyHandleChanged() {
  if (FOnHandleChanged) FOnHandleChanged(this);
}

void TBitmap32::Draw(const TRect& DstRect, const TRect& SrcRect, vcl::HDC hSrc) {
  InterfaceOf<IDeviceContextSupport>(FBackend)->Draw(DstRect, SrcRect, hSrc);
}

void TBitmap32::DrawTo(vcl::HDC hDst, int32_t DstX, int32_t DstY) {
  if (!Empty()) InterfaceOf<IDeviceContextSupport>(FBackend)->DrawTo(hDst, DstX, DstY);
}

void TBitmap32::DrawTo(vcl::HDC hDst, const TRect& DstRect, const TRect& SrcRect) {
  if (!Empty()) InterfaceOf<IDeviceContextSupport>(FBackend)->DrawTo(hDst, DstRect, SrcRect);
}

vcl::HDC TBitmap32::Handle() const { return InterfaceOf<IDeviceContextSupport>(FBackend)->GetHandle(); }

vcl::HBITMAP TBitmap32::BitmapHandle() const { return InterfaceOf<IBitmapContextSupport>(FBackend)->GetBitmapHandle(); }

vcl::BITMAPINFO TBitmap32::BitmapInfo() const { return InterfaceOf<IBitmapContextSupport>(FBackend)->GetBitmapInfo(); }

}  // namespace pix32
