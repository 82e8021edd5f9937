// Copies between the platform's graphics and the 32-bit bitmaps.
//
// Neither direction converts pixels itself: a graphic draws itself onto the bitmap's surface
// (through the backend's graphic import, canvas or device context), and the backend blits
// its surface onto a platform bitmap's device context. These routines fix the rest: sizes,
// the colour the surface is cleared to before drawing, what happens to alpha afterwards,
// transparency, fonts, which backend a conversion needs and the order of the steps. They are
// reached through TCustomBitmap32::Assign and AssignTo.
#pragma once

#include "Pix32_Config.h"

#include "Pix32_Bitmap.h"
#include "Pix32_Types.h"

namespace vcl {
class TGraphic;
class TIcon;
}  // namespace vcl

namespace PIX32_API pix32 {

// Raised (as the platform's general exception class) when a backend offers no way for a
// graphic to draw itself on it, even after the platform backend was swapped in.
inline constexpr const char* RCStrInappropriateBackend = "Inappropriate Backend";

// Chooses by the class of Graphic: platform bitmap, icon, metafile, imaging-component image,
// or any other graphic (drawn over opaque white, alpha reset). Nil falls to the last kind.
void CopyFromGraphic(TCustomBitmap32* Target, vcl::TGraphic* Graphic);
// Sizes Target to Graphic, clears it (within its clip rectangle) to FillColor and lets the
// graphic draw itself over the whole surface; then alpha := 255 when ResetAlphaAfterwards.
// Nil changes nothing. The backend is swapped for the platform one while it lacks graphic
// import, canvas and device context, and put back on every exit; the old pixels are
// discarded, since they are redrawn.
void RenderGraphic(TCustomBitmap32* Target, vcl::TGraphic* Graphic, TColor32 FillColor, bool ResetAlphaAfterwards);
// Over transparent black; alpha := 255 unless the bitmap is pf32bit. Pixels of a Transparent
// bitmap's transparent colour (alpha ignored) then get alpha 0; a backend with a font takes
// over the bitmap's canvas font.
void CopyFromPlatformBitmap(TCustomBitmap32* Target, vcl::TBitmap* Bitmap);
// Over transparent black; an icon that left every alpha byte at 0 is redone by
// RenderGraphicMasked.
void CopyFromIcon(TCustomBitmap32* Target, vcl::TIcon* Icon);
// Draws Graphic over opaque white into Target and over opaque red into a temporary bitmap:
// a pixel whose colour is the same in both was drawn (alpha 255), any other was not (alpha
// 0, its colour over white kept). An empty result is cleared to opaque black.
void RenderGraphicMasked(TCustomBitmap32* Target, vcl::TGraphic* Graphic);
// Replaces Bitmap's image by a pf32bit one of Source's size holding Source's four bytes per
// pixel unchanged; a backend with a font gives it to Bitmap's canvas. Bitmap keeps its
// AlphaFormat and transparency settings. The backend is swapped for the platform one while it
// lacks a device context, carrying the pixels over and back.
void CopyToPlatformBitmap(vcl::TBitmap* Bitmap, TCustomBitmap32* Source);

}  // namespace pix32
