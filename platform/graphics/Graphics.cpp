/*
 * Implements fonts, brushes, canvases, bitmaps, in-memory graphics and pictures on top of the
 * drawing layer's handles. Fonts and brushes make their handle on first request and drop it when a
 * property changes, while a bitmap keeps one device context for life and swaps the image selected
 * into it. Drawing on a canvas goes through Changing, the blit and Changed; for a bitmap's canvas
 * that last call travels on to the bitmap and its listener. New images are built completely and
 * released from any temporary device context before TBitmap::ReplaceImage installs them, since a
 * bitmap can be selected into one context at a time.
 */
#include "graphics/Graphics.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "graphics/BmpCodec.h"
#include "graphics/SysUtils.h"

namespace vcl {

namespace {

// A memory device context holding Bitmap for the length of one operation.
class TTempDC {
 public:
  // FOld stays null when the context cannot be made or refuses the bitmap, for example because
  // another context holds it. Handle then gives null, so blits on it fail instead of drawing on
  // the stock bitmap.
  explicit TTempDC(HBITMAP Bitmap) : FDC(CreateCompatibleDC(nullptr)) {
    if (FDC != nullptr) FOld = SelectObject(FDC, Bitmap);
  }
  ~TTempDC() {
    if (FDC == nullptr) return;
    // Putting the stock bitmap back frees the held one, so the caller may select it elsewhere or
    // delete it once this object goes out of scope.
    if (FOld != nullptr) SelectObject(FDC, FOld);
    DeleteDC(FDC);
  }
  TTempDC(const TTempDC&) = delete;
  TTempDC& operator=(const TTempDC&) = delete;
  HDC Handle() const { return FOld != nullptr ? FDC : nullptr; }

 private:
  HDC FDC;
  HGDIOBJ FOld = nullptr;
};

// A 32-bit top-down DIB section with its pixels.
struct TScratch {
  HBITMAP Bitmap = nullptr;
  uint32_t* Pixels = nullptr;
  TScratch(int Width, int Height) {
    BITMAPINFO Info{};
    // The negative height stores the rows top-down, so the pixel at (X, Y) is Pixels[Y * Width +
    // X]; 32-bit rows need no padding.
    Info.bmiHeader = {40, Width, -Height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* Bits = nullptr;
    Bitmap = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
    if (Bitmap == nullptr) throw EOutOfMemory(msg::SOutOfMemory);
    Pixels = static_cast<uint32_t*>(Bits);
  }
  // DeleteObject refuses a bitmap that is still selected. A TTempDC on this bitmap must therefore
  // be declared after the scratch, so that it is destroyed first.
  ~TScratch() { DeleteObject(Bitmap); }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;
};

// Holds the lock of Object for a scope and gives it back on every way out, exceptions included.
// Object must not be null and must outlive the guard.
template <class T>
struct TLockGuard {
  T* Object;
  explicit TLockGuard(T* O) : Object(O) { Object->Lock(); }
  ~TLockGuard() { Object->Unlock(); }
  TLockGuard(const TLockGuard&) = delete;
  TLockGuard& operator=(const TLockGuard&) = delete;
};

}  // namespace

// TGraphicsObject ----------------------------------------------------------------------------

void TGraphicsObject::Changed() {
  // The handle goes before the listener is called, so a listener that asks for Handle gets one
  // built from the new properties.
  DropHandle();
  if (FOnChange) FOnChange(this);
}

// TFont --------------------------------------------------------------------------------------

TFont::~TFont() { DropHandle(); }

// Copies the fields inside a single Change instead of going through five setters. Assigning a font
// to itself does nothing, and a null or foreign source is left to TPersistent.
void TFont::Assign(TPersistent* Source) {
  if (auto* F = dynamic_cast<TFont*>(Source)) {
    if (F == this) return;
    Change([&] {
      FCharset = F->FCharset;
      FColor = F->FColor;
      FHeight = F->FHeight;
      FName = F->FName;
      FStyle = F->FStyle;
    });
    return;
  }
  TPersistent::Assign(Source);
}

void TFont::SetCharset(TFontCharset Value) { Set(FCharset, Value); }
void TFont::SetColor(TColor Value) { Set(FColor, Value); }
void TFont::SetHeight(int Value) { Set(FHeight, Value); }
void TFont::SetName(const std::string& Value) { Set(FName, Value); }
void TFont::SetStyle(TFontStyles Value) { Set(FStyle, Value); }

namespace {
// A * B / C rounded to nearest, halves away from zero.
int MulDiv(int A, int B, int C) {
  // The product is formed in 64 bits, so two large ints cannot overflow it. C must be positive.
  // MulDiv(-11, 72, 96): P is -792, (792 + 48) / 96 gives 8, and the sign returns for -8.
  const int64_t P = int64_t(A) * B;
  const int64_t Q = ((P < 0 ? -P : P) + C / 2) / C;
  return int(P < 0 ? -Q : Q);
}
}  // namespace

// Size is in points and has the opposite sign of the height: at 96 pixels per inch a height of -11
// reads as size 8, and setting size 8 gives height -11 again. Other sizes may shift slightly
// through the rounding.
int TFont::Size() const { return -MulDiv(FHeight, 72, PixelsPerInch()); }
void TFont::SetSize(int Value) { SetHeight(-MulDiv(Value, PixelsPerInch(), 72)); }

// Builds the font on first use and keeps it until DropHandle. Callers should ask again after a
// property change rather than hold on to the result. A failed creation returns null and is tried
// again on the next call.
HFONT TFont::Handle() {
  if (FHandle == nullptr) {
    LOGFONT L{};
    L.lfHeight = FHeight;
    L.lfWeight = FStyle.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    L.lfItalic = FStyle.Contains(fsItalic);
    L.lfUnderline = FStyle.Contains(fsUnderline);
    L.lfStrikeOut = FStyle.Contains(fsStrikeOut);
    L.lfCharSet = FCharset;
    // At most 31 bytes are copied into the zeroed record, so the last byte stays zero and a longer
    // name is cut but still terminated.
    std::strncpy(L.lfFaceName, FName.c_str(), LF_FACESIZE - 1);
    FHandle = CreateFontIndirect(&L);
  }
  return FHandle;
}

void TFont::DropHandle() {
  if (FHandle != nullptr) DeleteObject(FHandle);
  FHandle = nullptr;
}

// TBrush -------------------------------------------------------------------------------------

TBrush::TBrush() = default;
// The handle may be a pattern brush reading FBitmap's pixels, so it is deleted here, before the
// members are destroyed.
TBrush::~TBrush() { DropHandle(); }

void TBrush::Assign(TPersistent* Source) {
  if (auto* B = dynamic_cast<TBrush*>(Source)) {
    if (B == this) return;
    Change([&] {
      FStyle = B->FStyle;
      FColor = B->FColor;
      TakeCopyOf(B->FBitmap.get());
    });
    return;
  }
  TPersistent::Assign(Source);
}

void TBrush::SetStyle(TBrushStyle Value) {
  if (Value != FStyle) Change([&] { FStyle = Value; });
}

void TBrush::SetColor(TColor Value) {
  // An equal colour is skipped only if it would change nothing: a brush with a bitmap or a clear
  // style still has to become a plain solid one.
  if (Value == FColor && FBitmap == nullptr && FStyle != bsClear) return;
  Change([&] {
    FColor = Value;
    FBitmap.reset();
    if (FStyle == bsClear) FStyle = bsSolid;
  });
}

// There is no test for an unchanged value, because the same bitmap may hold new pixels. Null
// leaves a solid white brush.
void TBrush::SetBitmap(TBitmap* Value) {
  Change([&] {
    TakeCopyOf(Value);
    FColor = clWhite;
    FStyle = bsSolid;
  });
}

void TBrush::TakeCopyOf(TBitmap* Value) {
  // The old copy goes first (unless it is the one to copy), so the brush never holds two.
  std::unique_ptr<TBitmap> Old;
  // When the brush is given its own bitmap, Old keeps that bitmap alive until the copy is
  // finished; otherwise the reset below would destroy the source.
  if (Value == FBitmap.get()) Old = std::move(FBitmap);
  // The shared pattern handle reads FBitmap's pixels in place, so it must go before the bitmap
  // does.
  DropHandle();
  FBitmap.reset();
  if (Value == nullptr) return;
  auto Copy = std::make_unique<TBitmap>();
  // The listener is attached only after this, so the assignment itself does not trigger it. If the
  // assignment throws, the brush is left without a bitmap.
  Copy->Assign(Value);
  // The pattern handle reads the copy where it is; a new image of the copy needs a new one.
  Copy->SetOnChange([this](TObject*) { DropHandle(); });
  FBitmap = std::move(Copy);
}

HBRUSH TBrush::Handle() {
  if (FHandle == nullptr) {
    // A bitmap with an image takes precedence over both style and colour. An empty one is passed
    // over, and the brush paints as its style and colour say.
    if (FBitmap != nullptr && !FBitmap->Empty())
      FHandle = CreateSharedPatternBrush(FBitmap->Handle());  // the brush's copy is the only one
    else if (FStyle == bsClear)
      FHandle = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    else
      FHandle = CreateSolidBrush(ColorToRGB(FColor));
    if (FHandle == nullptr) throw EOutOfMemory(msg::SOutOfMemory);
  }
  return FHandle;
}

void TBrush::DropHandle() {
  if (FHandle != nullptr) DeleteObject(FHandle);  // the stock null brush stays
  FHandle = nullptr;
}

// TCanvas ------------------------------------------------------------------------------------

TCanvas::TCanvas() : FFont(std::make_unique<TFont>()), FBrush(std::make_unique<TBrush>()) {}
TCanvas::~TCanvas() = default;

HDC TCanvas::Handle() {
  if (FHandle == nullptr) CreateHandle();
  return FHandle;
}

// The canvas only stores the context: neither replacing it here nor destroying the canvas deletes
// it. Its owner does that, as TBitmap does for its own.
void TCanvas::SetHandle(HDC Value) { FHandle = Value; }

// FLockCount is raised after the lock is taken and lowered before it is released, so the lock
// itself guards the count.
void TCanvas::Lock() {
  FLock.lock();
  ++FLockCount;
}

void TCanvas::Unlock() {
  --FLockCount;
  FLock.unlock();
}

// Only a true result has taken the lock and must be matched by Unlock.
bool TCanvas::TryLock() {
  if (!FLock.try_lock()) return false;
  ++FLockCount;
  return true;
}

TRect TCanvas::ClipRect() {
  TRect R;
  if (GetClipBox(Handle(), &R) == ERROR) R = {};
  return R;
}

// Changing runs before the surface is touched and Changed after it. The blit's result is not
// checked, so both are called even when nothing was painted.
void TCanvas::FillRect(const TRect& Rect) {
  Changing();
  ::vcl::FillRect(Handle(), &Rect, FBrush->Handle());
  Changed();
}

void TCanvas::Draw(int X, int Y, TGraphic* Graphic) {
  if (Graphic == nullptr || Graphic->Empty()) return;
  // The far edges saturate: a graphic placed near the end of the coordinate range is cut
  // off there instead of wrapping around.
  const auto FarEdge = [](int Origin, int Extent) {
    // The sum is taken in 64 bits before it is limited: X = 2147483600 with a width of 100 gives a
    // right edge of 2147483647, not a negative one.
    return static_cast<int>(std::min<int64_t>(int64_t{Origin} + Extent, std::numeric_limits<int>::max()));
  };
  StretchDraw(Rect(X, Y, FarEdge(X, Graphic->Width()), FarEdge(Y, Graphic->Height())), Graphic);
}

// A null or empty graphic returns before Changing, so no events are raised for it. Otherwise the
// graphic draws itself on this canvas between the two notifications.
void TCanvas::StretchDraw(const TRect& Rect, TGraphic* Graphic) {
  if (Graphic == nullptr || Graphic->Empty()) return;
  Changing();
  Graphic->Draw(this, Rect);
  Changed();
}

// Outside the surface the result is CLR_INVALID, which reads as -1 when converted to TColor.
TColor TCanvas::Pixel(int X, int Y) { return TColor(GetPixel(Handle(), X, Y)); }

void TCanvas::SetPixel(int X, int Y, TColor Value) {
  Changing();
  ::vcl::SetPixel(Handle(), X, Y, ColorToRGB(Value));
  Changed();
}

void TCanvas::Changing() {
  if (FOnChanging) FOnChanging(this);
}

void TCanvas::Changed() {
  if (FOnChange) FOnChange(this);
}

// TGraphic -----------------------------------------------------------------------------------

void TGraphic::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Changed();
}

void TGraphic::Changed() {
  // Set before the listener runs, so the listener already sees the graphic as modified.
  FModified = true;
  if (FOnChange) FOnChange(this);
}

// TBitmap ------------------------------------------------------------------------------------

// The canvas of a bitmap: its device context is the bitmap's, made on first use, and every
// drawing on it is a change of the bitmap.
class TBitmapCanvas final : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* Bitmap) : FBitmap(Bitmap) {}

 protected:
  // The context belongs to the bitmap, which destroys this canvas before deleting it.
  void CreateHandle() override { SetHandle(FBitmap->CanvasHandle()); }
  void Changed() override {
    // The canvas's own listener runs first, then the bitmap's. For a brush's private copy the
    // latter drops the brush handle, so drawing on the copy leads to a new pattern.
    TCanvas::Changed();
    FBitmap->Changed();
  }

 private:
  TBitmap* FBitmap;
};

namespace {

// Header and Extra lie directly behind each other, 40 and 1024 bytes, so the buffer can be copied
// out as one BITMAPINFO with room for 256 colours.
struct TInfoBuffer {
  BITMAPINFOHEADER Header;
  uint32_t Extra[256];  // colour table, or the masks of a 56-byte header
};

// Keeps the header and the first ExtraCount words, at most 256. A two-colour image gives 40 + 2 *
// 4 = 48 bytes.
std::vector<uint8_t> InfoBytes(const TInfoBuffer& B, size_t ExtraCount) {
  const auto* P = reinterpret_cast<const uint8_t*>(&B);
  return std::vector<uint8_t>(P, P + sizeof(BITMAPINFOHEADER) + ExtraCount * 4);
}

// Bit fields in a 56-byte header: the masks sit inside it.
std::vector<uint8_t> FieldsInfo(int BitCount, uint32_t R, uint32_t G, uint32_t B, uint32_t A) {
  TInfoBuffer I{};
  // The size of 56 is the 40-byte header plus four masks. This places the alpha mask at byte 52,
  // where SaveToFile reads it back.
  I.Header = {56, 0, 0, 1, uint16_t(BitCount), BI_BITFIELDS, 0, 0, 0, 0, 0};
  I.Extra[0] = R, I.Extra[1] = G, I.Extra[2] = B, I.Extra[3] = A;
  return InfoBytes(I, 4);
}

// The standard header (and palette) of each pixel format; the size is filled in later.
std::vector<uint8_t> StandardInfo(TPixelFormat Format) {
  TInfoBuffer I{};
  I.Header = {40, 0, 0, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  // Palette entries have blue in the lowest byte, the reverse of a COLORREF: Quad(255, 0, 0) is
  // 0xFF0000, while RGB(255, 0, 0) is 0x0000FF.
  auto Quad = [](int R, int G, int B) { return uint32_t(B) | uint32_t(G) << 8 | uint32_t(R) << 16; };
  switch (Format) {
    case pf1bit:
      I.Header.biBitCount = 1;
      I.Extra[0] = 0, I.Extra[1] = Quad(255, 255, 255);
      I.Header.biClrUsed = 2;
      break;
    case pf4bit: {
      // The sixteen colours of the classic palette.
      const uint32_t Colors[16] = {Quad(0, 0, 0),       Quad(128, 0, 0),   Quad(0, 128, 0),   Quad(128, 128, 0),
                                   Quad(0, 0, 128),     Quad(128, 0, 128), Quad(0, 128, 128), Quad(192, 192, 192),
                                   Quad(128, 128, 128), Quad(255, 0, 0),   Quad(0, 255, 0),   Quad(255, 255, 0),
                                   Quad(0, 0, 255),     Quad(255, 0, 255), Quad(0, 255, 255), Quad(255, 255, 255)};
      I.Header.biBitCount = 4;
      std::copy(Colors, Colors + 16, I.Extra);
      I.Header.biClrUsed = 16;
      break;
    }
    case pf8bit: {
      // A 6 x 6 x 6 colour cube, then 40 greys.
      I.Header.biBitCount = 8;
      // N runs on from the cube into the greys. A cube colour sits at 36 * R + 6 * G + B, so pure
      // red is entry 180; the cube ends at 215 and the greys fill 216 to 255.
      int N = 0;
      for (int R = 0; R < 6; ++R)
        for (int G = 0; G < 6; ++G)
          for (int B = 0; B < 6; ++B) I.Extra[N++] = Quad(R * 51, G * 51, B * 51);
      for (int K = 0; K < 40; ++K) {
        // Spreads 0 to 255 over 40 steps, rounded to nearest: K = 1 gives 274 / 39 = 7, and K = 39
        // gives 255 exactly.
        const int V = (K * 255 + 19) / 39;
        I.Extra[N++] = Quad(V, V, V);
      }
      I.Header.biClrUsed = 256;
      break;
    }
    // Without masks a 16-bit image has five bits per colour, so this format needs no extra words,
    // whereas the six green bits of the next one must be stated as masks.
    case pf15bit: I.Header.biBitCount = 16; break;
    case pf16bit: return FieldsInfo(16, 0xF800, 0x07E0, 0x001F, 0);
    case pf24bit: I.Header.biBitCount = 24; break;
    default: break;  // pfDevice, pf32bit
  }
  return InfoBytes(I, I.Header.biClrUsed);
}

// A new DIB section of Info at the given size, rows top-down; null when it cannot be made.
HBITMAP CreateImage(std::vector<uint8_t>& Info, int Width, int Height, void** Bits) {
  auto* H = reinterpret_cast<BITMAPINFOHEADER*>(Info.data());
  // The size is written into the caller's Info, so the same bytes describe the new image when they
  // are handed to ReplaceImage.
  H->biWidth = Width;
  H->biHeight = -Height;
  H->biSizeImage = 0;
  return CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(Info.data()), DIB_RGB_COLORS, Bits, nullptr, 0);
}

[[noreturn]] void InvalidBitmap() { throw EInvalidGraphic(msg::SInvalidBitmap); }

HBITMAP CreateImageOrRaise(std::vector<uint8_t>& Info, int Width, int Height) {
  HBITMAP H = CreateImage(Info, Width, Height, nullptr);
  if (H == nullptr) InvalidBitmap();
  return H;
}

// c := min(255, (c * 255 + a div 2) div a) for a > 0; alpha 0 leaves the pixel as it is.
void UnpremultiplyBgra32(uint8_t* Pixels, size_t Count) {
  for (size_t I = 0; I < Count; ++I, Pixels += 4) {
    const unsigned A = Pixels[3];
    if (A == 0 || A == 255) continue;
    // With alpha 128 a byte of 64 becomes (16320 + 64) / 128 = 128. A byte above its alpha, such
    // as 200, would give 398 and is held at 255 so that it does not wrap.
    for (int C = 0; C < 3; ++C) Pixels[C] = uint8_t(std::min(255u, (Pixels[C] * 255u + A / 2) / A));
  }
}

}  // namespace

TBitmap::TBitmap() : FInfo(StandardInfo(pfDevice)) {}

TBitmap::TBitmap(int AWidth, int AHeight) : TBitmap() { SetSize(AWidth, AHeight); }

TBitmap::~TBitmap() {
  // The order matters: the canvas refers to the context, and the image cannot be deleted while the
  // context still has it selected.
  FCanvas.reset();
  if (FDC != nullptr) {
    SelectObject(FDC, FDefaultBitmap);
    DeleteDC(FDC);
  }
  if (FHandle != nullptr) DeleteObject(FHandle);
}

// Makes the context once and keeps it across image changes, so a handle already stored in the
// canvas stays valid. The stock bitmap is remembered before the image is selected, to be put back
// when the bitmap becomes empty.
HDC TBitmap::CanvasHandle() {
  if (FDC == nullptr) {
    FDC = CreateCompatibleDC(nullptr);
    if (FDC == nullptr) throw EOutOfMemory(msg::SOutOfMemory);
    FDefaultBitmap = GetCurrentObject(FDC, OBJ_BITMAP);
    if (FHandle != nullptr) SelectObject(FDC, FHandle);
  }
  return FDC;
}

// Installs an image together with all the fields that describe it, and takes ownership of Handle.
// Handle may be null for an empty bitmap, and must not be selected into another context.
void TBitmap::ReplaceImage(HBITMAP Handle, std::vector<uint8_t> Info, TPixelFormat Format, int AWidth, int AHeight) {
  const HBITMAP Old = FHandle;
  // Selecting the new image releases the old one from the context, which lets the deletion further
  // down succeed.
  if (FDC != nullptr) SelectObject(FDC, Handle != nullptr ? Handle : FDefaultBitmap);
  FHandle = Handle;
  FInfo = std::move(Info);
  FPixelFormat = Format;
  FWidth = AWidth;
  FHeight = AHeight;
  // FBits stays null when there is no image, and the other methods test it for that. Pointers
  // obtained earlier from ScanLine end with the old image.
  FBits = nullptr;
  FStride = 0;
  DIBSECTION D{};
  if (Handle != nullptr && GetObject(Handle, sizeof D, &D) != 0) {
    FBits = static_cast<uint8_t*>(D.dsBm.bmBits);
    FStride = size_t(D.dsBm.bmWidthBytes);
  }
  if (Old != nullptr) DeleteObject(Old);
  Changed();
}

void TBitmap::SetSize(int AWidth, int AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (AWidth == FWidth && AHeight == FHeight) return;
  // Work is done on a copy of the header, so if the new image cannot be made the bitmap keeps its
  // old image and description.
  std::vector<uint8_t> Info = FInfo;
  HBITMAP New = nullptr;
  // With either side zero there is no image, but the other side is still recorded. The braces also
  // end To's life before ReplaceImage selects New into the bitmap's own context.
  if (AWidth > 0 && AHeight > 0) {
    New = CreateImageOrRaise(Info, AWidth, AHeight);
    TTempDC To(New);
    // The whole new area is filled first and the common part copied over it. Going from 10 x 10 to
    // 20 x 5 keeps a 10 x 5 corner and leaves columns 10 to 19 in the brush's colour.
    const TRect All = Rect(0, 0, AWidth, AHeight);
    ::vcl::FillRect(To.Handle(), &All,
                    FCanvas != nullptr ? FCanvas->Brush()->Handle() : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (FHandle != nullptr)
      BitBlt(To.Handle(), 0, 0, std::min(AWidth, FWidth), std::min(AHeight, FHeight), CanvasHandle(), 0, 0, SRCCOPY);
  }
  ReplaceImage(New, std::move(Info), FPixelFormat, AWidth, AHeight);
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == FPixelFormat) return;
  // A custom format has no standard header to convert to; it can only come from a loaded or
  // assigned image.
  if (Value == pfCustom) throw EInvalidGraphicOperation(msg::SInvalidPixelFormat);
  std::vector<uint8_t> Info = StandardInfo(Value);
  HBITMAP New = nullptr;
  if (FHandle != nullptr) {
    New = CreateImageOrRaise(Info, FWidth, FHeight);
    TTempDC To(New);
    // The blit converts the pixels between the formats. Without an image only the header and the
    // format change.
    BitBlt(To.Handle(), 0, 0, FWidth, FHeight, CanvasHandle(), 0, 0, SRCCOPY);
  }
  ReplaceImage(New, std::move(Info), Value, FWidth, FHeight);
}

void TBitmap::SetAlphaFormat(TAlphaFormat Value) {
  if (Value == FAlphaFormat) return;
  if (FBits != nullptr && FPixelFormat == pf32bit) {
    const size_t Count = size_t(FWidth) * FHeight;  // 32-bit rows have no padding
    // Pixels are rewritten only when switching between ignored and defined alpha on a 32-bit
    // image; every other change just sets the flag.
    if (FAlphaFormat == afIgnored && Value == afDefined) PremultiplyBgra32(FBits, Count);
    if (FAlphaFormat == afDefined && Value == afIgnored) UnpremultiplyBgra32(FBits, Count);
  }
  FAlphaFormat = Value;
  Changed();
}

TColor TBitmap::TransparentColor() const {
  if (FTransparentMode == tmFixed) return FTransparentColor;
  if (FHandle == nullptr) return clDefault;
  // In automatic mode the colour is that of the bottom-left pixel, read on each call, so it
  // follows the image. The cast is needed because the context may have to be made first.
  return TColor(GetPixel(const_cast<TBitmap*>(this)->CanvasHandle(), 0, FHeight - 1));
}

void TBitmap::SetTransparentColor(TColor Value) {
  FTransparentColor = Value;
  // Assigning clDefault is the way back to automatic mode; any other colour fixes the mode.
  FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
  Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode Value) {
  if (Value == FTransparentMode) return;
  FTransparentMode = Value;
  if (Value == tmAuto) FTransparentColor = clDefault;
  Changed();
}

TCanvas* TBitmap::Canvas() {
  if (FCanvas == nullptr) FCanvas = std::make_unique<TBitmapCanvas>(this);
  return FCanvas.get();
}

// Row 0 is the top row, as images are made top-down. Writing through the pointer raises no change
// notification, and the pointer lasts only until the image is replaced.
void* TBitmap::ScanLine(int Row) const {
  if (FBits == nullptr || Row < 0 || Row >= FHeight) throw EInvalidGraphicOperation(msg::SScanLine);
  return FBits + size_t(Row) * FStride;
}

TLoadedFormat LoadedFormatOf(const TDecodedBmp& D) {
  std::vector<uint8_t> Info;
  TPixelFormat Format = pfCustom;
  if (D.DeviceFormat) {
    Format = pfDevice;
  } else if (D.BitCount <= 8) {
    Format = D.BitCount == 1 ? pf1bit : D.BitCount == 4 ? pf4bit : pf8bit;
    TInfoBuffer I{};
    I.Header = {40, 0, 0, 1, uint16_t(D.BitCount), BI_RGB, 0, 0, 0, uint32_t(D.Palette.size()), 0};
    // The palette must not exceed the 256 entries of Extra.
    std::copy(D.Palette.begin(), D.Palette.end(), I.Extra);
    // A file without a colour table still gets one entry, so the count is never read as 2^bits
    // of stale memory.
    if (D.Palette.empty()) I.Header.biClrUsed = 1;
    Info = InfoBytes(I, I.Header.biClrUsed);
  } else if (D.BitCount == 24) {
    Format = pf24bit;
  } else if (D.BitCount == 16) {
    // Only these two mask sets have a named format; other 16-bit layouts stay custom and carry
    // their masks in the header.
    if (D.RedMask == 0x7C00 && D.GreenMask == 0x03E0 && D.BlueMask == 0x1F && D.AlphaMask == 0)
      Format = pf15bit;
    else if (D.RedMask == 0xF800 && D.GreenMask == 0x07E0 && D.BlueMask == 0x1F && D.AlphaMask == 0)
      Format = pf16bit;
  } else if (D.BitCount == 32 && IsBgraMasks(D.RedMask, D.GreenMask, D.BlueMask, D.AlphaMask)) {
    Format = pf32bit;
  }
  if (Info.empty())
    Info = Format == pfCustom ? FieldsInfo(D.BitCount, D.RedMask, D.GreenMask, D.BlueMask, D.AlphaMask)
                              : StandardInfo(Format);
  auto* H = reinterpret_cast<BITMAPINFOHEADER*>(Info.data());
  // The decoded rows are taken as top-down, hence the negative height. The size must be set here
  // because LoadFromFile may pass this header on directly.
  H->biWidth = D.Width;
  H->biHeight = -D.Height;
  // A 32-bit image whose masks carry an alpha channel elsewhere than in the fourth byte is
  // widened to B, G, R, A bytes, so that it composites and premultiplies like any other
  // 32-bit image instead of losing its alpha.
  return {Format, std::move(Info), Format == pfCustom && D.BitCount == 32 && D.AlphaMask != 0};
}

// The file is decoded and converted in local variables, and the bitmap is touched only by the
// final ReplaceImage. A failure on the way therefore leaves the previous image in place.
void TBitmap::LoadFromFile(const std::string& FileName) {
  TDecodedBmp D = ReadBmpFile(FileName);
  auto [Format, Info, WidenToBgra] = LoadedFormatOf(D);
  // This has to happen while D still owns the pixels, since the next call may take them over. Both
  // ways of building the image then start from the same bytes.
  if (Format == pf32bit && FAlphaFormat == afDefined) PremultiplyBgra32(D.Pixels.data(), size_t(D.Width) * D.Height);
  auto* H = reinterpret_cast<BITMAPINFOHEADER*>(Info.data());
  void* Bits = nullptr;
  HBITMAP New = CreateDIBSectionFromPixels(reinterpret_cast<const BITMAPINFO*>(Info.data()), D.Pixels, &Bits);
  if (New == nullptr) {
    // Rows of another length than ours: copy them over.
    New = CreateImage(Info, D.Width, D.Height, &Bits);
    if (New == nullptr) InvalidBitmap();
    const size_t Stride = DibStride(D.Width, H->biBitCount);
    // For a 24-bit image 3 pixels wide our rows are 12 bytes. If the decoded ones are 9, then 9
    // are copied and the padding stays zero; rows past the end of the data also stay zero.
    const size_t N = std::min(Stride, D.Stride);
    for (int Y = 0; Y < D.Height; ++Y) {
      const size_t From = size_t(Y) * D.Stride;
      if (From + N <= D.Pixels.size()) std::memcpy(static_cast<uint8_t*>(Bits) + Y * Stride, &D.Pixels[From], N);
    }
  }
  if (WidenToBgra) {
    std::vector<uint8_t> Bgra = StandardInfo(pf32bit);
    void* BgraBits = nullptr;
    const HBITMAP Wide = CreateImage(Bgra, D.Width, D.Height, &BgraBits);
    if (Wide != nullptr) {
      // Both contexts must be gone before New is deleted below, because a selected bitmap is
      // refused.
      TTempDC From(New), To(Wide);
      BitBlt(To.Handle(), 0, 0, D.Width, D.Height, From.Handle(), 0, 0, SRCCOPY);
    }
    DeleteObject(New);
    if (Wide == nullptr) InvalidBitmap();
    // Premultiplying waits until now because it expects alpha in the fourth byte, which holds only
    // after the widening.
    if (FAlphaFormat == afDefined) PremultiplyBgra32(static_cast<uint8_t*>(BgraBits), size_t(D.Width) * D.Height);
    New = Wide;
    Info = std::move(Bgra);
    Format = pf32bit;
  }
  ReplaceImage(New, std::move(Info), Format, D.Width, D.Height);
}

void TBitmap::SaveToFile(const std::string& FileName) {
  if (FBits == nullptr) InvalidBitmap();
  const auto* H = reinterpret_cast<const BITMAPINFOHEADER*>(FInfo.data());
  TDecodedBmp E;
  E.Width = FWidth;
  E.Height = FHeight;
  E.BitCount = H->biBitCount;
  E.BitFields = H->biCompression == BI_BITFIELDS;
  DIBSECTION D{};
  GetObject(FHandle, sizeof D, &D);
  // The masks come from the image itself, since GetObject reports them even for 16- and 32-bit
  // images whose header has none.
  if (E.BitCount > 8) {
    E.RedMask = D.dsBitfields[0], E.GreenMask = D.dsBitfields[1], E.BlueMask = D.dsBitfields[2];
    if (E.BitFields && H->biSize >= 56) std::memcpy(&E.AlphaMask, FInfo.data() + 52, 4);
  } else {
    std::vector<RGBQUAD> Colors(size_t(1) << E.BitCount);
    // The table is cut to the entries actually reported. It is read from the image because it may
    // have been changed since FInfo was written.
    Colors.resize(GetDIBColorTable(CanvasHandle(), 0, unsigned(Colors.size()), Colors.data()));
    for (const RGBQUAD& Q : Colors)
      E.Palette.push_back(uint32_t(Q.rgbBlue) | uint32_t(Q.rgbGreen) << 8 | uint32_t(Q.rgbRed) << 16 |
                          uint32_t(Q.rgbReserved) << 24);
  }
  // Rows go to the file straight from the image.
  WriteBmpFile(FileName, E, [this](int Row) -> const uint8_t* { return FBits + size_t(Row) * FStride; });
}

void TBitmap::Assign(TPersistent* Source) {
  if (Source == nullptr) {
    // Null empties the bitmap but keeps its pixel format and header for the next image.
    ReplaceImage(nullptr, FInfo, FPixelFormat, 0, 0);
    return;
  }
  auto* B = dynamic_cast<TBitmap*>(Source);
  if (B == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  if (B == this) return;
  std::vector<uint8_t> Info = B->FInfo;
  HBITMAP New = nullptr;
  if (B->FBits != nullptr) {
    void* Bits = nullptr;
    New = CreateImage(Info, B->FWidth, B->FHeight, &Bits);
    if (New == nullptr) InvalidBitmap();
    // Both images have the same header and width, hence the same row length, so one block copy
    // carries over padding and alpha as well.
    std::memcpy(Bits, B->FBits, B->FStride * size_t(B->FHeight));
    if (B->FPixelFormat >= pf1bit && B->FPixelFormat <= pf8bit) {
      // The colour table may have changed since the image was made.
      RGBQUAD Colors[256];
      const unsigned N = GetDIBColorTable(B->CanvasHandle(), 0, 256, Colors);
      TTempDC To(New);
      SetDIBColorTable(To.Handle(), 0, N, Colors);
    }
  }
  // The fields are set directly because SetAlphaFormat would convert pixels that are already in
  // the source's form. It also leaves ReplaceImage to send a single notification.
  FAlphaFormat = B->FAlphaFormat;
  FTransparent = B->FTransparent;
  FTransparentMode = B->FTransparentMode;
  FTransparentColor = B->FTransparentColor;
  ReplaceImage(New, std::move(Info), B->FPixelFormat, B->FWidth, B->FHeight);
}

void TBitmap::Draw(TCanvas* ACanvas, const TRect& R) {
  TCanvas* Own = Canvas();
  // Keeps the source canvas locked until the blit is done.
  TLockGuard<TCanvas> Guard(Own);
  HDC Src = Own->Handle();
  HDC Dst = ACanvas->Handle();
  // Transparency by colour takes precedence over alpha. The canvas's copy mode counts only for the
  // plain stretch in the last case.
  if (FPixelFormat == pf32bit && FAlphaFormat != afIgnored && !Transparent()) {
    AlphaBlend(Dst, R.Left, R.Top, R.Width(), R.Height(), Src, 0, 0, FWidth, FHeight,
               {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  } else if (Transparent()) {
    TransparentBlt(Dst, R.Left, R.Top, R.Width(), R.Height(), Src, 0, 0, FWidth, FHeight,
                   ColorToRGB(TransparentColor()));
  } else {
    StretchBlt(Dst, R.Left, R.Top, R.Width(), R.Height(), Src, 0, 0, FWidth, FHeight, ACanvas->CopyMode());
  }
}

// In-memory graphics -------------------------------------------------------------------------

void TMemoryGraphic::SetSize(int AWidth, int AHeight) {
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (AWidth == FWidth && AHeight == FHeight) return;
  const size_t N = size_t(AWidth) * AHeight;
  // Unlike a bitmap, a new size discards the old contents: pixels and mask start again at zero.
  FPixels.assign(N, 0);
  FMask.assign(N, 0);
  FWidth = AWidth;
  FHeight = AHeight;
  Changed();
}

void TMemoryGraphic::Assign(TPersistent* Source) {
  if (Source == nullptr) {
    SetSize(0, 0);
    return;
  }
  auto* G = dynamic_cast<TMemoryGraphic*>(Source);
  // The class names must match too, as the cast alone would accept another kind of memory graphic.
  // A mismatch is left to TPersistent.
  if (G == nullptr || std::strcmp(G->ClassName(), ClassName()) != 0) {
    TPersistent::Assign(Source);
    return;
  }
  if (G == this) return;
  FWidth = G->FWidth;
  FHeight = G->FHeight;
  FPixels = G->FPixels;
  FMask = G->FMask;
  FTransparent = G->FTransparent;
  Changed();
}

void TMemoryGraphic::Draw(TCanvas* Canvas, const TRect& Rect) {
  const int W = Rect.Width(), H = Rect.Height();
  if (Empty() || W <= 0 || H <= 0) return;
  // Compose over a copy of the destination area, then put it back.
  TScratch Back(W, H);
  TTempDC Scratch(Back.Bitmap);
  HDC Dst = Canvas->Handle();
  BitBlt(Scratch.Handle(), 0, 0, W, H, Dst, Rect.Left, Rect.Top, SRCCOPY);
  for (int Y = 0; Y < H; ++Y) {
    // Maps the centre of each destination row into the source. With 2 source rows and H = 4, rows
    // 0 to 3 take 0, 0, 1, 1; the result stays below FHeight because 2 * Y + 1 is below 2 * H.
    const int SY = int((2 * int64_t(Y) + 1) * FHeight / (2 * int64_t(H)));
    for (int X = 0; X < W; ++X) {
      const int SX = int((2 * int64_t(X) + 1) * FWidth / (2 * int64_t(W)));
      // A masked pixel keeps the background copied in beforehand, so writing the area back leaves
      // it unchanged.
      if (Masked(SX, SY)) continue;
      uint32_t& D = Back.Pixels[size_t(Y) * W + X];
      D = Compose(FPixels[size_t(SY) * FWidth + SX], D);
    }
  }
  BitBlt(Dst, Rect.Left, Rect.Top, W, H, Scratch.Handle(), 0, 0, SRCCOPY);
}

void TIcon::Draw(TCanvas* Canvas, const TRect& Rect) {
  // Determined anew for each drawing, before the base method calls Compose. An icon whose alpha
  // bytes are all zero is drawn opaque instead of vanishing.
  FHasAlpha = std::any_of(Pixels(), Pixels() + size_t(Width()) * Height(), [](uint32_t P) { return P >> 24 != 0; });
  TMemoryGraphic::Draw(Canvas, Rect);
}

uint32_t TIcon::Compose(uint32_t Src, uint32_t Dst) const {
  if (!FHasAlpha) return Src;
  // Straight alpha: colour c := (s * a + d * (255 - a) + 127) div 255; alpha a + d * (255 - a) / 255.
  const uint32_t A = Src >> 24;
  uint32_t Out = 0;
  // The division is done before the shift. For s = 200, a = 128 and d = 100 the sum is 25600 +
  // 12700 + 127 = 38427, which gives 150.
  for (int Shift = 0; Shift < 24; Shift += 8)
    Out |= (((Src >> Shift) & 0xFF) * A + ((Dst >> Shift) & 0xFF) * (255 - A) + 127) / 255 << Shift;
  return Out | (A + ((Dst >> 24) * (255 - A) + 127) / 255) << 24;
}

void TWICImage::Draw(TCanvas* Canvas, const TRect& Rect) {
  if (Empty()) return;
  TScratch Image(Width(), Height());
  // AlphaBlend needs a device context as its source, so the pixels are copied into a temporary
  // section. They are taken as premultiplied already.
  std::copy(Pixels(), Pixels() + size_t(Width()) * Height(), Image.Pixels);
  TTempDC Src(Image.Bitmap);
  AlphaBlend(Canvas->Handle(), Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), Src.Handle(), 0, 0, Width(), Height(),
             {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
}

// TPicture -----------------------------------------------------------------------------------

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Adopt(std::unique_ptr<TGraphic> Graphic) {
  // The picture owns its graphic, and the previous one is destroyed here. Any listener the new
  // graphic had is replaced, so its later changes are reported as changes of the picture.
  FGraphic = std::move(Graphic);
  if (FGraphic != nullptr) FGraphic->SetOnChange([this](TObject*) { Changed(); });
  Changed();
}

void TPicture::SetGraphic(TGraphic* Value) {
  if (Value == nullptr) {
    Adopt(nullptr);
    return;
  }
  // The copy is complete before the old graphic goes, so passing the picture's own graphic works.
  // The caller keeps Value.
  std::unique_ptr<TGraphic> Copy = Value->NewOfSameClass();
  Copy->Assign(Value);
  Adopt(std::move(Copy));
}

TBitmap* TPicture::Bitmap() {
  // Asking for the bitmap has an effect: a missing graphic, or one of another class, is replaced
  // by an empty bitmap and a change is reported.
  if (dynamic_cast<TBitmap*>(FGraphic.get()) == nullptr) Adopt(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(FGraphic.get());
}

void TPicture::LoadFromFile(const std::string& FileName) {
  auto B = std::make_unique<TBitmap>();
  // Loading into a separate bitmap keeps the current graphic if the file cannot be read.
  B->LoadFromFile(FileName);
  Adopt(std::move(B));
}

void TPicture::Assign(TPersistent* Source) {
  if (Source == nullptr)
    Adopt(nullptr);
  else if (auto* P = dynamic_cast<TPicture*>(Source))
    SetGraphic(P->Graphic());
  else if (auto* G = dynamic_cast<TGraphic*>(Source))
    SetGraphic(G);
  else
    TPersistent::Assign(Source);
}

void TPicture::AssignTo(TPersistent* Dest) {
  // With a graphic on both sides the destination takes over its contents, as far as its own Assign
  // accepts that class. An empty picture falls through to TPersistent.
  if (auto* G = dynamic_cast<TGraphic*>(Dest); G != nullptr && FGraphic != nullptr)
    G->Assign(FGraphic.get());
  else
    TPersistent::AssignTo(Dest);
}

void TPicture::Changed() {
  if (FOnChange) FOnChange(this);
}

}  // namespace vcl
