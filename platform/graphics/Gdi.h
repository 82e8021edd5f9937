// The platform's drawing layer: colours, system colours, handles, DIB sections, device
// contexts and the blits over them.
//
// Handles are small objects of our own behind opaque pointers; a null handle is the
// failure value, as the callers expect. Everything draws into plain memory: there is no
// screen here, and a "device" surface is a 32-bit top-down DIB section.
#pragma once

#include <cstdint>

namespace vcl {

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

}  // namespace vcl
