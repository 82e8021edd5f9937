// The 32-bit bitmap object and the base class of its surface backends.
//
// A bitmap keeps Width x Height TColor32 pixels on a backend, with a clip rectangle, the
// settings that decide how it is drawn onto another bitmap, an owned resampler and change
// notification. The backend owns the pixel memory; the bitmap holds one reference to it.
#pragma once

#include "Pix32_Config.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Pix32_Blend.h"
#include "Pix32_LowLevel.h"
#include "Pix32_Persistent.h"
#include "Pix32_Types.h"
#include "graphics/Gdi.h"

namespace vcl {
class TBitmap;
class TCanvas;
class TFont;
}  // namespace vcl

namespace PIX32_API pix32 {

class TCustomBitmap32;
class TCustomBackend;
class TCustomResampler;

// Custom combine callback of dmCustom: F over B with master alpha M.
using TPixelCombineEvent = std::function<void(TColor32 F, TColor32& B, uint32_t M)>;
// Area notification: the area that changed and what kind of change it was.
using TAreaChangedEvent = std::function<void(vcl::TObject* Sender, const TRect& Area, uint32_t Info)>;

// An 8 x 8 platform bitmap made at start-up of module Pix32, for measuring text where a
// surface has no device context; nil outside start-up and shut-down. One object and no lock:
// one thread at a time.
extern vcl::TBitmap* ScratchBitmap;

// Info of an area change that covers a rectangle; every area this library reports is one.
inline constexpr uint32_t AREAINFO_RECT = 0x80000000u;

// A class reference of a backend: its name and its constructor without arguments.
struct TCustomBackendClass {
  const char* Name = nullptr;
  TCustomBackend* (*Create)() = nullptr;
  constexpr bool operator==(const TCustomBackendClass& Other) const { return Create == Other.Create; }
};

// ---------------------------------------------------------------------------------------
// TCustomBackend

// The surface of a bitmap: the pixel memory and whatever platform resources come with it.
// The size lives in the owning bitmap; ChangeSize writes it there. Backends are reference
// counted: a new one holds the one reference that belongs to the bitmap it was built for.
class TCustomBackend : public TThreadPersistent {
 public:
  TCustomBackend();
  ~TCustomBackend() override;
  const char* ClassName() const override { return "TCustomBackend"; }

  // Builds a backend of Class for Owner (may be nil) and installs it there: the owner's
  // Backend := the new backend.
  static TCustomBackend* CreateFor(const TCustomBackendClass& Class, TCustomBitmap32* Owner);

  // Copies size and pixels from another backend into this one (of the same owner).
  void Assign(vcl::TPersistent* Source) override;

  // Releases the surface and, when both sizes are above 0, allocates a new one; Width and
  // Height (the owner's fields) are 0 while nothing is allocated. Changed runs in all cases.
  virtual void ChangeSize(int32_t& Width, int32_t& Height, int32_t NewWidth, int32_t NewHeight, bool ClearBuffer);
  // Releases the surface: ChangeSize to 0 x 0.
  virtual void Clear();
  virtual bool Empty() const { return false; }
  // The class reference of this backend's own class.
  virtual TCustomBackendClass ClassType() const;

  PColor32Array Bits() const { return FBits; }
  TCustomBitmap32* Owner() const { return FOwner; }

  const vcl::TNotifyEvent& OnChanging() const { return FOnChanging; }
  void SetOnChanging(vcl::TNotifyEvent Value) { FOnChanging = std::move(Value); }

 protected:
  virtual void NotifyChanging();
  virtual void AllocateSurface(int32_t NewWidth, int32_t NewHeight, bool ClearBuffer);
  virtual void ReleaseSurface() {}

  PColor32Array FBits = nullptr;
  TCustomBitmap32* FOwner = nullptr;
  vcl::TNotifyEvent FOnChanging;

  friend class TCustomBitmap32;
};

// The class reference of backend class T under Name; its constructor goes through
// CreateObject. One instantiation per class, so equal classes compare equal.
template <class T>
TCustomBackend* CreateBackendOfType() {
  return CreateObject<T>();
}
template <class T>
constexpr TCustomBackendClass BackendClassOf(const char* Name) {
  return {Name, &CreateBackendOfType<T>};
}

// ---------------------------------------------------------------------------------------
// TCustomBitmap32

class TCustomBitmap32 : public TCustomMap {
 public:
  // Main constructor: the surface is a backend of the given class.
  explicit TCustomBitmap32(const TCustomBackendClass& Backend);
  // A bitmap on the platform backend of this class (a memory backend).
  TCustomBitmap32();
  TCustomBitmap32(int32_t Width, int32_t Height);
  ~TCustomBitmap32() override;
  const char* ClassName() const override { return "TCustomBitmap32"; }

  static TCustomBackendClass PlatformBackendClass();
  // The class of backend that EnsureBackendSupport swaps in for this bitmap.
  virtual TCustomBackendClass GetPlatformBackendClass() const { return PlatformBackendClass(); }

  // Copies another bitmap (size, pixels and drawing settings), or empties this one for nil.
  // Anything else is handed to AssignFromOther. Observers see one change for the whole copy.
  void Assign(vcl::TPersistent* Source) override;

  // --- size and content
  bool Empty() const override;
  void Delete() override { SetSize(0, 0); }
  TRect BoundsRect() const { return {0, 0, FWidth, FHeight}; }
  void Clear() { Clear(0xFF000000u); }
  void Clear(TColor32 FillColor);
  void ResetAlpha() { ResetAlpha(0xFF); }
  void ResetAlpha(uint8_t AlphaValue);
  void CopyPixelsTo(TCustomBitmap32* Dst) const;
  virtual void CopySettingsTo(TCustomBitmap32* Dst) const;

  // --- pixels: Pixel, PixelPtr and ScanLine do no range checking
  PColor32Array Bits() const { return FBits; }
  PColor32Array ScanLine(int32_t Y) const { return FBits + Y * FWidth; }
  PColor32 PixelPtr(int32_t X, int32_t Y) const { return FBits + X + Y * FWidth; }
  TColor32 Pixel(int32_t X, int32_t Y) const { return FBits[X + Y * FWidth]; }
  void SetPixel(int32_t X, int32_t Y, TColor32 Value) { FBits[X + Y * FWidth] = Value; }
  // Outside ClipRect: reads give OuterColor, writes are dropped.
  TColor32 PixelS(int32_t X, int32_t Y) const;
  void SetPixelS(int32_t X, int32_t Y, TColor32 Value);
  // Coordinates folded into ClipRect by the wrap mode; an empty clip gives OuterColor.
  TColor32 PixelW(int32_t X, int32_t Y) const;
  // Bilinear reads at 16.16 positions: unchecked, OuterColor outside ClipRect, wrapped.
  TColor32 PixelX(TFixed X, TFixed Y) const;
  TColor32 PixelXS(TFixed X, TFixed Y) const;
  TColor32 PixelXW(TFixed X, TFixed Y) const;
  // Bilinear read at 24.8 positions, unchecked: the four pixels around must exist.
  TColor32 PixelT(int32_t X256, int32_t Y256) const;

  // --- clip rectangle
  const TRect& ClipRect() const { return FClipRect; }
  void SetClipRect(const TRect& Value);
  void ResetClipRect() { SetClipRect(BoundsRect()); }
  bool Clipping() const { return FClipping; }
  const TFixedRect& FixedClipRect() const { return FFixedClipRect; }
  const TRect& ClipRect256() const { return F256ClipRect; }

  // --- drawing settings
  TDrawMode DrawMode() const { return FDrawMode; }
  void SetDrawMode(TDrawMode Value);
  TCombineMode CombineMode() const { return FCombineMode; }
  void SetCombineMode(TCombineMode Value);
  TWrapMode WrapMode() const { return FWrapMode; }
  void SetWrapMode(TWrapMode Value);
  uint32_t MasterAlpha() const { return FMasterAlpha; }
  void SetMasterAlpha(uint32_t Value);
  TColor32 OuterColor() const { return FOuterColor; }
  void SetOuterColor(TColor32 Value) { FOuterColor = Value; }
  // How the pixels' colours relate to their alpha (acStraight at first); the kernel resample
  // of this bitmap onto another follows it.
  TAlphaConvention AlphaConvention() const { return FAlphaConvention; }
  void SetAlphaConvention(TAlphaConvention Value);
  TColor32 PenColor() const { return FPenColor; }
  void SetPenColor(TColor32 Value) { FPenColor = Value; }
  // The into-pixel combine primitive of the combine mode, as bound when the mode was set.
  TBlendMem BlendProc() const { return FBlendProc; }
  TWrapProcEx WrapProcHorz() const { return FWrapProcHorz; }
  TWrapProcEx WrapProcVert() const { return FWrapProcVert; }

  // --- resampler: the bitmap owns it
  TCustomResampler* Resampler() const { return FResampler.get(); }
  // Adopts Value and frees the previous resampler; nil or the current one changes nothing.
  void SetResampler(TCustomResampler* Value);
  std::string ResamplerClassName() const;
  // Installs a new resampler of the registered class named exactly Value; unknown names,
  // an empty name and the current class name change nothing.
  void SetResamplerClassName(const std::string& Value);

  // --- backend
  TCustomBackend* Backend() const { return FBackend; }
  void SetBackend(TCustomBackend* Value) { ReplaceBackend(Value); }
  // Adds one reference to the backend and hands it to the caller.
  TCustomBackend* ReleaseBackend();

  // --- drawing onto another bitmap: Draw is called on the destination and hands over to
  // Src's DrawTo (nothing when Src is nil); DrawTo uses this bitmap's DrawMode,
  // OnPixelCombine and, for the stretched forms, Resampler (bodies with the transfers).
  void Draw(int32_t DstX, int32_t DstY, TCustomBitmap32* Src);
  void Draw(int32_t DstX, int32_t DstY, const TRect& SrcRect, TCustomBitmap32* Src);
  void Draw(const TRect& DstRect, const TRect& SrcRect, TCustomBitmap32* Src);
  void DrawTo(TCustomBitmap32* Dst);
  void DrawTo(TCustomBitmap32* Dst, int32_t DstX, int32_t DstY);
  void DrawTo(TCustomBitmap32* Dst, int32_t DstX, int32_t DstY, const TRect& SrcRect);
  void DrawTo(TCustomBitmap32* Dst, const TRect& DstRect);
  void DrawTo(TCustomBitmap32* Dst, const TRect& DstRect, const TRect& SrcRect);

  // --- notification
  void Changed() override;
  virtual void Changed(const TRect& Area, uint32_t Info);
  // OnChange by the update-counter rule only, no area notification.
  void PropertyChanged() { TNotifiablePersistent::Changed(); }
  void BeginMeasuring(const TAreaChangedEvent& Callback);
  void EndMeasuring();
  bool MeasuringMode() const { return FMeasuringMode; }

  const TPixelCombineEvent& OnPixelCombine() const { return FOnPixelCombine; }
  void SetOnPixelCombine(TPixelCombineEvent Value) { FOnPixelCombine = std::move(Value); }
  const TAreaChangedEvent& OnAreaChanged() const { return FOnAreaChanged; }
  void SetOnAreaChanged(TAreaChangedEvent Value) { FOnAreaChanged = std::move(Value); }

 protected:
  void ChangeSize(int32_t& Width, int32_t& Height, int32_t NewWidth, int32_t NewHeight) override;
  virtual void HandleBackendChanged(vcl::TObject* Sender);
  virtual void HandleBackendChanging(vcl::TObject* Sender);
  virtual void ReplaceBackend(TCustomBackend* Value);
  virtual void DetachBackend();
  TCustomBackend* CreateBackendOfClass(const TCustomBackendClass& BackendClass);
  // Sources that are neither nil nor a 32-bit bitmap, such as platform graphics; inside the
  // update bracket of Assign: platform graphics and pictures are copied (Pix32_Exchange);
  // anything else is asked for its AssignTo, which raises the assignment error for an
  // unrelated class.
  virtual void AssignFromOther(vcl::TPersistent* Source);
  // Into a platform bitmap or picture; the assignment error otherwise (Pix32_Exchange).
  void AssignTo(vcl::TPersistent* Dest) override;
  // Releases surface, resampler and backend under the lock; runs once, from the destructor
  // of the most derived class, so that its handlers still see a whole object.
  void Destroy();

  TCustomBackend* FBackend = nullptr;
  PColor32Array FBits = nullptr;
  TRect FClipRect;
  TFixedRect FFixedClipRect;
  TRect F256ClipRect;
  bool FClipping = false;
  TDrawMode FDrawMode = dmOpaque;
  TCombineMode FCombineMode = cmBlend;
  TWrapMode FWrapMode = wmClamp;
  uint32_t FMasterAlpha = 255;
  TColor32 FOuterColor = 0;
  TAlphaConvention FAlphaConvention = acStraight;
  TColor32 FPenColor = 0xFFFFFFFFu;
  TPixelCombineEvent FOnPixelCombine;
  TAreaChangedEvent FOnAreaChanged;
  TAreaChangedEvent FOldOnAreaChanged;
  bool FMeasuringMode = false;
  std::unique_ptr<TCustomResampler> FResampler;
  TWrapProcEx FWrapProcHorz = nullptr;
  TBlendMem FBlendProc = nullptr;
  TWrapProcEx FWrapProcVert = nullptr;

  friend class TCustomBackend;

 private:
  void InitializeBitmap(const TCustomBackendClass& Backend);
  // The wrap functions for the current wrap mode over the clip rectangle.
  void SelectWrapProcsForClip();
  bool FDestroyed = false;
};

// ---------------------------------------------------------------------------------------
// TBitmap32

// A bitmap on the GDI backend, with access to the device context of its surface.
class TBitmap32 : public TCustomBitmap32 {
 public:
  TBitmap32();
  explicit TBitmap32(const TCustomBackendClass& Backend);
  TBitmap32(int32_t Width, int32_t Height);
  ~TBitmap32() override;
  const char* ClassName() const override { return "TBitmap32"; }

  static TCustomBackendClass PlatformBackendClass();
  TCustomBackendClass GetPlatformBackendClass() const override { return PlatformBackendClass(); }

  using TCustomBitmap32::Draw;
  using TCustomBitmap32::DrawTo;
  // These reach the backend through its interfaces and raise the platform's interface-cast
  // error when it lacks them.
  void Draw(const TRect& DstRect, const TRect& SrcRect, vcl::HDC hSrc);
  void DrawTo(vcl::HDC hDst, int32_t DstX, int32_t DstY);
  void DrawTo(vcl::HDC hDst, const TRect& DstRect, const TRect& SrcRect);
  vcl::HDC Handle() const;
  vcl::HBITMAP BitmapHandle() const;
  vcl::BITMAPINFO BitmapInfo() const;
  vcl::TCanvas* Canvas() const;
  vcl::TFont* Font() const;
  void SetFont(vcl::TFont* Value);
  // Whether the backend has made its canvas; False for a backend without canvases.
  bool CanvasAllocated() const;
  // Frees the backend's canvas, when it has one.
  void DeleteCanvas();

  // Also gives Dst (when it is a TBitmap32 and both backends have fonts) this font.
  void CopySettingsTo(TCustomBitmap32* Dst) const override;

  const vcl::TNotifyEvent& OnHandleChanged() const { return FOnHandleChanged; }
  void SetOnHandleChanged(vcl::TNotifyEvent Value) { FOnHandleChanged = std::move(Value); }

 protected:
  void HandleBackendChanged(vcl::TObject* Sender) override;
  // A canvas on the old surface never outlives it.
  void HandleBackendChanging(vcl::TObject* Sender) override;
  void ReplaceBackend(TCustomBackend* Value) override;
  void DetachBackend() override;
  void NotifyHandleChanged();
  void BackendCanvasChanged(vcl::TObject*) { Changed(); }
  void BackendFontChanged(vcl::TObject*) {}

 private:
  // Hooks and unhooks the font and canvas events of Value, when it has them.
  void HookBackendEvents(TCustomBackend* Value);
  void UnhookBackendEvents(TCustomBackend* Value);

  vcl::TNotifyEvent FOnHandleChanged;
};

}  // namespace pix32
