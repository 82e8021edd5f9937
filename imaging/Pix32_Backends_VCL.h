// The GDI backend: a bitmap's surface as a 32-bit top-down DIB section selected into a
// memory device context.
#pragma once

#include "Pix32_Backends.h"
#include "Pix32_Bitmap.h"
#include "graphics/Gdi.h"

namespace pix32 {

// The stock system font, taken at start-up of this unit.
extern vcl::HFONT StockSystemFont;

class TGDIBackend : public TCustomBackend,
                    public IDeviceContextSupport,
                    public IBitmapContextSupport {
 public:
  // Builds the DIB header once: 32 bits per pixel, BI_RGB; each resize sets only the size.
  TGDIBackend();
  ~TGDIBackend() override;
  const char* ClassName() const override { return "TGDIBackend"; }
  static TCustomBackendClass ClassRef();

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  int32_t _AddRef() override { return TCustomBackend::_AddRef(); }
  int32_t _Release() override { return TCustomBackend::_Release(); }

  // No DIB section exists.
  bool Empty() const override { return FBitmapHandle == nullptr; }

  // IDeviceContextSupport
  vcl::HDC GetHandle() override { return FHDC; }
  void Draw(const TRect& DstRect, const TRect& SrcRect, vcl::HDC hSrc) override;
  void DrawTo(vcl::HDC hDst, int32_t DstX, int32_t DstY) override;
  void DrawTo(vcl::HDC hDst, const TRect& DstRect, const TRect& SrcRect) override;

  // IBitmapContextSupport
  vcl::BITMAPINFO GetBitmapInfo() override { return FBitmapInfo; }
  vcl::HBITMAP GetBitmapHandle() override { return FBitmapHandle; }

  const vcl::BITMAPINFO& BitmapInfo() const { return FBitmapInfo; }
  vcl::HBITMAP BitmapHandle() const { return FBitmapHandle; }
  vcl::HDC Handle() const { return FHDC; }

 protected:
  // Raises EBackend when the DIB section, the device context or the selection fails; the
  // backend is then left without surface.
  void AllocateSurface(int32_t NewWidth, int32_t NewHeight, bool ClearBuffer) override;
  void ReleaseSurface() override;
  // Hook for surfaces in file mappings: may set FMapHandle before the DIB section is made.
  virtual void PrepareSurfaceMapping(int32_t, int32_t) {}

  vcl::BITMAPINFO FBitmapInfo;
  vcl::HBITMAP FBitmapHandle = nullptr;
  vcl::HDC FHDC = nullptr;
  vcl::HANDLE FMapHandle = nullptr;
};

void Pix32_Backends_VCL_Initialization();

}  // namespace pix32
