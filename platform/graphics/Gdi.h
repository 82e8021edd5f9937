// The platform's drawing layer: colours, system colours, handles, DIB sections, device
// contexts and the blits over them.
//
// Handles are small objects of our own behind opaque pointers; a null handle is the
// failure value, as the callers expect. Everything draws into plain memory: there is no
// screen here, and a "device" surface is a 32-bit top-down DIB section.
#pragma once

#include "PixelBytes.h"
#include "PublicApi.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace PIX32_API vcl {

// Colours ------------------------------------------------------------------------------------

// A platform colour: $00BBGGRR (red in the lowest byte), or a system-colour reference with
// the top bit set and the system colour index in the lowest byte.
using TColor = int32_t;
using COLORREF = uint32_t;

constexpr COLORREF RGB(uint8_t R, uint8_t G, uint8_t B) {
  return COLORREF(R) | (COLORREF(G) << 8) | (COLORREF(B) << 16);
}
constexpr uint8_t GetRValue(COLORREF C) { return uint8_t(C); }
constexpr uint8_t GetGValue(COLORREF C) { return uint8_t(C >> 8); }
constexpr uint8_t GetBValue(COLORREF C) { return uint8_t(C >> 16); }

// System colour indices.
enum : int {
  COLOR_SCROLLBAR = 0,
  COLOR_BACKGROUND = 1,
  COLOR_ACTIVECAPTION = 2,
  COLOR_INACTIVECAPTION = 3,
  COLOR_MENU = 4,
  COLOR_WINDOW = 5,
  COLOR_WINDOWFRAME = 6,
  COLOR_MENUTEXT = 7,
  COLOR_WINDOWTEXT = 8,
  COLOR_CAPTIONTEXT = 9,
  COLOR_ACTIVEBORDER = 10,
  COLOR_INACTIVEBORDER = 11,
  COLOR_APPWORKSPACE = 12,
  COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15,
  COLOR_BTNSHADOW = 16,
  COLOR_GRAYTEXT = 17,
  COLOR_BTNTEXT = 18,
  COLOR_INACTIVECAPTIONTEXT = 19,
  COLOR_BTNHIGHLIGHT = 20,
  COLOR_3DDKSHADOW = 21,
  COLOR_3DLIGHT = 22,
  COLOR_INFOTEXT = 23,
  COLOR_INFOBK = 24,
  COLOR_HOTLIGHT = 26,
  COLOR_GRADIENTACTIVECAPTION = 27,
  COLOR_GRADIENTINACTIVECAPTION = 28,
  COLOR_MENUHILIGHT = 29,
  COLOR_MENUBAR = 30,
};

// The current colour of system colour Index as $00BBGGRR; 0 for an index the table lacks.
COLORREF GetSysColor(int Index);

// A reference to system colour Index, as the platform's colour properties store it.
constexpr TColor SysColorRef(int Index) { return static_cast<TColor>(0x80000000u | uint32_t(Index)); }

// The RGB value of Color: system-colour references are looked up, other values keep their
// low three bytes.
COLORREF ColorToRGB(TColor Color);

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = clSilver;
constexpr TColor clDkGray = clGray;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clScrollBar = SysColorRef(COLOR_SCROLLBAR);
constexpr TColor clBackground = SysColorRef(COLOR_BACKGROUND);
constexpr TColor clActiveCaption = SysColorRef(COLOR_ACTIVECAPTION);
constexpr TColor clInactiveCaption = SysColorRef(COLOR_INACTIVECAPTION);
constexpr TColor clMenu = SysColorRef(COLOR_MENU);
constexpr TColor clWindow = SysColorRef(COLOR_WINDOW);
constexpr TColor clWindowFrame = SysColorRef(COLOR_WINDOWFRAME);
constexpr TColor clMenuText = SysColorRef(COLOR_MENUTEXT);
constexpr TColor clWindowText = SysColorRef(COLOR_WINDOWTEXT);
constexpr TColor clCaptionText = SysColorRef(COLOR_CAPTIONTEXT);
constexpr TColor clActiveBorder = SysColorRef(COLOR_ACTIVEBORDER);
constexpr TColor clInactiveBorder = SysColorRef(COLOR_INACTIVEBORDER);
constexpr TColor clAppWorkSpace = SysColorRef(COLOR_APPWORKSPACE);
constexpr TColor clHighlight = SysColorRef(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SysColorRef(COLOR_HIGHLIGHTTEXT);
constexpr TColor clBtnFace = SysColorRef(COLOR_BTNFACE);
constexpr TColor clBtnShadow = SysColorRef(COLOR_BTNSHADOW);
constexpr TColor clGrayText = SysColorRef(COLOR_GRAYTEXT);
constexpr TColor clBtnText = SysColorRef(COLOR_BTNTEXT);
constexpr TColor clInactiveCaptionText = SysColorRef(COLOR_INACTIVECAPTIONTEXT);
constexpr TColor clBtnHighlight = SysColorRef(COLOR_BTNHIGHLIGHT);
constexpr TColor cl3DDkShadow = SysColorRef(COLOR_3DDKSHADOW);
constexpr TColor cl3DLight = SysColorRef(COLOR_3DLIGHT);
constexpr TColor clInfoText = SysColorRef(COLOR_INFOTEXT);
constexpr TColor clInfoBk = SysColorRef(COLOR_INFOBK);
constexpr TColor clHotLight = SysColorRef(COLOR_HOTLIGHT);
constexpr TColor clGradientActiveCaption = SysColorRef(COLOR_GRADIENTACTIVECAPTION);
constexpr TColor clGradientInactiveCaption = SysColorRef(COLOR_GRADIENTINACTIVECAPTION);
constexpr TColor clMenuHighlight = SysColorRef(COLOR_MENUHILIGHT);
constexpr TColor clMenuBar = SysColorRef(COLOR_MENUBAR);

// Geometry -----------------------------------------------------------------------------------

// Left and Top inclusive, Right and Bottom exclusive.
struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  constexpr int32_t Width() const { return Right - Left; }
  constexpr int32_t Height() const { return Bottom - Top; }
  constexpr bool operator==(const TRect&) const = default;
};
using RECT = TRect;
constexpr TRect Rect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) { return {Left, Top, Right, Bottom}; }

struct POINT {
  int32_t x = 0, y = 0;
  constexpr bool operator==(const POINT&) const = default;
};
struct TSize {
  int32_t cx = 0, cy = 0;
  constexpr bool operator==(const TSize&) const = default;
};

// Handles ------------------------------------------------------------------------------------

// Opaque handle types. A handle points at a record of the drawing layer; the layer keeps a
// table of live records, so a stale or foreign handle is refused instead of followed.
class TGdiObject {
 public:
  virtual ~TGdiObject() = default;
  TGdiObject(const TGdiObject&) = delete;
  TGdiObject& operator=(const TGdiObject&) = delete;

 protected:
  TGdiObject() = default;
};
class TGdiBitmap : public TGdiObject {};
class TGdiBrush : public TGdiObject {};
class TGdiFont : public TGdiObject {};
class TGdiDC {
 public:
  virtual ~TGdiDC() = default;
  TGdiDC(const TGdiDC&) = delete;
  TGdiDC& operator=(const TGdiDC&) = delete;

 protected:
  TGdiDC() = default;
};

using HGDIOBJ = TGdiObject*;
using HBITMAP = TGdiBitmap*;
using HBRUSH = TGdiBrush*;
using HFONT = TGdiFont*;
using HDC = TGdiDC*;
using HANDLE = void*;
using BOOL = int;
constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

// Bitmap headers (the file and memory layout of the platform) --------------------------------

enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };
enum : unsigned { DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1 };

struct RGBQUAD {
  uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;  // negative: rows stored top-down
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};

// A header followed by its colour table, or by the three colour masks of BI_BITFIELDS. Callers
// with more than one entry allocate the room behind bmiColors themselves.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

static_assert(sizeof(RGBQUAD) == 4);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(BITMAPINFO) == 44);
static_assert(offsetof(BITMAPINFOHEADER, biPlanes) == 12 && offsetof(BITMAPINFOHEADER, biSizeImage) == 20);

// What GetObject reports for a bitmap.
struct BITMAP {
  int32_t bmType;  // 0
  int32_t bmWidth;
  int32_t bmHeight;      // always positive
  int32_t bmWidthBytes;  // bytes per row, a multiple of 4
  uint16_t bmPlanes;
  uint16_t bmBitsPixel;
  void* bmBits;  // the first row in memory: the bottom row of a bottom-up DIB
};
struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;  // biHeight keeps its sign; biSizeImage is filled in
  uint32_t dsBitfields[3];  // the colour masks in use (also for BI_RGB depths of 16 and 32)
  HANDLE dshSection;
  uint32_t dsOffset;
};

// Largest pixel memory of one bitmap, in bytes; larger requests fail like a failed allocation.
constexpr size_t MaxBitmapBytes = size_t(1) << 30;

// Bytes per row of a DIB: rows padded to a multiple of 4 bytes; 0 when it cannot be formed.
size_t DibStride(int32_t Width, int BitCount);

// True for 32-bit masks that put blue, green and red in the first three bytes and alpha, if
// any, in the fourth: such pixels are B, G, R, A bytes and are kept as they are.
constexpr bool IsBgraMasks(uint32_t Red, uint32_t Green, uint32_t Blue, uint32_t Alpha) {
  return Red == 0xFF0000 && Green == 0x00FF00 && Blue == 0x0000FF && (Alpha == 0 || Alpha == 0xFF000000);
}

// A DIB section from Info (BI_RGB at 1, 4, 8, 16, 24 or 32 bits, BI_BITFIELDS at 16 or 32,
// colour masks after a 40-byte header or inside a longer one, colour table of biClrUsed or
// 2^bits entries). *Bits receives the pixel memory, zero-filled. On failure the result and
// *Bits are null. DC and Section are not used (no palette DCs, no file mappings).
HBITMAP CreateDIBSection(HDC DC, const BITMAPINFO* Info, unsigned Usage, void** Bits, HANDLE Section, uint32_t Offset);
// Like CreateDIBSection, but the bitmap takes Pixels as its memory instead of a zeroed block
// (rows in the order Info states). Pixels must hold exactly DibStride x |biHeight| bytes;
// otherwise, and on every other failure, the result is null and Pixels is left as it was.
HBITMAP CreateDIBSectionFromPixels(const BITMAPINFO* Info, TPixelBytes& Pixels, void** Bits);
// Rows of pixel memory in the format Info describes (as for CreateDIBSection), read as
// 32-bit B, G, R, A values the way blits read them: colour-table entries (0 for an index
// beyond the table), mask fields widened to 8 bits, alpha 0 where the format has none.
class TDibRowReader {
 public:
  explicit TDibRowReader(const BITMAPINFO* Info);
  ~TDibRowReader();
  TDibRowReader(const TDibRowReader&) = delete;
  TDibRowReader& operator=(const TDibRowReader&) = delete;
  // False when Info describes no format CreateDIBSection takes; Read then does nothing.
  bool Valid() const;
  // The first Count pixels of Row into Out.
  void Read(const uint8_t* Row, int Count, uint32_t* Out) const;

 private:
  struct TFormat;
  std::unique_ptr<TFormat> FFormat;
};
// A bitmap of the device format: 32 bits per pixel, top-down, bytes B, G, R, 0.
HBITMAP CreateCompatibleBitmap(HDC DC, int Width, int Height);
// Fills Buffer with a BITMAP (Size >= sizeof(BITMAP)) or a DIBSECTION (Size >= sizeof(DIBSECTION))
// for a bitmap, a LOGBRUSH for a brush, a LOGFONT for a font. Returns the bytes written, 0 on failure.
int GetObject(HGDIOBJ Object, int Size, void* Buffer);
// Read or replace colour-table entries of the DIB selected into DC; returns the entries handled.
unsigned GetDIBColorTable(HDC DC, unsigned Start, unsigned Count, RGBQUAD* Colors);
unsigned SetDIBColorTable(HDC DC, unsigned Start, unsigned Count, const RGBQUAD* Colors);

// Brushes and fonts ----------------------------------------------------------------------------

enum : unsigned { BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = BS_NULL, BS_PATTERN = 3 };
struct LOGBRUSH {
  unsigned lbStyle;
  COLORREF lbColor;
  uintptr_t lbHatch;
};

HBRUSH CreateSolidBrush(COLORREF Color);
// A brush tiling a copy of Bitmap's pixels, taken now in the device format (colours only):
// later changes to Bitmap, or its deletion, leave the brush as it is.
HBRUSH CreatePatternBrush(HBITMAP Bitmap);
// A pattern brush that reads Bitmap's pixels where they are, when it paints: no copy is
// taken, so later changes to Bitmap show through. Painting with it fails (FillRect gives 0)
// once Bitmap is deleted or has changed its size.
HBRUSH CreateSharedPatternBrush(HBITMAP Bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* Brush);

enum : int { FW_NORMAL = 400, FW_BOLD = 700 };
enum : uint8_t { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, SHIFTJIS_CHARSET = 128 };
constexpr int LF_FACESIZE = 32;
struct LOGFONT {
  int32_t lfHeight;
  int32_t lfWidth;
  int32_t lfEscapement;
  int32_t lfOrientation;
  int32_t lfWeight;
  uint8_t lfItalic;
  uint8_t lfUnderline;
  uint8_t lfStrikeOut;
  uint8_t lfCharSet;
  uint8_t lfOutPrecision;
  uint8_t lfClipPrecision;
  uint8_t lfQuality;
  uint8_t lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];  // UTF-8, zero-terminated
};
HFONT CreateFontIndirect(const LOGFONT* Font);

enum : int {
  WHITE_BRUSH = 0,
  LTGRAY_BRUSH = 1,
  GRAY_BRUSH = 2,
  DKGRAY_BRUSH = 3,
  BLACK_BRUSH = 4,
  NULL_BRUSH = 5,
  HOLLOW_BRUSH = NULL_BRUSH,
  SYSTEM_FONT = 13,
  DEFAULT_GUI_FONT = 17
};
// Stock objects live as long as the process; DeleteObject leaves them alone.
HGDIOBJ GetStockObject(int Index);

// Deletes a bitmap, brush or font. Fails (FALSE) for an unknown handle and for a bitmap that is
// still selected into a device context; succeeds without effect for a stock object.
BOOL DeleteObject(HGDIOBJ Object);

// Device contexts ------------------------------------------------------------------------------

// A memory device context. It starts with a 1 x 1 monochrome stock bitmap, the white brush
// and the system font selected, black text, an opaque white background.
HDC CreateCompatibleDC(HDC DC);
// Deletes DC; the objects selected into it are released from it, not deleted.
BOOL DeleteDC(HDC DC);
// Selects Object into DC and returns the object of that kind it replaces; null on failure
// (unknown handles, or a bitmap already selected into another device context).
HGDIOBJ SelectObject(HDC DC, HGDIOBJ Object);
HGDIOBJ GetCurrentObject(HDC DC, unsigned Type);
enum : unsigned { OBJ_BRUSH = 2, OBJ_FONT = 6, OBJ_BITMAP = 7 };

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
// Each returns the previous value, or CLR_INVALID / 0 for a bad DC.
COLORREF SetTextColor(HDC DC, COLORREF Color);
COLORREF GetTextColor(HDC DC);
COLORREF SetBkColor(HDC DC, COLORREF Color);
COLORREF GetBkColor(HDC DC);
int SetBkMode(HDC DC, int Mode);
int GetBkMode(HDC DC);
// Stretching is always nearest-pixel; the mode is stored and reported only.
enum : int { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };
int SetStretchBltMode(HDC DC, int Mode);
int GetStretchBltMode(HDC DC);
BOOL SetBrushOrgEx(HDC DC, int X, int Y, POINT* Previous);

// The bounds of the selected bitmap (there are no clip regions). Returns SIMPLEREGION, or
// ERROR for a bad DC.
enum : int { ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2 };
int GetClipBox(HDC DC, TRect* Rect);

// Drawing --------------------------------------------------------------------------------------

// Raster operations on the 32-bit pixel values (pattern-free ones only).
enum : uint32_t {
  SRCCOPY = 0x00CC0020,
  SRCPAINT = 0x00EE0086,
  SRCAND = 0x008800C6,
  SRCINVERT = 0x00660046,
  NOTSRCCOPY = 0x00330008,
  BLACKNESS = 0x00000042,
  WHITENESS = 0x00FF0062,
};

// Paints Rect with Brush: left and top included, right and bottom excluded, clipped to the
// surface. A pattern brush puts pattern pixel ((x - OrgX) mod W, (y - OrgY) mod H) at (x, y),
// where (OrgX, OrgY) is the DC's brush origin. Returns FALSE for bad handles.
int FillRect(HDC DC, const TRect* Rect, HBRUSH Brush);

// Copies a rectangle from Src to Dst with Rop. Equal sizes copy pixel for pixel; other sizes
// take the nearest source pixel for each destination pixel (its centre mapped into the source
// rectangle). A negative width or height mirrors that axis. The destination is clipped to its
// surface, and destination pixels whose source lies outside the source surface are left alone.
// Between two 32-bit BI_RGB surfaces SRCCOPY copies the four bytes unchanged; other depths are
// converted through B, G, R (alpha 0 when the source has none).
BOOL BitBlt(HDC Dst, int X, int Y, int Width, int Height, HDC Src, int SrcX, int SrcY, uint32_t Rop);
BOOL StretchBlt(HDC Dst, int X, int Y, int Width, int Height, HDC Src, int SrcX, int SrcY, int SrcWidth, int SrcHeight,
                uint32_t Rop);
// Like StretchBlt, from memory described by Info. For a bottom-up DIB, SrcY counts from the
// bottom row, as the platform does. Returns the number of rows drawn, 0 on failure.
int StretchDIBits(HDC Dst, int X, int Y, int Width, int Height, int SrcX, int SrcY, int SrcWidth, int SrcHeight,
                  const void* Bits, const BITMAPINFO* Info, unsigned Usage, uint32_t Rop);

// Source-over blending.
enum : uint8_t { AC_SRC_OVER = 0, AC_SRC_ALPHA = 1 };
struct BLENDFUNCTION {
  uint8_t BlendOp;              // AC_SRC_OVER
  uint8_t BlendFlags;           // 0
  uint8_t SourceConstantAlpha;  // 0..255
  uint8_t AlphaFormat;          // 0 or AC_SRC_ALPHA
};
// Blends a rectangle of Src over Dst (nearest stretch when the sizes differ). With
// AC_SRC_ALPHA the source holds premultiplied colour and, per channel (alpha included),
//   S' := (S * SCA + 127) / 255   (S itself when SCA is 255)
//   D  := min(255, S' + (D * (255 - S'a) + 127) / 255)
// which rounds the destination's share to nearest and saturates: colour bytes above their
// alpha, as resampling can leave them, must not wrap. Without it the constant alpha alone
// weighs:  D := (S * SCA + D * (255 - SCA) + 127) / 255.
// Fails (FALSE) for bad handles, BlendOp other than AC_SRC_OVER, AC_SRC_ALPHA with a source
// that is not 32 bits per pixel, negative sizes, or a source rectangle outside its surface.
BOOL AlphaBlend(HDC Dst, int X, int Y, int Width, int Height, HDC Src, int SrcX, int SrcY, int SrcWidth, int SrcHeight,
                BLENDFUNCTION Blend);
// Copies a rectangle like StretchBlt with SRCCOPY, except source pixels whose colour (B, G, R)
// equals Transparent ($00BBGGRR), which are not drawn.
BOOL TransparentBlt(HDC Dst, int X, int Y, int Width, int Height, HDC Src, int SrcX, int SrcY, int SrcWidth,
                    int SrcHeight, COLORREF Transparent);

// One pixel as $00BBGGRR (CLR_INVALID outside the surface), and its replacement.
COLORREF GetPixel(HDC DC, int X, int Y);
COLORREF SetPixel(HDC DC, int X, int Y, COLORREF Color);

}  // namespace vcl
