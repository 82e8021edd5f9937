// The GDI backend: a bitmap's surface as a 32-bit top-down DIB section selected into a
// memory device context.
#pragma once

#include "Pix32_Config.h"

#include <memory>
#include <vector>

#include "Pix32_Backends.h"
#include "Pix32_Bitmap.h"
#include "graphics/Gdi.h"
#include "graphics/Graphics.h"

namespace PIX32_API pix32 {

// The stock system font, taken at start-up of this unit and read-only afterwards: safe to
// read from any thread.
extern vcl::HFONT StockSystemFont;

class TGDIBackend : public TCustomBackend,
                    public IDeviceContextSupport,
                    public IBitmapContextSupport,
                    public ICanvasSupport,
                    public IFontSupport,
                    public IPaintSupport {
 public:
  // Builds the DIB header once (32 bits per pixel, BI_RGB; each resize sets only the size)
  // and the font, which locks together with this backend.
  TGDIBackend();
  ~TGDIBackend() override;
  const char* ClassName() const override { return "TGDIBackend"; }
  static TCustomBackendClass ClassRef();
  TCustomBackendClass ClassType() const override { return ClassRef(); }

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  int32_t _AddRef() override { return TCustomBackend::_AddRef(); }
  int32_t _Release() override { return TCustomBackend::_Release(); }

  // No DIB section exists.
  bool Empty() const override { return FBitmapHandle == nullptr; }
  // Points an existing canvas at the current device context (which may be none), then fires
  // OnChange.
  void Changed() override;

  // IDeviceContextSupport
  vcl::HDC GetHandle() override { return FHDC; }
  void Draw(const TRect& DstRect, const TRect& SrcRect, vcl::HDC hSrc) override;
  void DrawTo(vcl::HDC hDst, int32_t DstX, int32_t DstY) override;
  void DrawTo(vcl::HDC hDst, const TRect& DstRect, const TRect& SrcRect) override;

  // IBitmapContextSupport
  vcl::BITMAPINFO GetBitmapInfo() override { return FBitmapInfo; }
  vcl::HBITMAP GetBitmapHandle() override { return FBitmapHandle; }

  // ICanvasSupport: the canvas is made on first request, on the current device context.
  vcl::TNotifyEvent GetCanvasChange() override { return FOnCanvasChange; }
  void SetCanvasChange(vcl::TNotifyEvent Handler) override { FOnCanvasChange = std::move(Handler); }
  vcl::TCanvas* GetCanvas() override;
  void DeleteCanvas() override;
  bool CanvasAllocated() override { return FCanvas != nullptr; }

  // IFontSupport
  vcl::TNotifyEvent GetOnFontChange() override { return FOnFontChange; }
  void SetOnFontChange(vcl::TNotifyEvent Handler) override { FOnFontChange = std::move(Handler); }
  vcl::TFont* GetFont() override { return FFont.get(); }
  void SetFont(vcl::TFont* Font) override;
  // Selects the font into the device context, with its colour and a transparent background.
  void UpdateFont() override;

  // IPaintSupport: the surface is always there, so nothing needs preparing.
  void ImageNeeded() override {}
  void CheckPixmap() override {}
  void DoPaint(TBitmap32* ABuffer, const std::vector<TRect>& AInvalidRects, vcl::TCanvas* ACanvas,
               const TRect& AViewport) override;

  const vcl::BITMAPINFO& BitmapInfo() const { return FBitmapInfo; }
  vcl::HBITMAP BitmapHandle() const { return FBitmapHandle; }
  vcl::HDC Handle() const { return FHDC; }
  vcl::TCanvas* Canvas() { return GetCanvas(); }
  vcl::TFont* Font() const { return FFont.get(); }
  vcl::HFONT FontHandle() const { return FFontHandle; }

 protected:
  // Raises EBackend when the DIB section, the device context or the selection fails; the
  // backend is then left without surface.
  void AllocateSurface(int32_t NewWidth, int32_t NewHeight, bool ClearBuffer) override;
  void ReleaseSurface() override;
  // Hook for surfaces in file mappings: may set FMapHandle before the DIB section is made.
  virtual void PrepareSurfaceMapping(int32_t, int32_t) {}

  // The font's OnChange: puts the stock font back into the device context and forgets the
  // selected handle, so that the next UpdateFont selects the changed font.
  void FontObjectChanged(vcl::TObject* Sender);
  void CanvasObjectChanged(vcl::TObject* Sender);
  void NotifyFontChange();
  void NotifyCanvasChange();

  vcl::BITMAPINFO FBitmapInfo;
  vcl::HBITMAP FBitmapHandle = nullptr;
  vcl::HDC FHDC = nullptr;
  std::unique_ptr<vcl::TFont> FFont;
  std::unique_ptr<vcl::TCanvas> FCanvas;
  vcl::HFONT FFontHandle = nullptr;
  vcl::HANDLE FMapHandle = nullptr;
  vcl::TNotifyEvent FOnFontChange;
  vcl::TNotifyEvent FOnCanvasChange;
};

}  // namespace pix32
