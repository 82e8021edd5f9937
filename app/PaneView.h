// How a pane of the tool window shows a picture: scaled to fit or at a whole zoom factor with
// nearest pixels, around a point of the picture that panning moves, over a background that
// shows through its transparent parts, with a pixel grid from 8x on.
#pragma once

#include <cstdint>

namespace pix32 {
class TBitmap32;
}
namespace vcl {
class TBitmap;
}

enum TBackground : uint8_t { bgTexture, bgChecker, bgBlack, bgWhite };

struct TPaneView {
  int Zoom = 0;                         // 0: fit the pane; else pixels of the pane per picture pixel
  double CenterX = 0.5, CenterY = 0.5;  // the picture point at the pane's centre, as fractions of its size
  TBackground Background = bgTexture;
};

inline constexpr int GridZoom = 8;
inline constexpr int MostZoom = 32;

// Where a PicW x PicH picture lies in a PaneW x PaneH pane: pane x = OriginX + picture x * Scale.
struct TPaneGeometry {
  double Scale = 1, OriginX = 0, OriginY = 0;
};
TPaneGeometry PaneGeometry(int PaneW, int PaneH, int PicW, int PicH, const TPaneView& View);

// The picture pixel under pane point (X, Y); false outside the picture.
bool PicturePixelAt(const TPaneGeometry& G, int PicW, int PicH, int X, int Y, int& PicX, int& PicY);

// Fills Target (a device bitmap, rows of 0x00RRGGBB) with the view of Picture: the
// background everywhere, the premultiplied picture laid over it. A null picture shows the
// background only.
void RenderPane(const pix32::TBitmap32* Picture, vcl::TBitmap& Target, const TPaneView& View);

// The background's colour at pane point (X, Y), as 0x00RRGGBB.
uint32_t BackgroundAt(TBackground Background, int X, int Y);
