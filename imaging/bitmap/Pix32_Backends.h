// The optional abilities of a backend, offered as interfaces asked for by identifier; the
// backend exception; and the switch that swaps in the platform backend for a while.
#pragma once

#include "Pix32_Config.h"

#include <vector>

#include "Pix32_Bitmap.h"
#include "Pix32_Persistent.h"
#include "Pix32_Types.h"
#include "graphics/Gdi.h"
#include "graphics/SysUtils.h"

namespace vcl {
class TCanvas;
class TFont;
class TGraphic;
}  // namespace vcl

namespace PIX32_API pix32 {

// Messages of the backends.
inline constexpr const char* RCStrCannotAllocateDIBHandle = "Can't allocate the DIB handle";
inline constexpr const char* RCStrCannotCreateCompatibleDC = "Can't create compatible DC";
inline constexpr const char* RCStrCannotSelectAnObjectIntoDC = "Can't select an object into DC";

class EBackend : public vcl::Exception {
 public:
  using vcl::Exception::Exception;
  const char* ClassName() const noexcept override { return "EBackend"; }
};

// Interface identifiers --------------------------------------------------------------------

inline constexpr TGUID IID_ITextToPathSupport = {
    0x6C4037E4, 0xFF4D, 0x4EE2, {0x9C, 0x20, 0xB9, 0xDB, 0x9C, 0x64, 0xB4, 0x2D}};
inline constexpr TGUID IID_ICanvasSupport = {
    0x5ACFEEC7, 0x0123, 0x4AD8, {0x8A, 0xE6, 0x14, 0x57, 0x18, 0x43, 0x8E, 0x01}};
inline constexpr TGUID IID_IFontSupport = {
    0x67C73044, 0x1EFF, 0x4FDE, {0xAE, 0xA2, 0x56, 0xBF, 0xAD, 0xA5, 0x0A, 0x48}};
inline constexpr TGUID IID_ITextSupport = {
    0x225997CC, 0x958A, 0x423E, {0x8B, 0x60, 0x9E, 0xDE, 0x0D, 0x3B, 0x53, 0xB5}};
inline constexpr TGUID IID_IDeviceContextSupport = {
    0xDD1109DA, 0x4019, 0x4A5C, {0xA4, 0x50, 0x36, 0x31, 0xA7, 0x3C, 0xF2, 0x88}};
inline constexpr TGUID IID_IBitmapContextSupport = {
    0xDF0F9475, 0xBA13, 0x4C6B, {0x81, 0xC3, 0xD1, 0x38, 0x62, 0x4C, 0x4D, 0x08}};
inline constexpr TGUID IID_IPaintSupport = {
    0xCE64DBEE, 0xC4A9, 0x4E8E, {0xAB, 0xCA, 0x1B, 0x1F, 0xD6, 0xF4, 0x59, 0x24}};
// Asked for by the import of platform graphics; no backend of this library has it.
inline constexpr TGUID IID_IGraphicImportSupport = {
    0xB86229E8, 0x228F, 0x4FDA, {0xA4, 0x7D, 0x2E, 0x9B, 0xD9, 0xF7, 0x8D, 0x1E}};

// Interfaces -------------------------------------------------------------------------------

class IDeviceContextSupport : public IInterface {
 public:
  static constexpr const TGUID& IID = IID_IDeviceContextSupport;
  virtual vcl::HDC GetHandle() = 0;
  // Copies SrcRect of hSrc into DstRect of the surface and reports DstRect to the owner.
  virtual void Draw(const TRect& DstRect, const TRect& SrcRect, vcl::HDC hSrc) = 0;
  virtual void DrawTo(vcl::HDC hDst, int32_t DstX, int32_t DstY) = 0;
  virtual void DrawTo(vcl::HDC hDst, const TRect& DstRect, const TRect& SrcRect) = 0;

 protected:
  ~IDeviceContextSupport() = default;
};

class IBitmapContextSupport : public IInterface {
 public:
  static constexpr const TGUID& IID = IID_IBitmapContextSupport;
  virtual vcl::BITMAPINFO GetBitmapInfo() = 0;
  virtual vcl::HBITMAP GetBitmapHandle() = 0;

 protected:
  ~IBitmapContextSupport() = default;
};

class ICanvasSupport : public IInterface {
 public:
  static constexpr const TGUID& IID = IID_ICanvasSupport;
  virtual vcl::TNotifyEvent GetCanvasChange() = 0;
  virtual void SetCanvasChange(vcl::TNotifyEvent Handler) = 0;
  virtual vcl::TCanvas* GetCanvas() = 0;
  virtual void DeleteCanvas() = 0;
  virtual bool CanvasAllocated() = 0;

 protected:
  ~ICanvasSupport() = default;
};

class IFontSupport : public IInterface {
 public:
  static constexpr const TGUID& IID = IID_IFontSupport;
  virtual vcl::TNotifyEvent GetOnFontChange() = 0;
  virtual void SetOnFontChange(vcl::TNotifyEvent Handler) = 0;
  virtual vcl::TFont* GetFont() = 0;
  virtual void SetFont(vcl::TFont* Font) = 0;
  virtual void UpdateFont() = 0;

 protected:
  ~IFontSupport() = default;
};

// Serves on-screen paint boxes: copies the buffer's surface to a paint box canvas.
class IPaintSupport : public IInterface {
 public:
  static constexpr const TGUID& IID = IID_IPaintSupport;
  virtual void ImageNeeded() = 0;
  virtual void CheckPixmap() = 0;
  // Copies ABuffer's pixels to ACanvas at the same positions: each invalid rectangle in turn,
  // or the paint box's viewport rectangle when there are none.
  virtual void DoPaint(TBitmap32* ABuffer, const std::vector<TRect>& AInvalidRects, vcl::TCanvas* ACanvas,
                       const TRect& AViewport) = 0;

 protected:
  ~IPaintSupport() = default;
};

// Fills the surface from a platform graphic; the copy from platform graphics prefers it to
// drawing on a canvas or device context.
class IGraphicImportSupport : public IInterface {
 public:
  static constexpr const TGUID& IID = IID_IGraphicImportSupport;
  virtual void ImportGraphic(vcl::TGraphic* Graphic) = 0;

 protected:
  ~IGraphicImportSupport() = default;
};

// An interface reference: holds one reference and drops it when it goes.
template <class I>
class TInterfacePtr {
 public:
  TInterfacePtr() = default;
  TInterfacePtr(const TInterfacePtr&) = delete;
  TInterfacePtr& operator=(const TInterfacePtr&) = delete;
  TInterfacePtr(TInterfacePtr&& Other) noexcept : FIntf(Other.FIntf) { Other.FIntf = nullptr; }
  ~TInterfacePtr() {
    if (FIntf != nullptr) FIntf->_Release();
  }
  I* operator->() const { return FIntf; }
  I* get() const { return FIntf; }
  explicit operator bool() const { return FIntf != nullptr; }
  // Where QueryInterface stores the interface; any held one is dropped first.
  void** Receive() {
    if (FIntf != nullptr) FIntf->_Release();
    FIntf = nullptr;
    return reinterpret_cast<void**>(&FIntf);
  }

 private:
  I* FIntf = nullptr;
};

// The interface I of Obj (one reference, dropped with the result), or an empty reference.
template <class I>
TInterfacePtr<I> Supports(IInterface* Obj) {
  TInterfacePtr<I> Result;
  if (Obj != nullptr) Obj->QueryInterface(I::IID, Result.Receive());  // nil when it says no
  return Result;
}

// Whether Obj implements the interface IID (the reference taken to find out is dropped).
bool Supports(IInterface* Obj, const TGUID& IID);

// The interface I of Obj, or the platform's interface-cast error.
template <class I>
TInterfacePtr<I> InterfaceOf(IInterface* Obj) {
  TInterfacePtr<I> Result = Supports<I>(Obj);
  if (!Result) throw vcl::EIntfCastError(vcl::msg::SIntfCastError);
  return Result;
}

// Backend switch ----------------------------------------------------------------------------

enum TSupportMatchMode : uint8_t { smAll, smAny };

// Tests Bitmap's backend for IIDs (smAll: every one, smAny: one is enough). When it passes,
// PreviousBackend is nil and nothing changes. Otherwise (after SetSize(0, 0) when
// DiscardContents) the current backend is handed out in PreviousBackend with one reference
// owned by the caller, and a new backend of the bitmap's platform class takes its place,
// holding the bitmap's size and a copy of its pixels.
void EnsureBackendSupport(TCustomBitmap32* Bitmap, const std::vector<TGUID>& IIDs, TSupportMatchMode Mode,
                          bool DiscardContents, TCustomBackend*& PreviousBackend);
// Puts PreviousBackend back (nothing for nil): it takes the bitmap's size and pixels as they
// are now, and the temporary backend goes. When PreviousBackend cannot take them, the bitmap
// keeps the temporary backend, PreviousBackend's reference is dropped, and the error passes.
void RestoreSwappedBackend(TCustomBitmap32* Bitmap, TCustomBackend* PreviousBackend);

}  // namespace pix32
