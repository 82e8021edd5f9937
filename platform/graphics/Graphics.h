// The platform's graphics classes: fonts, brushes, canvases over device contexts, the
// graphic kinds (bitmap, icon, metafile, imaging-component image) and the picture that holds
// one of them.
#pragma once

#include "PublicApi.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Classes.h"
#include "Gdi.h"

namespace PIX32_API vcl {

class TBitmap;
class TCanvas;
class TGraphic;

// TGraphicsObject ----------------------------------------------------------------------------

// Base of fonts and brushes: a change notification and an optional lock shared with an owner.
class TGraphicsObject : public TPersistent {
 public:
  const char* ClassName() const override { return "TGraphicsObject"; }
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }
  // The owner's lock, taken around every change of this object; nil for none.
  std::recursive_mutex* OwnerCriticalSection() const { return FOwnerLock; }
  void SetOwnerCriticalSection(std::recursive_mutex* Value) { FOwnerLock = Value; }

 protected:
  // Drops the cached handle, then fires OnChange.
  virtual void Changed();
  virtual void DropHandle() = 0;
  // Runs Change under the owner's lock, then Changed.
  template <class F>
  void Change(F&& Fn) {
    std::unique_lock<std::recursive_mutex> Guard;
    if (FOwnerLock != nullptr) Guard = std::unique_lock<std::recursive_mutex>(*FOwnerLock);
    Fn();
    Changed();
  }

 private:
  TNotifyEvent FOnChange;
  std::recursive_mutex* FOwnerLock = nullptr;
};

// TFont --------------------------------------------------------------------------------------

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A set of font styles, bit n for style n.
class TFontStyles {
 public:
  constexpr TFontStyles() = default;
  constexpr TFontStyles(std::initializer_list<TFontStyle> Styles) {
    for (TFontStyle S : Styles) FBits |= uint8_t(1u << S);
  }
  constexpr bool Contains(TFontStyle S) const { return (FBits >> S & 1) != 0; }
  constexpr uint8_t Bits() const { return FBits; }
  constexpr bool operator==(const TFontStyles&) const = default;

 private:
  uint8_t FBits = 0;
};

using TFontCharset = uint8_t;

class TFont : public TGraphicsObject {
 public:
  TFont() = default;
  ~TFont() override;
  const char* ClassName() const override { return "TFont"; }
  void Assign(TPersistent* Source) override;

  TFontCharset Charset() const { return FCharset; }
  void SetCharset(TFontCharset Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  // Negative: character height in pixels; positive: cell height.
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  // Points at PixelsPerInch (96): Size = -Height * 72 / 96, rounded to nearest.
  int Size() const;
  void SetSize(int Value);
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  int PixelsPerInch() const { return 96; }

  // A font handle for the current settings, made on first use and replaced after a change.
  HFONT Handle();

 protected:
  void DropHandle() override;

 private:
  template <class T>
  void Set(T& Field, const T& Value) {
    if (Field == Value) return;
    Change([&] { Field = Value; });
  }
  TFontCharset FCharset = DEFAULT_CHARSET;
  TColor FColor = clWindowText;
  int FHeight = -11;
  std::string FName = "Tahoma";
  TFontStyles FStyle;
  HFONT FHandle = nullptr;
};

// TBrush -------------------------------------------------------------------------------------

enum TBrushStyle : uint8_t { bsSolid, bsClear };

class TBrush : public TGraphicsObject {
 public:
  TBrush();
  ~TBrush() override;
  const char* ClassName() const override { return "TBrush"; }
  void Assign(TPersistent* Source) override;

  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle Value);
  TColor Color() const { return FColor; }
  // A colour replaces a pattern; bsClear becomes bsSolid.
  void SetColor(TColor Value);
  // The brush's own copy of the pattern bitmap, or nil.
  TBitmap* Bitmap() const { return FBitmap.get(); }
  // Makes the brush a pattern brush of the whole of Value (nil: back to a solid brush). The
  // brush keeps a copy, so Value may change or go away afterwards. The colour resets to
  // white and the style to bsSolid.
  void SetBitmap(TBitmap* Value);

  // The brush handle, made on first use: a pattern brush over the brush's bitmap (read in
  // the device format, colours only, where it is: the brush holds one copy of its texture),
  // a solid brush of Color, or the null brush for bsClear.
  HBRUSH Handle();

 protected:
  void DropHandle() override;

 private:
  // Replaces the brush's copy by a copy of Value (nil: none).
  void TakeCopyOf(TBitmap* Value);
  TBrushStyle FStyle = bsSolid;
  TColor FColor = clWhite;
  std::unique_ptr<TBitmap> FBitmap;
  HBRUSH FHandle = nullptr;
};

// TCanvas ------------------------------------------------------------------------------------

using TCopyMode = uint32_t;
constexpr TCopyMode cmSrcCopy = SRCCOPY;
constexpr TCopyMode cmSrcPaint = SRCPAINT;
constexpr TCopyMode cmSrcAnd = SRCAND;
constexpr TCopyMode cmSrcInvert = SRCINVERT;
constexpr TCopyMode cmNotSrcCopy = NOTSRCCOPY;
constexpr TCopyMode cmBlackness = BLACKNESS;
constexpr TCopyMode cmWhiteness = WHITENESS;

// Draws on a device context it does not own. Changing fires before and OnChange after each
// drawing operation.
class TCanvas : public TPersistent {
 public:
  TCanvas();
  ~TCanvas() override;
  const char* ClassName() const override { return "TCanvas"; }

  // The device context; a canvas that can make one (a bitmap's) does so on first use.
  HDC Handle();
  void SetHandle(HDC Value);
  bool HandleAllocated() const { return FHandle != nullptr; }

  // Exclusive use across threads; nests on one thread.
  void Lock();
  void Unlock();
  bool TryLock();
  int LockCount() const { return FLockCount; }

  TBrush* Brush() const { return FBrush.get(); }
  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  TCopyMode CopyMode() const { return FCopyMode; }
  void SetCopyMode(TCopyMode Value) { FCopyMode = Value; }
  // The clip box of the device context: for a bitmap's canvas the whole bitmap.
  TRect ClipRect();

  void FillRect(const TRect& Rect);
  // Graphic at its own size with its top-left corner at (X, Y); nothing for an empty graphic.
  void Draw(int X, int Y, TGraphic* Graphic);
  void StretchDraw(const TRect& Rect, TGraphic* Graphic);
  // One pixel as a colour ($00BBGGRR); writing it sets the colour with alpha 0.
  TColor Pixel(int X, int Y);
  void SetPixel(int X, int Y, TColor Value);

  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }
  const TNotifyEvent& OnChanging() const { return FOnChanging; }
  void SetOnChanging(TNotifyEvent Value) { FOnChanging = std::move(Value); }

 protected:
  virtual void CreateHandle() {}
  virtual void Changing();
  virtual void Changed();

 private:
  HDC FHandle = nullptr;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TBrush> FBrush;
  TCopyMode FCopyMode = cmSrcCopy;
  std::recursive_mutex FLock;
  int FLockCount = 0;
  TNotifyEvent FOnChange, FOnChanging;
};

// TGraphic -----------------------------------------------------------------------------------

class TGraphic : public TPersistent {
 public:
  const char* ClassName() const override { return "TGraphic"; }
  virtual bool Empty() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  void SetWidth(int Value) { SetSize(Value, Height()); }
  void SetHeight(int Value) { SetSize(Width(), Value); }
  virtual void SetSize(int AWidth, int AHeight) = 0;
  virtual bool Transparent() const { return FTransparent; }
  virtual void SetTransparent(bool Value);
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  // A new, empty graphic of the same class.
  virtual std::unique_ptr<TGraphic> NewOfSameClass() const = 0;

  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 protected:
  friend class TCanvas;
  // Draws the whole graphic into Rect of Canvas (stretched when the sizes differ).
  virtual void Draw(TCanvas* Canvas, const TRect& Rect) = 0;
  virtual void Changed();
  bool FTransparent = false;

 private:
  bool FModified = false;
  TNotifyEvent FOnChange;
};

// TBitmap ------------------------------------------------------------------------------------

// pf15bit is 16 bits 5-5-5, pf16bit 16 bits 5-6-5; pfDevice is the device format (32 bits,
// B, G, R, 0); pfCustom is a loaded image with other bit masks.
enum TPixelFormat : uint8_t { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TAlphaFormat : uint8_t { afIgnored, afDefined, afPremultiplied };
enum TTransparentMode : uint8_t { tmAuto, tmFixed };

// A DIB section of one pixel format, rows top-down, with a canvas on demand.
class TBitmap : public TGraphic {
 public:
  TBitmap();
  TBitmap(int AWidth, int AHeight);
  ~TBitmap() override;
  const char* ClassName() const override { return "TBitmap"; }

  bool Empty() const override { return FHandle == nullptr; }
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  // Negative sizes count as 0. The overlap of the old image is kept; new pixels take the
  // canvas brush's colour (white unless changed), alpha 0.
  void SetSize(int AWidth, int AHeight) override;

  TPixelFormat PixelFormat() const { return FPixelFormat; }
  // Converts the image (pfCustom cannot be chosen). Colours go through B, G, R: a depth
  // without alpha converted to pf32bit gets alpha 0.
  void SetPixelFormat(TPixelFormat Value);
  TAlphaFormat AlphaFormat() const { return FAlphaFormat; }
  // On a pf32bit image: afIgnored to afDefined premultiplies every pixel,
  // c := (c * a + 127) div 255; afDefined to afIgnored undoes it, c := min(255, (c * 255 + a div
  // 2) div a) where a > 0; every other change only records the format.
  void SetAlphaFormat(TAlphaFormat Value);

  // Pixels of the transparent colour are not drawn while Transparent is set. With tmAuto the
  // colour is that of the bottom-left pixel; setting TransparentColor switches to tmFixed.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor Value);
  TTransparentMode TransparentMode() const { return FTransparentMode; }
  void SetTransparentMode(TTransparentMode Value);

  TCanvas* Canvas();
  bool HandleAllocated() const { return FHandle != nullptr; }
  HBITMAP Handle() const { return FHandle; }
  // Row Row (0 = top) of the pixel memory; EInvalidGraphicOperation outside 0..Height-1.
  void* ScanLine(int Row) const;
  // Bytes per row (a multiple of 4).
  size_t RowBytes() const { return FStride; }

  // Reads a BMP file, replacing the image and keeping AlphaFormat; a 32-bit image is
  // premultiplied while loading when AlphaFormat is afDefined. A 32-bit image with bit masks
  // other than B, G, R, A bytes becomes pf32bit when the masks hold alpha (its pixels widened
  // to B, G, R, A bytes) and pfCustom otherwise (no alpha to composite or premultiply with).
  void LoadFromFile(const std::string& FileName);
  // Writes a BMP file of the bitmap's depth (the device format as 32 bits); an empty bitmap
  // cannot be written (EInvalidGraphic).
  void SaveToFile(const std::string& FileName);
  // From another TBitmap: a copy of its image and settings; nil empties the bitmap; any
  // other source is handed to its AssignTo.
  void Assign(TPersistent* Source) override;
  std::unique_ptr<TGraphic> NewOfSameClass() const override { return std::make_unique<TBitmap>(); }

 protected:
  // A 32-bit bitmap with afDefined or afPremultiplied, not Transparent, is composited with
  // per-pixel alpha; a Transparent one skips its transparent colour; any other is copied with
  // the canvas's CopyMode.
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;

 private:
  friend class TBitmapCanvas;
  // Replaces the image by Handle (null for none) of the given format and size.
  void ReplaceImage(HBITMAP Handle, std::vector<uint8_t> Info, TPixelFormat Format, int AWidth, int AHeight);
  HDC CanvasHandle();

  HBITMAP FHandle = nullptr;
  uint8_t* FBits = nullptr;
  size_t FStride = 0;
  int FWidth = 0, FHeight = 0;
  TPixelFormat FPixelFormat = pfDevice;
  TAlphaFormat FAlphaFormat = afIgnored;
  TTransparentMode FTransparentMode = tmAuto;
  TColor FTransparentColor = clDefault;
  // The BITMAPINFO (header, then masks or colour table) the image was made from.
  std::vector<uint8_t> FInfo;
  std::unique_ptr<TCanvas> FCanvas;
  HDC FDC = nullptr;                 // the canvas's device context, with FHandle selected
  HGDIOBJ FDefaultBitmap = nullptr;  // what FDC held before
};

struct TDecodedBmp;

// The pixel format and BITMAPINFO (with the image's size, top-down) that LoadFromFile gives
// a decoded image. WidenToBgra: a 32-bit image with an alpha mask other than the fourth byte,
// which LoadFromFile then widens to pf32bit B, G, R, A bytes.
struct TLoadedFormat {
  TPixelFormat Format;
  std::vector<uint8_t> Info;
  bool WidenToBgra;
};
TLoadedFormat LoadedFormatOf(const TDecodedBmp& Image);

// In-memory images of the other graphic kinds -------------------------------------------------

// A 32-bit image (values with bytes B, G, R, A, rows top-down) and a mask of the pixels that
// are not drawn. The graphic kinds below differ only in how they draw it.
class TMemoryGraphic : public TGraphic {
 public:
  const char* ClassName() const override { return "TMemoryGraphic"; }
  bool Empty() const override { return FWidth == 0 || FHeight == 0; }
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  // Pixels start as 0 and drawn (mask clear).
  void SetSize(int AWidth, int AHeight) override;
  uint32_t* Pixels() { return FPixels.data(); }
  const uint32_t* Pixels() const { return FPixels.data(); }
  // True where the pixel is not drawn.
  void SetMasked(int X, int Y, bool Value) { FMask[size_t(Y) * FWidth + X] = Value; }
  bool Masked(int X, int Y) const { return FMask[size_t(Y) * FWidth + X] != 0; }
  // From a graphic of the same class: a copy; nil empties it; others go to their AssignTo.
  void Assign(TPersistent* Source) override;

 protected:
  // The final value of one unmasked pixel drawn over Dst (both with bytes B, G, R, A).
  virtual uint32_t Compose(uint32_t Src, uint32_t) const { return Src; }
  void Draw(TCanvas* Canvas, const TRect& Rect) override;

 private:
  int FWidth = 0, FHeight = 0;
  std::vector<uint32_t> FPixels;
  std::vector<uint8_t> FMask;
};

// An icon: unmasked pixels drawn with their straight alpha when the image has any alpha,
// otherwise copied as they are.
class TIcon : public TMemoryGraphic {
 public:
  const char* ClassName() const override { return "TIcon"; }
  std::unique_ptr<TGraphic> NewOfSameClass() const override { return std::make_unique<TIcon>(); }

 protected:
  void Draw(TCanvas* Canvas, const TRect& Rect) override;
  uint32_t Compose(uint32_t Src, uint32_t Dst) const override;

 private:
  bool FHasAlpha = false;
};

// A metafile: the unmasked pixels are painted opaquely (colour with alpha 0, as drawing
// leaves it), the masked ones are left untouched.
class TMetafile : public TMemoryGraphic {
 public:
  const char* ClassName() const override { return "TMetafile"; }
  std::unique_ptr<TGraphic> NewOfSameClass() const override { return std::make_unique<TMetafile>(); }

 protected:
  uint32_t Compose(uint32_t Src, uint32_t) const override { return Src & 0x00FFFFFF; }
};

// An image of the imaging component: premultiplied pixels composited source-over.
class TWICImage : public TMemoryGraphic {
 public:
  const char* ClassName() const override { return "TWICImage"; }
  std::unique_ptr<TGraphic> NewOfSameClass() const override { return std::make_unique<TWICImage>(); }

 protected:
  void Draw(TCanvas* Canvas, const TRect& Rect) override;
};

// TPicture -----------------------------------------------------------------------------------

class TPicture : public TPersistent {
 public:
  TPicture();
  ~TPicture() override;
  const char* ClassName() const override { return "TPicture"; }

  TGraphic* Graphic() const { return FGraphic.get(); }
  // Holds a copy of Value (a new graphic of its class); nil drops the graphic.
  void SetGraphic(TGraphic* Value);
  // The graphic as a bitmap; a graphic of another class (or none) is first replaced by an
  // empty TBitmap.
  TBitmap* Bitmap();
  int Width() const { return FGraphic != nullptr ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic != nullptr ? FGraphic->Height() : 0; }
  // A BMP file, as a TBitmap.
  void LoadFromFile(const std::string& FileName);
  // From a picture or a graphic: a copy; nil drops the graphic; others go to their AssignTo.
  void Assign(TPersistent* Source) override;

  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 protected:
  void AssignTo(TPersistent* Dest) override;
  void Changed();

 private:
  void Adopt(std::unique_ptr<TGraphic> Graphic);
  std::unique_ptr<TGraphic> FGraphic;
  TNotifyEvent FOnChange;
};

}  // namespace vcl
