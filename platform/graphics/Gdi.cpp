/*
 * Implements a GDI-like drawing layer in memory, where handles are pointers to records kept in a
 * locked registry. A public call first resolves its handle through Live or LiveDC, so null and
 * unregistered handles end in a failure result and are not dereferenced. Bitmaps in several
 * storage formats are reduced to one 32-bit B, G, R, A pixel value by Get, ReadRow and Set, and
 * the drawing code works on that form. Blits pass through StretchBetween or Stretch, which clip
 * and scale before any pixel is touched. A device context holds a bitmap, brush and font at all
 * times, starting with shared stock objects that drawing leaves unchanged.
 */
#include "graphics/Gdi.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_set>
#include <utility>
#include <memory>

namespace vcl {

// Colours ------------------------------------------------------------------------------------

namespace {
// The usual desktop scheme, indexed by COLOR_*; index 25 has no colour.
constexpr COLORREF SysColors[] = {
    RGB(200, 200, 200),  // COLOR_SCROLLBAR
    RGB(0, 0, 0),        // COLOR_BACKGROUND
    RGB(153, 180, 209),  // COLOR_ACTIVECAPTION
    RGB(191, 205, 219),  // COLOR_INACTIVECAPTION
    RGB(240, 240, 240),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(100, 100, 100),  // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(0, 0, 0),        // COLOR_CAPTIONTEXT
    RGB(180, 180, 180),  // COLOR_ACTIVEBORDER
    RGB(244, 247, 252),  // COLOR_INACTIVEBORDER
    RGB(171, 171, 171),  // COLOR_APPWORKSPACE
    RGB(51, 153, 255),   // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240),  // COLOR_BTNFACE
    RGB(160, 160, 160),  // COLOR_BTNSHADOW
    RGB(109, 109, 109),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(67, 78, 84),     // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(105, 105, 105),  // COLOR_3DDKSHADOW
    RGB(227, 227, 227),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(0, 0, 0),        // 25: unused
    RGB(0, 102, 204),    // COLOR_HOTLIGHT
    RGB(185, 209, 234),  // COLOR_GRADIENTACTIVECAPTION
    RGB(215, 228, 242),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(51, 153, 255),   // COLOR_MENUHILIGHT
    RGB(240, 240, 240),  // COLOR_MENUBAR
};
}  // namespace

// An index outside the table gives 0, which is also the value of black, so a caller can't tell the
// two apart.
COLORREF GetSysColor(int Index) {
  if (Index < 0 || Index >= int(std::size(SysColors))) return 0;
  return SysColors[Index];
}

// A negative value is a system colour whose low byte is the index: 0x8000000F is negative as a
// signed number, gives index 15 and so RGB(240, 240, 240). For other values the top byte is
// dropped, leaving a plain $00BBGGRR colour.
COLORREF ColorToRGB(TColor Color) {
  if (Color < 0) return GetSysColor(Color & 0xFF);
  return COLORREF(Color) & 0x00FFFFFF;
}

// Records behind the handles ------------------------------------------------------------------

namespace {

class TDCObject;

// How the pixels of a bitmap are stored, decided once when it is made.
enum TPixelKind : uint8_t { pkIndexed, pk16, pk24, pk32, pk32Fields };

// One colour channel of a packed pixel. Get and Put convert between the field and 8 bits, both
// rounding to nearest, so a 5-bit 16 becomes 132 and Put turns 132 back into 16.
struct TMaskField {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;  // Mask >> Shift

  static TMaskField Of(uint32_t Mask) {
    TMaskField F;
    F.Mask = Mask;
    // A zero mask must skip this step: countr_zero(0) is 32, and shifting a 32-bit value by 32 is
    // undefined. Max then stays 0, which makes Get and Put return 0 for a channel the format
    // lacks.
    if (Mask != 0) {
      F.Shift = std::countr_zero(Mask);
      F.Max = Mask >> F.Shift;
    }
    return F;
  }
  // The field of Raw widened to 8 bits, rounded to nearest (a 5-bit 31 becomes 255).
  uint32_t Get(uint32_t Raw) const {
    if (Max == 0) return 0;
    // 64 bits are needed because a wide mask can make V * 255 exceed 32 bits.
    const uint64_t V = (Raw & Mask) >> Shift;
    return uint32_t((V * 255 + Max / 2) / Max);
  }
  uint32_t Put(uint32_t C8) const {
    if (Max == 0) return 0;
    // Scales 0..255 to 0..Max, then moves the result into place. For a 5-bit field 128 gives (128
    // * 31 + 127) / 255 = 16. The shift binds tighter than the &, so the mask applies to the
    // shifted value.
    return uint32_t((uint64_t(C8) * Max + 127) / 255) << Shift & Mask;
  }
};

// The record behind a bitmap handle, also used unregistered as a view of caller memory or as a
// snapshot. Its accessors don't check coordinates; callers clip first. Describe fills in
// everything except Storage and Base.
class TBitmapObject final : public TGdiBitmap {
 public:
  BITMAPINFOHEADER Header{};  // biSize 40, biHeight with its sign, biSizeImage filled in
  int Width = 0, Height = 0;
  bool TopDown = true;
  bool Device = false;
  TPixelKind Kind = pk32;
  TMaskField Red, Green, Blue, Alpha;
  std::vector<RGBQUAD> Palette;
  // Pixel memory owned by the record. It stays empty for a temporary view, where Base points
  // elsewhere and the caller keeps ownership.
  TPixelBytes Storage;
  uint8_t* Base = nullptr;  // Storage, or the caller's memory for a temporary view
  size_t Stride = 0;
  // The device context holding this bitmap, or null. It enforces that a bitmap is in one context
  // at a time and blocks deletion meanwhile. Stock bitmaps leave it null, since many contexts
  // share them.
  TDCObject* SelectedInto = nullptr;
  bool Stock = false;

  // Y counts from the top of the picture whatever the memory order. In a bottom-up bitmap of
  // height 4, row 0 is the fourth row in memory.
  uint8_t* Row(int Y) const { return Base + size_t(TopDown ? Y : Height - 1 - Y) * Stride; }
  uint32_t Masks(int I) const { return I == 0 ? Red.Mask : I == 1 ? Green.Mask : Blue.Mask; }

  // A pixel as a 32-bit value with bytes B, G, R, A; alpha 0 where the format has none.
  uint32_t Get(int X, int Y) const {
    const uint8_t* R = Row(Y);
    switch (Kind) {
      case pk32: {
        uint32_t V;
        // memcpy is used because a row may lie in caller memory with no alignment for 32-bit
        // access.
        std::memcpy(&V, R + size_t(X) * 4, 4);
        return V;
      }
      case pk24: {
        const uint8_t* P = R + size_t(X) * 3;
        return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16;
      }
      case pk16:
      case pk32Fields: {
        uint32_t Raw = 0;
        if (Kind == pk16) {
          uint16_t V;
          std::memcpy(&V, R + size_t(X) * 2, 2);
          Raw = V;
        } else {
          std::memcpy(&Raw, R + size_t(X) * 4, 4);
        }
        // A format without an alpha mask yields alpha 0 here, because Get on an empty field
        // returns 0.
        return Blue.Get(Raw) | Green.Get(Raw) << 8 | Red.Get(Raw) << 16 | Alpha.Get(Raw) << 24;
      }
      case pkIndexed: {
        const unsigned Index = ReadIndex(R, X);
        // A stored index can exceed a short palette, for instance 200 in an 8-bit bitmap with 16
        // colours. Such a pixel reads as 0, and ReadRow gives the same result.
        if (Index >= Palette.size()) return 0;
        const RGBQUAD& Q = Palette[Index];
        return uint32_t(Q.rgbBlue) | uint32_t(Q.rgbGreen) << 8 | uint32_t(Q.rgbRed) << 16;
      }
    }
    return 0;
  }

  // Count pixels of row memory R from pixel X on, as Get gives them, into Out.
  void ReadRow(const uint8_t* R, int X, int Count, uint32_t* Out) const {
    // The format is chosen once for the run instead of once per pixel. R is passed in and Base is
    // not used, so this also serves rows that belong to no bitmap. Count must be non-negative and
    // the run must lie within the row.
    switch (Kind) {
      case pk32: std::memcpy(Out, R + size_t(X) * 4, size_t(Count) * 4); return;
      case pk24:
        for (const uint8_t* P = R + size_t(X) * 3; Count-- > 0; P += 3)
          *Out++ = uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16;
        return;
      case pk16:
      case pk32Fields:
        for (int I = 0; I < Count; ++I) {
          uint32_t Raw = 0;
          if (Kind == pk16) {
            uint16_t V;
            std::memcpy(&V, R + size_t(X + I) * 2, 2);
            Raw = V;
          } else {
            std::memcpy(&Raw, R + size_t(X + I) * 4, 4);
          }
          Out[I] = Blue.Get(Raw) | Green.Get(Raw) << 8 | Red.Get(Raw) << 16 | Alpha.Get(Raw) << 24;
        }
        return;
      case pkIndexed: {
        // Every index of the depth gets its colour once; those beyond the table give 0.
        uint32_t Colors[256] = {};
        const int Bits = Header.biBitCount;
        for (size_t I = 0; I < Palette.size() && I < (size_t{1} << Bits); ++I) {
          const RGBQUAD& Q = Palette[I];
          Colors[I] = uint32_t(Q.rgbBlue) | uint32_t(Q.rgbGreen) << 8 | uint32_t(Q.rgbRed) << 16;
        }
        if (Bits == 8) {
          for (int I = 0; I < Count; ++I) Out[I] = Colors[R[X + I]];
          return;
        }
        const unsigned Mask = (1u << Bits) - 1;
        size_t Bit = size_t(X) * Bits;
        // Pixels are packed from the high bits down. At 4 bits, X = 3 starts at bit 12, which is
        // byte 1 with shift 8 - 4 - 4 = 0, the low half. At 1 bit, X = 10 is byte 1 with shift 5.
        for (int I = 0; I < Count; ++I, Bit += Bits) Out[I] = Colors[(R[Bit / 8] >> (8 - Bits - int(Bit % 8))) & Mask];
        return;
      }
    }
  }

  // The inverse of Get as far as the format allows: 24-bit and indexed pixels lose alpha, and
  // narrow fields lose precision. Reading back can therefore give a different value from the one
  // written.
  void Set(int X, int Y, uint32_t V) {
    uint8_t* R = Row(Y);
    switch (Kind) {
      case pk32: std::memcpy(R + size_t(X) * 4, &V, 4); return;
      case pk24: {
        uint8_t* P = R + size_t(X) * 3;
        P[0] = uint8_t(V);
        P[1] = uint8_t(V >> 8);
        P[2] = uint8_t(V >> 16);
        return;
      }
      case pk16:
      case pk32Fields: {
        const uint32_t Raw =
            Blue.Put(V & 0xFF) | Green.Put(V >> 8 & 0xFF) | Red.Put(V >> 16 & 0xFF) | Alpha.Put(V >> 24);
        if (Kind == pk16) {
          const uint16_t W = uint16_t(Raw);
          std::memcpy(R + size_t(X) * 2, &W, 2);
        } else {
          std::memcpy(R + size_t(X) * 4, &Raw, 4);
        }
        return;
      }
      // Each write to an indexed bitmap searches the palette, so its cost grows with the number of
      // colours.
      case pkIndexed: WriteIndex(R, X, NearestIndex(V)); return;
    }
  }

 private:
  unsigned ReadIndex(const uint8_t* R, int X) const {
    const int Bits = Header.biBitCount;
    if (Bits == 8) return R[X];
    const size_t Bit = size_t(X) * Bits;
    const int Shift = 8 - Bits - int(Bit % 8);
    return (R[Bit / 8] >> Shift) & ((1u << Bits) - 1);
  }
  void WriteIndex(uint8_t* R, int X, unsigned Index) const {
    const int Bits = Header.biBitCount;
    if (Bits == 8) {
      R[X] = uint8_t(Index);
      return;
    }
    const size_t Bit = size_t(X) * Bits;
    const int Shift = 8 - Bits - int(Bit % 8);
    const unsigned Mask = ((1u << Bits) - 1) << Shift;
    // Several pixels share this byte, so just the bits of this pixel are replaced and its
    // neighbours are kept.
    R[Bit / 8] = uint8_t((R[Bit / 8] & ~Mask) | ((Index << Shift) & Mask));
  }
  // The palette entry closest to V's colour (squared distance; the first of equals wins).
  unsigned NearestIndex(uint32_t V) const {
    const int B = V & 0xFF, G = V >> 8 & 0xFF, R = V >> 16 & 0xFF;
    unsigned Best = 0;
    // The largest possible distance is 3 * 255 * 255 = 195075, so int is wide enough and the first
    // entry is taken at once. With an empty palette the result is index 0.
    int BestDistance = std::numeric_limits<int>::max();
    for (unsigned I = 0; I < Palette.size(); ++I) {
      const int DB = B - Palette[I].rgbBlue, DG = G - Palette[I].rgbGreen, DR = R - Palette[I].rgbRed;
      const int D = DB * DB + DG * DG + DR * DR;
      if (D < BestDistance) {
        BestDistance = D;
        Best = I;
        if (D == 0) break;
      }
    }
    return Best;
  }
};

// The record behind a brush handle. Style decides which fields count: Color for a solid brush, the
// pattern fields for BS_PATTERN, none for BS_NULL. A pattern brush uses either Pattern or Shared.
class TBrushObject final : public TGdiBrush {
 public:
  unsigned Style = BS_SOLID;
  COLORREF Color = 0;
  int PatternWidth = 0, PatternHeight = 0;
  std::vector<uint32_t> Pattern;  // device-format pixels, rows top-down
  // Not owned. The bitmap may be deleted while the brush lives, so FillRect looks the handle up
  // again on every call.
  HBITMAP Shared = nullptr;       // a pattern read where it is, instead of Pattern
  bool Stock = false;
};

class TFontObject final : public TGdiFont {
 public:
  LOGFONT Font{};
  bool Stock = false;
};

// The record behind a device context handle. Bitmap, Brush and Font are borrowed and are non-null
// once CreateCompatibleDC has filled them in; drawing code relies on this and uses them without a
// test. Deleting the context leaves them alive.
class TDCObject final : public TGdiDC {
 public:
  TBitmapObject* Bitmap = nullptr;
  TBrushObject* Brush = nullptr;
  TFontObject* Font = nullptr;
  COLORREF TextColor = 0;
  COLORREF BkColor = 0xFFFFFF;
  int BkMode = OPAQUE;
  int StretchMode = BLACKONWHITE;
  POINT BrushOrg;
};

// The table of live handles.
struct TRegistry {
  // Guards the two sets, not the contents of the records. It is not recursive, so no code may call
  // Live, LiveDC or Adopt while holding it.
  std::mutex Lock;
  std::unordered_set<const TGdiObject*> Objects;
  std::unordered_set<const TGdiDC*> DCs;  // every one a TDCObject
};
TRegistry& Registry() {
  static TRegistry R;
  return R;
}

// Turns a handle into a record of type T, or null if it is null, not registered or of another
// type. The address is looked up before dynamic_cast, since the cast reads the object and a
// deleted one must not be read. The lock ends on return, so the caller must keep the object from
// being deleted while using the result.
template <class T>
T* Live(TGdiObject* Handle) {
  if (Handle == nullptr) return nullptr;
  TRegistry& R = Registry();
  std::lock_guard<std::mutex> Guard(R.Lock);
  return R.Objects.count(Handle) != 0 ? dynamic_cast<T*>(Handle) : nullptr;
}
TDCObject* LiveDC(HDC Handle) {
  if (Handle == nullptr) return nullptr;
  TRegistry& R = Registry();
  std::lock_guard<std::mutex> Guard(R.Lock);
  // The static cast relies on CreateCompatibleDC, which inserts nothing but TDCObject records.
  return R.DCs.count(Handle) != 0 ? static_cast<TDCObject*>(Handle) : nullptr;
}

// Makes a record live and hands its ownership to the handle; DeleteObject ends its life. A record
// must be complete before it comes here, because from then on other calls can find it.
template <class T>
T* Adopt(std::unique_ptr<T> Object) {
  T* Raw = Object.release();
  TRegistry& R = Registry();
  std::lock_guard<std::mutex> Guard(R.Lock);
  R.Objects.insert(Raw);
  return Raw;
}

// Reads the colour masks of a BI_BITFIELDS header: after a 40-byte header, inside a longer one.
void ReadMasks(const BITMAPINFO* Info, uint32_t (&Masks)[4]) {
  // Both layouts put the red, green and blue masks at offset 40, so one address serves both. The
  // alpha mask at offset 52 is read when the header is at least 56 bytes long; otherwise it is 0.
  const uint8_t* P = reinterpret_cast<const uint8_t*>(Info) + 40;
  std::memcpy(Masks, P, 12);
  Masks[3] = 0;
  if (Info->bmiHeader.biSize >= 56) std::memcpy(&Masks[3], P + 12, 4);
}

// Builds the record of a bitmap described by Info, without pixel memory. Null when Info
// describes nothing we can hold.
std::unique_ptr<TBitmapObject> Describe(const BITMAPINFO* Info, unsigned Usage) {
  // Everything needed from Info, palette and masks included, is copied, so Info need not outlive
  // the call. Info must be followed by as many masks or palette entries as its header announces.
  if (Info == nullptr || Usage != DIB_RGB_COLORS) return nullptr;
  const BITMAPINFOHEADER& H = Info->bmiHeader;
  // The smallest 32-bit height is refused because its positive counterpart does not fit in 32
  // bits.
  if (H.biSize < 40 || H.biWidth <= 0 || H.biHeight == 0 || H.biHeight == std::numeric_limits<int32_t>::min() ||
      H.biPlanes != 1)
    return nullptr;
  const int Bits = H.biBitCount;
  const bool Indexed = Bits == 1 || Bits == 4 || Bits == 8;
  if (!Indexed && Bits != 16 && Bits != 24 && Bits != 32) return nullptr;
  if (H.biCompression != BI_RGB && !(H.biCompression == BI_BITFIELDS && (Bits == 16 || Bits == 32))) return nullptr;
  const size_t Stride = DibStride(H.biWidth, Bits);
  const size_t Rows = size_t(H.biHeight < 0 ? -int64_t(H.biHeight) : H.biHeight);
  // Dividing the limit avoids computing Stride * Rows before it is known to fit. Past this check
  // the product is at most MaxBitmapBytes.
  if (Stride == 0 || Rows > MaxBitmapBytes / Stride) return nullptr;

  auto B = std::make_unique<TBitmapObject>();
  B->Header = H;
  // The stored header is normalised to the 40-byte form. H still refers to the caller's header,
  // whose original biSize is needed below to find the palette.
  B->Header.biSize = 40;
  B->Header.biSizeImage = uint32_t(Stride * Rows);
  B->Width = H.biWidth;
  B->Height = int(Rows);
  B->TopDown = H.biHeight < 0;
  B->Stride = Stride;
  if (Indexed) {
    B->Kind = pkIndexed;
    const uint32_t Max = 1u << Bits;
    // A count of 0 means the full table, and a larger one is cut to it: at 8 bits both 0 and 300
    // give 256, while 16 stays 16.
    const uint32_t Count = H.biClrUsed == 0 || H.biClrUsed > Max ? Max : H.biClrUsed;
    const auto* Table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(Info) + H.biSize);
    B->Palette.assign(Table, Table + Count);
    B->Header.biClrUsed = Count;
    return B;
  }
  uint32_t Masks[4] = {0, 0, 0, 0};
  if (H.biCompression == BI_BITFIELDS) {
    ReadMasks(Info, Masks);
  } else if (Bits == 16) {
    // 16-bit BI_RGB has five bits per channel with the top bit unused, hence these masks.
    Masks[0] = 0x7C00, Masks[1] = 0x03E0, Masks[2] = 0x001F;
  } else {
    Masks[0] = 0xFF0000, Masks[1] = 0x00FF00, Masks[2] = 0x0000FF;
  }
  // Set for 24-bit bitmaps too, although their pixels are read by byte: GetObject reports these
  // masks.
  B->Red = TMaskField::Of(Masks[0]);
  B->Green = TMaskField::Of(Masks[1]);
  B->Blue = TMaskField::Of(Masks[2]);
  B->Alpha = TMaskField::Of(Masks[3]);
  B->Header.biClrUsed = 0;
  if (Bits == 24) {
    B->Kind = pk24;
  } else if (Bits == 16) {
    B->Kind = pk16;
  } else {
    // Fields in plain B, G, R, A order are copied as whole values, which also opens the fast paths
    // for pk32. Any other layout goes through the mask arithmetic.
    B->Kind = IsBgraMasks(Masks[0], Masks[1], Masks[2], Masks[3]) ? pk32 : pk32Fields;
  }
  return B;
}

// The 1 x 1 monochrome bitmap, white brush and system font of a new device context, and the
// other stock objects.
struct TStockObjects {
  TBitmapObject* Bitmap;
  TBrushObject* Brushes[6];
  TFontObject* SystemFont;
  TFontObject* GuiFont;

  TStockObjects() {
    // A bitmap header followed directly by its two-colour table, the memory layout Describe
    // expects behind a BITMAPINFO pointer.
    struct {
      BITMAPINFOHEADER H;
      RGBQUAD Colors[2];
    } Mono = {{40, 1, 1, 1, 1, BI_RGB, 0, 0, 0, 2, 0}, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
    auto B = Describe(reinterpret_cast<const BITMAPINFO*>(&Mono), DIB_RGB_COLORS);
    B->Storage.assign(B->Stride, 0);
    B->Base = B->Storage.data();
    B->Stock = true;
    Bitmap = Adopt(std::move(B));
    const COLORREF Grays[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64), 0};
    // The order must match the stock brush constants, because GetStockObject uses its argument as
    // the index. The sixth entry is the null brush, whose colour is not used.
    for (int I = 0; I < 6; ++I) {
      auto Brush = std::make_unique<TBrushObject>();
      Brush->Style = I < 5 ? BS_SOLID : BS_NULL;
      Brush->Color = I < 5 ? Grays[I] : 0;
      Brush->Stock = true;
      Brushes[I] = Adopt(std::move(Brush));
    }
    SystemFont = MakeFont("System", 16, FW_BOLD);
    // By the LOGFONT convention a negative height asks for a character height and a positive one
    // for a cell height.
    GuiFont = MakeFont("MS UI Gothic", -12, FW_NORMAL);
  }
  static TFontObject* MakeFont(const char* Name, int Height, int Weight) {
    auto F = std::make_unique<TFontObject>();
    F->Font.lfHeight = Height;
    F->Font.lfWeight = Weight;
    F->Font.lfCharSet = SHIFTJIS_CHARSET;
    // At most LF_FACESIZE - 1 characters are copied into a zeroed array, so the name keeps its
    // terminator.
    std::strncpy(F->Font.lfFaceName, Name, LF_FACESIZE - 1);
    F->Stock = true;
    return Adopt(std::move(F));
  }
};
// The first call runs the constructor, which takes the registry lock through Adopt. That first
// call must therefore not happen while the lock is held.
const TStockObjects& Stock() {
  static const TStockObjects Objects;
  return Objects;
}

}  // namespace

// Bitmaps ------------------------------------------------------------------------------------

size_t DibStride(int32_t Width, int BitCount) {
  if (Width <= 0 || BitCount <= 0 || BitCount > 32) return 0;
  // Rounds the row up to whole 32-bit units. Three pixels of 24 bits are 72 bits, so (72 + 31) /
  // 32 * 4 = 12 bytes. The 64-bit product can't overflow for the widths and depths admitted above.
  return size_t((uint64_t(Width) * uint64_t(BitCount) + 31) / 32 * 4);
}

// The context, the section handle and the offset are ignored; memory always comes from the record
// itself. The address returned through Bits belongs to the bitmap and is valid until the bitmap is
// deleted. It is cleared first, so failure leaves null there.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* Info, unsigned Usage, void** Bits, HANDLE, uint32_t) {
  if (Bits != nullptr) *Bits = nullptr;
  auto B = Describe(Info, Usage);
  if (B == nullptr) return nullptr;
  try {
    // New pixels are all zero: value 0 in direct formats, and palette entry 0 in indexed ones.
    B->Storage.assign(B->Header.biSizeImage, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  B->Base = B->Storage.data();
  if (Bits != nullptr) *Bits = B->Base;
  return Adopt(std::move(B));
}

// Takes over an existing pixel buffer instead of allocating one. The size must equal the computed
// image size exactly, row padding included. On failure Pixels is unchanged; on success it is left
// with the new record's empty storage.
HBITMAP CreateDIBSectionFromPixels(const BITMAPINFO* Info, TPixelBytes& Pixels, void** Bits) {
  if (Bits != nullptr) *Bits = nullptr;
  auto B = Describe(Info, DIB_RGB_COLORS);
  if (B == nullptr || Pixels.size() != B->Header.biSizeImage) return nullptr;
  B->Storage.swap(Pixels);
  B->Base = B->Storage.data();
  if (Bits != nullptr) *Bits = B->Base;
  return Adopt(std::move(B));
}

// Holds a bitmap record used purely as a format description: its palette and masks are needed, but
// it has no pixel memory and is never registered.
struct TDibRowReader::TFormat {
  std::unique_ptr<TBitmapObject> Bitmap;
};

TDibRowReader::TDibRowReader(const BITMAPINFO* Info) : FFormat(std::make_unique<TFormat>()) {
  FFormat->Bitmap = Describe(Info, DIB_RGB_COLORS);
}

TDibRowReader::~TDibRowReader() = default;

bool TDibRowReader::Valid() const { return FFormat->Bitmap != nullptr; }

// Row must hold at least Count pixels in the described format, and Out must have room for Count
// values. With an invalid format or a count of 0 or less, Out is left untouched.
void TDibRowReader::Read(const uint8_t* Row, int Count, uint32_t* Out) const {
  if (FFormat->Bitmap != nullptr && Count > 0) FFormat->Bitmap->ReadRow(Row, 0, Count, Out);
}

HBITMAP CreateCompatibleBitmap(HDC, int Width, int Height) {
  BITMAPINFO Info{};
  // The context is ignored and the result is always 32-bit. The negated height makes it top-down,
  // and a zero or negative width is refused later by Describe.
  Info.bmiHeader = {40, Width, -Height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  if (Height <= 0) return nullptr;
  HBITMAP Result = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  if (Result != nullptr) static_cast<TBitmapObject*>(Result)->Device = true;
  return Result;
}

// Tries the object kinds in turn and returns the number of bytes written. A dead handle, a null
// buffer or one too small for the structure gives 0 with nothing written.
int GetObject(HGDIOBJ Object, int Size, void* Buffer) {
  if (Buffer == nullptr || Size <= 0) return 0;
  if (auto* B = Live<TBitmapObject>(Object)) {
    if (size_t(Size) < sizeof(BITMAP)) return 0;
    DIBSECTION D{};
    D.dsBm = {0, B->Width, B->Height, int32_t(B->Stride), 1, uint16_t(B->Header.biBitCount), B->Base};
    D.dsBmih = B->Header;
    for (int I = 0; I < 3; ++I) D.dsBitfields[I] = B->Masks(I);
    // A DIBSECTION starts with its BITMAP, so a smaller buffer simply receives that leading part.
    // Sizes between the two structures also get just the BITMAP.
    const size_t N = size_t(Size) >= sizeof(DIBSECTION) ? sizeof(DIBSECTION) : sizeof(BITMAP);
    std::memcpy(Buffer, &D, N);
    return int(N);
  }
  if (auto* Br = Live<TBrushObject>(Object)) {
    if (size_t(Size) < sizeof(LOGBRUSH)) return 0;
    const LOGBRUSH L = {Br->Style, Br->Color, 0};
    std::memcpy(Buffer, &L, sizeof L);
    return int(sizeof L);
  }
  if (auto* F = Live<TFontObject>(Object)) {
    if (size_t(Size) < sizeof(LOGFONT)) return 0;
    std::memcpy(Buffer, &F->Font, sizeof(LOGFONT));
    return int(sizeof(LOGFONT));
  }
  return 0;
}

unsigned GetDIBColorTable(HDC DC, unsigned Start, unsigned Count, RGBQUAD* Colors) {
  TDCObject* D = LiveDC(DC);
  if (D == nullptr || D->Bitmap == nullptr || Colors == nullptr) return 0;
  const auto& P = D->Bitmap->Palette;
  // Must come before the subtraction below, which would wrap around for a larger Start. It also
  // ends the call for bitmaps without a palette. With 16 entries, Start 10 and Count 100, the
  // result is 6.
  if (Start >= P.size()) return 0;
  const unsigned N = std::min<unsigned>(Count, unsigned(P.size()) - Start);
  std::copy_n(P.begin() + Start, N, Colors);
  return N;
}

// Changes what the stored indices mean and leaves the pixels alone, so existing content takes on
// the new colours. The stock bitmap is refused because every new context shares it.
unsigned SetDIBColorTable(HDC DC, unsigned Start, unsigned Count, const RGBQUAD* Colors) {
  TDCObject* D = LiveDC(DC);
  if (D == nullptr || D->Bitmap == nullptr || D->Bitmap->Stock || Colors == nullptr) return 0;
  auto& P = D->Bitmap->Palette;
  if (Start >= P.size()) return 0;
  const unsigned N = std::min<unsigned>(Count, unsigned(P.size()) - Start);
  std::copy_n(Colors, N, P.begin() + Start);
  return N;
}

// Brushes and fonts ----------------------------------------------------------------------------

HBRUSH CreateSolidBrush(COLORREF Color) {
  auto B = std::make_unique<TBrushObject>();
  B->Color = Color & 0xFFFFFF;
  return Adopt(std::move(B));
}

namespace {

// A pattern brush of Source's size, without its pixels.
std::unique_ptr<TBrushObject> PatternBrushOf(const TBitmapObject& Source) {
  auto B = std::make_unique<TBrushObject>();
  B->Style = BS_PATTERN;
  B->PatternWidth = Source.Width;
  B->PatternHeight = Source.Height;
  return B;
}

}  // namespace

// Copies the pixels, so the source bitmap may be changed or deleted afterwards without affecting
// the brush.
HBRUSH CreatePatternBrush(HBITMAP Bitmap) {
  auto* Source = Live<TBitmapObject>(Bitmap);
  if (Source == nullptr) return nullptr;
  auto B = PatternBrushOf(*Source);
  try {
    B->Pattern.resize(size_t(Source->Width) * Source->Height);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  uint32_t* Out = B->Pattern.data();
  for (int Y = 0; Y < Source->Height; ++Y, Out += Source->Width) {
    Source->ReadRow(Source->Row(Y), 0, Source->Width, Out);
    // Alpha is cleared so that a pattern fill writes alpha 0, as a solid fill does.
    for (int X = 0; X < Source->Width; ++X) Out[X] &= 0x00FFFFFF;
  }
  return Adopt(std::move(B));
}

// Copies no pixels: later drawing into the bitmap shows in later fills. The size is recorded now,
// and once the bitmap is gone FillRect returns 0.
HBRUSH CreateSharedPatternBrush(HBITMAP Bitmap) {
  auto* Source = Live<TBitmapObject>(Bitmap);
  if (Source == nullptr) return nullptr;
  auto B = PatternBrushOf(*Source);
  B->Shared = Bitmap;
  return Adopt(std::move(B));
}

// Accepts solid and null brushes; any other style gives null.
HBRUSH CreateBrushIndirect(const LOGBRUSH* Brush) {
  if (Brush == nullptr) return nullptr;
  if (Brush->lbStyle == BS_SOLID) return CreateSolidBrush(Brush->lbColor);
  if (Brush->lbStyle == BS_NULL) {
    auto B = std::make_unique<TBrushObject>();
    B->Style = BS_NULL;
    return Adopt(std::move(B));
  }
  return nullptr;
}

HFONT CreateFontIndirect(const LOGFONT* Font) {
  if (Font == nullptr) return nullptr;
  auto F = std::make_unique<TFontObject>();
  F->Font = *Font;
  // The caller's name may fill the whole array, so the last character is forced to be a
  // terminator.
  F->Font.lfFaceName[LF_FACESIZE - 1] = 0;
  return Adopt(std::move(F));
}

HGDIOBJ GetStockObject(int Index) {
  const TStockObjects& S = Stock();
  if (Index >= WHITE_BRUSH && Index <= NULL_BRUSH) return S.Brushes[Index];
  if (Index == SYSTEM_FONT) return S.SystemFont;
  if (Index == DEFAULT_GUI_FONT) return S.GuiFont;
  return nullptr;
}

// Stock objects report success and stay alive. A bitmap still selected into a context is refused,
// which keeps the Bitmap pointer of every context valid. Brushes and fonts can be deleted while
// selected, as they are swapped out first.
BOOL DeleteObject(HGDIOBJ Object) {
  auto* Br = Live<TBrushObject>(Object);
  auto* F = Live<TFontObject>(Object);
  auto* B = Live<TBitmapObject>(Object);
  if (Br == nullptr && F == nullptr && B == nullptr) return FALSE;
  if ((Br != nullptr && Br->Stock) || (F != nullptr && F->Stock) || (B != nullptr && B->Stock)) return TRUE;
  if (B != nullptr && B->SelectedInto != nullptr) return FALSE;
  TRegistry& R = Registry();
  {
    std::lock_guard<std::mutex> Guard(R.Lock);
    // A brush or font still selected somewhere is replaced there by the stock default, so no
    // device context is left pointing at a deleted record.
    for (const TGdiDC* H : R.DCs) {
      auto* D = static_cast<TDCObject*>(const_cast<TGdiDC*>(H));
      // Calling Stock under the lock works because a context exists here, and CreateCompatibleDC
      // calls Stock before it registers one. The constructor, which needs this same lock, has
      // already run.
      if (D->Brush == Br && Br != nullptr) D->Brush = Stock().Brushes[WHITE_BRUSH];
      if (D->Font == F && F != nullptr) D->Font = Stock().SystemFont;
    }
    // The handle leaves the registry before the memory is freed, so no lookup can find a record
    // that is being destroyed.
    R.Objects.erase(Object);
  }
  delete Object;
  return TRUE;
}

// Device contexts ------------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC DC) {
  if (DC != nullptr && LiveDC(DC) == nullptr) return nullptr;
  // Fetched before the lock is taken, since building the stock objects locks the registry itself.
  const TStockObjects& S = Stock();
  auto* D = new (std::nothrow) TDCObject;
  if (D == nullptr) return nullptr;
  D->Bitmap = S.Bitmap;
  D->Brush = S.Brushes[WHITE_BRUSH];
  D->Font = S.SystemFont;
  TRegistry& R = Registry();
  std::lock_guard<std::mutex> Guard(R.Lock);
  R.DCs.insert(D);
  return D;
}

BOOL DeleteDC(HDC DC) {
  TDCObject* D = LiveDC(DC);
  if (D == nullptr) return FALSE;
  // Releases the bitmap so that it can be deleted or selected elsewhere. Brushes and fonts keep no
  // link to their context and need no such step.
  if (D->Bitmap != nullptr && !D->Bitmap->Stock) D->Bitmap->SelectedInto = nullptr;
  {
    TRegistry& R = Registry();
    std::lock_guard<std::mutex> Guard(R.Lock);
    R.DCs.erase(D);
  }
  delete D;
  return TRUE;
}

// Returns the object that was replaced, so the caller can put it back later. A bitmap already held
// by another context is refused with null, while brushes and fonts may be in several contexts at
// once.
HGDIOBJ SelectObject(HDC DC, HGDIOBJ Object) {
  TDCObject* D = LiveDC(DC);
  if (D == nullptr) return nullptr;
  if (auto* B = Live<TBitmapObject>(Object)) {
    if (B == D->Bitmap) return B;
    if (!B->Stock && B->SelectedInto != nullptr) return nullptr;
    TBitmapObject* Previous = D->Bitmap;
    // The old bitmap is released and the new one claimed together with the pointer change, so
    // SelectedInto and Bitmap keep agreeing. Selecting a stock bitmap is thus a way to free a
    // bitmap for deletion.
    if (!Previous->Stock) Previous->SelectedInto = nullptr;
    if (!B->Stock) B->SelectedInto = D;
    D->Bitmap = B;
    return Previous;
  }
  if (auto* Br = Live<TBrushObject>(Object)) return std::exchange(D->Brush, Br);
  if (auto* F = Live<TFontObject>(Object)) return std::exchange(D->Font, F);
  return nullptr;
}

HGDIOBJ GetCurrentObject(HDC DC, unsigned Type) {
  TDCObject* D = LiveDC(DC);
  if (D == nullptr) return nullptr;
  switch (Type) {
    case OBJ_BITMAP: return D->Bitmap;
    case OBJ_BRUSH: return D->Brush;
    case OBJ_FONT: return D->Font;
  }
  return nullptr;
}

namespace {
// A setting of a device context: the new value is stored and the previous one returned;
// Fail for a bad DC.
template <class T>
T ExchangeSetting(HDC DC, T TDCObject::*Field, T Value, T Fail) {
  TDCObject* D = LiveDC(DC);
  return D != nullptr ? std::exchange(D->*Field, Value) : Fail;
}
template <class T>
T ReadSetting(HDC DC, T TDCObject::*Field, T Fail) {
  TDCObject* D = LiveDC(DC);
  return D != nullptr ? D->*Field : Fail;
}
}  // namespace

COLORREF SetTextColor(HDC DC, COLORREF Color) {
  return ExchangeSetting(DC, &TDCObject::TextColor, Color & 0xFFFFFF, CLR_INVALID);
}
COLORREF GetTextColor(HDC DC) { return ReadSetting(DC, &TDCObject::TextColor, CLR_INVALID); }
COLORREF SetBkColor(HDC DC, COLORREF Color) {
  return ExchangeSetting(DC, &TDCObject::BkColor, Color & 0xFFFFFF, CLR_INVALID);
}
COLORREF GetBkColor(HDC DC) { return ReadSetting(DC, &TDCObject::BkColor, CLR_INVALID); }
int SetBkMode(HDC DC, int Mode) {
  // 0 is not a valid mode, so it can signal both a bad mode and, below, a bad context.
  if (Mode != TRANSPARENT && Mode != OPAQUE) return 0;
  return ExchangeSetting(DC, &TDCObject::BkMode, Mode, 0);
}
int GetBkMode(HDC DC) { return ReadSetting(DC, &TDCObject::BkMode, 0); }
int SetStretchBltMode(HDC DC, int Mode) {
  if (Mode < BLACKONWHITE || Mode > HALFTONE) return 0;
  return ExchangeSetting(DC, &TDCObject::StretchMode, Mode, 0);
}
int GetStretchBltMode(HDC DC) { return ReadSetting(DC, &TDCObject::StretchMode, 0); }
// Moves the point at which pattern brushes start tiling; FillRect subtracts it from the pixel
// position. Previous may be null.
BOOL SetBrushOrgEx(HDC DC, int X, int Y, POINT* Previous) {
  TDCObject* D = LiveDC(DC);
  if (D == nullptr) return FALSE;
  if (Previous != nullptr) *Previous = D->BrushOrg;
  D->BrushOrg = {X, Y};
  return TRUE;
}

// There is no clip region, so the box is the whole selected bitmap; a new context reports 1 x 1.
int GetClipBox(HDC DC, TRect* Rect) {
  TDCObject* D = LiveDC(DC);
  if (D == nullptr || Rect == nullptr) return ERROR;
  *Rect = {0, 0, D->Bitmap->Width, D->Bitmap->Height};
  return SIMPLEREGION;
}

// Drawing --------------------------------------------------------------------------------------

namespace {

// A pixel value (bytes B, G, R, A) from a COLORREF ($00BBGGRR), alpha 0, and back.
constexpr uint32_t PixelOf(COLORREF C) { return (C & 0xFF) << 16 | (C & 0xFF00) | (C >> 16 & 0xFF); }
constexpr COLORREF ColorOf(uint32_t P) { return PixelOf(P & 0xFFFFFF); }

// The operation covers all 32 bits, alpha included, so NOTSRCCOPY inverts alpha as well. An
// unknown code returns false and leaves Out unset.
bool ApplyRop(uint32_t Rop, uint32_t S, uint32_t D, uint32_t& Out) {
  switch (Rop) {
    case SRCCOPY: Out = S; return true;
    case SRCPAINT: Out = S | D; return true;
    case SRCAND: Out = S & D; return true;
    case SRCINVERT: Out = S ^ D; return true;
    case NOTSRCCOPY: Out = ~S; return true;
    case BLACKNESS: Out = 0; return true;
    case WHITENESS: Out = 0xFFFFFFFF; return true;
  }
  return false;
}
// Tests the code once before a blit, so that the loop over pixels can ignore ApplyRop's result.
bool KnownRop(uint32_t Rop) {
  uint32_t Unused;
  return ApplyRop(Rop, 0, 0, Unused);
}

// For each destination pixel along one axis, the source coordinate it takes (-1: none).
// Destination pixels outside [0, DstLimit) are cut off; First is the first one kept.
struct TAxisMap {
  int First = 0;
  std::vector<int> Source;
};

// Returns false when nothing is left to draw. The 64-bit parameters keep sums such as Dst + DstLen
// from overflowing for any int input.
bool MapAxis(int64_t Dst, int64_t DstLen, int64_t Src, int64_t SrcLen, int DstLimit, int SrcLimit, TAxisMap& Map) {
  bool Mirror = false;
  // A negative length extends backwards from the start: Dst 10 with length -4 becomes 6 with
  // length 4, mirrored. If both lengths are negative, the two flips cancel out.
  if (DstLen < 0) Dst += DstLen, DstLen = -DstLen, Mirror = !Mirror;
  if (SrcLen < 0) Src += SrcLen, SrcLen = -SrcLen, Mirror = !Mirror;
  if (DstLen == 0 || SrcLen == 0) return false;
  const int64_t Lo = std::max<int64_t>(Dst, 0), Hi = std::min<int64_t>(Dst + DstLen, DstLimit);
  if (Lo >= Hi) return false;
  Map.First = int(Lo);
  Map.Source.resize(size_t(Hi - Lo));
  for (int64_t P = Lo; P < Hi; ++P) {
    const int64_t I = Mirror ? DstLen - 1 - (P - Dst) : P - Dst;
    // The centre of destination pixel I, mapped into the source: floor((I + 1/2) * SrcLen / DstLen).
    const int64_t S = Src + (SrcLen == DstLen ? I : (2 * I + 1) * SrcLen / (2 * DstLen));
    // Stretching 2 source pixels to 4 picks 0, 0, 1, 1; shrinking 4 to 2 picks 1 and 3.
    // Coordinates outside the source become -1, and those destination pixels keep their old
    // content.
    Map.Source[size_t(P - Lo)] = S >= 0 && S < SrcLimit ? int(S) : -1;
  }
  return true;
}

// Runs Pixel(DstX, DstY, SrcX, SrcY) for every destination pixel of the stretch that has a source.
template <class F>
void Stretch(const TBitmapObject& Dst, int X, int Y, int W, int H, const TBitmapObject& Src, int SX, int SY, int SW,
             int SH, F&& Pixel) {
  // Each axis is mapped once and the maps are combined per pixel. Every coordinate handed to Pixel
  // is inside its bitmap, which is what allows Get and Set to work without range checks.
  TAxisMap Cols, Rows;
  if (!MapAxis(X, W, SX, SW, Dst.Width, Src.Width, Cols) || !MapAxis(Y, H, SY, SH, Dst.Height, Src.Height, Rows))
    return;
  for (size_t J = 0; J < Rows.Source.size(); ++J) {
    const int SrcY = Rows.Source[J];
    if (SrcY < 0) continue;
    const int DstY = Rows.First + int(J);
    for (size_t I = 0; I < Cols.Source.size(); ++I)
      if (Cols.Source[I] >= 0) Pixel(Cols.First + int(I), DstY, Cols.Source[I], SrcY);
  }
}

// A copy at equal size into a 32-bit BI_RGB surface, one row at a time: 32-bit values as
// they are, other formats read a row at a time as Get reads them.
bool CopyRowsTo32(TBitmapObject& Dst, int X, int Y, int W, int H, const TBitmapObject& Src, int SX, int SY) {
  // False means the case isn't handled here and nothing was written, so the caller takes the
  // general path. True also covers a rectangle that is clipped away completely.
  if (Dst.Kind != pk32 || W <= 0 || H <= 0 || (Src.Kind != pk32 && &Dst == &Src)) return false;
  // Clip against both surfaces, moving both origins together.
  int64_t L = std::max<int64_t>({0, X, int64_t(X) - SX}), T = std::max<int64_t>({0, Y, int64_t(Y) - SY});
  // X - SX is the shift between source and destination, so every limit can be expressed in
  // destination columns. With X = 5 and SX = -3, copying starts at column 8, which reads source
  // column 8 - 5 - 3 = 0.
  int64_t R = std::min<int64_t>({int64_t(X) + W, Dst.Width, int64_t(X) - SX + Src.Width});
  int64_t B = std::min<int64_t>({int64_t(Y) + H, Dst.Height, int64_t(Y) - SY + Src.Height});
  if (L >= R) return true;
  // Within one surface a copy downwards runs from the last row up, so no row is overwritten
  // before it is read; memmove covers the overlap within a row.
  const bool Upwards = &Dst == &Src && Y > SY;
  for (int64_t K = 0; K < B - T; ++K) {
    const int64_t Row = Upwards ? B - 1 - K : T + K;
    uint8_t* To = Dst.Row(int(Row)) + L * 4;
    const uint8_t* From = Src.Row(int(Row - Y + SY));
    if (Src.Kind == pk32)
      std::memmove(To, From + (L - X + SX) * 4, size_t(R - L) * 4);
    else
      Src.ReadRow(From, int(L - X + SX), int(R - L), reinterpret_cast<uint32_t*>(To));
  }
  return true;
}

// Common path of the blits that use a raster operation. FALSE means the operation is unknown; a
// fully clipped or empty rectangle still succeeds.
BOOL StretchBetween(TBitmapObject& Dst, int X, int Y, int W, int H, const TBitmapObject& Src, int SX, int SY, int SW,
                    int SH, uint32_t Rop) {
  if (!KnownRop(Rop)) return FALSE;
  if (Dst.Stock) return TRUE;  // the shared default bitmap of new device contexts stays as it is
  // Tried before the snapshot below because it handles overlap within one 32-bit surface by itself
  // and needs no extra memory.
  if (Rop == SRCCOPY && W == SW && H == SH && CopyRowsTo32(Dst, X, Y, W, H, Src, SX, SY)) return TRUE;
  if (&Dst == &Src) {
    // Overlapping reads and writes: stretch from a snapshot.
    TBitmapObject Copy;
    Copy.Header = Src.Header;
    Copy.Width = Src.Width, Copy.Height = Src.Height, Copy.TopDown = Src.TopDown, Copy.Kind = Src.Kind;
    Copy.Red = Src.Red, Copy.Green = Src.Green, Copy.Blue = Src.Blue, Copy.Alpha = Src.Alpha;
    Copy.Palette = Src.Palette, Copy.Stride = Src.Stride;
    Copy.Storage.assign(Src.Base, Src.Base + Src.Stride * size_t(Src.Height));
    Copy.Base = Copy.Storage.data();
    // Copy is a separate object, so the nested call sees two different surfaces and does not come
    // back to this branch.
    return StretchBetween(Dst, X, Y, W, H, Copy, SX, SY, SW, SH, Rop);
  }
  Stretch(Dst, X, Y, W, H, Src, SX, SY, SW, SH, [&](int DX, int DY, int PX, int PY) {
    uint32_t V = 0;
    // For SRCCOPY the old destination value has no influence, so it isn't read.
    ApplyRop(Rop, Src.Get(PX, PY), Rop == SRCCOPY ? 0 : Dst.Get(DX, DY), V);
    Dst.Set(DX, DY, V);
  });
  return TRUE;
}

}  // namespace

// Returns 1 even when nothing is painted, as for a null brush, an empty rectangle or the stock
// bitmap. 0 stands for a bad handle, a null rectangle or a shared pattern that can't be used.
int FillRect(HDC DC, const TRect* Rect, HBRUSH Brush) {
  TDCObject* D = LiveDC(DC);
  auto* Br = Live<TBrushObject>(Brush);
  if (D == nullptr || Br == nullptr || Rect == nullptr) return 0;
  TBitmapObject& B = *D->Bitmap;
  if (B.Stock) return 1;
  const int L = std::max(Rect->Left, 0), T = std::max(Rect->Top, 0);
  const int R = std::min(Rect->Right, B.Width), Bo = std::min(Rect->Bottom, B.Height);
  if (Br->Style == BS_NULL || L >= R || T >= Bo) return 1;
  if (Br->Style == BS_SOLID) {
    // The value has alpha 0, so filling a 32-bit surface clears its alpha.
    const uint32_t V = PixelOf(Br->Color);
    for (int Y = T; Y < Bo; ++Y)
      if (B.Kind == pk32)
        std::fill_n(reinterpret_cast<uint32_t*>(B.Row(Y)) + L, R - L, V);
      else
        for (int X = L; X < R; ++X) B.Set(X, Y, V);
    return 1;
  }
  const int PW = Br->PatternWidth, PH = Br->PatternHeight;
  // The % operator keeps the sign of its left operand, so one step before the origin needs
  // correcting: -1 with N = 8 gives (-1 + 8) % 8 = 7, the last row or column of the tile.
  auto Mod = [](int64_t A, int N) { return int(((A % N) + N) % N); };
  // A shared pattern is read a row at a time from its bitmap, which must still be there
  // with the size it had.
  const TBitmapObject* Shared = Br->Shared != nullptr ? Live<TBitmapObject>(Br->Shared) : nullptr;
  if (Br->Shared != nullptr && (Shared == nullptr || Shared->Width != PW || Shared->Height != PH)) return 0;
  std::vector<uint32_t> SharedRow(Shared != nullptr ? size_t(PW) : 0);
  for (int Y = T; Y < Bo; ++Y) {
    const int PY = Mod(int64_t(Y) - D->BrushOrg.y, PH);
    const uint32_t* PatternRow = Br->Pattern.data() + size_t(PY) * PW;
    if (Shared != nullptr) {
      Shared->ReadRow(Shared->Row(PY), 0, PW, SharedRow.data());
      for (uint32_t& V : SharedRow) V &= 0x00FFFFFF;
      PatternRow = SharedRow.data();
    }
    // The starting column is worked out once per row; after that it just steps and wraps, which
    // avoids a division per pixel.
    int PX = Mod(int64_t(L) - D->BrushOrg.x, PW);
    for (int X = L; X < R; ++X) {
      B.Set(X, Y, PatternRow[PX]);
      if (++PX == PW) PX = 0;
    }
  }
  return 1;
}

// A stretch with equal sizes, which lets StretchBetween try its row copy.
BOOL BitBlt(HDC Dst, int X, int Y, int Width, int Height, HDC Src, int SrcX, int SrcY, uint32_t Rop) {
  return StretchBlt(Dst, X, Y, Width, Height, Src, SrcX, SrcY, Width, Height, Rop);
}

BOOL StretchBlt(HDC Dst, int X, int Y, int Width, int Height, HDC Src, int SrcX, int SrcY, int SrcWidth, int SrcHeight,
                uint32_t Rop) {
  TDCObject* D = LiveDC(Dst);
  TDCObject* S = LiveDC(Src);
  if (D == nullptr || S == nullptr) return FALSE;
  return StretchBetween(*D->Bitmap, X, Y, Width, Height, *S->Bitmap, SrcX, SrcY, SrcWidth, SrcHeight, Rop);
}

int StretchDIBits(HDC Dst, int X, int Y, int Width, int Height, int SrcX, int SrcY, int SrcWidth, int SrcHeight,
                  const void* Bits, const BITMAPINFO* Info, unsigned Usage, uint32_t Rop) {
  TDCObject* D = LiveDC(Dst);
  if (D == nullptr || Bits == nullptr) return 0;
  auto View = Describe(Info, Usage);
  if (View == nullptr) return 0;
  // The view borrows Bits and never writes through it, since StretchBetween takes its source as
  // const. Bits must hold every row that the header describes, with rows padded to 32 bits.
  View->Base = static_cast<uint8_t*>(const_cast<void*>(Bits));
  // Bottom-up: the source rectangle's origin is its lower-left corner, counted from the bottom row.
  const int TopY = View->TopDown ? SrcY : View->Height - SrcY - SrcHeight;
  if (!StretchBetween(*D->Bitmap, X, Y, Width, Height, *View, SrcX, TopY, SrcWidth, SrcHeight, Rop)) return 0;
  // Reports the number of source lines requested, even if clipping let fewer of them be drawn.
  return SrcHeight < 0 ? -SrcHeight : SrcHeight;
}

// Unlike the plain blits, this requires the source rectangle to lie wholly inside the source
// bitmap and rejects negative sizes. The arguments are checked before the stock test, so bad ones
// fail even on a new context.
BOOL AlphaBlend(HDC Dst, int X, int Y, int Width, int Height, HDC Src, int SrcX, int SrcY, int SrcWidth, int SrcHeight,
                BLENDFUNCTION Blend) {
  TDCObject* D = LiveDC(Dst);
  TDCObject* S = LiveDC(Src);
  if (D == nullptr || S == nullptr || Blend.BlendOp != AC_SRC_OVER) return FALSE;
  const TBitmapObject& SB = *S->Bitmap;
  TBitmapObject& DB = *D->Bitmap;
  const bool PerPixel = (Blend.AlphaFormat & AC_SRC_ALPHA) != 0;
  if (PerPixel && SB.Header.biBitCount != 32) return FALSE;
  if (Width < 0 || Height < 0 || SrcWidth < 0 || SrcHeight < 0 || SrcX < 0 || SrcY < 0 ||
      int64_t(SrcX) + SrcWidth > SB.Width || int64_t(SrcY) + SrcHeight > SB.Height)
    return FALSE;
  const uint32_t SCA = Blend.SourceConstantAlpha;
  // Blends one pixel. With per-pixel alpha the source colours must already be multiplied by their
  // alpha, because they are added as they are. Otherwise SCA alone weighs source against
  // destination, and the alpha byte is blended like the colours.
  auto Over = [SCA, PerPixel](uint32_t S, uint32_t D) {
    uint32_t Out = 0;
    if (PerPixel) {
      if (SCA != 255) {
        uint32_t Scaled = 0;
        // The constant alpha scales all four bytes, alpha included, so the colours stay in step
        // with the alpha they were multiplied by.
        for (int Shift = 0; Shift < 32; Shift += 8) Scaled |= ((S >> Shift & 0xFF) * SCA + 127) / 255 << Shift;
        S = Scaled;
      }
      const uint32_t Keep = 255 - (S >> 24);
      for (int Shift = 0; Shift < 32; Shift += 8) {
        // With source byte 128, alpha 128 and destination 200, Keep is 127 and the result is 128 +
        // 100 = 228. A source byte larger than its alpha can push the sum past 255, so the limit
        // below stops it from spilling into the next channel.
        const uint32_t C = (S >> Shift & 0xFF) + ((D >> Shift & 0xFF) * Keep + 127) / 255;
        Out |= std::min<uint32_t>(C, 255) << Shift;
      }
    } else {
      for (int Shift = 0; Shift < 32; Shift += 8)
        Out |= ((S >> Shift & 0xFF) * SCA + (D >> Shift & 0xFF) * (255 - SCA) + 127) / 255 << Shift;
    }
    return Out;
  };
  if (&DB == &SB) return FALSE;
  if (DB.Stock) return TRUE;
  Stretch(DB, X, Y, Width, Height, SB, SrcX, SrcY, SrcWidth, SrcHeight,
          [&](int DX, int DY, int PX, int PY) { DB.Set(DX, DY, Over(SB.Get(PX, PY), DB.Get(DX, DY))); });
  return TRUE;
}

// Copies the pixels whose colour differs from the key. The source rectangle may reach outside its
// bitmap; destination pixels without a source are left alone.
BOOL TransparentBlt(HDC Dst, int X, int Y, int Width, int Height, HDC Src, int SrcX, int SrcY, int SrcWidth,
                    int SrcHeight, COLORREF Transparent) {
  TDCObject* D = LiveDC(Dst);
  TDCObject* S = LiveDC(Src);
  if (D == nullptr || S == nullptr || Width < 0 || Height < 0 || SrcWidth < 0 || SrcHeight < 0) return FALSE;
  const TBitmapObject& SB = *S->Bitmap;
  TBitmapObject& DB = *D->Bitmap;
  if (&DB == &SB) return FALSE;
  if (DB.Stock) return TRUE;
  const uint32_t Key = PixelOf(Transparent);
  Stretch(DB, X, Y, Width, Height, SB, SrcX, SrcY, SrcWidth, SrcHeight, [&](int DX, int DY, int PX, int PY) {
    const uint32_t V = SB.Get(PX, PY);
    // Alpha is ignored in the comparison but copied with the pixel. The match is exact and made
    // after widening to 8 bits: a 5-bit 16 reads as 132, so a key with 128 in that channel does
    // not match it.
    if ((V & 0xFFFFFF) != Key) DB.Set(DX, DY, V);
  });
  return TRUE;
}

// Positions outside the bitmap give CLR_INVALID. Alpha is dropped from the result.
COLORREF GetPixel(HDC DC, int X, int Y) {
  TDCObject* D = LiveDC(DC);
  if (D == nullptr || X < 0 || Y < 0 || X >= D->Bitmap->Width || Y >= D->Bitmap->Height) return CLR_INVALID;
  return ColorOf(D->Bitmap->Get(X, Y));
}

COLORREF SetPixel(HDC DC, int X, int Y, COLORREF Color) {
  TDCObject* D = LiveDC(DC);
  if (D == nullptr || X < 0 || Y < 0 || X >= D->Bitmap->Width || Y >= D->Bitmap->Height || D->Bitmap->Stock)
    return CLR_INVALID;
  D->Bitmap->Set(X, Y, PixelOf(Color));
  // Returns the colour as stored, which may differ from the one asked for: 128 in a 5-bit channel
  // comes back as 132, and an indexed bitmap returns its nearest palette entry.
  return ColorOf(D->Bitmap->Get(X, Y));
}

}  // namespace vcl
